// The batch export over Beeline and Skylink phones, started the way the program starts (the
// work folder and "/OutFile=" on the command line, the settings, phone list and custom
// operators file as the user keeps them), with the operators' sites pointed at fake sites on
// 127.0.0.1 as the engine's tests point them: every figure of the sites' pages in the
// information table, the services summary in the history row and the services list in the
// services store.
#include "BeelineSkylinkSites.h"
#include "Globals.h"
#include "Main.h"
#include "OperatorAddresses.h"
#include "Passw.h"
#include "PhoneRecords.h"
#include "ProcessSupport.h"
#include "SettingsFiles.h"
#include "Wiring.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const QString Secret = u"p&a'ss\"w=1+2"_s;

struct TPhone {
    const char16_t *Region;
    const char16_t *Login;
};
// The phones of the list, in slot order.
const TPhone PhoneList[] = {
    {u"BeeNew", u"9031234567"},  // 1: the personal cabinet
    {u"BeeUsl", u"9031110001"},  // 2: e-care, prepaid
    {u"BeeUsl", u"9031110002"},  // 3: e-care, corporate subscriber (one of 300)
    {u"BeeUsl", u"9031110003"},  // 4: e-care, postpaid contract
    {u"BeeС", u"9031110004"},    // 5: the corporate request of its own
    {u"SkyP2", u"9011110006"},   // 6: Skylink, other regions
    {u"SkyM2", u"9011110007"},   // 7: Skylink cabinet
    {u"SkyKr", u"9011110008"},   // 8: Skylink Krasnodar (the default operators file's entry)
};

// The custom operators file: the default file's Krasnodar entry and the entries of the
// operators that the operator list does not offer.
const QString ServersIni = uR"(
[Билайн: Корпоративный]
ShortName=BeeС
LoginURL=https://uslugi.beeline.ru/corp/
[Билайн: Управление услугами]
ShortName=BeeUsl
LoginURL=https://uslugi.beeline.ru/
[Скайлинк: Москва (вариант 2)]
ShortName=SkyM2
LoginURL=SkyM2
[Скайлинк: Другие регионы]
ShortName=SkyP2
LoginURL=SkyP2
[SkyLink: Краснодар]
ShortName=SkyKr
LoginURL=https://stat.skylink-krasnodar.ru/?Action=Default
LoginStr=PhoneNumber=<%PhoneNumber%>&PinCode=<%Password%>&LogOn=1
)"_s;

void Write(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

}  // namespace

