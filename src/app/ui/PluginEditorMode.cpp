/*
 * Runs the plugin editor as the process's only window. A settings load failure is only logged, the
 * plugin hooks go to the editor's dialogs, and a local loop blocks until the form emits Closed.
 */
#include "PluginEditorMode.h"
#include "CreateEditPlugin.h"
#include "Errors.h"
#include "Globals.h"
#include "Main.h"
#include "SettingsFiles.h"
#include "TLogger.h"
#include "Wiring.h"
#include <QEventLoop>

int RunPluginEditor() {
    // The settings the test browser follows (proxy, accepted certificates, time-out).
    try {
        LoadIniFile(OptionsIni());
    } catch (...) {
        Log(ExceptionMessage(std::current_exception()), true);
    }
    WirePluginEditorHooks();
    TfrmCreateEditPlugin form(OptionsFilePath());
    QEventLoop loop;
    QObject::connect(&form, &TfrmCreateEditPlugin::Closed, &loop, &QEventLoop::quit);
    // A termination signal only closes the form; its Closed signal then quits the loop.
    CatchTerminateSignals(&form, [&form] { form.close(); });
    form.show();
    loop.exec();
    return 0;
}
