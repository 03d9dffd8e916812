// The demonstration as a newcomer starts it: "vellora --demo" on a machine with no operator
// account. The program serves its own operator site on 127.0.0.1, makes a work folder of its
// own in the user's data folder, asks the eight phones through the embedded browser and shows
// them in the information table and on the web page; the user's own work folder stays as it
// was, byte for byte.
#include "DemoMode.h"
#include "Globals.h"
#include "HistoryDb.h"
#include "Main.h"
#include "MyTypes.h"
#include "OperatorAddresses.h"
#include "PhonesInfo.h"
#include "ProcessSupport.h"
#include "SettingsFiles.h"
#include "TLogger.h"
#include "Win1251.h"
#include "Wiring.h"
#include <QDirIterator>
#include <QProcess>
#include <QUrl>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A user with a work folder of their own (the program lies in it, so it is also the default
// work folder and the folder of the log), and home, data, configuration and runtime folders
// elsewhere.
struct DemoUser {
    ProcessWorkDir real;
    QTemporaryDir home{QStringLiteral(VELLORA_BUILD_DIR) + u"/demo-home-XXXXXX"_s};
    QString exe;

    DemoUser() {
        exe = real.OwnExe();
        QDir().mkpath(home.path() + u"/run"_s);
        QFile::setPermissions(home.path() + u"/run"_s, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The user's own files, with a history and a log of earlier runs.
        real.Write(u"Options.ini"_s, u"[Connection]\r\ncbExecAfterRun=0\r\n[WWW]\r\nEnabled=0\r\n"_s);
        real.Write(u"phones.ini"_s, u"[Phone] #1\r\nRegion=МтсЛК\r\nMonitor=TRUE\r\nAlias=Моя дача\r\nNumber=9990001122\r\n"_s);
        real.Write(u"Errors.txt"_s, u"01.01.2026 10:00:00: старая ошибка\r\n"_s);
        real.Write(u"vellora.log.txt"_s, u"2026-01-01 10:00:00.000:\tLOG\tСтарт программы\r\n"_s);
        real.Write(u"BalanceHistory.sqlite"_s, u"not touched"_s);
    }
    QString DemoFolder() const { return home.path() + u"/data/Vellora/demo/"_s; }
    QProcessEnvironment Env() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"HOME"_s, home.path());
        env.insert(u"XDG_DATA_HOME"_s, home.path() + u"/data"_s);
        env.insert(u"XDG_CONFIG_HOME"_s, home.path() + u"/config"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, home.path() + u"/run"_s);
        env.remove(u"XDG_CACHE_HOME"_s);
        return env;
    }
    // Runs the program to its end: exit code (-1 on time-out), standard output and error.
    int Run(const QStringList &args, QByteArray *out, QByteArray *err, int timeoutMs = 240000) const {
        QProcess p;
        p.setProcessEnvironment(Env());
        p.start(exe, args);
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        if (out) *out = p.readAllStandardOutput();
        if (err) *err = p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }
};

// Every file below a folder with its bytes.
QMap<QString, QByteArray> FolderBytes(const QString &folder) {
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        out.insert(QDir(folder).relativeFilePath(path), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>"));
    }
    return out;
}

// The information table of a batch export: one map per phone row.
QList<QMap<QString, QString>> TableRows(const QString &text) {
    const QStringList lines = text.split(u"\r\n"_s);
    QList<QMap<QString, QString>> rows;
    if (lines.size() < 4) return rows;
    const QStringList head = lines[3].split(u'\t');
    for (int i = 4; i < lines.size(); ++i) {
        if (lines[i].isEmpty()) continue;
        const QStringList cells = lines[i].split(u'\t');
        QMap<QString, QString> row;
        for (int c = 0; c < head.size() && c < cells.size(); ++c) row.insert(head[c], cells[c]);
        rows << row;
    }
    return rows;
}

// The value after "prefix" on a line of the output, empty when there is none.
QString LineValue(const QByteArray &out, const QString &prefix) {
    for (const QString &line : QString::fromUtf8(out).split(u'\n'))
        if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed();
    return QString();
}

