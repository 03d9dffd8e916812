// The connected-services page built from the list text the store keeps, as the services
// window shows and saves it.
#include "ServicesPage.h"
#include "ServicesStore.h"
#include "TestSupport.h"
#include "Win1251.h"
#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
// Five entries plus a blank line. The entry with an empty name is left out, so 4 services are
// counted. Two of them are paid: 150.50 and 1000. A cost of 0 is free, and so is the unreadable
// cost of Гудок. The name of Роуминг carries markup that must pass through unchanged.
const QString kMts = u"<Services format=\"MTS\">\r\n"
                     u"<S><Name>Мобильный Интернет</Name><DateOn>01.02.2010</DateOn><Cost>150.50</Cost></S>\r\n"
                     u"<S><Name>Кто звонил</Name><DateOn>03.04.2010</DateOn><Cost>0</Cost></S>\r\n"
                     u"   \r\n"
                     u"<S><Name>Гудок</Name><DateOn>05.06.2010</DateOn><Cost>нет</Cost></S>\r\n"
                     u"<S><Name>Роуминг <i>везде</i></Name><DateOn>07.08.2010</DateOn><Cost>1000</Cost></S>\r\n"
                     u"<S><Name></Name><DateOn>09.10.2010</DateOn><Cost>99</Cost></S>\r\n"
                     u"</Services>"_s;
// Three entries with two costs each. Only АОН has both costs at zero, so 2 of the 3 are paid. The
// column sums are 0+0+2500 = 2500 and 1.50+0+0.5 = 2.
const QString kBee = u"<Services format=\"BeeLine\">\r\n"
                     u"<S><Name>Хамелеон</Name><Cost1>0</Cost1><Cost2>1.50</Cost2></S>\r\n"
                     u"<S><Name>АОН</Name><Cost1>0</Cost1><Cost2>0</Cost2></S>\r\n"
                     u"<S><Name>GPRS</Name><Cost1>2500</Cost1><Cost2>0.5</Cost2></S>\r\n"
                     u"</Services>"_s;

// Counts the page lines that are exactly "<tr>". The page is a list of lines with one tag per
// line, so with the expected counts below this is one line per service row shown.
int Rows(const QStringList &page) { return int(page.count(u"<tr>"_s)); }
}  // namespace

TEST(ServicesPage, MtsTableCountsAllAndSumsShownServices) {
    // The stamp is year, month, day, hour, minute and second run together. "20240305142233" must
    // come out as 05.03.2024 14:22:33.
    const QStringList all = BuildServicesPage(u"9161234567 (Мой)"_s, u"20240305142233"_s, kMts, false);
    const QString text = all.join(u'\n');
    EXPECT_TRUE(text.contains(u"для телефона <b>9161234567 (Мой)</b><br>"_s));
    EXPECT_TRUE(text.contains(u"Дата/время получения информации: <b>05.03.2024 14:22:33</b><br>"_s));
    // The header counts come from every readable entry, not from the rows shown.
    EXPECT_TRUE(text.contains(u"Всего подключено услуг: <b>4</b>, из них платных: <b>2</b><br><br>"_s)) << text.toStdString();
    EXPECT_EQ(Rows(all), 4);
    // Names are put in as stored; an unreadable cost is free and shows a blank.
    EXPECT_TRUE(text.contains(u"<td>Роуминг <i>везде</i></td>"_s));
    // Each cell sits on its own line, so the cost cell of a row is two lines after its name, past
    // the connection date. The ASSERT stops the indexing below when the name is absent.
    const qsizetype gudok = all.indexOf(u"<td>Гудок</td>"_s);
    ASSERT_GT(gudok, 0);
    EXPECT_EQ(all[gudok + 2], u"<td align=\"right\"><b>&nbsp;</b></td>"_s);
    // A paid cost keeps the text it was stored with, including its trailing zero.
    EXPECT_TRUE(text.contains(u"<td align=\"right\"><b>150.50</b></td>"_s));  // as stored
    // The total is 150.50 + 1000 = 1150.50, with thousands split by a no-break space and two
    // decimals.
    EXPECT_TRUE(text.contains(u"<b>ИТОГО</b></td><td align=\"right\"><b>1\u00A0150.50</b>"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\"Интернет-помощник\""_s));
    EXPECT_EQ(all.last(), u"</body></html>"_s);
}

TEST(ServicesPage, PaidOnlyKeepsCountsAndRenumbers) {
    // The same list with only paid services shown.
    const QStringList paid = BuildServicesPage(u"x"_s, u"20240305142233"_s, kMts, true);
    const QString text = paid.join(u'\n');
    // The counts in the header stay at 4 and 2 even though only two rows follow.
    EXPECT_TRUE(text.contains(u"Всего подключено услуг: <b>4</b>, из них платных: <b>2</b>"_s));
    EXPECT_EQ(Rows(paid), 2);
    // Numbering restarts over the shown rows, so Роуминг, the second paid one, is numbered 2. Its
    // number cell is followed directly by its name line.
    EXPECT_TRUE(text.contains(u"<td align=\"right\">2</td>\n<td>Роуминг"_s)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"Кто звонил"_s));
}

