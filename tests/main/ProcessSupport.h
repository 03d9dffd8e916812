#pragma once
// The program as users' scripts drive it: a separate process with its own work folder.
#include "Win1251.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>

// A work folder outside the temporary folder (the program warns when it runs from there),
// with its own runtime, configuration and home folders.
struct ProcessWorkDir {
    QTemporaryDir dir{QStringLiteral(VELLORA_BUILD_DIR) + QStringLiteral("/wd-XXXXXX")};
    QString File(const QString &name) const { return dir.path() + u'/' + name; }
    void Write(const QString &name, const QString &text) const {
        QFile f(File(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ToCp1251(text));
    }
    QByteArray ReadBytes(const QString &name) const {
        QFile f(File(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString ReadText(const QString &name) const {
        QString text;
        ReadCp1251File(File(name), text);
        return text;
    }
    // The program as a hard link inside the work folder, so its log ("vellora.log.txt")
    // lies there too instead of beside the shared build's executable.
    QString OwnExe() const {
        const QString exe = File(QStringLiteral("vellora"));
        if (!QFile::exists(exe)) {
            if (::link(VELLORA_EXE, exe.toLocal8Bit().constData()) != 0) QFile::copy(QStringLiteral(VELLORA_EXE), exe);
        }
        return exe;
    }
    QString Log() const { return ReadText(QStringLiteral("vellora.log.txt")); }
};

inline QProcessEnvironment ProcessEnv(const ProcessWorkDir &wd) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), wd.dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), wd.dir.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("HOME"), wd.dir.path());
    return env;
}

// Runs the program to its end; the exit code, -1 on time-out, -2 on a crash.
inline int RunVellora(const ProcessWorkDir &wd, const QStringList &args, QByteArray *err = nullptr,
                      int timeoutMs = 60000, const QString &exe = QStringLiteral(VELLORA_EXE)) {
    QProcess p;
    p.setProcessEnvironment(ProcessEnv(wd));
    p.start(exe, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (err) *err = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

// Waits until a condition holds (checked every 50 ms); false after the time-out.
template <class F>
bool WaitFor(F &&condition, int timeoutMs = 15000) {
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
        if (condition()) return true;
        QThread::msleep(50);
    }
    return false;
}

// Starts the program in tray mode and waits until it listens on its channel.
inline bool StartTrayInstance(QProcess &p, const ProcessWorkDir &wd, const QStringList &args,
                              const QString &exe = QStringLiteral(VELLORA_EXE)) {
    p.setProcessEnvironment(ProcessEnv(wd));
    p.start(exe, args);
    if (!p.waitForStarted()) return false;
    return WaitFor([&] { return QFile::exists(wd.File(QStringLiteral("vellora.sock"))); });
}
