// The request cycle of the scheduler driven with a fake clock and a test requester that fills
// the result records as a parser would (or fails, or is refused, or raises).
#include "Errors.h"
#include "Globals.h"
#include "PhoneRecords.h"
#include "Scheduler.h"
#include "SettingsFiles.h"
#include "SetupModel.h"
#include "TestSupport.h"
#include "Win1251.h"
#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The fake clock moves on by a fixed step every time the program looks at the tick count,
// so the message-pumping waits end after a few rounds while "now" advances by the wait.
class SteppingClock : public FakeClock {
public:
    using FakeClock::FakeClock;
    quint64 TickMs() const override {
        const_cast<SteppingClock *>(this)->Advance(Step);
        return FakeClock::TickMs();
    }
    qint64 Step = 250;
};

enum class Outcome { Succeed, Fail, Refuse, Raise, FailOnce };

struct RequestCall {
    int slot;
    int pause;
    bool byTimer;
    QDateTime at;
};

class SchedulerCycle : public ::testing::Test {
protected:
    // The text of a settings file, as the loader gets it.
    TIniFile &Options(const QByteArray &text) {
        options = TIniFile::FromBytes(text);
        return options;
    }
    TIniFile options;
    TempWorkDir dir;
    SteppingClock clock{QDateTime(QDate(2024, 3, 10), QTime(12, 0, 0))};
    TScheduler sched;
    QStringList events;              // after-run steps and windows, in order
    QList<RequestCall> calls;
    QHash<int, Outcome> outcome;     // default: Succeed
    QHash<int, int> attempts;
    QHash<int, TOperatorRef> ops;    // default: a site with a sign-in address
    std::function<void(int slot)> duringRequest;
    QList<TMenuStates> menuDuringRequest;
    QStringList hintLines;
    int windows = 0, created = 0, destroyed = 0, reloads = 0;
    bool inRequest = false;
    bool nestedRequest = false;
    bool windowMissing = false;
    bool setupOpen = false;
    QList<QList<TMoreThenDays>> alerts;

    void SetUp() override {
        TSchedulerHooks &h = sched.Hooks();
        h.CreateBrowserForm = [this](int slot) {
            if (windows != 0) nestedRequest = true;  // the previous window must be gone
            ++windows;
            ++created;
        };
        h.BrowserFormExists = [this] { return windows > 0; };
        h.DestroyBrowserForm = [this] {
            --windows;
            ++destroyed;
        };
        h.RequestInfoForPhoneID = [this](int slot, int pause) { Request(slot, pause); };
        h.OperatorForSlot = [this](int slot) {
            return ops.value(slot, TOperatorRef{QStringLiteral("Mts"), QStringLiteral("http://127.0.0.1:1/login")});
        };
        h.SettingsDialogOpen = [this] { return setupOpen; };
        h.LoadPhonesInfoFromIni = [this] { ++reloads; };
        h.ProcessPlugins = [this](int kind) { events << QStringLiteral("plugins %1").arg(kind); };
        h.SendBalanceInfoToMail = [this](bool red) { events << QStringLiteral("mail %1").arg(red); };
        h.RunSilentUpdateCheck = [this] { events << QStringLiteral("update"); };
        h.RefreshContractsWindow = [this] { events << QStringLiteral("contracts"); };
        h.ShowNoChangeAlert = [this](const QList<TMoreThenDays> &list) {
            alerts.append(list);
            events << QStringLiteral("alert");
        };
        h.SetHintStatus = [this](const QString &line) { hintLines << line; };
        h.ApplyMenuStates = [this](const TMenuStates &) {};
    }

    void Request(int slot, int pause) {
        if (inRequest) nestedRequest = true;
        if (windows != 1) windowMissing = true;
        inRequest = true;
        calls.append({slot, pause, RunFlags().StartedByTimer, Clock().Now()});
        menuDuringRequest.append(sched.MenuStates());
        TIssa &r = IssaArray(slot);
        r.Status = StatusRunning;
        const int n = ++attempts[slot];
        if (duringRequest) duringRequest(slot);
        const Outcome o = outcome.value(slot, Outcome::Succeed);
        inRequest = false;
        if (RunFlags().StopRequest) {
            r.Success = false;
            r.Status = StatusFailed;
            r.ErrorMsg = QStringLiteral("Запрос остановлен пользователем");
            return;
        }
        switch (o) {
        case Outcome::FailOnce:
            if (n > 1) {
                Fill(r, slot);
                break;
            }
            [[fallthrough]];
        case Outcome::Fail:
            r.Success = false;
            r.Status = StatusFailed;
            r.ErrorMsg = QStringLiteral("Превышено время ожидания ответа");
            break;
        case Outcome::Refuse:
            r.Success = false;
            r.Status = StatusRefused;
            r.ErrorMsg = QStringLiteral("Неверный пароль");
            break;
        case Outcome::Raise:
            throw VlError(QStringLiteral("TfrmWB.RequestInfoForPhoneID -- > сбой страницы"));
        case Outcome::Succeed:
            Fill(r, slot);
            break;
        }
    }

