// The history store on a real SQLite file.
#include "DerivedFigures.h"
#include "Errors.h"
#include "Globals.h"
#include "HistoryFixture.h"
#include "HistorySql.h"
#include "PhoneRecords.h"
#include "SettingsFiles.h"
#include "SetupModel.h"
#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <unistd.h>
#include <QFileInfo>

namespace {

// Lists the field names of the Phones table in column order, as the given connection reports them.
// The tests compare its size with 15 for a fresh table and 45 after migration, so it must see the
// current schema.
QStringList Columns(QSqlDatabase db) {
    QStringList names;
    const QSqlRecord rec = db.record(QStringLiteral("Phones"));
    for (int i = 0; i < rec.count(); ++i) names << rec.fieldName(i);
    return names;
}

// Hashes the whole file with SHA-256 to prove that a failed start left its bytes untouched. A file
// that cannot be opened gives an empty array.
QByteArray FileHash(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// ---------------------------------------------------------------- file and layout

TEST_F(HistoryTest, FirstStartCreatesTheFileAndAddsThirtyColumnsOnce) {
    // The fixture's work folder starts without the database, so the first start is the one that
    // creates it.
    EXPECT_FALSE(QFileInfo::exists(DbPath()));
    ASSERT_TRUE(InitHistoryStore(false));
    EXPECT_EQ(cPathToHistoryBase(), DbPath());
    ASSERT_TRUE(QFileInfo::exists(DbPath()));
    // A fresh file holds the 15 base columns. The 30 columns expected below make up the rest of
    // the 45.
    EXPECT_EQ(Columns(Raw()).size(), 15);

    // AddNewColumns returns each definition it added, in list order, as a name plus an SQL type
    // with width. Joining them lets one string check names, order and types at once.
    const QStringList added = AddNewColumns(cHistoryConnectionString2(), QStringLiteral("Phones"), PhonesColumnList());
    const QString expected = QStringLiteral(
        "Contract char(50), PhoneReal char(50), TarifPlan char(50), BlockStatus char(50), AnyString char(250), "
        "Balance2 double, Balance3 double, SpendBalance double, KreditLimit double, UslugiOn char(25), "
        "BalanceRUB double, Currenc char(15), BalDeltaQuery double, NoChangeDays int, MinDelta double, "
        "MinDeltaQuery double, RealAverage double, TurnOffStr char(50), CalcTurnOff int, BeeExpired char(50), "
        "SMS_USD double, SMS_RUB double, MinAverage double, Seconds smallint, SpendMin double, MinSonet double, "
        "MinLocal double, Internet double, InternetUSD double, InternetRUB double");
    EXPECT_EQ(added.join(QStringLiteral(", ")), expected);
    // The check connection is closed first so that the next Raw() call reads the altered schema
    // through a new connection. 15 base columns plus 30 added give 45.
    Raw().close();
    EXPECT_EQ(Columns(Raw()).size(), 45);

    // A second start alters nothing.
    EXPECT_TRUE(AddNewColumns(cHistoryConnectionString2(), QStringLiteral("Phones"), PhonesColumnList()).isEmpty());
    // With nothing left to add, AlterTablePhonesIfNeed still reports success.
    EXPECT_TRUE(AlterTablePhonesIfNeed(cPathToHistoryBase(), cHistoryConnectionString2()));
    Raw().close();
    EXPECT_EQ(Columns(Raw()).size(), 45);
}

TEST_F(HistoryTest, OldRowsReadBackWithEmptyAddedColumns) {
    ASSERT_TRUE(InitHistoryStore(false));
    // Times are TDateTime days, so Now() - 0.01 is 14.4 minutes ago, inside the refresh period,
    // which is why Success is expected to be true. The name carries surrounding spaces to show
    // that the load trims them.
    Exec(QStringLiteral("insert into Phones (PhoneNumber, QueryDateTime, Balance, UserName, SMS) values (?, ?, ?, ?, ?)"),
         {QStringLiteral("111"), Now() - 0.01, 42.5, QStringLiteral("  Пётр  "), 7});
    Raw().close();
    // The migration runs over a row written before the added columns existed, so those columns
    // hold NULL for it.
    AlterTablePhonesIfNeed(cPathToHistoryBase(), cHistoryConnectionString2());
    // Slot 1 must be monitored and carry the row's number for the load to fill IssaArray(1).
    PhonePointer(1).Monitor = true;
    PhonePointer(1).Number = QStringLiteral("111");
    CreateMdbStore();
    MdbStore()->LoadHistoryInformation();
    const TIssa &r = IssaArray(1);
    // Money keeps 10000 raw units per unit here, so a stored 42.5 reads back as FromRaw(425000).
    EXPECT_EQ(r.Balance, Money::FromRaw(425000));
    EXPECT_EQ(r.UserName, QStringLiteral("Пётр"));
    EXPECT_EQ(r.SMS, 7);
    // NULL in each added column reads back as an empty string, zero Money, 0.0 or 0, and the load
    // does not fail.
    EXPECT_EQ(r.Contract, QString());
    EXPECT_EQ(r.Currenc, QString());
    EXPECT_EQ(r.Balance2, Money());
    EXPECT_EQ(r.RealAverage, 0.0);
    EXPECT_EQ(r.CalcTurnOff, 0);
    EXPECT_TRUE(r.Success);
}

TEST_F(HistoryTest, DatabaseWithAllColumnsOfOtherTypesIsLeftAlone) {
    // Every column present, some with other types and widths, in another letter case.
    QStringList cols;
    // Each list entry is "Name=type". section keeps the name and upper-cases it, and every column
    // is declared TEXT, so both case and type differ from what the migration would create.
    for (const QString &e : PhonesColumnList()) cols << e.section(u'=', 0, 0).toUpper() + QStringLiteral(" TEXT");
    // The first entry is NN, declared as the integer key, as a real table would have it.
    cols[0] = QStringLiteral("NN INTEGER PRIMARY KEY");
    Exec(QStringLiteral("create table Phones (%1)").arg(cols.join(QStringLiteral(", "))));
    Raw().close();
    ASSERT_TRUE(InitHistoryStore(false));
    EXPECT_TRUE(AddNewColumns(cHistoryConnectionString2(), QStringLiteral("Phones"), PhonesColumnList()).isEmpty());
    // Stripping the declared types from cols leaves the upper-case names in their order. Getting
    // them back unchanged shows the table was neither rebuilt nor extended.
    EXPECT_EQ(Columns(Raw()).join(u','), cols.join(u',').replace(QStringLiteral(" TEXT"), QString())
                                             .replace(QStringLiteral(" INTEGER PRIMARY KEY"), QString()));
}

TEST_F(HistoryTest, OldFileNameIsTakenOver) {
    // An old file with one row, and a new file that it replaces.
    {
        // Clears the resolved path so the next cPathToHistoryBase call looks for the old file
        // again.
        ResetHistoryBasePath();
        CreateEmptyHistoryDatabase(work->File(OldHistoryFileName()));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        db.setDatabaseName(work->File(OldHistoryFileName()));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Delete journaling keeps no -wal sidecar, so the inserted row sits in the old file itself
        // when that file is moved.
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode=DELETE")));
        q.finish();
        ASSERT_TRUE(q.exec(QStringLiteral("insert into Phones (PhoneNumber) values ('old-row')")));
        // Releasing the query before close lets the connection shut down and be removed with no
        // query still bound to it.
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));
    // A file already at the new path holds junk, and the old file must win over it.
    QFile junk(DbPath());
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("replaced");
    junk.close();

    // Resolving the path moves the old file into place. The old name vanishes and the new path
    // reads the old row, so the junk was overwritten.
    EXPECT_EQ(cPathToHistoryBase(), DbPath());
    EXPECT_FALSE(QFileInfo::exists(work->File(OldHistoryFileName())));
    EXPECT_EQ(Scalar(QStringLiteral("select PhoneNumber from Phones")).toString(), QStringLiteral("old-row"));
    // Resolved once per run: a later old file is not looked at.
    QFile::copy(DbPath(), work->File(OldHistoryFileName()));
    EXPECT_EQ(cPathToHistoryBase(), DbPath());
    EXPECT_TRUE(QFileInfo::exists(work->File(OldHistoryFileName())));
}

TEST_F(HistoryTest, ConnectionStrings) {
    // With no setting, the connection is SQLite on the fixture's file.
    EXPECT_EQ(cHistoryConnectionString2(), QStringLiteral("Driver=QSQLITE;Data Source=") + DbPath());
    // [DataBase] ConnectionString as the settings file holds it, read anew at every use.
    OptionsIni().LoadFromText(
        QStringLiteral("[DataBase]\r\nConnectionString = Driver=QPSQL;Host=db.local;Port=5433;Database=hist;User=mon;Password=p;w\r\n"));
    // The settings are read again on each call, so changing OptionsIni alone changes the result.
    EXPECT_TRUE(cHistoryConnectionString2().startsWith(QStringLiteral("Driver=QPSQL")));
    const THistoryConnection c = ParseConnectionString(cHistoryConnectionString2());
    EXPECT_EQ(c.Driver, QStringLiteral("QPSQL"));
    EXPECT_EQ(c.Host, QStringLiteral("db.local"));
    EXPECT_EQ(c.Port, 5433);
    EXPECT_EQ(c.Database, QStringLiteral("hist"));
    EXPECT_EQ(c.User, QStringLiteral("mon"));
    // A string without a Driver key is refused with VlError rather than parsed.
    EXPECT_THROW(ParseConnectionString(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb")), VlError);

    // With no argument, SqlNowFunction follows the current connection string, here the PostgreSQL
    // one.
    EXPECT_TRUE(SqlNowFunction().contains(QStringLiteral("LOCALTIMESTAMP")));
    // Section and key names match regardless of letter case.
    OptionsIni().LoadFromText(QStringLiteral("[database]\r\nconnectionstring=Driver=QMYSQL;Database=x\r\n"));
    EXPECT_EQ(cHistoryConnectionString2(), QStringLiteral("Driver=QMYSQL;Database=x"));
    // An empty value falls back to the SQLite default, not to an empty string.
    OptionsIni().LoadFromText(QStringLiteral("[DataBase]\r\nConnectionString=\r\n"));
    EXPECT_EQ(cHistoryConnectionString2(), QStringLiteral("Driver=QSQLITE;Data Source=") + DbPath());
    EXPECT_TRUE(SqlNowFunction(QStringLiteral("Driver=QSQLITE;Data Source=a")).contains(QStringLiteral("julianday")));
    // A SQL Server connection: the four statements on "now" carry getdate().
    OptionsIni().LoadFromText(QStringLiteral("[DataBase]\r\nConnectionString=Driver=QODBC;Provider=SQLOLEDB;Database=h\r\n"));
    // Q10, Q13, Q14 and Q18 take their "now" from the database. Each text is printed if it lacks
    // getdate().
    for (const TSql &s : {HistorySql::Q10(QStringLiteral("Balance"), QStringLiteral("1"), 5),
                          HistorySql::Q13(QStringLiteral("1"), 5), HistorySql::Q14(5, {QStringLiteral("1")}),
                          HistorySql::Q18(5)})
        EXPECT_TRUE(s.Text.contains(QStringLiteral("getdate()"))) << s.Text.toStdString();
}

// ---------------------------------------------------------------- probe and bad files

TEST_F(HistoryTest, BanSwitchDisablesWithoutTouchingAnything) {
    // Passing true bans the store: init fails, the store stays disabled and no file is created.
    EXPECT_FALSE(InitHistoryStore(true));
    EXPECT_FALSE(HistoryStoreEnabled());
    EXPECT_FALSE(QFileInfo::exists(DbPath()));
    // The switch as the settings file holds it.
    OptionsIni().LoadFromText(QStringLiteral("[Additional]\r\nBanUseDataBase=1\r\n"));
    // Without an argument, the ban comes from [Additional] BanUseDataBase in the settings.
    EXPECT_FALSE(InitHistoryStore());
    OptionsIni().LoadFromText(QString());
    // While the store is disabled, CreateMdbStore leaves MdbStore() null, so callers must check it
    // before use.
    CreateMdbStore();
    EXPECT_EQ(MdbStore(), nullptr);
    // The migration does nothing while disabled.
    EXPECT_TRUE(AddNewColumns(cHistoryConnectionString2(), QStringLiteral("Phones"), PhonesColumnList()).isEmpty());
}

// Describes one broken-file case. name labels it, content is written over the database path, and
// reason is text the error journal must contain.
struct BadFileCase {
    const char *name;
    QByteArray content;  // empty: a valid database without the table
    const char *reason;
};

// Runs the same fixture once for each BadFileCase value listed below.
class BadHistoryFileTest : public HistoryTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadHistoryFileTest, DisablesTheStoreAndKeepsTheFile) {
    const BadFileCase &c = GetParam();
    // Empty content means a real SQLite file belonging to another program. The check connection is
    // closed and removed so that only the store holds the file during init.
    if (c.content.isEmpty()) {
        Exec(QStringLiteral("create table Other (a int)"));
        Raw().close();
        QSqlDatabase::removeDatabase(QStringLiteral("raw_check"));
    } else {
        QFile f(DbPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
    }
    // The hash is taken before init, so any write to a non-database file shows up as a different
    // hash.
    const QByteArray before = FileHash(DbPath());
    EXPECT_FALSE(InitHistoryStore(false));
    if (c.content.isEmpty()) {
        // A database of another program keeps its tables.
        EXPECT_EQ(Scalar(QStringLiteral("select count(*) from sqlite_master where name='Other'")).toInt(), 1);
        EXPECT_EQ(Scalar(QStringLiteral("select count(*) from sqlite_master where name='Phones'")).toInt(), 0);
    } else {
        EXPECT_EQ(FileHash(DbPath()), before);
    }
    EXPECT_FALSE(HistoryStoreEnabled());
    const QString errors = ErrorsText();
    // Each case journals the general reason prefix, and the engine's own reason must follow it.
    EXPECT_TRUE(errors.contains(QStringLiteral(": Ведение истории баланса невозможно по следующей причине: ")))
        << errors.toStdString();
    EXPECT_TRUE(errors.contains(QLatin1String(c.reason))) << errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadHistoryFileTest,
    ::testing::Values(BadFileCase{"text", QByteArray("this is not a database at all, just some text\n").repeated(200),
                                  "not a database"},
                      BadFileCase{"no table", QByteArray(), "no such table"}));

TEST_F(HistoryTest, LockedFileDisablesTheStore) {
    // Another connection starts an exclusive transaction, so the store cannot use the file during
    // init.
    MakeFullDatabase();
    QSqlDatabase other = Raw();
    QSqlQuery lock(other);
    ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    // Forces the path to be resolved again while the lock is held.
    ResetHistoryBasePath();
    EXPECT_FALSE(InitHistoryStore(false));
    EXPECT_TRUE(ErrorsText().contains(QStringLiteral("locked"))) << ErrorsText().toStdString();
    // The lock is released so the fixture can remove the file afterwards.
    ASSERT_TRUE(lock.exec(QStringLiteral("ROLLBACK")));
}

// Root ignores file modes: the file is made immutable instead (skipped where not allowed).
TEST_F(HistoryTest, ReadOnlyFileDisablesTheStore) {
    MakeFullDatabase();
    AddRow(QStringLiteral("1"), Now(), 5);
    Raw().close();
    QSqlDatabase::removeDatabase(QStringLiteral("raw_check"));
    // Mode bits stop ordinary users, and chattr +i covers root, who ignores them. The test is
    // skipped only when chattr fails and the process is root, since then nothing would block the
    // write.
    QFile::setPermissions(DbPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), DbPath()}) != 0 && ::geteuid() == 0)
        GTEST_SKIP() << "cannot make the file read-only";
    const QByteArray before = FileHash(DbPath());
    ResetHistoryBasePath();
    const bool enabled = InitHistoryStore(false);
    // Both protections are removed before any check, so the file stays removable even when an
    // expectation fails.
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), DbPath()});
    QFile::setPermissions(DbPath(), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(ErrorsText().contains(QStringLiteral("Ведение истории баланса невозможно по следующей причине: ")))
        << ErrorsText().toStdString();
    // The protected file keeps its bytes.
    EXPECT_EQ(FileHash(DbPath()), before);
}

