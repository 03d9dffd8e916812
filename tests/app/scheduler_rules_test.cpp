// The scheduler's decisions: period list, timer plan, schedule times, times of day between
// ticks, which phones take part, pauses, menu states and the after-run checks.
#include "PhoneRecords.h"
#include "SchedulerRules.h"
#include "SetupModel.h"
#include "TestSupport.h"
#include <climits>
#include <gtest/gtest.h>

namespace {

QDateTime At(int y, int m, int d, int h, int n, int s, int ms = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, n, s, ms));
}

}  // namespace

// The period index maps 0 to 3 hours, 1 to 4, 5 to 8, 6 to 12 and 7 to 24. Any negative index or
// any index above 7 falls back to 24 hours, the day period.
TEST(SchedulerRules, PeriodIndexSelectsHoursAndOutOfRangeMeansDay) {
    const struct {
        int index;
        int hours;
    } table[] = {{0, 3}, {1, 4}, {5, 8}, {6, 12}, {7, 24}, {-1, 24}, {-5, 24}, {8, 24}, {1000, 24}};
    // Streaming the index makes a failing row name itself.
    for (const auto &row : table) EXPECT_EQ(PeriodHoursForIndex(row.index), row.hours) << row.index;
}

// The expected results show that the stored value is read as a period index, not as hours. Nothing
// stored and non-numeric text both give the day, 0 gives 3 hours, and 99 falls outside the table
// and gives the day.
TEST(SchedulerRules, IntervalFromSettingsMissingOrGarbageIsDay) {
    TempWorkDir dir;
    // 24 * 3600000 = 86,400,000 ms, the result with no refresh setting stored.
    EXPECT_EQ(RequestIntervalMs(), 24 * 3600000);
    ::Setup().SetText(TSetting::cbRefreshTime, QStringLiteral("xyz"));
    EXPECT_EQ(RequestIntervalMs(), 24 * 3600000);
    ::Setup().SetInt(TSetting::cbRefreshTime, 0);
    // Index 0 maps through PeriodHoursForIndex to 3 hours, which is 10,800,000 ms.
    EXPECT_EQ(RequestIntervalMs(), 3 * 3600000);
    ::Setup().SetInt(TSetting::cbRefreshTime, 99);
    EXPECT_EQ(RequestIntervalMs(), 24 * 3600000);
}

// A nullptr cell means that radio button has no stored value; when all three are missing the
// choice is Periodical. When several buttons read "1", the one later in the order Periodical,
// Task, Manual decides.
TEST(SchedulerRules, ConnectionChoiceFollowsTheRadioButtons) {
    TempWorkDir dir;
    const struct {
        const char *periodical, *task, *manual;
        TConnectionChoice want;
    } table[] = {
        {nullptr, nullptr, nullptr, TConnectionChoice::Periodical},
        {"1", "0", "0", TConnectionChoice::Periodical},
        {"0", "1", "0", TConnectionChoice::Scheduled},
        {"0", "0", "1", TConnectionChoice::Manual},
        {"1", "1", "0", TConnectionChoice::Scheduled},  // the later button wins
        {"0", "1", "1", TConnectionChoice::Manual},
    };
    for (const auto &row : table) {
        ::Setup().Clear();
        if (row.periodical) ::Setup().SetText(TSetting::rbConnection_Periodical, QString::fromLatin1(row.periodical));
        if (row.task) ::Setup().SetText(TSetting::rbConnection_Task, QString::fromLatin1(row.task));
        if (row.manual) ::Setup().SetText(TSetting::rbConnection_Manual, QString::fromLatin1(row.manual));
        EXPECT_EQ(ConnectionChoice(), row.want);
    }
}