    static void Fill(TIssa &r, int slot) {
        r.Balance = Money::FromUnits(100 + slot);
        r.TarifPlan = QStringLiteral("Тариф");
        r.LastQueryTime = Now();
        r.Success = true;
        r.Status = StatusParsed;
        r.ErrorMsg.clear();
    }

    static void AddPhone(int slot) {
        TPhonePointer &p = PhonePointer(slot);
        p.Number = QStringLiteral("916%1").arg(slot, 7, 10, QLatin1Char('0'));
        p.Password = QStringLiteral("pw%1").arg(slot);
        p.Monitor = true;
        IssaArray(slot).Alias = QStringLiteral("Телефон %1").arg(slot);
    }

    QList<int> Slots() const {
        QList<int> s;
        for (const RequestCall &c : calls) s.append(c.slot);
        return s;
    }

    void ExpectCleanEnd() {
        EXPECT_FALSE(RunFlags().CycleRunning);
        EXPECT_FALSE(RunFlags().RequestRunning);
        EXPECT_FALSE(RunFlags().StartedByTimer);
        EXPECT_FALSE(nestedRequest);
        EXPECT_FALSE(windowMissing);
        EXPECT_EQ(windows, 0);
        EXPECT_EQ(created, destroyed);
        EXPECT_TRUE(sched.MenuStates().QueryNowVisible);
        EXPECT_FALSE(sched.MenuStates().StopRequestVisible);
    }

    QString ErrorsText() const {
        QFile f(ErrorsFilePath());
        if (!f.open(QIODevice::ReadOnly)) return QString();
        return FromCp1251(f.readAll());
    }
};

}  // namespace

TEST_F(SchedulerCycle, FullCycleRequestsOnlyThePhonesThatTakePart) {
    for (int s : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) AddPhone(s);
    PhonePointer(2).Monitor = false;                         // monitor off
    PhonePointer(3).Number.clear();                          // no login
    PhonePointer(4).Password.clear();                        // no password
    ops[5] = TOperatorRef{QStringLiteral("Xyz"), QString()};  // operator without sign-in address
    PhonePointer(6).Number.clear();                          // custom operator needs no login
    PhonePointer(6).Password.clear();
    ops[6] = TOperatorRef{QStringLiteral("Custom"), QString()};
    outcome[7] = Outcome::Refuse;
    outcome[8] = Outcome::Fail;
    PhonePointer(9).ExSetup.PauseBeforeRequest = 3;
    PhonePointer(10).ExSetup.IgnoreAutoRequest = true;       // asked by hand: requested
    ::Setup().SetChecked(TSetting::cbSendMail, true);
    ::Setup().SetChecked(TSetting::cbSendMailOnlyRed, true);

    sched.TimeForRequestIsGone();

    EXPECT_EQ(Slots(), (QList<int>{1, 6, 7, 8, 9, 10}));
    EXPECT_EQ(calls[0].pause, 500);
    EXPECT_EQ(calls[4].pause, 3000);
    EXPECT_EQ(created, 6);
    EXPECT_EQ(hintLines.first(), QStringLiteral("Запрос по телефону № 1: Телефон 1\r\n"));
    EXPECT_EQ(hintLines.size(), 6);
    EXPECT_EQ(events, (QStringList{QStringLiteral("plugins 1"), QStringLiteral("contracts"),
                                   QStringLiteral("mail 1"), QStringLiteral("plugins 2")}));
    EXPECT_TRUE(IssaArray(1).Success);
    EXPECT_EQ(IssaArray(1).Balance, Money::FromUnits(101));
    EXPECT_EQ(IssaArray(7).Status, StatusRefused);
    EXPECT_FALSE(IssaArray(8).Success);
    // During the run the menus were off and the stop item replaced query-now.
    for (const TMenuStates &m : menuDuringRequest) {
        EXPECT_FALSE(m.SetupEnabled);
        EXPECT_TRUE(m.StopRequestVisible);
        EXPECT_FALSE(m.QueryNowVisible);
    }
    // After it, retrying failed phones is offered.
    EXPECT_TRUE(sched.MenuStates().QueryBadEnabled);
    ExpectCleanEnd();
}

