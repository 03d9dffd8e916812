#pragma once
// The page "Как создавать / редактировать плагины" of the plugin editor: what a script
// plugin file holds, what the script is given and what it reports, and how to test it.
#include <QString>

QString PluginHelpPage();
