// The program as a process: a batch export over phones of the user's own operator entries
// (the custom operators file, kept as written while "debug.flg" exists) whose sites answer
// with the Skylink replies: the balance service's XML record, the St Petersburg service's
// XML reply with its message and new address, and the Yekaterinburg page. The figures reach
// the information table; the message and the address are kept in "Options.ini".
#include "FakeSite.h"
#include "Passw.h"
#include "ProcessSupport.h"
#include "TestSupport.h"
#include "Win1251.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <gtest/gtest.h>

// The same with the phones asked by three request sessions: the figures are the same, and
// what a session's request remembered in the settings reaches "Options.ini" of the program.
TEST(SkylinkRepliesBatch, FiguresInTheTableAndTheOperatorsMessageKept) {
    for (const char *settings : {"[Connection]\r\ncbExecAfterRun=0\r\n",
                                "[Connection]\r\ncbExecAfterRun=0\r\n[Requests]\r\nSessions=3\r\nSignInsPerOperator=3\r\n"}) {
        SCOPED_TRACE(settings);
        ProcessWorkDir wd;
        FakeSite site;
        ASSERT_TRUE(site.Listening());
        const QByteArray xml = "text/xml; charset=windows-1251";
        site.Page(QStringLiteral("/balance.xml"), ReadTestData(QStringLiteral("parsers/sky_balance_rec.xml")), xml);
        site.Page(QStringLiteral("/spb.xml"), ReadTestData(QStringLiteral("parsers/skyspb.xml")), xml);
        site.Page(QStringLiteral("/ekb.html"), ReadTestData(QStringLiteral("parsers/skye.html")));
        // the user's configuration folder holds "debug.flg"
        ASSERT_TRUE(QDir().mkpath(wd.File(QStringLiteral("config/Vellora"))));
        wd.Write(QStringLiteral("config/Vellora/debug.flg"), QString());
        wd.Write(QStringLiteral("servers.ini"),
                 QStringLiteral("[Скайлинк: баланс]\r\nShortName=SkyBal\r\nLoginURL=%1/balance.xml\r\n"
                                "[Скайлинк: Санкт-Петербург]\r\nShortName=SkySpb\r\nLoginURL=%1/spb.xml\r\n"
                                "[Скайлинк: Екатеринбург (страница)]\r\nShortName=SkyEkb\r\nLoginURL=%1/ekb.html\r\n")
                     .arg(site.Root()));
        wd.Write(QStringLiteral("Options.ini"), QString::fromLatin1(settings));
        QString phones;
        const char *regions[] = {"SkyBal", "SkySpb", "SkyEkb"};
        for (int i = 0; i < 3; ++i)
            phones += QStringLiteral("[Phone] #%1\r\nRegion=%2\r\nMonitor=TRUE\r\nNumber=90155500%1\r\nPassword=%3\r\n")
                          .arg(i + 1)
                          .arg(QLatin1String(regions[i]), EncodePass(QStringLiteral("pin")));
        wd.Write(QStringLiteral("phones.ini"), phones);

        const QString out = wd.File(QStringLiteral("info.txt"));
        EXPECT_EQ(RunServing(wd, {QStringLiteral("WorkDir=") + wd.dir.path(), QStringLiteral("/OutFile=") + out}, 240000), 0);
        const QString text = wd.ReadText(QStringLiteral("info.txt"));
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        ASSERT_GE(lines.size(), 7) << text.toStdString() << wd.Log().toStdString();
        const QStringList head = lines[3].split(u'\t');
        auto cell = [&](int slot, const char *column) {
            const int at = int(head.indexOf(QLatin1String(column)));
            EXPECT_GE(at, 0) << column;
            return lines[3 + slot].split(u'\t').value(at);
        };
        // the balance service: the turn-off date is not a column of the table
        EXPECT_EQ(cell(1, "Balance"), QStringLiteral("345.6700")) << lines[4].toStdString();
        EXPECT_EQ(cell(1, "Average"), QStringLiteral("3.0000"));
        EXPECT_EQ(cell(1, "Min"), QStringLiteral("120"));
        EXPECT_EQ(cell(1, "Internet"), QStringLiteral("512.0000"));
        // St Petersburg
        EXPECT_EQ(cell(2, "Balance"), QStringLiteral("210.4000")) << lines[5].toStdString();
        EXPECT_EQ(cell(2, "UserName"), QStringLiteral("Смирнов Сергей Сергеевич"));
        EXPECT_EQ(cell(2, "PhoneNum"), QStringLiteral("79011234567"));
        EXPECT_EQ(cell(2, "LicSchet"), QStringLiteral("SPB-100200"));
        EXPECT_EQ(cell(2, "TarifPlan"), QStringLiteral("Питер Лайт"));
        EXPECT_EQ(cell(2, "BlockStatus"), QStringLiteral("Активен"));
        EXPECT_EQ(cell(2, "Min"), QStringLiteral("300"));
        EXPECT_EQ(cell(2, "SMS"), QStringLiteral("12"));
        EXPECT_EQ(cell(2, "SpendMin"), QStringLiteral("45:30"));
        EXPECT_EQ(cell(2, "Internet"), QStringLiteral("2048.0000"));
        // Yekaterinburg
        EXPECT_EQ(cell(3, "Balance"), QStringLiteral("512.3000")) << lines[6].toStdString();
        EXPECT_EQ(cell(3, "UserName"), QStringLiteral("Кузнецов Кирилл"));
        EXPECT_EQ(cell(3, "LicSchet"), QStringLiteral("E-777001"));
        EXPECT_EQ(cell(3, "TarifPlan"), QStringLiteral("Урал Стандарт"));
        EXPECT_EQ(cell(3, "USDRate"), QStringLiteral("29.1000"));
        EXPECT_EQ(cell(3, "Average"), QStringLiteral("15.2500"));
        EXPECT_EQ(cell(3, "Recomend"), QStringLiteral("300.0000"));
        EXPECT_EQ(cell(3, "TurnOff"), QStringLiteral("34"));
        EXPECT_EQ(cell(3, "Internet"), QStringLiteral("250.5000"));
        // the message and the new address, kept in the settings file at the end
        const QString options = wd.ReadText(QStringLiteral("Options.ini"));
        EXPECT_TRUE(options.contains(QStringLiteral("[Nerovald]\r\n"))) << options.toStdString();
        EXPECT_TRUE(options.contains(QStringLiteral("CompanyMessage=Уважаемый абонент! С 1 февраля изменяется адрес сервиса.\r\n")));
        EXPECT_TRUE(options.contains(QStringLiteral("NewUrl=9E9D\r\n")));
        if (QByteArray(settings).contains("Sessions"))
            EXPECT_TRUE(wd.Log().contains(QStringLiteral("Запрос 3 телефонов в 3 сеансах")));
        // no desktop: the message is in the log
        EXPECT_TRUE(wd.Log().contains(QStringLiteral("Сообщение от оператора Скайлинк-С.Петербург: Уважаемый абонент!")));
    }
}