TEST_F(SchedulerCycle, TimerStartedCyclesSkipIgnoreAutoRequest) {
    for (int s : {1, 2, 3}) AddPhone(s);
    PhonePointer(2).ExSetup.IgnoreAutoRequest = true;
    sched.RequestTimerTimer();
    EXPECT_EQ(Slots(), (QList<int>{1, 3}));
    EXPECT_TRUE(calls[0].byTimer);
    ExpectCleanEnd();

    calls.clear();
    sched.ExecAfterRunTimerTimer();  // the after-start cycle is a timer cycle too
    EXPECT_EQ(Slots(), (QList<int>{1, 3}));
    EXPECT_FALSE(sched.ExecAfterRunTimer().isActive());

    calls.clear();
    sched.TimeForRequestIsGone();  // "query now" by hand requests it
    EXPECT_EQ(Slots(), (QList<int>{1, 2, 3}));
    EXPECT_FALSE(calls[0].byTimer);
    ExpectCleanEnd();
}

TEST_F(SchedulerCycle, RetriesFailedPhonesTwiceAfterThreeSeconds) {
    for (int s : {1, 2, 3, 4}) AddPhone(s);
    outcome[2] = Outcome::Fail;
    outcome[3] = Outcome::Fail;
    outcome[4] = Outcome::Refuse;  // refused phones are retried as well, twice at most
    ::Setup().SetChecked(TSetting::cbAutoReRquest, true);
    sched.TimeForRequestIsGone();
    EXPECT_EQ(Slots(), (QList<int>{1, 2, 3, 4, 2, 3, 4, 2, 3, 4}));
    // Each retry run starts at least 3 s after the run before it ended.
    EXPECT_GE(calls[3].at.msecsTo(calls[4].at), 3000);
    EXPECT_GE(calls[6].at.msecsTo(calls[7].at), 3000);
    EXPECT_LT(calls[0].at.msecsTo(calls[3].at), 3000);
    ExpectCleanEnd();
}

TEST_F(SchedulerCycle, RetriesStopWhenNothingFailsAndAreOffByDefault) {
    for (int s : {1, 2}) AddPhone(s);
    outcome[2] = Outcome::FailOnce;
    ::Setup().SetChecked(TSetting::cbAutoReRquest, true);
    sched.TimeForRequestIsGone();
    EXPECT_EQ(Slots(), (QList<int>{1, 2, 2}));
    EXPECT_FALSE(sched.MenuStates().QueryBadEnabled);

    calls.clear();
    attempts.clear();
    outcome[2] = Outcome::Fail;
    ::Setup().SetChecked(TSetting::cbAutoReRquest, false);
    sched.TimeForRequestIsGone();
    EXPECT_EQ(Slots(), (QList<int>{1, 2}));
    ExpectCleanEnd();
}

TEST_F(SchedulerCycle, StopEndsTheRunAtTheNextPhoneAndSkipsTheAfterSteps) {
    for (int s : {1, 2, 3, 4, 5}) AddPhone(s);
    for (int s : {1, 2, 3, 4, 5}) {
        PhonePointer(s).ExSetup.BalanceNotChangedMoreThen = 1;
        IssaArray(s).NoChangeDays = 3;
    }
    ::Setup().SetChecked(TSetting::cbSendMail, true);
    ::Setup().SetChecked(TSetting::cbAutoReRquest, true);
    duringRequest = [this](int slot) {
        if (slot == 2) sched.ppmStopRequestClick();
    };
    sched.TimeForRequestIsGone();
    EXPECT_EQ(Slots(), (QList<int>{1, 2}));
    EXPECT_EQ(IssaArray(2).ErrorMsg, QStringLiteral("Запрос остановлен пользователем"));
    EXPECT_FALSE(IssaArray(3).Success);
    // No retries, mail, after plugins or alerts after a stop.
    EXPECT_EQ(events, (QStringList{QStringLiteral("plugins 1"), QStringLiteral("contracts")}));
    ExpectCleanEnd();

    // The next cycle starts afresh and shows the alert.
    calls.clear();
    duringRequest = nullptr;
    sched.TimeForRequestIsGone();
    EXPECT_EQ(Slots(), (QList<int>{1, 2, 3, 4, 5}));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].size(), 5);
}

TEST_F(SchedulerCycle, StopWithoutARunningRequestChangesNothing) {
    AddPhone(1);
    sched.ppmStopRequestClick();
    EXPECT_FALSE(RunFlags().StopRequest);
    sched.TimeForRequestIsGone();
    EXPECT_EQ(Slots(), QList<int>{1});
}

