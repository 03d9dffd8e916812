#pragma once
// The plugin-editor mode ("/CreateEditPlugin"): the editor window is the whole process; the
// process ends when the window closes (or with SIGTERM / SIGINT, which close it).

// Runs the mode; the process's exit code.
int RunPluginEditor();