// The arguments are the choice, the old interval and the new interval. A periodical timer is
// stopped and given a new interval only when the period changes. Scheduled and manual modes stop
// it and neither set an interval nor run it.
TEST(SchedulerRules, TimerPlanRestartsOnlyOnANewPeriod) {
    const int h3 = 3 * 3600000, h24 = 24 * 3600000;
    // 24 → 3 hours: stop, new interval, run.
    TRequestTimerPlan p = PlanRequestTimer(TConnectionChoice::Periodical, h24, h3);
    EXPECT_TRUE(p.Stop);
    EXPECT_TRUE(p.SetInterval);
    EXPECT_EQ(p.Interval, h3);
    EXPECT_TRUE(p.Run);
    // Same period saved again: the running count is kept.
    p = PlanRequestTimer(TConnectionChoice::Periodical, h3, h3);
    EXPECT_FALSE(p.Stop);
    EXPECT_FALSE(p.SetInterval);
    EXPECT_TRUE(p.Run);
    for (TConnectionChoice c : {TConnectionChoice::Scheduled, TConnectionChoice::Manual}) {
        p = PlanRequestTimer(c, h3, h3);
        EXPECT_TRUE(p.Stop);
        EXPECT_FALSE(p.SetInterval);
        EXPECT_FALSE(p.Run);
    }
}

// Accepted texts are H:MM or H:MM:SS, with hours 0 to 23 and minutes and seconds 0 to 59, and
// surrounding spaces are ignored. The result is h*3600 + m*60 + s; for example, 12:30:15 gives
// 43200 + 1800 + 15 = 45015. Signs, empty fields, a single field, four fields and three-digit
// hours are all rejected.
TEST(SchedulerRules, ScheduleTimesAreExactSecondsOfTheDay) {
    const struct {
        const char *text;
        bool ok;
        int second;
    } table[] = {
        {"08:00:00", true, 28800}, {"8:00", true, 28800},      {"00:00:00", true, 0},
        {"23:59:59", true, 86399}, {" 12:30:15 ", true, 45015}, {"24:00", false, 0},
        {"24:00:00", false, 0},    {"12:60:00", false, 0},      {"08:00:60", false, 0},
        {"garbage", false, 0},     {"", false, 0},              {"-1:00:00", false, 0},
        {"1:2:3:4", false, 0},     {"08", false, 0},            {"08::00", false, 0},
        {"+8:00:00", false, 0},    {"123:00", false, 0},
    };
    for (const auto &row : table) {
        // -7 is only a starting value; the output is compared on success only, so what a rejected
        // text leaves in s is not checked.
        int s = -7;
        EXPECT_EQ(ScheduleTimeToSecond(QString::fromLatin1(row.text), s), row.ok) << row.text;
        if (row.ok) EXPECT_EQ(s, row.second) << row.text;
    }
}

// Only checked tasks are read. Unchecked Task_2 is dropped without being reported, while checked
// Task_3 with an invalid time is reported. Checked Task_8 with no time text counts as second 0.
// The result keeps task-number order.
TEST(SchedulerRules, ScheduledEntriesTakeActiveReadableTimes) {
    TempWorkDir dir;
    ::Setup().SetChecked(TSetting::cbTask_1, true);
    ::Setup().SetText(TSetting::dtTask_1, QStringLiteral("08:00:00"));
    ::Setup().SetChecked(TSetting::cbTask_2, false);
    ::Setup().SetText(TSetting::dtTask_2, QStringLiteral("09:00:00"));
    ::Setup().SetChecked(TSetting::cbTask_3, true);
    ::Setup().SetText(TSetting::dtTask_3, QStringLiteral("24:00"));
    ::Setup().SetChecked(TSetting::cbTask_8, true);  // time missing: 00:00:00
    // Each rejected entry is recorded as "settingName=text".
    QStringList rejected;
    const QList<TScheduleEntry> list = ScheduledEntriesFromSetup(&rejected);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].Key, QStringLiteral("Task_1"));
    EXPECT_EQ(list[0].Second, 28800);
    EXPECT_EQ(list[1].Key, QStringLiteral("Task_8"));
    EXPECT_EQ(list[1].Second, 0);
    EXPECT_EQ(rejected, QStringList{QStringLiteral("dtTask_3=24:00")});
}