TEST_F(SchedulerCycle, NothingStartsASecondRunWhileOneIsInProgress) {
    for (int s : {1, 2, 3}) AddPhone(s);
    PhonePointer(3).ExSetup.IgnoreAutoRequest = true;
    int refusedTries = 0;
    duringRequest = [&](int slot) {
        if (slot != 1) return;
        // A timer tick, a remote "query now", the phones window and a retry arrive mid-cycle.
        sched.RequestTimerTimer();
        sched.TimeForRequestIsGone();
        sched.RequestInformation(TRequestMode::OnlyOne, 2);
        sched.ppmQueryBadClick();
        refusedTries = 4;
        EXPECT_TRUE(RunFlags().StartedByTimer);  // the running timer cycle keeps its flag
    };
    sched.RequestTimerTimer();
    EXPECT_EQ(refusedTries, 4);
    EXPECT_EQ(Slots(), (QList<int>{1, 2}));  // 3 is skipped all through the timer run
    ExpectCleanEnd();
}

TEST_F(SchedulerCycle, OnePhoneAndFromThisPhoneOn) {
    for (int s : {1, 3, 5, 7, 9}) {
        AddPhone(s);
        PhonePointer(s).ExSetup.PauseBeforeRequest = 4;
        IssaArray(s).Success = true;
    }
    sched.RequestInformation(TRequestMode::OnlyOne, 7);
    ASSERT_EQ(Slots(), QList<int>{7});
    EXPECT_EQ(calls[0].pause, 500);
    EXPECT_TRUE(IssaArray(1).Success);  // only slot 7 was reset

    calls.clear();
    sched.RequestInformation(TRequestMode::CurrentAndDown, 5);
    EXPECT_EQ(Slots(), (QList<int>{5, 7, 9}));
    EXPECT_EQ(calls[0].pause, 4000);

    calls.clear();
    sched.RequestInformation(TRequestMode::OnlyOne, 2000);  // no such slot: nothing
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(events.isEmpty());  // a run alone runs no plugins or mail
    ExpectCleanEnd();
}

TEST_F(SchedulerCycle, QueryBadRequestsOnlyFailedPhonesAndRetries) {
    for (int s : {1, 2, 3}) AddPhone(s);
    IssaArray(1).Success = true;
    IssaArray(3).Success = true;
    outcome[2] = Outcome::Fail;
    ::Setup().SetChecked(TSetting::cbAutoReRquest, true);
    ::Setup().SetChecked(TSetting::cbSendMail, true);
    sched.ppmQueryBadClick();
    EXPECT_EQ(Slots(), (QList<int>{2, 2, 2}));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(IssaArray(1).Success);
    ExpectCleanEnd();
}

TEST_F(SchedulerCycle, SettingsDialogOpenRequestsNothingAndResetsAll) {
    for (int s : {1, 2}) {
        AddPhone(s);
        IssaArray(s).Success = true;
    }
    setupOpen = true;
    sched.TimeForRequestIsGone();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(IssaArray(1).Success);
    EXPECT_FALSE(IssaArray(2).Success);
    ExpectCleanEnd();
}

TEST_F(SchedulerCycle, EngineFailureIsJournalledAndTheRunGoesOn) {
    for (int s : {1, 2, 3}) AddPhone(s);
    outcome[2] = Outcome::Raise;
    sched.TimeForRequestIsGone();
    EXPECT_EQ(Slots(), (QList<int>{1, 2, 3}));
    EXPECT_TRUE(IssaArray(3).Success);
    EXPECT_FALSE(IssaArray(2).Success);
    EXPECT_EQ(IssaArray(2).Status, StatusFailed);
    EXPECT_EQ(IssaArray(2).ErrorMsg, QStringLiteral("Произошла нераспознанная ошибка. Подробности см. в Errors.txt"));
    EXPECT_TRUE(ErrorsText().contains(
        QStringLiteral("TfrmMain.RequestInformation -- > TfrmWB.RequestInfoForPhoneID -- > сбой страницы")));
    ExpectCleanEnd();
}

TEST_F(SchedulerCycle, FailingCycleStepIsRaisedWithItsPrefixAndClearsTheFlags) {
    AddPhone(1);
    sched.Hooks().ProcessPlugins = [](int kind) {
        if (kind == 2) throw VlError(QStringLiteral("plugin broke"));
    };
    try {
        sched.RequestTimerTimer();  // a timer entry swallows it into the journal
        sched.TimeForRequestIsGone();
        ADD_FAILURE() << "no exception";
    } catch (const VlError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TfrmMain.TimeForRequestIsGone -- > plugin broke"));
    }
    EXPECT_TRUE(ErrorsText().contains(QStringLiteral("Неожиданная ошибка: TfrmMain.TimeForRequestIsGone -- > plugin broke")));
    ExpectCleanEnd();
}

