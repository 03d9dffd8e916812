// Entry of the program: chooses the mode and runs it.
#include "Globals.h"
#include "TLogger.h"
#include "common.h"
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <clocale>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    app.setApplicationName(ProgramName());
    app.setQuitOnLastWindowClosed(false);
    const QStringList args = app.arguments().mid(1);
    SetWorkDir(ResolveWorkDir(QFileInfo(app.applicationFilePath()).absolutePath(), args));
    QDir::setCurrent(WorkDir());
    CreateLogger(LogFileNameFor(app.applicationFilePath(), WorkDir()), true, true);
    Log(QStringLiteral("Старт программы"));
    if (qEnvironmentVariableIsSet("VELLORA_QUIT_AFTER_START")) QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