// The local addresses a port of this machine listens on (IPv4 and IPv6, from /proc/net).
QStringList ListeningAddresses(int port) {
    QStringList out;
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile f{QString::fromLatin1(table)};
        if (!f.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QList<QByteArray> cols = line.simplified().split(' ');
            if (cols.size() < 4 || cols[3] != "0A") continue;  // state LISTEN
            const QList<QByteArray> local = cols[1].split(':');
            if (local.size() == 2 && local[1].toInt(nullptr, 16) == port) out << QString::fromLatin1(local[0]);
        }
    }
    return out;
}

int HistoryRowCount(const QString &path) {
    const QList<QStringList> rows = SqliteRows(path, u"select count(*) from Phones"_s);
    return rows.isEmpty() ? -1 : rows[0][0].toInt();
}

}  // namespace

// The batch export of the demonstration, then the demonstration in the tray: the table holds
// the eight phones with the figures of their first request (a custom operator, an ISSA-type
// site, the MTS cabinet and assistant; one phone under its own threshold and one with a wrong
// password); the web page named on standard output shows them after the first cycle, the
// history gains a row per successful request, the next cycle moves every figure, a second
// start of the demonstration is refused
// while one runs, "vellora Close" ends it, and nothing of the user's work folder changes.
TEST(Demo, BatchTableWebPageAndTheUsersFolderUntouched) {
    DemoUser user;
    ASSERT_TRUE(user.home.isValid());
    const QMap<QString, QByteArray> before = FolderBytes(user.real.dir.path());
    ASSERT_GE(before.size(), 6);

    // 1. The table of one cycle, as a script asks for it.
    const QString tableFile = user.home.path() + u"/table.txt"_s;
    QByteArray out, err;
    ASSERT_EQ(user.Run({u"--demo"_s, u"/OutFile="_s + tableFile}, &out, &err), 0) << err.constData();
    EXPECT_EQ(LineValue(out, u"Demo work folder: "_s), user.DemoFolder()) << out.constData();
    EXPECT_TRUE(LineValue(out, u"Demo web page: "_s).startsWith(u"http://127.0.0.1:"_s)) << out.constData();
    QString text;
    ASSERT_TRUE(ReadCp1251File(tableFile, text)) << user.DemoFolder().toStdString();
    EXPECT_TRUE(text.startsWith(u"ProgramName: Vellora\t"_s));
    const QList<QMap<QString, QString>> rows = TableRows(text);
    ASSERT_EQ(rows.size(), 8) << text.toStdString();
    struct TExpect {
        const char16_t *Alias, *Balance, *Extra, *ExtraValue;
    };
    const TExpect expect[] = {
        {u"Домашний интернет", u"845.2000", u"AnyString", u"Домашний 100"},
        {u"Дача", u"120.6000", u"AnyString", u"Сезонный"},
        {u"Бабушка", u"48.7000", u"AlarmBalance", u"50.0000"},
        {u"Офис", u"1024.5000", u"TarifPlan", u"Корпоративный"},
        // Never read: its row has no figures (nor the name, which comes with the figures).
        {u"", u"", u"TarifPlan", u""},
        {u"Мама", u"312.4000", u"UserName", u"Пётр Петров"},
        {u"Папа", u"187.9000", u"TarifPlan", u"Smart"},
        {u"Сын", u"76.2500", u"UserName", u"Пётр Петров"},
    };
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i + 1);
        const QMap<QString, QString> &row = rows[i];
        EXPECT_EQ(row.value(u"NN"_s), QString::number(i + 1));
        EXPECT_EQ(row.value(u"Alias"_s), QString::fromUtf16(expect[i].Alias));
        EXPECT_EQ(row.value(u"Balance"_s), QString::fromUtf16(expect[i].Balance));
        EXPECT_EQ(row.value(QString::fromUtf16(expect[i].Extra)), QString::fromUtf16(expect[i].ExtraValue));
    }
    // The wrong password went its error path: the site's answer was read as the refusal page
    // (kind 87, "Ошибка аутентификации"), in the demonstration's own log.
    QString log;
    ReadCp1251File(user.DemoFolder() + u"vellora.log.txt"_s, log);
    EXPECT_TRUE(log.contains(u"Вид страницы: 87"_s)) << log.right(3000).toStdString();

    // 2. The demonstration in the tray: its web page after the first cycle.
    QProcess demo;
    demo.setProcessEnvironment(user.Env());
    demo.start(user.exe, {u"--demo"_s});
    ASSERT_TRUE(demo.waitForStarted());
    QByteArray demoOut;
    QString address;
    ASSERT_TRUE(WaitFor(
        [&] {
            demo.waitForReadyRead(10);
            demoOut += demo.readAllStandardOutput();
            address = LineValue(demoOut, u"Demo web page: "_s);
            return !address.isEmpty() || demo.state() == QProcess::NotRunning;
        },
        60000));
    ASSERT_FALSE(address.isEmpty()) << demoOut.constData() << demo.readAllStandardError().constData();
    EXPECT_EQ(LineValue(demoOut, u"Demo work folder: "_s), user.DemoFolder());
    const QUrl url(address);
    ASSERT_EQ(url.host(), u"127.0.0.1"_s);
    ASSERT_GT(url.port(), 0);
    // The address opens the table itself (the password is in it); the first cycle ends with
    // the last phone's balance on it.
    QString page;
    const bool cycleDone = WaitFor(
        [&] {
            page = FromCp1251(HttpGet(quint16(url.port()), url.path().toUtf8()));
            return page.contains(u"76.25"_s) || page.contains(u"76,25"_s);
        },
        180000);
    EXPECT_TRUE(cycleDone) << page.toStdString();
    EXPECT_TRUE(page.startsWith(u"HTTP/1.1 200"_s)) << page.left(200).toStdString();
    for (const QString &alias : {u"Домашний интернет"_s, u"Офис"_s, u"Мама"_s, u"Сын"_s})
        EXPECT_TRUE(page.contains(alias)) << alias.toStdString();
    // The page and the demonstration's operator site listen on the loopback address only.
    EXPECT_EQ(ListeningAddresses(url.port()), QStringList{u"0100007F"_s});
    QString phones;
    ASSERT_TRUE(ReadCp1251File(user.DemoFolder() + u"phones.ini"_s, phones));
    const qsizetype at = phones.indexOf(u"Custom_URL=http://127.0.0.1:"_s);
    ASSERT_GE(at, 0) << phones.toStdString();
    const QUrl site(phones.mid(at + 11, phones.indexOf(u'\r', at) - at - 11));
    ASSERT_GT(site.port(), 0);
    EXPECT_EQ(ListeningAddresses(site.port()), QStringList{u"0100007F"_s});
    // A wrong password on the page's address opens nothing.
    const QString wrong = FromCp1251(HttpGet(quint16(url.port()), "/not-the-password/"));
    EXPECT_FALSE(wrong.contains(u"Офис"_s));
    // The history of the demonstration: one row per successful request (the wrong password none).
    EXPECT_EQ(HistoryRowCount(user.DemoFolder() + u"BalanceHistory.sqlite"_s), 7);

    // The next cycle, on the user's command: every figure has moved (spending since the last
    // request; "Дача" got its top-up), and the history has a second row per phone.
    // The page shows the last phone before the cycle's closing steps are done, and a
    // "QueryNow" that comes while a cycle runs is not taken: it is sent again until the
    // log shows a request of the second cycle.
    const auto requestsLogged = [&] {
        QString text;
        ReadCp1251File(user.DemoFolder() + u"vellora.log.txt"_s, text);
        return text.count(u"=== Запрос по логину"_s);
    };
    const qsizetype firstCycleRequests = requestsLogged();
    bool secondStarted = false;
    for (int attempt = 0; attempt < 24 && !secondStarted; ++attempt) {
        EXPECT_EQ(user.Run({u"QueryNow"_s}, nullptr, nullptr, 30000), 0);
        secondStarted = WaitFor([&] { return requestsLogged() > firstCycleRequests; }, 5000);
    }
    ASSERT_TRUE(secondStarted);
    const bool secondDone = WaitFor(
        [&] {
            page = FromCp1251(HttpGet(quint16(url.port()), url.path().toUtf8()));
            return page.contains(u"67.85"_s);
        },
        180000);
    EXPECT_TRUE(secondDone) << page.toStdString();
    for (const QString &figure : {u"830.85"_s, u"610.8"_s, u"46.35"_s, u"002.8"_s, u"-14.35"_s, u"490.2"_s})
        EXPECT_TRUE(page.contains(figure)) << figure.toStdString();
    EXPECT_EQ(HistoryRowCount(user.DemoFolder() + u"BalanceHistory.sqlite"_s), 14);

    // A second demonstration is refused while this one runs, and this one goes on.
    QByteArray secondErr;
    EXPECT_EQ(user.Run({u"--demo"_s}, nullptr, &secondErr, 30000), 1);
    EXPECT_TRUE(QString::fromUtf8(secondErr).contains(u"уже запущена"_s)) << secondErr.constData();
    EXPECT_TRUE(FromCp1251(HttpGet(quint16(url.port()), url.path().toUtf8())).contains(u"Офис"_s));

    // "vellora Close" ends it as any instance.
    EXPECT_EQ(user.Run({u"Close"_s}, nullptr, nullptr, 30000), 0);
    EXPECT_TRUE(demo.waitForFinished(30000));
    EXPECT_EQ(demo.exitCode(), 0);
    ReadCp1251File(user.DemoFolder() + u"vellora.log.txt"_s, log);
    EXPECT_TRUE(log.contains(u"Штатное завершение работы"_s));

    // The user's own folder, byte for byte, and no note of the program's path in the
    // user's configuration.
    EXPECT_EQ(FolderBytes(user.real.dir.path()), before);
    EXPECT_FALSE(QFileInfo::exists(user.home.path() + u"/config/Vellora/ProgramPath.txt"_s));
}