TEST_F(SchedulerCycle, PhonesFileIsReloadedWhenItChangesOnDisk) {
    AddPhone(1);
    const QString path = PhonesFilePath();
    auto write = [&](const QByteArray &text, const QDateTime &stamp) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        ASSERT_TRUE(f.flush());
        ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    };
    const QDateTime t0(QDate(2024, 1, 1), QTime(10, 0, 0));
    // Missing file: the stamp -1 differs from the initial 0, so one (empty) load.
    sched.RequestInformation(TRequestMode::AllPhones, -1);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(sched.LastPhonesFileStamp(), -1);
    sched.RequestInformation(TRequestMode::AllPhones, -1);
    EXPECT_EQ(reloads, 1);
    write("[phone_1]\r\n", t0);
    sched.RequestInformation(TRequestMode::AllPhones, -1);
    EXPECT_EQ(reloads, 2);
    sched.RequestInformation(TRequestMode::AllPhones, -1);
    EXPECT_EQ(reloads, 2);
    write("[phone_1]\r\nMonitor = TRUE\r\n", t0.addSecs(60));  // edited by hand
    sched.RequestInformation(TRequestMode::AllPhones, -1);
    EXPECT_EQ(reloads, 3);
    // The file disappears during a run: the run goes on, the next run reloads once.
    duringRequest = [&](int) { QFile::remove(path); };
    sched.RequestInformation(TRequestMode::AllPhones, -1);
    EXPECT_EQ(reloads, 3);
    duringRequest = nullptr;
    sched.RequestInformation(TRequestMode::AllPhones, -1);
    EXPECT_EQ(reloads, 4);
    // A loader that fails is journalled and the run still requests the phones.
    sched.Hooks().LoadPhonesInfoFromIni = [] { throw VlError(QStringLiteral("TfrmSetup.LoadPhonesInfoFromIni -- > bad")); };
    write("x", t0.addSecs(120));
    calls.clear();
    sched.RequestInformation(TRequestMode::AllPhones, -1);
    EXPECT_EQ(Slots(), QList<int>{1});
    EXPECT_TRUE(ErrorsText().contains(QStringLiteral("TfrmSetup.LoadPhonesInfoFromIni -- > bad")));
    ExpectCleanEnd();
}

TEST_F(SchedulerCycle, ConfigureTimersFollowsTheConnectionChoice) {
    ::Setup().SetChecked(TSetting::rbConnection_Periodical, true);
    ::Setup().SetInt(TSetting::cbRefreshTime, 7);
    sched.ConfigureRequestTimers();
    EXPECT_TRUE(sched.RequestTimer().isActive());
    EXPECT_EQ(sched.RequestTimer().interval(), 24 * 3600000);
    const int id = sched.RequestTimer().timerId();
    sched.ConfigureRequestTimers();  // same period: the running count is kept
    EXPECT_EQ(sched.RequestTimer().timerId(), id);
    ::Setup().SetInt(TSetting::cbRefreshTime, 0);
    sched.ConfigureRequestTimers();
    EXPECT_EQ(sched.RequestTimer().interval(), 3 * 3600000);
    EXPECT_TRUE(sched.RequestTimer().isActive());
    ::Setup().SetInt(TSetting::cbRefreshTime, 42);  // out of range: 24 hours
    sched.ConfigureRequestTimers();
    EXPECT_EQ(sched.RequestTimer().interval(), 24 * 3600000);

    ::Setup().SetChecked(TSetting::rbConnection_Periodical, false);
    ::Setup().SetChecked(TSetting::rbConnection_Task, true);
    ::Setup().SetChecked(TSetting::cbTask_2, true);
    ::Setup().SetText(TSetting::dtTask_2, QStringLiteral("08:00:00"));
    ::Setup().SetChecked(TSetting::cbTask_5, true);
    ::Setup().SetText(TSetting::dtTask_5, QStringLiteral("garbage"));
    sched.ConfigureRequestTimers();
    EXPECT_FALSE(sched.RequestTimer().isActive());
    ASSERT_EQ(sched.ScheduledEntries().size(), 1);
    EXPECT_EQ(sched.ScheduledEntries()[0].Second, 28800);
    EXPECT_TRUE(ErrorsText().contains(QStringLiteral("dtTask_5=garbage")));

    ::Setup().SetChecked(TSetting::rbConnection_Task, false);
    ::Setup().SetChecked(TSetting::rbConnection_Manual, true);
    ::Setup().SetChecked(TSetting::cbTask_2, false);
    sched.ConfigureRequestTimers();
    EXPECT_FALSE(sched.RequestTimer().isActive());
    EXPECT_EQ(sched.ScheduledEntries().size(), 1);  // kept, only consulted when scheduled
}