TEST_F(HistoryTest, TemplateThatCannotBeWrittenIsJournalled) {
    // The new file is built beside its place first: a folder in the way makes that fail.
    ASSERT_TRUE(QDir().mkpath(DbPath() + QStringLiteral(".creating/x")));
    EXPECT_FALSE(InitHistoryStore(false));
    EXPECT_FALSE(QFileInfo::exists(DbPath()));
    const QString errors = ErrorsText();
    // The failure is journalled under the cPathToHistoryBase name as well as with the general
    // reason text.
    EXPECT_TRUE(errors.contains(QStringLiteral(": cPathToHistoryBase: "))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("Ведение истории баланса невозможно по следующей причине: ")));
}

// ---------------------------------------------------------------- storing and loading

TEST_F(HistoryTest, SaveCutsAndSingleSpaces) {
    MakeFullDatabase();
    CreateMdbStore();
    // Each case pairs a tarif and a user name with what the store is expected to write to
    // TarifPlan, which is char(50), and to UserName.
    struct {
        QString tarif, user;
        QString storedTarif, storedUser;
    } cases[] = {
        {QString(50, u'т'), QString(60, u'И'), QString(50, u'т'), QString(50, u'И')},
        {QString(51, u'т'), QString(50, u'И'), QString(49, u'т'), QString(50, u'И')},
        {QString(), QString(), QString(), QStringLiteral(" ")},
    };
    int n = 0;
    for (const auto &c : cases) {
        TIssa r;
        r.PhoneNumber = QStringLiteral("p%1").arg(n++);
        r.TarifPlan = c.tarif;
        r.UserName = c.user;
        MdbStore()->SaveIssaToMdb(r);
        QSqlQuery q(Raw());
        // NN grows with each insert, so the highest NN is the row just saved.
        ASSERT_TRUE(q.exec(QStringLiteral("select TarifPlan, UserName, LicSchet from Phones order by NN desc limit 1")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), c.storedTarif);
        EXPECT_EQ(q.value(1).toString(), c.storedUser);
        // LicSchet is never set here, and each save writes it as a single space.
        EXPECT_EQ(q.value(2).toString(), QStringLiteral(" "));
    }
    TIssa empty;
    // Even a default TIssa is saved: its empty PhoneNumber becomes one space, and the four saves
    // give four rows.
    MdbStore()->SaveIssaToMdb(empty);
    EXPECT_EQ(Scalar(QStringLiteral("select PhoneNumber from Phones order by NN desc limit 1")).toString(),
              QStringLiteral(" "));
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from Phones")).toInt(), 4);
}

