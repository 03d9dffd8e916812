// The derived figures computed by the store from the rows of earlier requests.
#include "DerivedFigures.h"
#include "HistoryFixture.h"
#include "HistorySql.h"
#include "PhoneRecords.h"
#include "SetupModel.h"

namespace {

// Every case runs on the SQLite file and on the PostgreSQL server.
class FiguresTest : public OnePhoneEngineTest {
protected:
    void SetUp() override {
        OnePhoneEngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        MakeFullDatabase();
        CreateMdbStore();
    }
    void At(int day, int hour) { clock->Set(QDateTime(QDate(2024, 3, day), QTime(hour, 0))); }
};

TEST_P(FiguresTest, FirstRequestGivesZeros) {
    const TIssa r = Request(100, 300);
    EXPECT_EQ(r.BalDelta, 0.0);
    EXPECT_EQ(r.BalDeltaQuery, 0.0);
    EXPECT_EQ(r.NoChangeDays, 0);
    EXPECT_EQ(r.MinDelta, 0.0);
    EXPECT_EQ(r.MinDeltaQuery, 0.0);
    EXPECT_EQ(r.RealAverage, 0.0);
    EXPECT_EQ(r.MinAverage, 0.0);
    EXPECT_EQ(r.CalcTurnOff, 0);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from Phones")).toInt(), 1);
}

TEST_P(FiguresTest, DeltasSinceTodayAndSinceLastRequest) {
    At(14, 20);
    Request(120, 400);
    At(15, 9);
    TIssa r = Request(100, 350);  // same day as nothing: before today = 14th
    EXPECT_DOUBLE_EQ(r.BalDelta, -20);
    EXPECT_DOUBLE_EQ(r.BalDeltaQuery, -20);
    EXPECT_DOUBLE_EQ(r.MinDelta, -50);
    EXPECT_DOUBLE_EQ(r.MinDeltaQuery, -50);
    At(15, 11);
    r = Request(95.5, 340);
    EXPECT_DOUBLE_EQ(r.BalDelta, -24.5);       // against the row of the 14th
    EXPECT_DOUBLE_EQ(r.BalDeltaQuery, -4.5);   // against the request at 9:00
    EXPECT_DOUBLE_EQ(r.MinDelta, -60);
    EXPECT_DOUBLE_EQ(r.MinDeltaQuery, -10);
}

TEST_P(FiguresTest, SecondRequestOnTheFirstDay) {
    At(15, 9);
    Request(100);
    At(15, 10);
    const TIssa r = Request(97);
    EXPECT_EQ(r.BalDelta, 0.0);  // no row before today
    EXPECT_DOUBLE_EQ(r.BalDeltaQuery, -3);
}

TEST_P(FiguresTest, RowsAtTheSameSecond) {
    At(15, 9);
    Request(100);
    Request(90);
    const TIssa r = Request(85);  // the latest of equal moments is the last stored
    EXPECT_DOUBLE_EQ(r.BalDeltaQuery, -5);
    EXPECT_EQ(r.RealAverage, 0.0);
    EXPECT_EQ(r.CalcTurnOff, 0);
}

TEST_P(FiguresTest, NoChangeDaysWithTolerance) {
    At(1, 12);
    Request(50);
    At(5, 12);
    Request(50.01);
    At(9, 18);
    // Every stored balance within 0.02: counted from the first row.
    EXPECT_EQ(Request(50.02).NoChangeDays, 8);
    At(10, 12);
    EXPECT_EQ(Request(49.97).NoChangeDays, 0);  // 0.05 from the row just before
    At(13, 13);
    // The last row differing by more than 0.02 is the one of the 9th (50.02).
    EXPECT_EQ(Request(49.98).NoChangeDays, 3);
}

TEST_P(FiguresTest, AverageOverTopUpAndForecast) {
    // Balances 100, 90, 80, top-up 200, 190 at days 0, 1, 2, 2.5, 3.5 (from the 1st, 00:00).
    const TDateTime base = EncodeDateTime(2024, 3, 1, 0, 0, 0);
    const double days[] = {0, 1, 2, 2.5, 3.5};
    const double balances[] = {100, 90, 80, 200, 190};
    for (int i = 0; i < 5; ++i) AddRow(phone, base + days[i], balances[i]);
    clock->Set(DateTimeToQt(base + 4));
    ::Setup().SetChecked(TSetting::rbAverageDays, true);
    ::Setup().SetText(TSetting::edAverageDays, QStringLiteral("30"));
    EXPECT_DOUBLE_EQ(MdbStore()->CalcRealAverage(phone, QStringLiteral("Balance"), 30), 10.0);
    // A 3-day window holds the rows of days 2, 2.5 and 3.5: 200→190 over one day.
    EXPECT_DOUBLE_EQ(MdbStore()->CalcRealAverage(phone, QStringLiteral("Balance"), 3), 10.0);
    EXPECT_EQ(MdbStore()->CalcRealAverage(phone, QStringLiteral("Balance"), 0), 0.0);  // nothing in the window
    // The figures of a request come from the rows stored before it.
    const TIssa r = Request(185);
    EXPECT_DOUBLE_EQ(r.RealAverage, 10.0);
    EXPECT_EQ(r.CalcTurnOff, 18);
    EXPECT_DOUBLE_EQ(Request(180).RealAverage, (30.0 + 5.0) / 3.5);
    EXPECT_EQ(MdbStore()->CalcRealAverage(QStringLiteral("other"), QStringLiteral("Balance"), 30), 0.0);
}

TEST_P(FiguresTest, NegativeBalanceAndOnlyTopUps) {
    const TDateTime base = EncodeDateTime(2024, 3, 10, 12, 0, 0);
    for (int i = 0; i < 4; ++i) AddRow(phone, base + i, 10.0 * i);  // 0, 10, 20, 30
    clock->Set(DateTimeToQt(base + 4));
    TIssa r = Request(40);
    EXPECT_DOUBLE_EQ(r.RealAverage, 10.0);  // growth counts as the rising run
    EXPECT_EQ(r.CalcTurnOff, 4);
    clock->Set(DateTimeToQt(base + 6));
    r = Request(-5);
    EXPECT_TRUE(std::isfinite(r.RealAverage));
    EXPECT_LE(r.CalcTurnOff, 0);
}

TEST_P(FiguresTest, RowsFromTheFuture) {
    const TDateTime now = Now();
    AddRow(phone, now + 3.5, 70);  // the clock was set back
    AddRow(phone, now - 1, 80);
    const TIssa r = Request(60);
    EXPECT_TRUE(std::isfinite(r.RealAverage));
    EXPECT_EQ(r.NoChangeDays, 1);  // the latest stored row (by NN) is the one of yesterday
    EXPECT_DOUBLE_EQ(r.BalDeltaQuery, -10);  // by date the row of the future is the last one
}

TEST_P(FiguresTest, AverageWalkRestoresThePosition) {
    const TDateTime base = EncodeDateTime(2024, 3, 1, 0, 0, 0);
    const double days[] = {0, 1, 2, 2.5, 3.5};
    const double balances[] = {100, 90, 80, 200, 190};
    for (int i = 0; i < 5; ++i) AddRow(phone, base + days[i], balances[i]);
    QSqlQuery q(Raw());
    const TSql s = HistorySql::Q11(phone);
    ExecSql(q, s.Text, s.Values);
    ASSERT_TRUE(q.seek(2));  // the row of day 2
    EXPECT_DOUBLE_EQ(TmdbStore::CalcRealAverageEx(q, QStringLiteral("Balance"), 0), 10.0);
    EXPECT_EQ(q.at(), 2);
    ASSERT_TRUE(q.first());
    EXPECT_DOUBLE_EQ(TmdbStore::CalcRealAverageEx(q, QStringLiteral("Balance"), 0), 10.0);
    EXPECT_EQ(q.at(), 0);
    EXPECT_EQ(TmdbStore::CalcRealAverageEx(q, QStringLiteral("Balance"), 30), 0.0);  // history shorter than 30 days
    try {
        TmdbStore::CalcRealAverageEx(q, QStringLiteral("NoSuchColumn"), 0);
        ADD_FAILURE();
    } catch (const VlError &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("TmdbStore.CalcRealAverageEx -- > ")));
    }
}

