#pragma once
// The program as users' scripts drive it: a separate process with its own work folder.
#include "Win1251.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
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

// The session of a user: the work folder is also the home, configuration and (unless
// `runtimeDir` is false, as on a system without XDG_RUNTIME_DIR) the runtime folder.
inline QProcessEnvironment ProcessEnv(const ProcessWorkDir &wd, bool runtimeDir = true) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (runtimeDir) env.insert(QStringLiteral("XDG_RUNTIME_DIR"), wd.dir.path());
    else env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("XDG_CACHE_HOME"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), wd.dir.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("HOME"), wd.dir.path());
    return env;
}

struct RunOptions {
    QString Exe = QStringLiteral(VELLORA_EXE);
    QString StartDir;         // the folder the program is started in (default: this process's)
    bool RuntimeDir = true;   // XDG_RUNTIME_DIR set to the work folder
    int TimeoutMs = 60000;
    bool ServeEvents = false; // keep this process's event loop running (fake sites in the test)
    QByteArray *Out = nullptr;
    QByteArray *Err = nullptr;
};

// Runs the program to its end; the exit code, -1 on time-out, -2 on a crash.
inline int RunVellora(const ProcessWorkDir &wd, const QStringList &args, const RunOptions &o) {
    QProcess p;
    p.setProcessEnvironment(ProcessEnv(wd, o.RuntimeDir));
    if (!o.StartDir.isEmpty()) p.setWorkingDirectory(o.StartDir);
    p.start(o.Exe, args);
    bool finished = false;
    if (o.ServeEvents) {
        QElapsedTimer t;
        t.start();
        while (p.state() != QProcess::NotRunning && t.elapsed() < o.TimeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        finished = p.state() == QProcess::NotRunning || p.waitForFinished(100);
    } else {
        finished = p.waitForFinished(o.TimeoutMs);
    }
    if (!finished) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (o.Out) *o.Out = p.readAllStandardOutput();
    if (o.Err) *o.Err = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

inline int RunVellora(const ProcessWorkDir &wd, const QStringList &args, QByteArray *err = nullptr,
                      int timeoutMs = 60000, const QString &exe = QStringLiteral(VELLORA_EXE)) {
    RunOptions o;
    o.Err = err;
    o.TimeoutMs = timeoutMs;
    o.Exe = exe;
    return RunVellora(wd, args, o);
}

// Runs the program from its work folder (its log lands there) while this process keeps
// serving the fake sites; the exit code, -1 on time-out, -2 on a crash.
inline int RunServing(const ProcessWorkDir &wd, const QStringList &args, int timeoutMs, QByteArray *err = nullptr) {
    RunOptions o;
    o.Exe = wd.OwnExe();
    o.ServeEvents = true;
    o.TimeoutMs = timeoutMs;
    o.Err = err;
    return RunVellora(wd, args, o);
}

// The rows a query gives on a SQLite file (a history the program wrote), each row's values
// as text; empty when the file cannot be opened or the query fails.
inline QList<QStringList> SqliteRows(const QString &file, const QString &sql) {
    QList<QStringList> rows;
    const QString name = QStringLiteral("sqlite-rows");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        QSqlQuery q(db);
        if (db.open() && q.exec(sql))
            while (q.next()) {
                QStringList row;
                for (int i = 0; i < q.record().count(); ++i) row << q.value(i).toString();
                rows << row;
            }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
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

// Waits until a condition holds (checked every 50 ms); false after the time-out.
template <class F>
bool WaitFor(F &&condition, int timeoutMs = 15000) {
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
        if (condition()) return true;
        QThread::msleep(50);
    }
    return false;
}

// Starts the program in tray mode and waits until it listens on its channel (by default
// "vellora.sock" in the runtime folder, the work folder).
inline bool StartTrayInstance(QProcess &p, const ProcessWorkDir &wd, const QStringList &args,
                              const QString &exe = QStringLiteral(VELLORA_EXE), const QString &socket = QString(),
                              bool runtimeDir = true) {
    p.setProcessEnvironment(ProcessEnv(wd, runtimeDir));
    p.start(exe, args);
    if (!p.waitForStarted()) return false;
    const QString sock = socket.isEmpty() ? wd.File(QStringLiteral("vellora.sock")) : socket;
    return WaitFor([&] { return QFile::exists(sock); });
}

// The files of a folder with their sizes and times, to see that nothing was touched.
inline QStringList FolderState(const QString &folder) {
    QStringList out;
    for (const QFileInfo &fi : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        out << fi.fileName() + u' ' + QString::number(fi.size()) + u' ' +
                   QString::number(fi.lastModified().toMSecsSinceEpoch());
    return out;
}

// A loopback port that was free a moment ago.
inline quint16 FreePort() {
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0)) return 0;
    return s.serverPort();
}

// The whole answer (status line, headers and body) of a GET on the loopback; empty when
// nothing answers.
inline QByteArray HttpGet(quint16 port, const QByteArray &path, int timeoutMs = 3000) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(timeoutMs)) return QByteArray();
    s.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    QElapsedTimer t;
    t.start();
    while (s.state() == QAbstractSocket::ConnectedState && t.elapsed() < timeoutMs) {
        if (s.waitForReadyRead(100)) answer += s.readAll();
    }
    answer += s.readAll();
    return answer;
}