TEST_F(HistoryTest, RoundTripOfEveryField) {
    MakeFullDatabase();
    CreateMdbStore();
    TIssa r;
    // Quotes and a statement separator in the number show that values are bound rather than
    // spliced into SQL. The row must save and load back intact.
    r.PhoneNumber = QStringLiteral("O'Brien\"; drop table Phones; --");
    // The spaces are stored as given but trimmed by the load, as the expected value below shows.
    r.LicSchet = QStringLiteral("  Л/С 12 ");
    r.Contract = QStringLiteral("К-1");
    r.UserName = QStringLiteral("Иванов");
    r.PhoneReal = QStringLiteral("+7 900");
    r.TarifPlan = QStringLiteral("Тариф");
    r.BlockStatus = QStringLiteral("Активен");
    r.AnyString = QStringLiteral("any");
    // A negative amount and a one-raw-unit amount check that Money passes through the double
    // columns exactly.
    r.Balance = Money::FromRaw(-123456789);
    r.Balance2 = Money::FromRaw(1);
    r.Balance3 = Money::FromRaw(99999);
    r.SpendBalance = Money::FromRaw(5);
    r.KreditLimit = Money::FromRaw(-7);
    r.UslugiOn = QStringLiteral(" 5 ");
    r.BalanceRUB = 1.5;
    r.Currenc = QStringLiteral(" RUB");
    r.ObPlat = 2.5;
    r.BalDelta = -3.25;
    r.BalDeltaQuery = -1.125;
    r.NoChangeDays = 4;
    r.MinDelta = -10;
    r.MinDeltaQuery = -2;
    r.Average = 7.5;
    r.RealAverage = 3.75;
    r.TurnOff = 12;
    r.TurnOffStr = QStringLiteral("01.04.2024");
    r.CalcTurnOff = -2;
    r.JeansExpired = 3;
    r.BeeExpired = QStringLiteral("30.04.2024");
    r.Recomend = 100;
    r.SMS = 50;
    r.SMS_USD = 0.5;
    r.SMS_RUB = 15;
    r.Min = 300;
    r.MinAverage = 9.5;
    r.Seconds = 45;
    r.SpendMin = 20;
    r.MinSonet = 30;
    r.MinLocal = 40;
    r.Internet = 1024.5;
    r.InternetUSD = 1.25;
    r.InternetRUB = 37.5;
    r.USDRate = 90.25;
    MdbStore()->SaveIssaToMdb(r);

    // The load matches PhonePointer numbers to rows, so slot 3 with this number receives the saved
    // row and its Alias.
    PhonePointer(3).Monitor = true;
    PhonePointer(3).Number = r.PhoneNumber;
    PhonePointer(3).Alias = QStringLiteral("работа");
    // The expected record copies r, whose ErrorMsg is empty, so the load must clear this old
    // message.
    IssaArray(3).ErrorMsg = QStringLiteral("old error");
    MdbStore()->LoadHistoryInformation();
    // These are the fields the load fills itself: PhoneID from the slot, Alias from PhonePointer,
    // the trimmed LicSchet, LastQueryTime and Success.
    TIssa e = r;
    e.PhoneID = 3;
    e.Alias = QStringLiteral("работа");
    e.LicSchet = QStringLiteral("Л/С 12");
    e.LastQueryTime = Now();
    e.Success = true;
    const TIssa &g = IssaArray(3);
// Streams the field name so that a failure says which field differs.
#define SAME(f) EXPECT_EQ(g.f, e.f) << #f
    SAME(PhoneID); SAME(Alias); SAME(PhoneNumber); SAME(LicSchet); SAME(Contract); SAME(UserName);
    SAME(PhoneReal); SAME(TarifPlan); SAME(BlockStatus); SAME(AnyString); SAME(Balance); SAME(Balance2);
    SAME(Balance3); SAME(SpendBalance); SAME(KreditLimit); SAME(UslugiOn); SAME(BalanceRUB); SAME(Currenc);
    SAME(ObPlat); SAME(BalDelta); SAME(BalDeltaQuery); SAME(NoChangeDays); SAME(MinDelta); SAME(MinDeltaQuery);
    SAME(Average); SAME(RealAverage); SAME(TurnOff); SAME(TurnOffStr); SAME(CalcTurnOff); SAME(JeansExpired);
    SAME(BeeExpired); SAME(Recomend); SAME(SMS); SAME(SMS_USD); SAME(SMS_RUB); SAME(Min); SAME(MinAverage);
    SAME(Seconds); SAME(SpendMin); SAME(MinSonet); SAME(MinLocal); SAME(Internet); SAME(InternetUSD);
    SAME(InternetRUB); SAME(USDRate); SAME(LastQueryTime); SAME(Success); SAME(ErrorMsg);
#undef SAME
    // Loading writes nothing, so the one saved row is still the only one.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from Phones")).toInt(), 1);
}

