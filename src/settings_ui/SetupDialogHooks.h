#pragma once
// What the settings dialog asks of other parts of the program (the tray, the phones window,
// the plugin editor), wired at start. The mail page's test button calls the settings hooks'
// SendTestMail (SettingsFiles.h).
#include "Hooks.h"
#include <QString>

#define VL_SETUP_DIALOG_HOOKS(X) \
    X(RedrawTray, void())                       /* the tray icon from the dialog's current values */ \
    X(ShowPhonesWindowCaption, void(bool on))   /* the phones window's title bar at once */ \
    X(StartPluginEditor, void())                /* "Создать / редактировать плагин" */ \
    X(WebServerExists, bool())                  /* without a web server module the page is hidden */ \
    /* after a restore from a backup: the running program takes the restored side files */ \
    /* (connected services, custom operators) and the restored history */ \
    X(RestoredFromBackup, void())

struct TSetupDialogHooks {
    VL_HOOK_TABLE(VL_SETUP_DIALOG_HOOKS)
};
TSetupDialogHooks &SetupDialogHooks();