// A tick sequence and the ticks at which an 08:00:00 entry is due.
TEST(SchedulerRules, TimeOfDayFiresOnItsSecondWithOneSecondOfSlack) {
    // For each case, the ticks are fed in order, and dueAt lists the tick indices on which the
    // 08:00:00 entry must fire.
    struct Case {
        const char *name;
        QList<QDateTime> ticks;
        QList<int> dueAt;  // indices into ticks
    };
    // The cases show that a tick one second late still fires (07:59:59 then 08:00:01). A longer
    // gap (07:59:58 then 08:00:07) misses the time and waits for the next day. Missed days are
    // never caught up, and an entry fires once per day even when two ticks fall in the same
    // second.
    const Case cases[] = {
        {"tick on the very second",
         {At(2024, 3, 10, 7, 59, 59), At(2024, 3, 10, 8, 0, 0), At(2024, 3, 10, 8, 0, 1)},
         {1}},
        {"tick late inside the second",
         {At(2024, 3, 10, 7, 59, 59, 900), At(2024, 3, 10, 8, 0, 0, 950)},
         {1}},
        {"a busy second held the tick back by one second",
         {At(2024, 3, 10, 7, 59, 59), At(2024, 3, 10, 8, 0, 1), At(2024, 3, 10, 8, 0, 2)},
         {1}},
        {"ticks held back longer: skipped to the next day",
         {At(2024, 3, 10, 7, 59, 58), At(2024, 3, 10, 8, 0, 7), At(2024, 3, 10, 8, 0, 8),
          At(2024, 3, 11, 7, 59, 59), At(2024, 3, 11, 8, 0, 0)},
         {4}},
        {"a dialog held the ticks for an hour",
         {At(2024, 3, 10, 7, 30, 0), At(2024, 3, 10, 8, 30, 0), At(2024, 3, 10, 9, 30, 0)},
         {}},
        {"two ticks in one second",
         {At(2024, 3, 10, 7, 59, 59), At(2024, 3, 10, 8, 0, 0, 10), At(2024, 3, 10, 8, 0, 0, 990)},
         {1}},
        {"started after the time: not today",
         {At(2024, 3, 10, 10, 0, 0), At(2024, 3, 10, 10, 0, 1)},
         {}},
        {"next day again",
         {At(2024, 3, 10, 7, 59, 59), At(2024, 3, 10, 8, 0, 0), At(2024, 3, 11, 7, 59, 59),
          At(2024, 3, 11, 8, 0, 0)},
         {1, 3}},
        {"clock set back over the time",
         {At(2024, 3, 10, 7, 59, 59), At(2024, 3, 10, 8, 0, 1), At(2024, 3, 10, 7, 59, 50),
          At(2024, 3, 10, 8, 0, 5)},
         {1}},
        {"asleep for three days: nothing late, the next morning on time",
         {At(2024, 3, 10, 9, 0, 0), At(2024, 3, 13, 9, 0, 0), At(2024, 3, 13, 9, 0, 1), At(2024, 3, 14, 8, 0, 0)},
         {3}},
    };
    for (const Case &c : cases) {
        // A fresh tracker for each case keeps firings from one case out of the next.
        TTimeOfDayTracker t;
        QList<int> due;
        for (int i = 0; i < c.ticks.size(); ++i) {
            // Each Due call sits between BeginTick and EndTick, which bracket the window of one
            // tick.
            t.BeginTick(c.ticks[i]);
            if (t.Due(QStringLiteral("Task_1"), 8 * 3600)) due.append(i);
            t.EndTick();
        }
        EXPECT_EQ(due, c.dueAt) << c.name;
    }
}

// The "last" entry at 86399 fires on the 23:59:59 tick. The midnight entry at second 0 fires on
// the 00:00:01 tick of the new year, because that tick's window starts before midnight.
TEST(SchedulerRules, TimeOfDayAcrossMidnight) {
    TTimeOfDayTracker t;
    QList<QString> fired;
    // The tick of midnight is held back by a busy second.
    const QList<QDateTime> ticks = {At(2024, 12, 31, 23, 59, 58), At(2024, 12, 31, 23, 59, 59),
                                    At(2025, 1, 1, 0, 0, 1), At(2025, 1, 1, 0, 0, 2)};
    for (const QDateTime &tick : ticks) {
        t.BeginTick(tick);
        if (t.Due(QStringLiteral("midnight"), 0)) fired.append(tick.toString(QStringLiteral("dd.MM hh:mm:ss")));
        // The 'L' suffix tells the "last" entry's firings apart from the midnight ones in the
        // expected list.
        if (t.Due(QStringLiteral("last"), 86399)) fired.append(tick.toString(QStringLiteral("dd.MM hh:mm:ss")) + u'L');
        t.EndTick();
    }
    EXPECT_EQ(fired, (QList<QString>{QStringLiteral("31.12 23:59:59L"), QStringLiteral("01.01 00:00:01")}));
}