TEST_F(HistoryTest, FreshnessByRefreshPeriod) {
    MakeFullDatabase();
    ::Setup().SetInt(TSetting::cbRefreshTime, 0);  // 3 hours
    const TDateTime now = Now();
    struct {
        const char *phone;
        double hoursAgo;  // < 0: no row
        bool success;
    } cases[] = {{"fresh", 2, true}, {"stale", 4, false}, {"none", -1, false}};
    int slot = 1;
    for (const auto &c : cases) {
        const QString phone = QString::fromLatin1(c.phone);
        if (c.hoursAgo >= 0) {
            // A 30-day-old row with balance 1 proves that the load picks the latest row, whose
            // balance is 10.
            AddRow(phone, now - 30, 1);  // an older row is not the latest
            // Hours become days: 2 hours is 2/24, about 0.083 days back.
            AddRow(phone, now - c.hoursAgo / 24.0, 10);
        }
        PhonePointer(slot).Monitor = true;
        PhonePointer(slot).Number = phone;
        // The balance is set beforehand to show the load overwrites it, with 10 where a row exists
        // and empty Money where none does.
        IssaArray(slot).Balance = Money::FromUnits(77);  // reset by the load
        ++slot;
    }
    // Slot 4 carries a stored number but is not monitored, so the load must skip it.
    PhonePointer(slot).Number = QStringLiteral("fresh");  // not monitored: untouched
    IssaArray(slot).Balance = Money::FromUnits(5);
    CreateMdbStore();
    MdbStore()->LoadHistoryInformation();
    for (int i = 0; i < 3; ++i) {
        const TIssa &r = IssaArray(i + 1);
        EXPECT_EQ(r.Success, cases[i].success) << cases[i].phone;
        EXPECT_EQ(r.PhoneID, i + 1);
        EXPECT_EQ(r.PhoneNumber, QString::fromLatin1(cases[i].phone));
        // Even the stale phone gets its latest balance; only Success depends on freshness.
        EXPECT_EQ(r.Balance, cases[i].hoursAgo >= 0 ? Money::FromUnits(10) : Money()) << cases[i].phone;
    }
    EXPECT_EQ(IssaArray(slot).Balance, Money::FromUnits(5));
    // PhoneID stays 0 for a slot that the load skipped.
    EXPECT_EQ(IssaArray(slot).PhoneID, 0);
}