TEST(BeelineSkylinkBatch, EveryFigureOfThePagesReachesTheInformationTable) {
    QTemporaryDir dir(QStringLiteral(VELLORA_BUILD_DIR) + QStringLiteral("/wd-XXXXXX"));
    const QString work = dir.path() + u'/';
    // The user's folders are this test's: the configuration folder holds "debug.flg", which
    // keeps the user's custom operators file as written.
    qputenv("HOME", dir.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (work + u"config"_s).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    qApp->setApplicationName(ProgramName());
    Write(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + u"/debug.flg"_s, QByteArray());

    TBeelineSkylinkSites sites(Secret);
    ASSERT_TRUE(sites.Listening());
    sites.EcareCustomers = {{u"9031110001"_s, u"prepaid"_s}, {u"9031110002"_s, u"corporate"_s}, {u"9031110003"_s, u"postpaid"_s}};
    sites.Subscribers = 300;
    sites.Subscriber = u"9031110002"_s;
    sites.ChargedSubscribers = 300;
    SetOperatorSiteOverride(u"BeelineCabinet"_s, sites.Cabinet.Root() + u'/');
    SetOperatorSiteOverride(u"BeelineCorporate"_s, sites.Ecare.Root() + u'/');
    SetOperatorOverride(u"BeeС"_s, sites.Corporate.Root() + u'/');
    SetOperatorSiteOverride(u"SkylinkRegions"_s, sites.Regions.Root() + u'/');
    SetOperatorSiteOverride(u"Skylink"_s, sites.SkylinkCabinet.Root() + u'/');
    SetOperatorSiteOverride(u"Kuban"_s, sites.Kuban.Root() + u'/');

    Write(work + u"Options.ini"_s, ToCp1251(u"[Connection]\r\ncbExecAfterRun=0\r\nTimeOutMinutes=3\r\n"
                                           u"[Hint Window]\r\ncbUslugiOn=1\r\n"_s));
    Write(work + u"servers.ini"_s, ToCp1251(ServersIni));
    QString phones;
    int slot = 0;
    for (const TPhone &p : PhoneList)
        phones += u"[Phone] #%1\r\nRegion=%2\r\nMonitor=TRUE\r\nNumber=%3\r\nPassword=%4\r\n\r\n"_s.arg(++slot).arg(
            QString::fromUtf16(p.Region), QString::fromUtf16(p.Login), EncodePass(Secret));
    Write(work + u"phones.ini"_s, ToCp1251(phones));

    // The program's start, as its entry makes it.
    const QString out = work + u"info.txt"_s;
    const QStringList args{u"WorkDir="_s + dir.path(), u"/OutFile="_s + out, u"/UseHistory=Yes"_s};
    SetWorkDir(ResolveWorkDir(QCoreApplication::applicationDirPath(), args, QDir::currentPath()));
    QDir::setCurrent(WorkDir());
    OpenOptionsIni(OptionsFilePath());
    CreateWebServer();
    {
        TfrmMain frmMain(args);
        ASSERT_EQ(frmMain.FormCreate(), TfrmMain::TStart::Quit);
        EXPECT_EQ(frmMain.ExitCode(), 0);
    }
    DestroyWebServer();

    QString text;
    ASSERT_TRUE(ReadCp1251File(out, text));
    const QStringList lines = text.split(u"\r\n"_s);
    ASSERT_GE(lines.size(), 4 + int(std::size(PhoneList))) << text.toStdString();
    const QStringList head = lines[3].split(u'\t');
    auto cell = [&](int slotNo, const char *column) {
        const int at = int(head.indexOf(QLatin1String(column)));
        EXPECT_GE(at, 0) << column;
        return lines[3 + slotNo].split(u'\t').value(at);
    };
    struct TExpected {
        int Slot;
        std::vector<std::pair<const char *, const char16_t *>> Cells;
    };
    const TExpected expected[] = {
        {1, {{"Balance", u"1250.7500"}, {"TarifPlan", u"Всё за 500"}}},
        {2,
         {{"Balance", u"1152.3500"}, {"Currenc", u"Рубли"}, {"UserName", u"Петров Пётр Петрович"}, {"LicSchet", u"123456789"},
          {"TarifPlan", u"Добро пожаловать"}, {"BlockStatus", u"Активен"}, {"Internet", u"10240.5000"}, {"SMS", u"45"}}},
        {3,
         {{"Balance", u"1234.5600"}, {"BalExpired", u"31.12.2030"}, {"Internet", u"2048.5000"},
          {"TarifPlan", u"Бизнес Безлимит"}, {"BlockStatus", u"Активен"}, {"UserName", u"ООО Ромашка"},
          {"LicSchet", u"К-2030/17"}}},
        {4,
         {{"Balance", u"-1520.7500"}, {"UserName", u"ООО Ромашка"}, {"LicSchet", u"К-2030/17"},
          {"TarifPlan", u"Бизнес Безлимит 500"}, {"Min", u"123"}, {"SMS", u"87"}}},
        {5, {{"Balance", u"19594.5000"}, {"UserName", u"ООО Ромашка"}, {"LicSchet", u"0123456789"}}},
        {6, {{"Balance", u"478.9000"}}},
        {7,
         {{"Balance", u"1234.5600"}, {"LicSchet", u"0987654"}, {"TarifPlan", u"Скайлинк Безлимит"},
          {"BlockStatus", u"Не заблокирован"}, {"UserName", u"Орлов Олег"}}},
        {8, {{"Balance", u"256.4000"}, {"Internet", u"1024.5000"}}},
    };
    for (const TExpected &e : expected) {
        EXPECT_EQ(cell(e.Slot, "NN"), QString::number(e.Slot));
        EXPECT_EQ(cell(e.Slot, "PhoneNum"), QString::fromUtf16(PhoneList[e.Slot - 1].Login));
        EXPECT_FALSE(cell(e.Slot, "LastQueryTime").isEmpty())
            << e.Slot << ": " << lines[3 + e.Slot].toStdString() << "\n" << IssaArray(e.Slot).ErrorMsg.toStdString();
        for (const auto &[column, value] : e.Cells)
            EXPECT_EQ(cell(e.Slot, column), QString::fromUtf16(value)) << "phone " << e.Slot << ", " << column;
    }

    // The services summary went with the prepaid phone's history row, the list to the store.
    {
        QStringList rows;
        for (const QStringList &row : SqliteRows(work + u"BalanceHistory.sqlite"_s, u"select PhoneNumber, UslugiOn from Phones order by NN"_s))
            rows << row.join(u' ');
        EXPECT_EQ(rows.size(), int(std::size(PhoneList))) << rows.join(u"; "_s).toStdString();
        EXPECT_TRUE(rows.contains(u"9031110001 (30/7) [2/4]"_s)) << rows.join(u"; "_s).toStdString();
    }
    QString store;
    ASSERT_TRUE(ReadCp1251File(work + u"UslugiOn.ini"_s, store));
    EXPECT_TRUE(store.contains(u"[List_9031110001]\r\n<Services format=\"BeeLine\">\r\n"_s)) << store.toStdString();
    EXPECT_TRUE(store.contains(u"<S><Name>Автоответчик (30/1.5)</Name><Cost1>30.00</Cost1><Cost2>1.50</Cost2></S>"_s));
    ClearOperatorOverrides();
}