TEST(SchedulerRules, TimeOfDayWindowAndMovedEntry) {
    TTimeOfDayTracker t;
    // Milliseconds are dropped: a tick at 07:00:00.400 ends its window at 07:00:00, and on the
    // first tick the window starts one second earlier.
    t.BeginTick(At(2024, 3, 10, 7, 0, 0, 400));
    EXPECT_EQ(t.WindowFrom(), At(2024, 3, 10, 6, 59, 59));
    EXPECT_EQ(t.WindowTo(), At(2024, 3, 10, 7, 0, 0));
    t.EndTick();
    t.BeginTick(At(2024, 3, 10, 8, 0, 0));
    // After an hour without ticks, the window still reaches back only two whole seconds, not to
    // the previous tick.
    EXPECT_EQ(t.WindowFrom(), At(2024, 3, 10, 7, 59, 58));  // one second of slack, no more
    EXPECT_TRUE(t.Due(QStringLiteral("Task_1"), 8 * 3600));
    // Within one tick, the same key at the same second fires only once.
    EXPECT_FALSE(t.Due(QStringLiteral("Task_1"), 8 * 3600));
    // Seconds outside 0 to 86399 are never due.
    EXPECT_FALSE(t.Due(QStringLiteral("Task_1"), -1));
    EXPECT_FALSE(t.Due(QStringLiteral("Task_1"), 86400));
    t.EndTick();
    // The user moves the entry to 09:00 the same day: it runs again at 09:00.
    t.BeginTick(At(2024, 3, 10, 9, 0, 0));
    // The same key at a different second fires again on the same day, so a moved entry is not
    // blocked by its earlier firing.
    EXPECT_TRUE(t.Due(QStringLiteral("Task_1"), 9 * 3600));
    t.EndTick();
}

namespace {

// The defaults describe a phone that takes part: number and password set, monitored, not yet
// successful, status parsed and no ignore flag. Each row below changes one field.
struct PhoneSetup {
    QString number = QStringLiteral("9161234567");
    QString password = QStringLiteral("secret");
    bool monitor = true;
    bool success = false;
    quint8 status = StatusParsed;
    bool ignoreAuto = false;
};

// Writes into the shared per-slot phone and result records that WhyPhoneSkipped reads.
void PutPhone(int slot, const PhoneSetup &s) {
    TPhonePointer &p = PhonePointer(slot);
    p.Number = s.number;
    p.Password = s.password;
    p.Monitor = s.monitor;
    p.ExSetup.IgnoreAutoRequest = s.ignoreAuto;
    IssaArray(slot).Success = s.success;
    IssaArray(slot).Status = s.status;
}

}  // namespace

