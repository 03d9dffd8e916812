// The batch export over a work folder with MTS phones (cabinet, assistant, both) and an
// ISSA-type operator of the user's own "servers.ini": the program starts from its files,
// asks every phone through the real engine on fake sites and writes every figure the pages
// hold into the information table; the services page is loaded only when due.
//
// The MTS sites are fixed in the program; the run therefore starts the program's main window
// in this process, where the operator sites are pointed at the fake ones as in the engine's
// tests. The ISSA-type operator needs no redirection: its address is in "servers.ini", and
// a second test runs the program as a separate process on it.
#include "FakeMtsSite.h"
#include "Globals.h"
#include "HistoryDb.h"
#include "Main.h"
#include "OperatorAddresses.h"
#include "CustomOperators.h"
#include "PhonesIni.h"
#include "ProcessSupport.h"
#include "ServicesStore.h"
#include "SettingsFiles.h"
#include "TestSupport.h"
#include "Win1251.h"
#include "common.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The fake ISSA-type site: its sign-in form, and the account page after the post.
void ServeIssaSite(FakeSite &site, const QString &balance) {
    site.Route(u"/cgi-bin/cgi.exe"_s, [balance](const FakeSite::Request &r) {
        if (r.Method == "POST")
            return FakeSite::Html(
                ToCp1251(FromCp1251(ReadTestData(u"parsers/issa_account.html"_s)).replace(u"{BALANCE}"_s, balance)));
        return FakeSite::Html(ReadTestData(u"engine/issa/signin.html"_s));
    });
}

// A "servers.ini" with the operator's own section, and the flag that keeps the file from
// being replaced by the default one at start.
void WriteOwnServersIni(const QString &workDir, const QString &configHome, const FakeSite &issa) {
    QFile f(workDir + u"servers.ini"_s);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ToCp1251(u"; своё описание оператора\r\n[ISSA: Тестовый оператор]\r\nShortName=ТестISSA\r\n"
                     u"LoginURL=%1/cgi-bin/cgi.exe?function=is_newlog\r\nLoginName=mobnum\r\nPasswName=password\r\n"_s
                         .arg(issa.Root())));
    f.close();
    const QString flagDir = configHome + u'/' + ProgramName();
    ASSERT_TRUE(QDir().mkpath(flagDir));
    QFile flag(flagDir + u"/debug.flg"_s);
    ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
}

struct TPhone {
    QString Login;
    QString Password;
    QString Operator;
};

void WritePhonesIni(const QString &path, const QList<TPhone> &phones) {
    ResetPhoneArrays();
    for (int i = 0; i < phones.size(); ++i) {
        TPhonePointer &p = PhonePointer(i + 1);
        p.Monitor = true;
        p.Number = phones[i].Login;
        p.Password = phones[i].Password;
        p.Region = phones[i].Operator;
    }
    SavePhonesInfoToIni(path, PhoneSlotCount);
    ResetPhoneArrays();
}

// The information table: the header's columns and one map per phone row.
QList<QMap<QString, QString>> ReadTable(const QString &path) {
    QString text;
    if (!ReadCp1251File(path, text)) return {};
    const QStringList lines = text.split(u"\r\n"_s);
    if (lines.size() < 4) return {};
    const QStringList head = lines[3].split(u'\t');
    QList<QMap<QString, QString>> rows;
    for (int i = 4; i < lines.size(); ++i) {
        if (lines[i].isEmpty()) continue;
        const QStringList cells = lines[i].split(u'\t');
        QMap<QString, QString> row;
        for (int c = 0; c < head.size() && c < cells.size(); ++c) row.insert(head[c], cells[c]);
        rows << row;
    }
    return rows;
}

// The history rows' services summaries, by phone login, in order.
QMap<QString, QStringList> HistoryServices(const QString &dbPath) {
    QMap<QString, QStringList> out;
    for (const QStringList &row : SqliteRows(dbPath, u"select PhoneNumber, UslugiOn from Phones order by NN"_s))
        out[row[0].trimmed()] << row[1];
    return out;
}

// The program's batch export started in this process, as the command line starts it.
int RunBatchHere(const QString &workDir, const QString &outFile) {
    ResetPhoneArrays();
    RunFlags() = TRunFlags();
    ResetHistoryBasePath();
    SetWorkDir(workDir);
    OpenOptionsIni(OptionsFilePath());
    int code = -1;
    {
        TfrmMain frm({u"WorkDir="_s + workDir, u"/OutFile="_s + outFile, u"/UseHistory=Yes"_s});
        frm.Channel().SetName(workDir + u"vl.sock"_s);
        if (frm.FormCreate() == TfrmMain::TStart::Quit) code = frm.ExitCode();
    }
    RunFlags() = TRunFlags();
    return code;
}

}  // namespace