// A folder at the demonstration's place that the program did not make is left as it is, and
// the demonstration does not start.
TEST(Demo, AForeignFolderAtTheDemoPlaceIsLeftAlone) {
    DemoUser user;
    ASSERT_TRUE(QDir().mkpath(user.DemoFolder()));
    QFile mine(user.DemoFolder() + u"mine.txt"_s);
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("my own notes");
    mine.close();
    QByteArray out, err;
    EXPECT_EQ(user.Run({u"--demo"_s}, &out, &err, 60000), 1);
    EXPECT_TRUE(QString::fromUtf8(err).contains(u"создана не для демонстрации"_s)) << err.constData();
    EXPECT_TRUE(LineValue(out, u"Demo work folder: "_s).isEmpty());
    EXPECT_EQ(FolderBytes(user.DemoFolder()), (QMap<QString, QByteArray>{{u"mine.txt"_s, "my own notes"}}));
}

// The phones window of a demonstration says so in its caption, and the program's log lies in
// the demonstration's folder (the main window started in this process, as the program
// starts it after the demonstration is prepared).
TEST(Demo, PhonesWindowCaptionSaysItIsADemonstration) {
    QTemporaryDir home(QStringLiteral(VELLORA_BUILD_DIR) + u"/demo-home-XXXXXX"_s);
    ASSERT_TRUE(home.isValid());
    TDemoRun demo;
    QString why;
    ASSERT_TRUE(demo.Prepare(home.path() + u"/demo"_s, &why)) << why.toStdString();
    SetDemoRun(&demo);
    ResetPhoneArrays();
    RunFlags() = TRunFlags();
    ResetHistoryBasePath();
    SetWorkDir(demo.Folder());
    OpenOptionsIni(OptionsFilePath());
    QString caption;
    {
        TfrmMain frm({});
        frm.Channel().SetName(home.path() + u"/vl.sock"_s);
        ASSERT_EQ(frm.FormCreate(), TfrmMain::TStart::Run);
        ASSERT_NE(PhonesWindow(), nullptr);
        caption = PhonesWindow()->windowTitle();
    }
    DestroyLogger();
    SetDemoRun(nullptr);
    ClearOperatorOverrides();
    RunFlags() = TRunFlags();
    EXPECT_TRUE(caption.endsWith(u" - демонстрация (не ваши телефоны)"_s)) << caption.toStdString();
    EXPECT_TRUE(caption.contains(u"Vellora"_s)) << caption.toStdString();
    QString log;
    // Named after the program (here the test program), in the demonstration's folder.
    ASSERT_TRUE(ReadCp1251File(
        demo.Folder() + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + u".log.txt"_s, log));
    EXPECT_TRUE(log.contains(u"Старт программы"_s));
}