// The expected reasons show the checks' order (login before password, login before monitor). A
// Custom operator needs no number, password or address, and a failed status may retry while a
// refused one is skipped. The ignore flag matters only when byTimer is true.
TEST(SchedulerRules, WhichPhonesTakePart) {
    TempWorkDir dir;
    const TOperatorRef site{QStringLiteral("Mts"), QStringLiteral("https://login.example/")};
    const TOperatorRef noAddress{QStringLiteral("Mts"), QString()};
    const TOperatorRef custom{QStringLiteral("Custom"), QString()};
    struct Row {
        const char *name;
        PhoneSetup phone;
        TOperatorRef op;
        bool setupOpen;
        bool byTimer;
        TSkipReason want;
    };
    PhoneSetup noLogin;
    noLogin.number.clear();
    PhoneSetup noPassword;
    noPassword.password.clear();
    PhoneSetup customEmpty;
    customEmpty.number.clear();
    customEmpty.password.clear();
    PhoneSetup off;
    off.monitor = false;
    PhoneSetup done;
    done.success = true;
    PhoneSetup refused;
    refused.status = StatusRefused;
    PhoneSetup failed;
    failed.status = StatusFailed;
    PhoneSetup ignore;
    ignore.ignoreAuto = true;
    PhoneSetup offNoLogin = noLogin;
    offNoLogin.monitor = false;
    const Row rows[] = {
        {"plain", PhoneSetup(), site, false, false, TSkipReason::None},
        {"no login", noLogin, site, false, false, TSkipReason::NoLogin},
        {"no password", noPassword, site, false, false, TSkipReason::NoPassword},
        {"custom needs neither", customEmpty, custom, false, false, TSkipReason::None},
        {"monitor off", off, site, false, false, TSkipReason::NotMonitored},
        {"login checked before monitor", offNoLogin, site, false, false, TSkipReason::NoLogin},
        {"settings dialog open", PhoneSetup(), site, true, false, TSkipReason::SetupOpen},
        {"already successful", done, site, false, false, TSkipReason::AlreadySuccessful},
        {"refused by the site", refused, site, false, false, TSkipReason::Refused},
        {"failed may retry", failed, site, false, false, TSkipReason::None},
        {"no operator address", PhoneSetup(), noAddress, false, false, TSkipReason::NoOperatorAddress},
        {"custom without address", PhoneSetup(), custom, false, false, TSkipReason::None},
        {"ignore auto on timer run", ignore, site, false, true, TSkipReason::IgnoreAutoRequest},
        {"ignore auto by hand", ignore, site, false, false, TSkipReason::None},
        {"timer run, phone without ignore", PhoneSetup(), site, false, true, TSkipReason::None},
    };
    for (const Row &r : rows) {
        // Clearing the arrays before each row keeps the previous row's phone out of slot 5.
        ResetPhoneArrays();
        PutPhone(5, r.phone);
        EXPECT_EQ(WhyPhoneSkipped(5, r.op, r.setupOpen, r.byTimer), r.want) << r.name;
    }
}

// Slots run from 1 to PhoneSlotCount. AllPhones and OnlyFailed ignore the slot argument, OnlyOne
// gives just that slot, and CurrentAndDown gives the slot through the last one. An invalid slot
// yields First 1 and Last 0, an empty range.
TEST(SchedulerRules, SlotsAndResetsByMode) {
    TempWorkDir dir;
    const struct {
        TRequestMode mode;
        int slot;
        int first, last;
    } table[] = {
        {TRequestMode::AllPhones, -1, 1, PhoneSlotCount},
        {TRequestMode::OnlyFailed, -1, 1, PhoneSlotCount},
        {TRequestMode::OnlyOne, 7, 7, 7},
        {TRequestMode::CurrentAndDown, 3, 3, PhoneSlotCount},
        {TRequestMode::OnlyOne, 0, 1, 0},
        {TRequestMode::OnlyOne, PhoneSlotCount + 1, 1, 0},
        {TRequestMode::CurrentAndDown, -1, 1, 0},
        {TRequestMode::OnlyOne, PhoneSlotCount, PhoneSlotCount, PhoneSlotCount},
    };
    for (const auto &row : table) {
        const TSlotRange r = SlotsForMode(row.mode, row.slot);
        EXPECT_EQ(r.First, row.first) << int(row.mode) << ' ' << row.slot;
        EXPECT_EQ(r.Last, row.last) << int(row.mode) << ' ' << row.slot;
    }

    // Slots 1, 3, 7 and 9 are set successful and slot 2 is not; every one of them gets error "e"
    // and a balance of i units.
    auto prepare = [] {
        for (int i : {1, 2, 3, 7, 9}) {
            IssaArray(i).Success = (i != 2);
            IssaArray(i).ErrorMsg = QStringLiteral("e");
            IssaArray(i).Balance = Money::FromUnits(i);
        }
    };
    auto successes = [] {
        QList<int> s;
        for (int i : {1, 2, 3, 7, 9})
            if (IssaArray(i).Success) s.append(i);
        return s;
    };
    prepare();
    // AllPhones clears every success flag but leaves the balances alone.
    ResetRecordsForMode(TRequestMode::AllPhones, -1);
    EXPECT_EQ(successes(), QList<int>{});
    EXPECT_EQ(IssaArray(7).Balance, Money::FromUnits(7));  // the figures stay
    prepare();
    IssaArray(2).Status = StatusFailed;
    IssaArray(4).Status = StatusRefused;
    IssaArray(4).ErrorMsg = QStringLiteral("Неверный пароль");
    // OnlyFailed keeps the successes and clears the error and status of failed slot 2 and refused
    // slot 4. Successful slot 1 keeps its error text.
    ResetRecordsForMode(TRequestMode::OnlyFailed, -1);
    EXPECT_EQ(successes(), (QList<int>{1, 3, 7, 9}));
    EXPECT_TRUE(IssaArray(2).ErrorMsg.isEmpty());
    EXPECT_EQ(IssaArray(2).Status, StatusParsed);
    EXPECT_EQ(IssaArray(1).ErrorMsg, QStringLiteral("e"));
    EXPECT_EQ(IssaArray(4).Status, StatusParsed);  // a refused phone is asked again too
    EXPECT_TRUE(IssaArray(4).ErrorMsg.isEmpty());
    // Slot 4 goes back to a default record so its setup does not reach the later steps.
    IssaArray(4) = TIssa();
    prepare();
    // OnlyOne clears only slot 7's success.
    ResetRecordsForMode(TRequestMode::OnlyOne, 7);
    EXPECT_EQ(successes(), (QList<int>{1, 3, 9}));
    prepare();
    // CurrentAndDown from 3 clears slots 3, 7 and 9, and slot 1 stays successful.
    ResetRecordsForMode(TRequestMode::CurrentAndDown, 3);
    EXPECT_EQ(successes(), QList<int>{1});
    prepare();
    ResetRecordsForMode(TRequestMode::OnlyOne, 5000);  // out of range: nothing
    EXPECT_EQ(successes(), (QList<int>{1, 3, 7, 9}));
}

