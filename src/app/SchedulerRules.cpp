#include "SchedulerRules.h"
#include "IniFile.h"
#include "PhoneRecords.h"
#include "SettingsFiles.h"
#include "SetupModel.h"
#include <QTime>
#include <climits>
#include <cmath>

TConnectionChoice ConnectionChoice() {
    // The three are radio buttons; when the stored values disagree, the last one the
    // settings loading would have checked wins, as it does in the dialog.
    TSetupModel &s = Setup();
    if (s.Checked(TSetting::rbConnection_Manual)) return TConnectionChoice::Manual;
    if (s.Checked(TSetting::rbConnection_Task)) return TConnectionChoice::Scheduled;
    return TConnectionChoice::Periodical;
}

int PeriodHoursForIndex(int index) {
    static const int hours[] = {3, 4, 5, 6, 7, 8, 12, 24};
    constexpr int count = int(sizeof(hours) / sizeof(hours[0]));
    if (index < 0 || index >= count) return hours[count - 1];
    return hours[index];
}

int RequestIntervalMs() {
    return PeriodHoursForIndex(Setup().Int(TSetting::cbRefreshTime)) * 3600000;
}

TRequestTimerPlan PlanRequestTimer(TConnectionChoice choice, int currentInterval, int wantedInterval) {
    TRequestTimerPlan p;
    if (choice != TConnectionChoice::Periodical) {
        p.Stop = true;
        return p;
    }
    if (currentInterval != wantedInterval) {
        p.Stop = true;
        p.SetInterval = true;
        p.Interval = wantedInterval;
    }
    p.Run = true;
    return p;
}

bool ScheduleTimeToSecond(const QString &text, int &second) { return IniTextToSecond(text, second); }

QList<TScheduleEntry> ScheduledEntriesFromSetup(QStringList *rejected) {
    QList<TScheduleEntry> list;
    for (int k = 1; k <= 8; ++k) {
        if (!Setup().Checked(TaskCheckSetting(k))) continue;
        const TSetting time = TaskTimeSetting(k);
        const QString text = Setup().Text(time);
        int s = 0;
        if (ScheduleTimeToSecond(text, s))
            list.append({QStringLiteral("Task_%1").arg(k), s});
        else if (rejected)
            rejected->append(SettingKey(time).Key + u'=' + text);
    }
    return list;
}

// --- times of day between ticks ---------------------------------------------------------

static QDateTime WholeSecond(const QDateTime &t) { return t.addMSecs(-t.time().msec()); }

void TTimeOfDayTracker::BeginTick(const QDateTime &nowIn) {
    const QDateTime now = WholeSecond(nowIn);
    m_to = now;
    if (!m_last.isValid() || m_last >= now)
        m_from = now.addSecs(-1);  // first tick, clock set back, or a second tick in one second
    else
        // One second of slack for a tick a busy second held back; a time missed for longer
        // (asleep, a long wait) is not run late but waits for the next day.
        m_from = qMax(m_last, now.addSecs(-2));
}

bool TTimeOfDayTracker::Due(const QString &key, int secondOfDay) {
    if (!m_to.isValid() || secondOfDay < 0 || secondOfDay >= 86400) return false;
    const QTime at = QTime::fromMSecsSinceStartOfDay(secondOfDay * 1000);
    QDate day = m_to.date();
    QDateTime occurrence(day, at);
    if (occurrence > m_to) {
        day = day.addDays(-1);
        occurrence = QDateTime(day, at);
    }
    if (!(occurrence > m_from)) return false;
    // Keyed with the time too, so moving an entry to a later time the same day still fires.
    const QString id = key + u'@' + QString::number(secondOfDay);
    auto it = m_firedOn.constFind(id);
    if (it != m_firedOn.constEnd() && *it >= day) return false;
    m_firedOn[id] = day;
    return true;
}

void TTimeOfDayTracker::EndTick() {
    if (!m_to.isValid()) return;
    m_last = m_to;
    // Forget entries that can no longer matter (removed or moved entries).
    const QDate keepFrom = m_to.date().addDays(-2);
    for (auto it = m_firedOn.begin(); it != m_firedOn.end();) {
        if (*it < keepFrom) it = m_firedOn.erase(it);
        else ++it;
    }
}

void TTimeOfDayTracker::Reset() {
    m_last = m_from = m_to = QDateTime();
    m_firedOn.clear();
}