TEST_F(SchedulerCycle, ScheduledTimesStartCyclesAcrossMissedTicksAndDays) {
    AddPhone(1);
    PhonePointer(2) = PhonePointer(1);
    PhonePointer(2).ExSetup.IgnoreAutoRequest = true;
    ::Setup().SetChecked(TSetting::rbConnection_Task, true);
    ::Setup().SetChecked(TSetting::cbTask_1, true);
    ::Setup().SetText(TSetting::dtTask_1, QStringLiteral("08:00:00"));
    ::Setup().SetChecked(TSetting::cbTask_2, true);
    ::Setup().SetText(TSetting::dtTask_2, QStringLiteral("23:59:59"));
    sched.ConfigureRequestTimers();
    int ticks = 0;
    sched.Hooks().RefreshTrayIcon = [&] { ++ticks; };
    clock.Step = 0;  // the clock moves only when the test moves it
    auto tickAt = [&](const QDateTime &t) {
        clock.Set(t);
        sched.TaskTimerTimer();
        clock.Step = 250;
        QCoreApplication::processEvents();  // the cycle starts from the event loop
        clock.Step = 0;
    };
    const QDate d(2024, 3, 11);
    tickAt(QDateTime(d, QTime(7, 59, 58)));
    tickAt(QDateTime(d, QTime(7, 59, 59)));
    EXPECT_TRUE(calls.isEmpty());
    tickAt(QDateTime(d, QTime(8, 0, 1)));  // a busy second held the tick of 08:00:00 back
    ASSERT_EQ(Slots(), QList<int>{1});
    EXPECT_TRUE(calls[0].byTimer);
    tickAt(QDateTime(d, QTime(8, 0, 2)));
    tickAt(QDateTime(d, QTime(8, 0, 3)));
    EXPECT_EQ(calls.size(), 1);
    // The late evening entry missed by several seconds is not run late…
    tickAt(QDateTime(d, QTime(23, 59, 55)));
    tickAt(QDateTime(d.addDays(1), QTime(0, 0, 4)));
    EXPECT_EQ(calls.size(), 1);
    // …the next morning and evening run on their seconds.
    tickAt(QDateTime(d.addDays(1), QTime(7, 59, 59)));
    tickAt(QDateTime(d.addDays(1), QTime(8, 0, 0)));
    EXPECT_EQ(calls.size(), 2);
    tickAt(QDateTime(d.addDays(1), QTime(23, 59, 58)));
    tickAt(QDateTime(d.addDays(1), QTime(23, 59, 59)));
    EXPECT_EQ(calls.size(), 3);
    EXPECT_EQ(ticks, 11);
    ExpectCleanEnd();
}