TEST(MtsBatchExport, CabinetAssistantAndIssaPhonesWriteEveryFigure) {
    TempWorkDir wd;
    const QString work = wd.Path();
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", (work + u"config"_s).toLocal8Bit());
    QCoreApplication::setApplicationName(ProgramName());
    ResetCustomOperators();
    ClearOperatorOverrides();

    FakeMtsSite mts;
    ASSERT_TRUE(mts.Site().Listening());
    mts.AddAccount(u"9160000001"_s, u"pw\"1&"_s, u"1111.11"_s);
    mts.AddAccount(u"9160000002"_s, u"pw 2=+"_s, u"2222.22"_s);
    mts.AddAccount(u"9160000003"_s, u"pw%3#"_s, u"3333.33"_s);
    for (const char *key : {"MtsSso", "MtsLk", "MtsAssistant"})
        SetOperatorSiteOverride(QLatin1String(key), mts.Root() + u'/');
    FakeSite issa;
    ASSERT_TRUE(issa.Listening());
    ServeIssaSite(issa, u"-56,40"_s);
    WriteOwnServersIni(work, work + u"config"_s, issa);
    WritePhonesIni(work + u"phones.ini"_s, {{u"9160000001"_s, u"pw\"1&"_s, u"МтсЛК"_s},
                                             {u"9160000002"_s, u"pw 2=+"_s, u"МтсM"_s},
                                             {u"9160000003"_s, u"pw%3#"_s, u"МтсLkIp"_s},
                                             {u"4232000004"_s, u"issa&pw"_s, u"ТестISSA"_s}});
    {
        QFile f(work + u"Options.ini"_s);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Connection]\r\ncbExecAfterRun=0\r\n[Hint Window]\r\ncbUslugiOn=1\r\n[Debug]\r\nEraseLogFile=0\r\n");
    }

    const QString out = work + u"info.txt"_s;
    ASSERT_EQ(RunBatchHere(work, out), 0);
    const QList<QMap<QString, QString>> rows = ReadTable(out);
    ASSERT_EQ(rows.size(), 4) << wd.File(u"info.txt"_s).toStdString();
    struct TExpect {
        QString Balance, UserName, TarifPlan, LicSchet, BlockStatus, SMS, Min, Internet, BalExpired;
    };
    const QList<TExpect> expect{
        {u"1111.1100"_s, u"Пётр Петров"_s, u"Smart"_s, u"278000111"_s, u"Номер обслуживается"_s, u"150"_s, u"300"_s,
         u"2048.0000"_s, u"31.12.2024"_s},
        {u"2222.2200"_s, u"Пётр Петров"_s, u"Smart"_s, QString(), u"Номер обслуживается"_s, u"80"_s, u"300"_s, u"1536.0000"_s,
         u"31.12.2024"_s},
        {u"3333.3300"_s, u"Пётр Петров"_s, u"Smart"_s, u"278000111"_s, u"Номер обслуживается"_s, u"80"_s, u"300"_s,
         u"1536.0000"_s, u"31.12.2024"_s},
        {u"-56.4000"_s, u"ООО Ромашка"_s, u"Корпоративный"_s, QString(), u"Не заблокирован"_s, u"40"_s, u"75"_s, u"512.0000"_s,
         u"01.03.2025"_s},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i + 1);
        const QMap<QString, QString> &row = rows[i];
        const TExpect &e = expect[i];
        EXPECT_EQ(row.value(u"NN"_s), QString::number(i + 1));
        EXPECT_EQ(row.value(u"Balance"_s), e.Balance);
        EXPECT_EQ(row.value(u"UserName"_s), e.UserName);
        EXPECT_EQ(row.value(u"TarifPlan"_s), e.TarifPlan);
        EXPECT_EQ(row.value(u"LicSchet"_s), e.LicSchet);
        EXPECT_EQ(row.value(u"BlockStatus"_s), e.BlockStatus);
        EXPECT_EQ(row.value(u"SMS"_s), e.SMS);
        EXPECT_EQ(row.value(u"Min"_s), e.Min);
        EXPECT_EQ(row.value(u"Internet"_s), e.Internet);
        EXPECT_EQ(row.value(u"BalExpired"_s), e.BalExpired);
        EXPECT_EQ(row.value(u"Currenc"_s), u"Рубли"_s);
        EXPECT_FALSE(row.value(u"LastQueryTime"_s).isEmpty());
    }
    // Each phone signed in with its own password.
    const QList<FakeSite::Request> posts = mts.SignInPosts();
    ASSERT_EQ(posts.size(), 3);
    EXPECT_EQ(posts[0].FormValue(u"IDToken2"_s), u"pw\"1&"_s);
    EXPECT_EQ(posts[1].FormValue(u"IDToken2"_s), u"pw 2=+"_s);
    EXPECT_EQ(posts[2].FormValue(u"IDToken2"_s), u"pw%3#"_s);
    EXPECT_EQ(issa.RequestsTo(u"/cgi-bin/cgi.exe"_s).last().FormValue(u"password"_s), u"issa&pw"_s);
    // The services lists of the assistant phones: in the history (the information table has
    // no column for them) and in the store.
    EXPECT_EQ(mts.Hits(FakeMtsSite::ServicesPath), 2);
    const QString summary = GroupThousands(u"1210.50"_s) + u" [2/04]"_s;
    QMap<QString, QStringList> services = HistoryServices(work + u"BalanceHistory.sqlite"_s);
    EXPECT_EQ(services.value(u"9160000002"_s), QStringList{summary});
    EXPECT_EQ(services.value(u"9160000003"_s), QStringList{summary});
    EXPECT_EQ(services.value(u"9160000001"_s), QStringList{QString()});
    QString store;
    ASSERT_TRUE(ReadCp1251File(work + ServicesStoreFileName, store));
    EXPECT_TRUE(store.contains(u"[List_9160000002]\r\n<Services format=\"MTS\">"_s)) << store.toStdString();
    EXPECT_TRUE(store.contains(u"[List_9160000003]\r\n<Services format=\"MTS\">"_s));
    EXPECT_FALSE(store.contains(u"9160000001"_s));

    // The next start on the same day: every figure again, the services pages not.
    mts.Site().ClearRequests();
    ASSERT_EQ(RunBatchHere(work, out), 0);
    const QList<QMap<QString, QString>> again = ReadTable(out);
    ASSERT_EQ(again.size(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(again[i].value(u"Balance"_s), expect[i].Balance) << i + 1;
    EXPECT_EQ(mts.Hits(FakeMtsSite::AccountPath), 2);
    EXPECT_EQ(mts.Hits(FakeMtsSite::ServicesPath), 0);
    services = HistoryServices(work + u"BalanceHistory.sqlite"_s);
    EXPECT_EQ(services.value(u"9160000002"_s), (QStringList{summary, QString()}));
    QString storeAgain;
    ASSERT_TRUE(ReadCp1251File(work + ServicesStoreFileName, storeAgain));
    EXPECT_EQ(storeAgain, store);

    ClearOperatorOverrides();
    ResetCustomOperators();
    if (oldConfig.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", oldConfig);
}

// The program as a separate process: an ISSA-type operator of the user's "servers.ini" is
// signed in to and its account page read by the MTS parser into the information table.
TEST(MtsBatchExport, IssaOperatorOfTheUsersServersIniAsAProcess) {
    ProcessWorkDir wd;
    const QString work = wd.dir.path() + u'/';
    FakeSite issa;
    ASSERT_TRUE(issa.Listening());
    ServeIssaSite(issa, u"1024,50"_s);
    WriteOwnServersIni(work, work + u"config"_s, issa);
    {
        TempWorkDir scratch;  // clean phone arrays for building the phones file
        WritePhonesIni(work + u"phones.ini"_s, {{u"4232000004"_s, u"issa&pw"_s, u"ТестISSA"_s}});
    }
    wd.Write(u"Options.ini"_s, u"[Connection]\r\ncbExecAfterRun=0\r\n"_s);
    QProcess p;
    p.setProcessEnvironment(ProcessEnv(wd));
    p.start(wd.OwnExe(), {u"WorkDir="_s + wd.dir.path(), u"/OutFile="_s + wd.File(u"info.txt"_s)});
    ASSERT_TRUE(p.waitForStarted());
    QElapsedTimer t;
    t.start();
    // The fake site answers in this process while the program runs.
    while (p.state() != QProcess::NotRunning && t.elapsed() < 240000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (p.state() != QProcess::NotRunning) p.kill();
    p.waitForFinished();
    ASSERT_EQ(p.exitCode(), 0) << wd.Log().toStdString();
    const QList<QMap<QString, QString>> rows = ReadTable(wd.File(u"info.txt"_s));
    ASSERT_EQ(rows.size(), 1) << wd.Log().toStdString();
    EXPECT_EQ(rows[0].value(u"Balance"_s), u"1024.5000"_s);
    EXPECT_EQ(rows[0].value(u"UserName"_s), u"ООО Ромашка"_s);
    EXPECT_EQ(rows[0].value(u"TarifPlan"_s), u"Корпоративный"_s);
    EXPECT_EQ(rows[0].value(u"Min"_s), u"75"_s);
    EXPECT_EQ(rows[0].value(u"SMS"_s), u"40"_s);
    EXPECT_EQ(rows[0].value(u"Internet"_s), u"512.0000"_s);
    EXPECT_EQ(rows[0].value(u"BalExpired"_s), u"01.03.2025"_s);
    EXPECT_TRUE(wd.Log().contains(u"Вид страницы: 65"_s));
    // The user's own file is kept.
    EXPECT_TRUE(wd.ReadText(u"servers.ini"_s).contains(u"ShortName=ТестISSA"_s));
}
