#pragma once
// What the settings dialog asks of other parts of the program (the mail report, the tray,
// the phones window, the plugin editor), wired at start.
#include "Hooks.h"
#include <QString>

#define VL_SETUP_DIALOG_HOOKS(X) \
    X(SendTestMail, QString(bool onlyMarked))   /* the mail report now; empty = sent, else the error */ \
    X(RedrawTray, void())                       /* the tray icon from the dialog's current values */ \
    X(ShowPhonesWindowCaption, void(bool on))   /* the phones window's title bar at once */ \
    X(StartPluginEditor, void())                /* "Создать / редактировать плагин" */ \
    X(WebServerExists, bool())                  /* without a web server module the page is hidden */

struct TSetupDialogHooks {
    VL_HOOK_TABLE(VL_SETUP_DIALOG_HOOKS)
};
TSetupDialogHooks &SetupDialogHooks();