TEST_P(FiguresTest, FailureInFiguresStoresNoRow) {
    Exec(QStringLiteral("drop table Phones"));
    Exec(QStringLiteral("create table Phones (NN INTEGER PRIMARY KEY, PhoneNumber TEXT, QueryDateTime REAL)"));
    TIssa r;
    r.PhoneNumber = phone;
    try {
        MdbStore()->CalcFiguresAndSave(r, 1);
        ADD_FAILURE();
    } catch (const VlError &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("TmdbStore.CalcBalanceDelta -- > "))) << e.Message().toStdString();
    }
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from Phones")).toInt(), 0);
}

TEST_P(FiguresTest, PhoneWithQuoteIsStoredAndFound) {
    const QString quoted = QStringLiteral("d'Artagnan' or '1'='1");
    PhonePointer(1).Number = quoted;
    AddRow(phone, Now() - 1, 500);  // another phone's row must not leak in
    TIssa r;
    r.PhoneNumber = quoted;
    r.Balance = Money::FromUnits(10);
    MdbStore()->CalcFiguresAndSave(r, 1);
    clock->Advance(3600 * 1000);
    r.Balance = Money::FromUnits(8);
    MdbStore()->CalcFiguresAndSave(r, 1);
    EXPECT_DOUBLE_EQ(r.BalDeltaQuery, -2);
    MdbStore()->LoadHistoryInformation();
    EXPECT_EQ(IssaArray(1).PhoneNumber, quoted);
    EXPECT_EQ(IssaArray(1).Balance, Money::FromUnits(8));
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from Phones where PhoneNumber=?"), {quoted}).toInt(), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, FiguresTest, VL_ON_BOTH_ENGINES);

}  // namespace