TEST_F(HistoryTest, TwoLinesWithOnePhoneGetTheSameRowAndCaseCounts) {
    MakeFullDatabase();
    // Two rows differ only in letter case, and both are one day old.
    AddRow(QStringLiteral("Abc"), Now() - 1, 10);
    AddRow(QStringLiteral("abc"), Now() - 1, 20);
    for (int i = 1; i <= 3; ++i) PhonePointer(i).Monitor = true;
    PhonePointer(1).Number = QStringLiteral("Abc");
    // Slots 1 and 2 share a number, and both must receive the same row.
    PhonePointer(2).Number = QStringLiteral("Abc");
    PhonePointer(3).Number = QStringLiteral("ab");
    CreateMdbStore();
    MdbStore()->LoadHistoryInformation();
    // "Abc" matches only its exact-case row with balance 10, not the "abc" row with 20.
    EXPECT_EQ(IssaArray(1).Balance, Money::FromUnits(10));
    EXPECT_EQ(IssaArray(2).Balance, Money::FromUnits(10));
    // "ab" is a prefix of a stored number but matches nothing, so no time is loaded.
    EXPECT_EQ(IssaArray(3).LastQueryTime, 0.0);
}

TEST_F(HistoryTest, MissingFile) {
    MakeFullDatabase();
    CreateMdbStore();
    PhonePointer(1).Monitor = true;
    PhonePointer(1).Number = QStringLiteral("1");
    IssaArray(1).Balance = Money::FromUnits(3);
    // The check connection and the store are both released before deletion, so no handle keeps the
    // file or its -wal and -shm sidecars alive.
    Raw().close();
    QSqlDatabase::removeDatabase(QStringLiteral("raw_check"));
    DestroyMdbStore();
    QFile::remove(DbPath());
    QFile::remove(DbPath() + QStringLiteral("-wal"));
    QFile::remove(DbPath() + QStringLiteral("-shm"));
    // The new store is created after the file is gone.
    CreateMdbStore();
    QStringList shown;
    // Captures the warnings the store would show to the user.
    SetHistoryWarningHandler([&](const QString &t) { shown << t; });
    MdbStore()->LoadHistoryInformation();  // silently nothing
    EXPECT_EQ(IssaArray(1).Balance, Money::FromUnits(3));
    // Saving without a file shows the warning exactly once and writes it to the error journal
    // after ": ".
    MdbStore()->SaveIssaToMdb(IssaArray(1));
    const QString text = QStringLiteral(
        "Файл истории баланса не найден! Свяжитесь с авторами или обновите программу до последней версии");
    EXPECT_EQ(shown, QStringList{text});
    EXPECT_TRUE(ErrorsText().contains(QStringLiteral(": ") + text));
    EXPECT_FALSE(QFileInfo::exists(DbPath()));  // not created again
}