// The phone's own pause is in seconds and comes back in ms, so 7 gives 7000. Zero or negative
// values give the 500 ms default, and OnlyOne always uses 500. INT_MAX stays INT_MAX instead of
// being multiplied by 1000.
TEST(SchedulerRules, PauseBeforeRequest) {
    TempWorkDir dir;
    const struct {
        int own;
        TRequestMode mode;
        int want;
    } table[] = {
        {0, TRequestMode::AllPhones, 500},
        {7, TRequestMode::AllPhones, 7000},
        {7, TRequestMode::OnlyFailed, 7000},
        {7, TRequestMode::CurrentAndDown, 7000},
        {7, TRequestMode::OnlyOne, 500},
        {-3, TRequestMode::AllPhones, 500},
        {INT_MAX, TRequestMode::AllPhones, INT_MAX},
    };
    for (const auto &row : table) {
        PhonePointer(7).ExSetup.PauseBeforeRequest = row.own;
        EXPECT_EQ(RequestPauseMs(7, row.mode), row.want) << row.own << ' ' << int(row.mode);
    }
}

// Only a monitored phone without success counts as bad. The last slot, PhoneSlotCount, is included
// in the check.
TEST(SchedulerRules, BadPhonesCountOnlyMonitoredOnes) {
    TempWorkDir dir;
    EXPECT_FALSE(HaseBadPhones());
    PhonePointer(4).Monitor = false;  // unmonitored failures do not count
    EXPECT_FALSE(HaseBadPhones());
    PhonePointer(4).Monitor = true;
    EXPECT_TRUE(HaseBadPhones());
    IssaArray(4).Success = true;
    EXPECT_FALSE(HaseBadPhones());
    PhonePointer(PhoneSlotCount).Monitor = true;
    EXPECT_TRUE(HaseBadPhones());
}

// With the first argument false, only the stop items are shown and everything else is disabled or
// hidden. With it true, the menu is restored, and the bad-phones query is enabled only when the
// second argument is also true.
TEST(SchedulerRules, MenuStatesAroundARun) {
    const TMenuStates during = MenuStatesFor(false, true);
    EXPECT_FALSE(during.SetupEnabled);
    EXPECT_FALSE(during.QueryNowEnabled);
    EXPECT_FALSE(during.AboutEnabled);
    EXPECT_FALSE(during.HistoryEnabled);
    EXPECT_FALSE(during.PhonesInfoEnabled);
    EXPECT_FALSE(during.QueryNowVisible);
    EXPECT_TRUE(during.StopRequestVisible);
    EXPECT_FALSE(during.QueryBadEnabled);
    EXPECT_FALSE(during.PhoneItemsVisible);
    EXPECT_TRUE(during.PhoneStopVisible);
    EXPECT_FALSE(during.AdditionalActionsAllowed);
    const TMenuStates after = MenuStatesFor(true, false);
    EXPECT_TRUE(after.SetupEnabled && after.QueryNowEnabled && after.AboutEnabled && after.HistoryEnabled &&
                after.PhonesInfoEnabled && after.QueryNowVisible && after.PhoneItemsVisible &&
                after.AdditionalActionsAllowed);
    EXPECT_FALSE(after.StopRequestVisible);
    EXPECT_FALSE(after.PhoneStopVisible);
    EXPECT_FALSE(after.QueryBadEnabled);
    EXPECT_TRUE(MenuStatesFor(true, true).QueryBadEnabled);
}

