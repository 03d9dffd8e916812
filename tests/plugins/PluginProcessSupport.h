#pragma once
// The program run as a process in a work folder of its own while this test process serves
// the fake sites (the program's requests reach them only while events are pumped here).
#include "Passw.h"
#include "Win1251.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

// A work folder under the build folder (the program warns when it runs from a temporary one).
struct WorkFolder {
    QTemporaryDir dir{QStringLiteral(VELLORA_BUILD_DIR) + QStringLiteral("/wd-XXXXXX")};
    QString File(const QString &name) const { return dir.path() + u'/' + name; }
    void Write(const QString &name, const QString &text) const {
        QFile f(File(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(ToCp1251(text));
    }
    QString Read(const QString &name) const {
        QString t;
        ReadCp1251File(File(name), t);
        return t;
    }
    QByteArray ReadBytes(const QString &name) const {
        QFile f(File(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The program and its plugin helper linked into the folder, so the log lies here too.
    QString Exe() const {
        for (const QString &name : {QStringLiteral("vellora"), QStringLiteral("vellora-plugin-host")}) {
            const QString from = QStringLiteral(VELLORA_BUILD_DIR "/") + name;
            if (!QFile::exists(File(name)) &&
                ::link(QFile::encodeName(from).constData(), QFile::encodeName(File(name)).constData()) != 0)
                QFile::copy(from, File(name));
        }
        return File(QStringLiteral("vellora"));
    }
    QString Log() const { return Read(QStringLiteral("vellora.log.txt")); }
};

inline QProcessEnvironment Env(const WorkFolder &wf) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), wf.dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), wf.dir.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("HOME"), wf.dir.path());
    return env;
}

// Runs the program while this process serves the fake sites; the exit code, -1 on time-out.
inline int RunServing(const WorkFolder &wf, const QStringList &args, int timeoutMs) {
    QProcess p;
    p.setProcessEnvironment(Env(wf));
    p.start(wf.Exe(), args);
    if (!p.waitForStarted()) return -1;
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitCode();
}

// Serves events until done() holds; false after the limit.
inline bool Serve(const std::function<bool()> &done, int limitMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// One phone of "phones.ini".
inline QString Phone(int n, const QString &region, const QString &login, const QString &password) {
    return QStringLiteral("[Phone] #%1\r\nRegion=%2\r\nMonitor=TRUE\r\nNumber=%3\r\nPassword=%4\r\n")
        .arg(n)
        .arg(region, login, EncodePass(password));
}

// The columns of the information table by their header.
struct Table {
    QStringList Head;
    QList<QStringList> Rows;
    QString Cell(int row, const QString &column) const { return Rows.value(row).value(int(Head.indexOf(column))); }
};
inline Table ReadTable(const QString &text) {
    Table t;
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(QStringLiteral("NN\t"))) {
            t.Head = lines[i].split(u'\t');
            for (int k = i + 1; k < lines.size() && !lines[k].isEmpty(); ++k) t.Rows << lines[k].split(u'\t');
            break;
        }
    }
    return t;
}