TEST_F(SchedulerCycle, ScheduleIsOnlyConsultedWhenChosen) {
    AddPhone(1);
    ::Setup().SetChecked(TSetting::rbConnection_Task, true);
    ::Setup().SetChecked(TSetting::cbTask_1, true);
    ::Setup().SetText(TSetting::dtTask_1, QStringLiteral("08:00:00"));
    sched.ConfigureRequestTimers();
    ::Setup().SetChecked(TSetting::rbConnection_Task, false);  // periodic again, the list stays
    clock.Step = 0;
    clock.Set(QDateTime(QDate(2024, 3, 11), QTime(7, 59, 59)));
    sched.TaskTimerTimer();
    clock.Set(QDateTime(QDate(2024, 3, 11), QTime(8, 0, 0)));
    sched.TaskTimerTimer();
    clock.Step = 250;
    QCoreApplication::processEvents();
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(SchedulerCycle, DailyMailAndTimedPluginsOnTheTaskTick) {
    ::Setup().SetChecked(TSetting::cbSendMail, true);
    ::Setup().SetChecked(TSetting::rbSendMail_OneDay, true);
    ::Setup().SetText(TSetting::dtSendMail_OneDay, QStringLiteral("21:00:00"));
    QList<QPair<QDateTime, QDateTime>> windows;
    sched.Hooks().ProcessTimedPlugins = [&](const QDateTime &a, const QDateTime &b) { windows.append({a, b}); };
    clock.Step = 0;
    const QDate d(2024, 3, 11);
    for (const QTime &t : {QTime(20, 59, 59), QTime(21, 0, 1), QTime(21, 0, 2)}) {
        clock.Set(QDateTime(d, t));
        sched.TaskTimerTimer();
    }
    EXPECT_EQ(events, QStringList{QStringLiteral("mail 0")});
    ASSERT_EQ(windows.size(), 3);
    EXPECT_EQ(windows[1].first, QDateTime(d, QTime(20, 59, 59)));
    EXPECT_EQ(windows[1].second, QDateTime(d, QTime(21, 0, 1)));
    // The next day the mail's second is missed by more than the slack: no late mail.
    events.clear();
    for (const QTime &t : {QTime(20, 59, 59), QTime(21, 0, 4)}) {
        clock.Set(QDateTime(d.addDays(1), t));
        sched.TaskTimerTimer();
    }
    EXPECT_TRUE(events.isEmpty());
    // Mail after every cycle is not sent when the daily choice is on.
    AddPhone(1);
    events.clear();
    clock.Step = 250;
    sched.TimeForRequestIsGone();
    EXPECT_EQ(events, (QStringList{QStringLiteral("plugins 1"), QStringLiteral("contracts"), QStringLiteral("plugins 2")}));
    // Without a timed-plugins hook the tick runs the kind-0 plugins.
    sched.Hooks().ProcessTimedPlugins = nullptr;
    events.clear();
    sched.TaskTimerTimer();
    EXPECT_EQ(events, QStringList{QStringLiteral("plugins 0")});
}

TEST_F(SchedulerCycle, SilentUpdateCheckWhenDue) {
    AddPhone(1);
    ::Setup().SetChecked(TSetting::cbAutoUpdate, true);
    ::Setup().SetText(TSetting::edAutoUpdateDays, QStringLiteral("3"));
    TDateTime last = Now() - 2.5;
    bool windowOpen = false;
    sched.Hooks().UpdateLastRequest = [&] { return last; };
    sched.Hooks().UpdateWindowOpen = [&] { return windowOpen; };
    sched.TimeForRequestIsGone();
    EXPECT_FALSE(events.contains(QStringLiteral("update")));
    last = Now() - 3.1;
    windowOpen = true;
    sched.TimeForRequestIsGone();
    EXPECT_FALSE(events.contains(QStringLiteral("update")));
    windowOpen = false;
    events.clear();
    sched.TimeForRequestIsGone();
    EXPECT_EQ(events, (QStringList{QStringLiteral("plugins 1"), QStringLiteral("contracts"), QStringLiteral("update"),
                                   QStringLiteral("plugins 2")}));
}

TEST_F(SchedulerCycle, TaskAndAfterStartTimers) {
    sched.StartTaskTimer();
    EXPECT_TRUE(sched.TaskTimer().isActive());
    EXPECT_EQ(sched.TaskTimer().interval(), 1000);
    sched.StartExecAfterRunTimer();
    EXPECT_TRUE(sched.ExecAfterRunTimer().isActive());
    EXPECT_TRUE(sched.ExecAfterRunTimer().isSingleShot());
    EXPECT_EQ(sched.ExecAfterRunTimer().interval(), 5000);
    sched.StopAllTimers();
    EXPECT_FALSE(sched.TaskTimer().isActive());
    EXPECT_FALSE(sched.ExecAfterRunTimer().isActive());
}

TEST_F(SchedulerCycle, LeftoverEngineWindowIsFreedBeforeACycle) {
    AddPhone(1);
    windows = 1;  // a window left from an earlier request
    sched.TimeForRequestIsGone();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(windows, 0);
    EXPECT_FALSE(windowMissing);
}

TEST_F(SchedulerCycle, ShownInnerBrowserStaysTenSecondsBeforeItIsFreed) {
    AddPhone(1);
    AddPhone(2);
    ::Setup().SetChecked(TSetting::cbShowInnerBrowser, true);
    sched.TimeForRequestIsGone();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_GE(calls[0].at.msecsTo(calls[1].at), 10000);
    ExpectCleanEnd();
}

TEST_F(SchedulerCycle, FiftyPhonesRunToTheEnd) {
    for (int s = 1; s <= 50; ++s) AddPhone(s);
    sched.TimeForRequestIsGone();
    ASSERT_EQ(calls.size(), 50);
    for (int s = 1; s <= 50; ++s) {
        EXPECT_EQ(calls[s - 1].slot, s);
        EXPECT_TRUE(IssaArray(s).Success) << s;
        EXPECT_EQ(IssaArray(s).Balance, Money::FromUnits(100 + s));
    }
    EXPECT_EQ(created, 50);
    EXPECT_FALSE(sched.MenuStates().QueryBadEnabled);
    ExpectCleanEnd();
}

// The scheduler's settings as a user writes them into "Options.ini", read by the program's
// own loader: the connection choice, the schedule, the retries, the daily mail with its
// only-highlighted choice and the update check all follow the file.
TEST_F(SchedulerCycle, SettingsFileDrivesTheScheduleRetriesMailAndUpdateCheck) {
    AddPhone(1);
    outcome[1] = Outcome::Fail;
    LoadIniFile(Options(
                    "[Connection]\r\nPeriodical=0\r\nTask=1\r\nManual=0\r\ncbTask_3=1\r\ndtTask_3=08:00:00\r\n"
                    "cbAutoReRquest=1\r\n"
                    "[Send Mail]\r\nSendMail=1\r\nEveryRequest=0\r\nrbOneDay=1\r\ndtOneDay=21:00:00\r\nSendOnlyRed=1\r\n"
                    "[Updates]\r\nAutoUpdate=1\r\nAutoUpdateDays=2\r\n"));
    sched.Hooks().UpdateLastRequest = [] { return Now() - 2.5; };
    sched.ConfigureRequestTimers();
    EXPECT_FALSE(sched.RequestTimer().isActive());  // times of day, not a period
    ASSERT_EQ(sched.ScheduledEntries().size(), 1);
    EXPECT_EQ(sched.ScheduledEntries()[0].Second, 8 * 3600);

    clock.Step = 0;
    auto tickAt = [&](const QTime &t) {
        clock.Set(QDateTime(QDate(2024, 3, 11), t));
        sched.TaskTimerTimer();
        clock.Step = 250;
        QCoreApplication::processEvents();  // the cycle starts from the event loop
        clock.Step = 0;
    };
    sched.Hooks().ProcessTimedPlugins = [](const QDateTime &, const QDateTime &) {};
    tickAt(QTime(7, 59, 59));
    EXPECT_TRUE(calls.isEmpty());
    tickAt(QTime(8, 0, 0));
    // One run and the two retries of the failing phone; no mail after the cycle (daily
    // mail is chosen), the update check is due after two whole days.
    EXPECT_EQ(Slots(), (QList<int>{1, 1, 1}));
    EXPECT_TRUE(calls[0].byTimer);
    EXPECT_EQ(events, (QStringList{QStringLiteral("plugins 1"), QStringLiteral("contracts"), QStringLiteral("update"),
                                   QStringLiteral("plugins 2")}));
    events.clear();
    tickAt(QTime(21, 0, 0));
    EXPECT_EQ(events, QStringList{QStringLiteral("mail 1")});  // only the highlighted phones
    ExpectCleanEnd();
    // The next day both times are missed by several seconds (the computer was busy or asleep):
    // neither runs late; the day after they run on their seconds again.
    events.clear();
    calls.clear();
    auto tickOn = [&](int day, const QTime &t) {
        clock.Set(QDateTime(QDate(2024, 3, 11).addDays(day), t));
        sched.TaskTimerTimer();
        clock.Step = 250;
        QCoreApplication::processEvents();
        clock.Step = 0;
    };
    tickOn(1, QTime(7, 59, 58));
    tickOn(1, QTime(8, 0, 4));
    tickOn(1, QTime(20, 59, 59));
    tickOn(1, QTime(21, 0, 3));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(events.isEmpty());
    tickOn(2, QTime(7, 59, 59));
    tickOn(2, QTime(8, 0, 1));  // one tick held back by a busy second still counts
    EXPECT_EQ(calls.size(), 3);

    // "Manual" in the file: no timer and no time of day starts a cycle.
    LoadIniFile(Options(
                    "[Connection]\r\nPeriodical=0\r\nTask=0\r\nManual=1\r\ncbTask_3=1\r\ndtTask_3=08:00:05\r\n"));
    sched.ConfigureRequestTimers();
    calls.clear();
    tickAt(QTime(8, 0, 5));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(sched.RequestTimer().isActive());
    // The default: every 24 hours; "cbRefreshTime=0" every 3 hours.
    LoadIniFile(Options("[Connection]\r\ncbRefreshTime=0\r\n"));
    sched.ConfigureRequestTimers();
    EXPECT_TRUE(sched.RequestTimer().isActive());
    EXPECT_EQ(sched.RequestTimer().interval(), 3 * 3600000);
}
