#pragma once
// The request scheduler's decisions, free of timers and windows: which phones take part in
// a run, the pause before each request, the request timer's plan, the times of day that fell
// due between two ticks, the menu states around a run and the after-run checks.
#include "MenuStates.h"
#include "MyTypes.h"
#include "UnicalNames.h"
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

// The first argument of RequestInformation.
enum class TRequestMode { AllPhones = 0, OnlyFailed = 1, OnlyOne = 2, CurrentAndDown = 3 };

// The three exclusive connection choices of the settings ("Periodical", "Task", "Manual").
enum class TConnectionChoice { Periodical, Scheduled, Manual };
TConnectionChoice ConnectionChoice();

// The period list of "cbRefreshTime" in hours; an index outside the list (negative, too
// large, missing) selects the last entry, 24 hours.
int PeriodHoursForIndex(int index);
int RequestIntervalMs();  // the selected period × 3 600 000

// What ConfigureRequestTimers does to the periodic timer.
struct TRequestTimerPlan {
    bool Stop = false;        // stop the timer first
    bool SetInterval = false; // set Interval (restarts the count)
    int Interval = 0;
    bool Run = false;         // the timer is to be running afterwards
};
// Periodic: a new interval stops the timer and sets it; an unchanged one keeps the running
// count; either way the timer runs. Scheduled and manual: the timer stops.
TRequestTimerPlan PlanRequestTimer(TConnectionChoice choice, int currentInterval, int wantedInterval);

// A time of day as kept in the settings ("h:nn:ss" or "h:nn") → its second of the day.
// 24:00, out-of-range parts and anything else give false.
bool ScheduleTimeToSecond(const QString &text, int &second);

// One active schedule entry: "Task_1" … "Task_8" and its second of the day.
struct TScheduleEntry {
    QString Key;
    int Second = 0;
};
// The active entries of [Connection] "cbTask_k"/"dtTask_k"; an entry whose time cannot be
// read is left out and named in rejected (as "dtTask_k=<text>").
QList<TScheduleEntry> ScheduledEntriesFromSetup(QStringList *rejected = nullptr);

// Times of day between ticks. A time counts when a tick falls into its second; one second of
// slack covers a tick that a busy second held back. So each tick covers its own second and,
// when the tick before it is more than a second old, the second before it too (the first
// tick covers only its own second). A time missed for longer (asleep, a dialog, a long wait)
// is not run late: it waits for the next day. An entry fires at most once per calendar day of
// the occurrence, so a clock set back or two ticks in one second never repeat a day's run.
class TTimeOfDayTracker {
public:
    void BeginTick(const QDateTime &now);
    bool Due(const QString &key, int secondOfDay);
    void EndTick();
    QDateTime WindowFrom() const { return m_from; }  // exclusive
    QDateTime WindowTo() const { return m_to; }      // inclusive
    void Reset();
private:
    QDateTime m_last;  // the last second processed
    QDateTime m_from, m_to;
    QHash<QString, QDate> m_firedOn;
};

// Why a phone does not take part in a run (None: it does). Checked in this order.
enum class TSkipReason {
    None,
    NoLogin,
    NoPassword,
    NotMonitored,
    SetupOpen,
    AlreadySuccessful,
    Refused,
    NoOperatorAddress,
    IgnoreAutoRequest,
};
TSkipReason WhyPhoneSkipped(int slot, const TOperatorRef &op, bool setupOpen, bool startedByTimer);

// The slots a run visits: first … last (empty when first > last).
struct TSlotRange {
    int First = 1;
    int Last = 0;
};
// Modes 0 and 1: 1 … 1310; mode 2: the slot; mode 3: the slot … 1310. A slot outside
// 1 … 1310 in modes 2 and 3 gives an empty range.
TSlotRange SlotsForMode(TRequestMode mode, int slot);
// Resets the records of the mode (the figures stay). OnlyFailed leaves the phones the site
// refused (Status 3) as they are, so a run of failed phones skips them.
void ResetRecordsForMode(TRequestMode mode, int slot);

// 500 ms, or PauseBeforeRequest × 1000 when that is above 0 and the mode is not OnlyOne.
int RequestPauseMs(int slot, TRequestMode mode);

// True when at least one monitored slot has Success false.
bool HaseBadPhones();


// One entry of the balance-unchanged alert.
struct TMoreThenDays {
    QString Login;
    QString Alias;
    int Days = 0;          // BalanceNotChangedMoreThen
    int NoChangeDays = 0;
    friend bool operator==(const TMoreThenDays &, const TMoreThenDays &) = default;
};
// Monitored slots whose threshold N is above 0 and whose NoChangeDays reach it, in slot order.
QList<TMoreThenDays> CollectNoChangeAlerts();

// "AutoUpdate" on and the whole days from lastRequest to now at least "AutoUpdateDays"
// (a value that is not a number counts as 5).
bool AutoUpdateDue(TDateTime lastRequest, TDateTime now);

// The hint's status line for a phone: "Запрос по телефону № %d: %s" and a line break.
QString RequestStatusLine(int slot);