// --- phones of a run --------------------------------------------------------------------

TSkipReason WhyPhoneSkipped(int slot, const TOperatorRef &op, bool setupOpen, bool startedByTimer) {
    const TPhonePointer &p = PhonePointer(slot);
    const TIssa &r = IssaArray(slot);
    const bool custom = op.ShortName == QLatin1String("Custom");
    if (p.Number.isEmpty() && !custom) return TSkipReason::NoLogin;
    if (p.Password.isEmpty() && !custom) return TSkipReason::NoPassword;
    if (!p.Monitor) return TSkipReason::NotMonitored;
    if (setupOpen) return TSkipReason::SetupOpen;
    if (r.Success) return TSkipReason::AlreadySuccessful;
    if (r.Status == StatusRefused) return TSkipReason::Refused;
    if (op.LoginURL.isEmpty() && !custom) return TSkipReason::NoOperatorAddress;
    if (p.ExSetup.IgnoreAutoRequest && startedByTimer) return TSkipReason::IgnoreAutoRequest;
    return TSkipReason::None;
}

TSlotRange SlotsForMode(TRequestMode mode, int slot) {
    const bool valid = slot >= 1 && slot <= PhoneSlotCount;
    switch (mode) {
    case TRequestMode::AllPhones:
    case TRequestMode::OnlyFailed:
        return {1, PhoneSlotCount};
    case TRequestMode::OnlyOne:
        return valid ? TSlotRange{slot, slot} : TSlotRange{1, 0};
    case TRequestMode::CurrentAndDown:
        return valid ? TSlotRange{slot, PhoneSlotCount} : TSlotRange{1, 0};
    }
    return {1, 0};
}

void ResetRecordsForMode(TRequestMode mode, int slot) {
    const bool valid = slot >= 1 && slot <= PhoneSlotCount;
    switch (mode) {
    case TRequestMode::AllPhones: SetNotSuccessToIssaArray(); break;
    case TRequestMode::OnlyFailed:
        // Every failed phone is asked again, also one its site refused; the retries of a cycle
        // stay at two, so a wrong password is tried at most three times per cycle.
        SetNotSuccessToIssaArrayWhereBad();
        break;
    case TRequestMode::OnlyOne:
        if (valid) ResetIssaResult(IssaArray(slot));
        break;
    case TRequestMode::CurrentAndDown:
        if (valid) SetNotSuccessToIssaArrayWhereCurrentAndDown(slot);
        break;
    }
}

int RequestPauseMs(int slot, TRequestMode mode) {
    const qint64 own = PhonePointer(slot).ExSetup.PauseBeforeRequest;
    if (own > 0 && mode != TRequestMode::OnlyOne) return int(qMin<qint64>(own * 1000, INT_MAX));
    // The pause the phone's own setting does not ask for is one of the fixed waits that
    // settle detection replaces: the previous request ended on a settled page.
    return OptionBool(TOption::SettleDetection) ? 0 : 500;
}

bool HaseBadPhones() {
    for (int i = 1; i <= PhoneSlotCount; ++i)
        if (PhonePointer(i).Monitor && !IssaArray(i).Success) return true;
    return false;
}

QList<TMoreThenDays> CollectNoChangeAlerts() {
    QList<TMoreThenDays> list;
    for (int i = 1; i <= PhoneSlotCount; ++i) {
        const TPhonePointer &p = PhonePointer(i);
        const int n = p.ExSetup.BalanceNotChangedMoreThen;
        if (!p.Monitor || n <= 0) continue;
        const int days = IssaArray(i).NoChangeDays;
        if (days >= n) list.append({p.Number, p.Alias, n, days});
    }
    return list;
}

bool AutoUpdateDue(TDateTime lastRequest, TDateTime now) {
    if (!Setup().Checked(TSetting::cbAutoUpdate)) return false;
    bool ok = false;
    int days = Setup().Text(TSetting::edAutoUpdateDays).trimmed().toInt(&ok);
    if (!ok) days = 5;
    const double whole = std::floor(std::fabs(now - lastRequest));
    return whole >= double(days);
}

QString RequestStatusLine(int slot) {
    return QStringLiteral("Запрос по телефону № %1: %2\r\n").arg(slot).arg(PhoneAliasEx(slot));
}