// A phone is listed when it is monitored, has a nonzero threshold and has gone unchanged for at
// least that many days. Each entry carries the number, alias, threshold and days, in slot order.
TEST(SchedulerRules, NoChangeAlertsListMonitoredPhonesAtTheirThreshold) {
    TempWorkDir dir;
    auto put = [](int slot, bool monitor, int threshold, int days) {
        // The slot is padded to two digits, so slot 3 gives 9160000003.
        PhonePointer(slot).Number = QStringLiteral("91600000%1").arg(slot, 2, 10, QLatin1Char('0'));
        PhonePointer(slot).Alias = QStringLiteral("Телефон %1").arg(slot);
        PhonePointer(slot).Monitor = monitor;
        PhonePointer(slot).ExSetup.BalanceNotChangedMoreThen = quint16(threshold);
        IssaArray(slot).NoChangeDays = days;
    };
    put(1, true, 0, 40);   // alert off
    put(2, true, 5, 4);    // below
    put(3, true, 5, 5);    // at the threshold
    put(4, false, 2, 9);   // not monitored
    put(6, true, 3, 10);
    EXPECT_EQ(CollectNoChangeAlerts(),
              (QList<TMoreThenDays>{{QStringLiteral("9160000003"), QStringLiteral("Телефон 3"), 5, 5},
                                    {QStringLiteral("9160000006"), QStringLiteral("Телефон 6"), 3, 10}}));
}

// Both times are day counts. When updates are on, the check is due once the time since the last
// check reaches the day setting: with "5", 4.99 days is not due and 5.0 is. Missing or non-numeric
// text gives a limit above 4.9 and at most 5.0, and "0" makes any positive gap due.
TEST(SchedulerRules, AutoUpdateDueAfterWholeDays) {
    TempWorkDir dir;
    const TDateTime now = EncodeDateTime(2024, 3, 10, 12, 0, 0);
    const struct {
        bool on;
        const char *days;  // nullptr: missing
        double ago;
        bool want;
    } table[] = {
        {false, "1", 30, false}, {true, "5", 4.99, false}, {true, "5", 5.0, true},
        {true, nullptr, 5.2, true}, {true, nullptr, 4.9, false}, {true, "abc", 5.0, true},
        {true, "abc", 4.5, false}, {true, "0", 0.1, true},   {true, "2", 0 - 3.0, true},
    };
    for (const auto &row : table) {
        ::Setup().Clear();
        ::Setup().SetChecked(TSetting::cbAutoUpdate, row.on);
        if (row.days) ::Setup().SetText(TSetting::edAutoUpdateDays, QString::fromLatin1(row.days));
        EXPECT_EQ(AutoUpdateDue(now - row.ago, now), row.want) << row.on << ' ' << row.ago;
    }
    ::Setup().Clear();
    ::Setup().SetChecked(TSetting::cbAutoUpdate, true);
    // A last-check time of 0 means no check has been recorded, so it is due.
    EXPECT_TRUE(AutoUpdateDue(0, now));  // never checked
}

// The line names the slot and the alias and ends in CRLF. Without an alias it uses the phone
// number with surrounding spaces removed.
TEST(SchedulerRules, StatusLineNamesSlotAndAlias) {
    TempWorkDir dir;
    IssaArray(12).Alias = QStringLiteral("Дача");
    EXPECT_EQ(RequestStatusLine(12), QStringLiteral("Запрос по телефону № 12: Дача\r\n"));
    IssaArray(13).PhoneNumber = QStringLiteral(" 9031112233 ");
    EXPECT_EQ(RequestStatusLine(13), QStringLiteral("Запрос по телефону № 13: 9031112233\r\n"));
}
