#pragma once
// The program run as a process in a work folder of its own while this test process serves
// the fake sites (the program's requests reach them only while events are pumped here).
#include "../main/ProcessSupport.h"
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

// A work folder with the program and its plugin helper linked into it (the program finds the
// helper beside its executable, and its log lies in the folder too).
struct WorkFolder : ProcessWorkDir {
    QString Read(const QString &name) const { return ReadText(name); }
    QString Exe() const {
        const QString host = File(QStringLiteral("vellora-plugin-host"));
        const QString from = QStringLiteral(VELLORA_BUILD_DIR "/vellora-plugin-host");
        if (!QFile::exists(host) && ::link(QFile::encodeName(from).constData(), QFile::encodeName(host).constData()) != 0)
            QFile::copy(from, host);
        return OwnExe();
    }
};

inline QProcessEnvironment Env(const WorkFolder &wf) { return ProcessEnv(wf); }

// The program run with its plugin helper beside it.
inline int RunServing(const WorkFolder &wf, const QStringList &args, int timeoutMs) {
    wf.Exe();
    return RunServing(static_cast<const ProcessWorkDir &>(wf), args, timeoutMs);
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