TEST(ServicesPage, BeelineShowsBothCostsAndTwoTotals) {
    struct Case {
        bool PaidOnly;
        int Rows;
    };
    // Both modes must give the same header, the same cells and the same totals. Only the row count
    // differs: 3 for all, 2 for paid only.
    for (const Case c : {Case{false, 3}, Case{true, 2}}) {
        const QStringList page = BuildServicesPage(u"x"_s, u"20240305142233"_s, kBee, c.PaidOnly);
        const QString text = page.join(u'\n');
        EXPECT_EQ(Rows(page), c.Rows);
        EXPECT_TRUE(text.contains(u"Всего подключено услуг: <b>3</b>, из них платных: <b>2</b>"_s));
        // The two costs are shown as numbers joined by a slash, so the stored 1.50 becomes 1.5.
        EXPECT_TRUE(text.contains(u"<td align=\"right\"><b>0/1.5</b></td>"_s)) << text.toStdString();
        EXPECT_TRUE(text.contains(u"<td align=\"right\"><b>2500/0.5</b></td>"_s));
        // The two totals are formatted like the MTS total, 2 500.00 and 2.00, with a space before
        // the slash.
        EXPECT_TRUE(text.contains(u"<td colspan=2><b>ИТОГО</b></td><td align=\"right\"><b>2\u00A0500.00 /2.00</b>"_s))
            << text.toStdString();
        EXPECT_TRUE(text.contains(u"\"Управление услугами\""_s));
        // This form has no connection date, so the date column is absent.
        EXPECT_FALSE(text.contains(u"Дата подключения"_s));
    }
}

TEST(ServicesPage, UnknownFormGivesEmptyPageAndBadStampShowsDayZero) {
    // A format the builder does not know gives no lines at all.
    EXPECT_TRUE(BuildServicesPage(u"x"_s, u"20240305142233"_s, u"<Services format=\"Other\">\r\n</Services>"_s, false)
                    .isEmpty());
    // A stamp that is not fourteen digits falls back to day zero of the date type, which shows as
    // 30.12.1899 00:00:00.
    const QString text = BuildServicesPage(u"x"_s, u"2024-03-05"_s, kMts, false).join(u'\n');
    EXPECT_TRUE(text.contains(u"<b>30.12.1899 00:00:00</b>"_s));
}

// The store file as the request engine leaves it, read by the program's own loader.
TEST(ServicesPage, ListOfLoginComesFromTheStoreFile) {
    TempWorkDir wd;
    QFile f(wd.File(u"UslugiOn.ini"_s));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The store file is in Windows-1251 with CRLF lines. [LastRequest] maps each login to its
    // stamp, and [List_<login>] holds that login's list text. The second login's list is only
    // spaces.
    f.write(ToCp1251(u"[LastRequest]\r\n9161234567=20240305142233\r\n9031112233=20240101000000\r\n\r\n[List_9161234567]\r\n"_s +
                     kMts + u"\r\n\r\n[List_9031112233]\r\n   \r\n"_s));
    f.close();
    TServicesStore store;
    ASSERT_TRUE(store.Open(wd.File(u"UslugiOn.ini"_s)));
    // Looks up the stamp and the list text of one login, ready for BuildServicesPage.
    const TServicesListOfLogin mts = ServicesListOfLogin(store, u"9161234567"_s);
    EXPECT_FALSE(mts.IsEmpty());
    EXPECT_EQ(mts.Stamp, u"20240305142233"_s);
    EXPECT_EQ(Rows(BuildServicesPage(u"x"_s, mts.Stamp, mts.ListText, false)), 4);
    EXPECT_TRUE(ServicesListOfLogin(store, u"9031112233"_s).IsEmpty());  // blank list: nothing opens
    // A login with neither a stamp nor a list is empty as well.
    EXPECT_TRUE(ServicesListOfLogin(store, u"9000000000"_s).IsEmpty());
}

TEST(ServicesPage, SavedFileNameAndContents) {
    // The "/" and ":" in the phone become spaces in the proposed file name.
    EXPECT_EQ(ServicesPageFileProposal(u"916/123:4567"_s), u"Услуги 916 123 4567.html"_s);
    // ".html" is added only when the chosen name has no extension, so ".htm" is kept.
    EXPECT_EQ(ServicesPageFileName(u"/tmp/a"_s), u"/tmp/a.html"_s);
    EXPECT_EQ(ServicesPageFileName(u"/tmp/a.htm"_s), u"/tmp/a.htm"_s);
    TempWorkDir wd;
    const QStringList page = BuildServicesPage(u"x"_s, u"20240305142233"_s, kMts, false);
    SaveServicesPage(page, wd.File(u"s.html"_s));
    QString back;
    ASSERT_TRUE(ReadCp1251File(wd.File(u"s.html"_s), back));
    // The saved file is Windows-1251 with CRLF after every line, the last one included.
    EXPECT_EQ(back, page.join(u"\r\n"_s) + u"\r\n"_s);
    // A folder that does not exist makes the save throw.
    EXPECT_THROW(SaveServicesPage(page, wd.File(u"no/such/dir/s.html"_s)), std::exception);
}