TEST_F(HistoryTest, EngineFailuresCarryTheOperationName) {
    MakeFullDatabase();
    CreateMdbStore();
    // Replacing Phones with a two-column table makes the store's full-row statements fail on the
    // real engine.
    Exec(QStringLiteral("drop table Phones"));
    Exec(QStringLiteral("create table Phones (NN INTEGER PRIMARY KEY, PhoneNumber TEXT)"));
    PhonePointer(1).Monitor = true;
    PhonePointer(1).Number = QStringLiteral("1");
    try {
        MdbStore()->SaveIssaToMdb(IssaArray(1));
        ADD_FAILURE() << "no error";
    } catch (const VlError &e) {
        // Errors are wrapped with "Class.Method -- > " in front of the engine's message.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("TmdbStore.SaveIssaToMdb -- > "))) << e.Message().toStdString();
    }
    // A row for number 1, the monitored slot, gives the load a row to select.
    Exec(QStringLiteral("insert into Phones (PhoneNumber) values ('1')"));
    try {
        MdbStore()->LoadHistoryInformation();
        ADD_FAILURE() << "no error";
    } catch (const VlError &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("TmdbStore.LoadHistoryInformation -- > ")))
            << e.Message().toStdString();
    }
    // The store goes on after a failure.
    Exec(QStringLiteral("drop table Phones"));
    Raw().close();
    QSqlDatabase::removeDatabase(QStringLiteral("raw_check"));
    try {
        // Without a Phones table the migration fails, and the message nests both method names in
        // call order.
        AlterTablePhonesIfNeed(cPathToHistoryBase(), cHistoryConnectionString2());
        ADD_FAILURE() << "no error";
    } catch (const VlError &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("AlterTable.AlterTablePhonesIfNeed -- > AlterTable.AddNewColumns -- > ")))
            << e.Message().toStdString();
        // MigrationFailureText puts a fixed user-facing text in front of the nested message.
        EXPECT_TRUE(MigrationFailureText(e.Message()).startsWith(QStringLiteral(
            "Невозможно преобразовать базу данных с историей баланса в новый формат.\nПожалуйста, свяжитесь с авторами !!! ")));
    }
}

