// Entry of the program: chooses the mode from the command line and the executable's name.
#include "DemoMode.h"
#include "Errors.h"
#include "Globals.h"
#include "Main.h"
#include "Modes.h"
#include "NoSecondRun.h"
#include "PluginEditorMode.h"
#include "RequestWorker.h"
#include "SettingsFiles.h"
#include "TfrmInstall.h"
#include "TLogger.h"
#include "Wiring.h"
#include "common.h"
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <clocale>
#include <memory>
#include <cstdio>
#include <unistd.h>

// Without a display (a script, a service, an SSH session) the program runs on the offscreen
// platform: the batch export and the web page need no screen. The embedded browser cannot use
// its sandbox when the program runs as root, nor a GPU offscreen.
static void PrepareEnvironment() {
    const bool display = qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    if (!display && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // In a Wayland session a window cannot place itself: the tray hint beside the icon, the
    // balloon and the windows' saved places would land where the compositor puts them. When
    // the session offers XWayland the program runs there (xcb), where they keep their places;
    // without it Qt's Wayland platform is used and the compositor places the windows.
    // QT_QPA_PLATFORM set by the user wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && qEnvironmentVariableIsSet("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && !qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
}

int main(int argc, char *argv[]) {
    // "--help" answers before anything starts: no instance, no window, no file touched.
    for (int i = 1; i < argc; ++i)
        if (IsHelpSwitch(QString::fromLocal8Bit(argv[i]))) {
            const QByteArray text = UsageText().toUtf8();
            std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
            return 0;
        }
    PrepareEnvironment();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    app.setApplicationName(ProgramName());
    app.setQuitOnLastWindowClosed(false);
    InstallQtTranslations();  // Qt's standard buttons ("Да", "Нет", "Отмена") in Russian
    QStringList args = app.arguments().mid(1);
    // The demonstration runs on a work folder of its own; the user's is never looked at.
    std::unique_ptr<TDemoRun> demo;
    if (HasDemoSwitch(args)) {
        if (TInstanceChannel().OtherInstanceRunning()) {
            std::fprintf(stderr, "%s\n",
                         "Vellora уже запущена: демонстрация не начата. Завершите программу (vellora Close) и "
                         "запустите демонстрацию снова.");
            return 1;
        }
        demo = std::make_unique<TDemoRun>();
        QString why;
        if (!demo->Prepare(TDemoRun::DefaultFolder(), &why)) {
            std::fprintf(stderr, "Демонстрация не начата: %s\n", why.toUtf8().constData());
            return 1;
        }
        SetDemoRun(demo.get());
        std::fprintf(stdout, "Demo work folder: %s\n", QDir::toNativeSeparators(demo->Folder()).toUtf8().constData());
        std::fflush(stdout);
        SetWorkDir(demo->Folder());
        args = DemoArguments(args);
    } else {
        // A relative "WorkDir=" is taken against the folder the program was started in.
        SetWorkDir(ResolveWorkDir(QFileInfo(app.applicationFilePath()).absolutePath(), args, QDir::currentPath()));
    }
    QDir::setCurrent(WorkDir());
    OpenOptionsIni(OptionsFilePath());  // "Options.ini" is held in memory

    const TCommandLine cl = ParseCommandLine(args, QFileInfo(app.applicationFilePath()).completeBaseName());
    switch (ChooseMode(cl, args, app.applicationFilePath())) {
    case TProgramMode::EncodePassword: {
        const QString msg = RunEncodePassword(cl);
        if (msg.isEmpty()) return 0;
        std::fprintf(stderr, "%s\n", msg.toUtf8().constData());
        return 1;
    }
    case TProgramMode::Installer:
        app.setApplicationName(QStringLiteral("VL: Инсталлятор"));
        return RunInstaller(args);
    case TProgramMode::RequestWorker: return RunRequestWorker();
    case TProgramMode::PluginEditor:
        app.setApplicationName(QStringLiteral("VL: Редактор плагинов"));
        return RunPluginEditor();
    case TProgramMode::Normal: break;
    }

    CreateWebServer();
    // The server's thread is stopped on every way out, before the application goes.
    struct TWebServerGuard {
        ~TWebServerGuard() { DestroyWebServer(); }
    } webServerGuard;
    int code = 0;
    {
        TfrmMain frmMain(args);
        try {
            if (frmMain.FormCreate() == TfrmMain::TStart::Quit) return frmMain.ExitCode();
        } catch (...) {
            const QString msg = ExceptionMessage(std::current_exception());
            Log(msg, true);
            std::fprintf(stderr, "%s\n", msg.toUtf8().constData());
            return 1;
        }
        code = app.exec();
        code = code ? code : frmMain.ExitCode();
    }
    return code;
}
