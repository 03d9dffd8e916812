// The connected-services store "UslugiOn.ini": its file format, what a services list read
// writes, and a file that cannot be read.
#include "ServicesStore.h"
#include "Errors.h"
#include "TestSupport.h"
#include "Win1251.h"
#include "common.h"
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray ReadAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QString ListMts = u"<Services format=\"MTS\">\r\n"
                        u"<S><Name>Мобильный Интернет</Name><DateOn>01.02.2023</DateOn><Cost>10.5</Cost></S>\r\n"
                        u"<S><Name>А=Б</Name><DateOn>05.05.2022</DateOn><Cost>0</Cost></S>\r\n"
                        u"</Services>"_s;

}  // namespace

// A list read for a login: its stamp under "LastRequest" and its lines under "List_<login>",
// written as Windows-1251 with CR LF; the lines keep their "=" and angle brackets.
TEST(ServicesStore, ListReadWritesStampAndLines) {
    TempWorkDir wd;
    const QString path = wd.File(u"UslugiOn.ini"_s);
    TServicesStore store;
    ASSERT_TRUE(store.Open(path));  // no file yet
    const TDateTime when = EncodeDateTime(2024, 3, 15, 9, 8, 7);
    store.StoreList(u"9160000001"_s, ListMts, when);
    const QString expected = u"[LastRequest]\r\n9160000001=20240315090807\r\n\r\n[List_9160000001]\r\n"_s + ListMts + u"\r\n\r\n"_s;
    EXPECT_EQ(ReadAll(path), ToCp1251(expected));

    // Read back by a store opened at the next start.
    TServicesStore again;
    ASSERT_TRUE(again.Open(path));
    EXPECT_EQ(again.LastRequestStamp(u"9160000001"_s), u"20240315090807"_s);
    EXPECT_DOUBLE_EQ(again.LastRequest(u"9160000001"_s), when);
    EXPECT_EQ(again.ListText(u"9160000001"_s), ListMts);
    EXPECT_EQ(again.LastRequest(u"9160000002"_s), 0.0);
    EXPECT_TRUE(again.ListText(u"9160000002"_s).isEmpty());
}

// A second login is added beside the first; a new list of the first replaces its section
// (found in any letter case) and its stamp, and leaves the other login's as they were.
TEST(ServicesStore, NewListReplacesOnlyItsOwnLogin) {
    TempWorkDir wd;
    const QString path = wd.File(u"UslugiOn.ini"_s);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ToCp1251(u"[LASTREQUEST]\r\nabc=20240101000000\r\nother=20240102000000\r\n\r\n"
                         u"[list_ABC]\r\n<Services format=\"MTS\">\r\n<S><Name>старая</Name><DateOn></DateOn><Cost>1</Cost></S>\r\n</Services>\r\n\r\n"
                         u"[List_other]\r\n<Services format=\"BeeLine\">\r\n<S><Name>x</Name><Cost1>1.00</Cost1><Cost2>0.00</Cost2></S>\r\n</Services>\r\n"_s));
    }
    TServicesStore store;
    ASSERT_TRUE(store.Open(path));
    EXPECT_EQ(store.LastRequestStamp(u"ABC"_s), u"20240101000000"_s);
    store.StoreList(u"abc"_s, ListMts, EncodeDateTime(2024, 5, 6, 7, 8, 9));
    TServicesStore again;
    ASSERT_TRUE(again.Open(path));
    EXPECT_EQ(again.LastRequestStamp(u"abc"_s), u"20240506070809"_s);
    EXPECT_EQ(again.ListText(u"abc"_s), ListMts);
    EXPECT_EQ(again.LastRequestStamp(u"other"_s), u"20240102000000"_s);
    EXPECT_TRUE(again.ListText(u"other"_s).contains(u"<Cost1>1.00</Cost1>"_s));
    const QString text = FromCp1251(ReadAll(path));
    EXPECT_FALSE(text.contains(u"старая"_s));
    EXPECT_EQ(text.count(u"List_"_s, Qt::CaseInsensitive), 2);
}

// A stamp that is not 14 digits counts as no reading.
TEST(ServicesStore, StampThatIsNoStampCountsAsNone) {
    TServicesStore store;
    store.LoadFromText(u"[LastRequest]\r\na=2024\r\nb=yesterday\r\nc=20241301000000\r\n"_s);
    for (const QString &login : {u"a"_s, u"b"_s, u"c"_s}) EXPECT_EQ(store.LastRequest(login), 0.0) << login.toStdString();
}

// A store file that exists but cannot be read is never replaced by what was not read.
TEST(ServicesStore, UnreadableFileIsNeverOverwritten) {
    TempWorkDir wd;
    const QString path = wd.File(u"UslugiOn.ini"_s);
    ASSERT_TRUE(QDir().mkpath(path));  // a folder where the file should be: it cannot be read
    TServicesStore store;
    EXPECT_FALSE(store.Open(path));
    EXPECT_THROW(store.StoreList(u"9160000001"_s, ListMts, Now()), VlError);
    EXPECT_TRUE(QFileInfo(path).isDir());
}