TEST_F(HistoryTest, MigrationIsAllOrNothing) {
    ASSERT_TRUE(InitHistoryStore(false));
    // The second column to add clashes with an index name: the first must not stay added.
    QStringList list = {QStringLiteral("NN=counter"), QStringLiteral("Extra1=int"), QStringLiteral("Bad=notatype")};
    EXPECT_THROW(AddNewColumns(cHistoryConnectionString2(), QStringLiteral("Phones"), list), VlError);
    // After the throw Extra1 is absent and the table keeps exactly its 15 base columns.
    EXPECT_FALSE(Columns(Raw()).contains(QStringLiteral("Extra1")));
    EXPECT_EQ(Columns(Raw()).size(), 15);
}

// ---------------------------------------------------------------- statement safety

TEST_F(HistoryTest, ValuesNeverBecomeSql) {
    // Column names are checked against the known list, and anything else throws instead of
    // reaching SQL.
    EXPECT_THROW(HistoryColumnName(QStringLiteral("Balance; drop table Phones")), VlError);
    // The lookup ignores case and returns the known spelling.
    EXPECT_EQ(HistoryColumnName(QStringLiteral("balance")), QStringLiteral("Balance"));
    // Q2 checks table names in the same way.
    EXPECT_THROW(HistorySql::Q2(QStringLiteral("Phones; delete from Phones")), VlError);
    const QString evil = QStringLiteral("x' or '1'='1");
    // Each statement must bind the value it is given: the text never holds it and Values always
    // does.
    for (const TSql &s : {HistorySql::Q6(QStringLiteral("Balance"), evil, 1), HistorySql::Q7(QStringLiteral("Balance"), evil),
                          HistorySql::Q8(evil, QStringLiteral("Balance"), 0), HistorySql::Q9(evil),
                          HistorySql::Q10(QStringLiteral("Balance"), evil, 1, 0.0), HistorySql::Q11(evil),
                          HistorySql::Q12(3, evil), HistorySql::Q13(evil, 1, 0.0), HistorySql::Q14(1, {evil}, 0.0),
                          HistorySql::Q15({evil}), HistorySql::Q4Phone(evil)}) {
        EXPECT_FALSE(s.Text.contains(evil)) << s.Text.toStdString();
        EXPECT_TRUE(s.Values.contains(evil)) << s.Text.toStdString();
    }
    // An empty list still yields valid SQL, because in ('') matches no row, as the run below
    // confirms.
    EXPECT_EQ(HistorySql::Q15({}).Text, QStringLiteral("select * from Phones where NN=NN and PhoneNumber in ('') order by QueryDateTime, NN"));
}

TEST_F(HistoryTest, HistoryWindowStatementsRun) {
    MakeFullDatabase();
    const TDateTime now = Now();
    // A number containing a quote checks binding against the real engine.
    const QString quote = QStringLiteral("it's");
    // The quoted number gets rows 10, 2 and 1 days old, and another number gets one row.
    AddRow(quote, now - 10, 100);
    AddRow(quote, now - 2, 90);
    AddRow(quote, now - 1, 80);
    AddRow(QStringLiteral("other"), now - 1, 5);
    auto count = [&](const TSql &s) {
        QSqlQuery q(Raw());
        ExecSql(q, s.Text, s.Values);
        int n = 0;
        while (q.next()) ++n;
        return n;
    };
    // Q11 reads every row of one number, here all three.
    EXPECT_EQ(count(HistorySql::Q11(quote)), 3);
    EXPECT_EQ(count(HistorySql::Q12(2, quote)), 2);
    // A five-day window drops the 10-day-old row and leaves two. Including the second number makes
    // three.
    EXPECT_EQ(count(HistorySql::Q13(quote, 5, now)), 2);
    EXPECT_EQ(count(HistorySql::Q14(5, {quote}, now)), 2);
    EXPECT_EQ(count(HistorySql::Q14(5, {quote, QStringLiteral("other")}, now)), 3);
    EXPECT_EQ(count(HistorySql::Q15({})), 0);
    EXPECT_EQ(count(HistorySql::Q15({quote})), 3);
    // Q4 returns two rows over this data.
    EXPECT_EQ(count(HistorySql::Q4()), 2);
    {
        QSqlQuery q(Raw());
        // Q18 with five days removes the 10-day-old row, so the quoted number then has two rows.
        const TSql s = HistorySql::Q18(5, now);
        ExecSql(q, s.Text, s.Values);
    }
    EXPECT_EQ(count(HistorySql::Q11(quote)), 2);
    {
        QSqlQuery q(Raw());
        const qint64 nn = Scalar(QStringLiteral("select max(NN) from Phones")).toLongLong();
        // Q16 deletes by NN. The highest NN is the "other" row added last, which leaves two rows
        // across both numbers.
        const TSql s = HistorySql::Q16(nn);
        ExecSql(q, s.Text, s.Values);
    }
    EXPECT_EQ(count(HistorySql::Q15({quote, QStringLiteral("other")})), 2);
    {
        QSqlQuery q(Raw());
        // Q17 takes no values and empties the table.
        ExecSql(q, HistorySql::Q17().Text);
    }
    EXPECT_EQ(count(HistorySql::Q15({quote, QStringLiteral("other")})), 0);
}

// ---------------------------------------------------------------- compaction

TEST_F(HistoryTest, CompactionKeepsRowsAndDoesNotGrow) {
    MakeFullDatabase();
    // One transaction around the 2000 inserts keeps them to a single commit.
    Raw().transaction();
    // Seven numbers, times stepping 0.01 day back and balance i give 2000 rows spread over about
    // 20 days.
    for (int i = 0; i < 2000; ++i) AddRow(QStringLiteral("p%1").arg(i % 7), Now() - i / 100.0, i);
    Raw().commit();
    // Deleting even NN leaves half the rows and free pages that compaction can reclaim.
    Exec(QStringLiteral("delete from Phones where NN % 2 = 0"));
    // Moves the WAL into the main file and truncates it, so the measured size holds all the data.
    Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const qint64 sizeBefore = QFileInfo(DbPath()).size();
    const int rows = Scalar(QStringLiteral("select count(*) from Phones")).toInt();
    const double sum = Scalar(QStringLiteral("select sum(Balance) from Phones")).toDouble();
    // All check connections are closed before compaction, so no other handle has the file open.
    Raw().close();
    QSqlDatabase::removeDatabase(QStringLiteral("raw_check"));

    // With an empty target the file is compacted in place. It must shrink while the row count and
    // balance sum stay the same.
    CompactHistoryDatabase(DbPath(), QString(), QString());
    EXPECT_LT(QFileInfo(DbPath()).size(), sizeBefore);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from Phones")).toInt(), rows);
    EXPECT_EQ(Scalar(QStringLiteral("select sum(Balance) from Phones")).toDouble(), sum);

    const QString copy = work->File(QStringLiteral("copy.sqlite"));
    // A stale file at the copy target must be replaced by a full copy holding the same rows.
    QFile stale(copy);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();
    CompactHistoryDatabase(DbPath(), copy, QString());
    QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy"));
    c.setDatabaseName(copy);
    ASSERT_TRUE(c.open());
    QSqlQuery q(c);
    ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from Phones")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), rows);
}

}  // namespace
