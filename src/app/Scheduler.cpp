/*
 * Runs request cycles and the periodic tasks around them. Three timers feed it: the request timer
 * and the one-shot after-run timer start a full cycle through StartTimerCycle, and the one-second
 * task timer checks scheduled times, daily mail and timed plugins. A cycle goes
 * TimeForRequestIsGone, RunCycle, RequestInformation, RunRequestInformation, which hands the
 * phones either to parallel sessions in RunInSessions or asks them one by one in RequestOnePhone.
 * The shared RunFlags keep one cycle and one run at a time and carry the stop request, and every
 * window or tray action goes through optional m_hooks callbacks.
 */
#include "Scheduler.h"
#include "RequestSessions.h"
#include "PhoneRecords.h"
#include "ServicesStore.h"
#include "SettingsFiles.h"
#include "Errors.h"
#include "Globals.h"
#include "SetupModel.h"
#include "TLogger.h"
#include "common.h"
#include <QFileInfo>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QMetaObject>
#include <QUrl>

namespace {

// A hook left unset is skipped silently.
template <typename F, typename... A>
void Call(const F &fn, A &&...args) {
    if (fn) fn(std::forward<A>(args)...);
}

// An unset hook yields def; a set one has its result converted to R.
template <typename R, typename F, typename... A>
R Ask(const F &fn, R def, A &&...args) {
    return fn ? R(fn(std::forward<A>(args)...)) : def;
}

bool MailOn() { return Setup().Checked(TSetting::cbSendMail); }
// "EveryRequest" and "rbOneDay" are radio buttons; the daily one wins when both are stored.
bool MailDaily() { return Setup().Checked(TSetting::rbSendMail_OneDay); }
bool MailEveryRequest() { return !MailDaily() && Setup().Checked(TSetting::rbSendMail_EveryRequest); }
bool MailOnlyRed() { return Setup().Checked(TSetting::cbSendMailOnlyRed); }

}  // namespace

// A missing file gives -1, distinct from any real time, so a deleted phone list counts as one
// change and then stays unchanged.
qint64 FileModificationStamp(const QString &file) {
    const QFileInfo fi(file);
    if (!fi.exists()) return -1;
    return fi.lastModified().toMSecsSinceEpoch();
}

TScheduler::TScheduler(QObject *parent) : QObject(parent) {
    // The task timer ticks each second; the after-run timer fires once, five seconds after it is
    // started.
    m_taskTimer.setInterval(1000);
    m_execAfterRunTimer.setInterval(5000);
    m_execAfterRunTimer.setSingleShot(true);
    connect(&m_requestTimer, &QTimer::timeout, this, [this] { RequestTimerTimer(); });
    connect(&m_taskTimer, &QTimer::timeout, this, [this] { TaskTimerTimer(); });
    connect(&m_execAfterRunTimer, &QTimer::timeout, this, [this] { ExecAfterRunTimerTimer(); });
}

TScheduler::~TScheduler() { StopAllTimers(); }

// --- timers ---------------------------------------------------------------------------

void TScheduler::ConfigureRequestTimers() {
    Guarded(QStringLiteral("TfrmMain.ConfigureRequestTimers"), [this] {
        const TConnectionChoice choice = ConnectionChoice();
        // The plan compares the current interval with the one from the settings and tells whether
        // to stop, change the interval and run.
        const TRequestTimerPlan plan = PlanRequestTimer(choice, m_requestTimer.interval(), RequestIntervalMs());
        if (plan.Stop) m_requestTimer.stop();
        if (plan.SetInterval) m_requestTimer.setInterval(plan.Interval);
        // A timer already running is not restarted, so reapplying the settings does not push the
        // next request later.
        if (plan.Run && !m_requestTimer.isActive()) m_requestTimer.start();
        if (choice == TConnectionChoice::Scheduled) {
            QStringList rejected;
            // The scheduled list is rebuilt only for the scheduled choice; each rejected entry is
            // journaled and left out.
            m_scheduled = ScheduledEntriesFromSetup(&rejected);
            for (const QString &r : rejected)
                JournalError(QStringLiteral("Неверное время запроса по расписанию: ") + r);
        }
    });
}

void TScheduler::StartTaskTimer() { m_taskTimer.start(); }
void TScheduler::StartExecAfterRunTimer() { m_execAfterRunTimer.start(); }

void TScheduler::StopAllTimers() {
    m_requestTimer.stop();
    m_taskTimer.stop();
    m_execAfterRunTimer.stop();
}

void TScheduler::StartTimerCycle() {
    GuardEntry([this] {
        TRunFlags &f = RunFlags();
        // A cycle or run already in progress refuses this one; its StartedByTimer stays as it is.
        if (f.CycleRunning || f.RequestRunning) return;
        // The flag is cleared on both paths, so a later manual run is not treated as started by
        // the timer.
        f.StartedByTimer = true;
        try {
            TimeForRequestIsGone();
        } catch (...) {
            f.StartedByTimer = false;
            throw;
        }
        f.StartedByTimer = false;
    });
}

void TScheduler::RequestTimerTimer() { StartTimerCycle(); }

void TScheduler::ExecAfterRunTimerTimer() {
    m_execAfterRunTimer.stop();
    StartTimerCycle();
}

void TScheduler::TaskTimerTimer() {
    GuardEntry([this] { Guarded(QStringLiteral("TfrmMain.TaskTimerTimer"), [this] { TaskTick(); }); });
}

void TScheduler::TaskTick() {
    Call(m_hooks.RefreshTrayIcon);
    // BeginTick and EndTick bracket every tick, the exception path included.
    m_tracker.BeginTick(Clock().Now());
    try {
        if (ConnectionChoice() == TConnectionChoice::Scheduled) {
            bool due = false;
            // Every entry is checked, not only up to the first due one.
            for (const TScheduleEntry &e : m_scheduled)
                if (m_tracker.Due(e.Key, e.Second)) due = true;
            // Started from the event loop, so this timer goes on ticking during the cycle.
            if (due) QMetaObject::invokeMethod(this, [this] { StartTimerCycle(); }, Qt::QueuedConnection);
        }
        if (MailOn() && MailDaily()) {
            int s = 0;
            const QString at = Setup().Text(TSetting::dtSendMail_OneDay);
            // A daily mail time that cannot be parsed sends no mail.
            if (ScheduleTimeToSecond(at, s) && m_tracker.Due(QStringLiteral("OneDay"), s))
                Call(m_hooks.SendBalanceInfoToMail, MailOnlyRed());
        }
        // Timed plugins get the tracker's window for this tick; without that hook plain stage 0 of
        // ProcessPlugins runs instead.
        if (m_hooks.ProcessTimedPlugins)
            m_hooks.ProcessTimedPlugins(m_tracker.WindowFrom(), m_tracker.WindowTo());
        else
            Call(m_hooks.ProcessPlugins, 0);
    } catch (...) {
        m_tracker.EndTick();
        throw;
    }
    m_tracker.EndTick();
}

// --- the full cycle -------------------------------------------------------------------

void TScheduler::TimeForRequestIsGone() {
    TRunFlags &f = RunFlags();
    // Checked here too, so a call during a cycle or run does nothing.
    if (f.CycleRunning || f.RequestRunning) return;
    f.CycleRunning = true;
    try {
        RunCycle();
    } catch (...) {
        f.CycleRunning = false;
        // The flag is cleared before the error goes on, with this function's name put in front.
        RethrowWithPrefix(QStringLiteral("TfrmMain.TimeForRequestIsGone"));
    }
    f.CycleRunning = false;
}

void TScheduler::RunCycle() {
    TRunFlags &f = RunFlags();
    // Order of a cycle: clear the tray hint and browser, plugin stage 1, all phones, retries, an
    // update check, mail, plugin stage 2 and alerts; a stop request skips the mail, stage 2 and
    // the alerts.
    Call(m_hooks.HideTrayHint);
    FreeBrowserForm();
    Wait(100);
    Call(m_hooks.ProcessPlugins, 1);
    RequestInformation(TRequestMode::AllPhones, -1);
    Call(m_hooks.RefreshContractsWindow);
    RunAutoRetries();
    // The update check is skipped while its window is open; without the hooks the window counts as
    // closed and the last check time as 0.
    if (!Ask(m_hooks.UpdateWindowOpen, false)) {
        const TDateTime last = Ask(m_hooks.UpdateLastRequest, TDateTime(0));
        if (AutoUpdateDue(last, Now())) Call(m_hooks.RunSilentUpdateCheck);
    }
    if (MailOn() && !f.StopRequest && MailEveryRequest()) Call(m_hooks.SendBalanceInfoToMail, MailOnlyRed());
    if (!f.StopRequest) Call(m_hooks.ProcessPlugins, 2);
    if (!f.StopRequest) CheckNoChangeAlerts();
}

void TScheduler::RunAutoRetries() {
    TRunFlags &f = RunFlags();
    if (!Setup().Checked(TSetting::cbAutoReRquest) || f.StopRequest) return;
    // At most two retry passes, each after a three-second wait and only while failed phones
    // remain; a stop during the wait cancels the pass.
    for (int k = 0; k < 2; ++k) {
        if (!HaseBadPhones() || f.StopRequest) continue;
        Wait(3000);
        if (f.StopRequest) break;
        RequestInformation(TRequestMode::OnlyFailed, -1);
    }
}

void TScheduler::CheckNoChangeAlerts() {
    Guarded(QStringLiteral("TfrmMain.CheckNoChangeAlerts"), [this] {
        const QList<TMoreThenDays> list = CollectNoChangeAlerts();
        if (!list.isEmpty()) Call(m_hooks.ShowNoChangeAlert, list);
    });
}

// --- one run --------------------------------------------------------------------------

void TScheduler::RequestInformation(TRequestMode mode, int slot) {
    Guarded(QStringLiteral("TfrmMain.RequestInformation"), [&] {
        if (RunFlags().RequestRunning) {
            // Only one run at a time: a phone is never requested twice at once.
            Log(QStringLiteral("Запрос уже выполняется, новый запуск пропущен"), false);
            return;
        }
        SetEnabledForAllMenus(false);
        try {
            RunRequestInformation(mode, slot);
        } catch (...) {
            RunFlags().RequestRunning = false;
            try {
                if (Ask(m_hooks.PhonesWindowVisible, false)) Call(m_hooks.BringApplicationToFront);
                SetEnabledForAllMenus(true);
                Call(m_hooks.SetInfoTrayTip);
                Call(m_hooks.TrimWorkingSet);
            } catch (...) {
                // the first failure is the one to report
            }
            throw;
        }
        // The same restoring steps as on the error path above.
        if (Ask(m_hooks.PhonesWindowVisible, false)) Call(m_hooks.BringApplicationToFront);
        SetEnabledForAllMenus(true);
        Call(m_hooks.SetInfoTrayTip);
        Call(m_hooks.TrimWorkingSet);
    });
}

void TScheduler::RunRequestInformation(TRequestMode mode, int slot) {
    TRunFlags &f = RunFlags();
    // Stop and time-out flags are reset after the records, and RequestRunning is set before the
    // first window refresh so that refresh shows the run.
    ResetRecordsForMode(mode, slot);
    ReloadPhonesFileIfChanged();
    f.StopRequest = false;
    f.TimedOut = false;
    f.RequestRunning = true;
    Call(m_hooks.RefreshPhonesWindow);
    const TSlotRange range = SlotsForMode(mode, slot);
    // When sessions handle the range, the serial loop below does not run at all.
    const bool inSessions = RunInSessions(range, mode);
    for (int i = range.First; i <= range.Last && !f.StopRequest && !inSessions; ++i) {
        const TOperatorRef op = Ask(m_hooks.OperatorForSlot, TOperatorRef(), i);
        const bool setupOpen = Ask(m_hooks.SettingsDialogOpen, false);
        // Phones with any skip reason are passed over; the reason depends on whether the settings
        // dialog is open and on a timer start.
        if (WhyPhoneSkipped(i, op, setupOpen, f.StartedByTimer) != TSkipReason::None) continue;
        RequestOnePhone(i, mode);
        Call(m_hooks.RefreshPhonesWindow);
        if (f.StopRequest) break;
        Call(m_hooks.TrimWorkingSet);
    }
    Call(m_hooks.StopTrayAnimation);
    Wait(100);
    // During termination the tray and the window are not touched.
    if (!f.Terminating) {
        Call(m_hooks.ChangeTrayPhoneInfo);
        Call(m_hooks.RefreshPhonesWindow);
    }
    f.RequestRunning = false;
}

void TScheduler::RequestOnePhone(int slot, TRequestMode mode) {
    Call(m_hooks.SetHintStatus, RequestStatusLine(slot));
    try {
        Call(m_hooks.CreateBrowserForm, slot);
        // A failure in either step leaves the phone failed and lets the run go on with the next
        // one.
        Call(m_hooks.RequestInfoForPhoneID, slot, RequestPauseMs(slot, mode));
    } catch (...) {
        // The run goes on with the next phone; the phone shows a failure, never a success.
        MarkPhoneFailed(slot, ExceptionMessage(std::current_exception()));
    }
    // The browser is freed even after a failed request; a failure here is only journaled.
    try {
        FreeBrowserForm();
    } catch (...) {
        JournalError(QStringLiteral("TfrmMain.FreeBrowserForm -- > ") + ExceptionMessage(std::current_exception()));
    }
}

void TScheduler::MarkPhoneFailed(int slot, const QString &why) {
    JournalError(QStringLiteral("TfrmMain.RequestInformation -- > ") + why);
    MarkRequestFailed(IssaArray(slot));
}

namespace {
// The site a phone signs in to: host and port of its operator's sign-in address (of its own
// definition for a custom operator), else the operator's short name.
QString SiteOfPhone(int slot, const TOperatorRef &op) {
    // Host lower-cased plus port; without an explicit port https gives 443 and any other scheme
    // 80, and an address without a host gives an empty string so the next source is tried.
    const auto site = [](const QUrl &url) {
        if (url.host().isEmpty()) return QString();
        const int port = url.port(url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? 443 : 80);
        return url.host().toLower() + u':' + QString::number(port);
    };
    QString name = site(QUrl(op.LoginURL));
    if (name.isEmpty()) name = site(QUrl(PhonePointer(slot).CustomOperator.URL));
    return name.isEmpty() ? op.ShortName.toLower() : name;
}
}  // namespace

bool TScheduler::RunInSessions(const TSlotRange &range, TRequestMode mode) {
    TRunFlags &f = RunFlags();
    // Clamped to 1..16; below 2 the caller asks the phones one by one.
    const int wanted = qBound(1, OptionInt(TOption::RequestSessions), 16);
    if (wanted < 2 || !m_hooks.RequestSessionCommand) return false;
    // The engine's window shown to the user ("cbShowInnerBrowser") is the program's own.
    if (Setup().Checked(TSetting::cbShowInnerBrowser)) return false;
    struct TPhone {
        int Slot = 0;
        QString Site;
        QString Account;
        bool Sent = false;
        bool Done = false;
        TRequestSessions::TDone Result;
    };
    QList<TPhone> phones;
    QHash<int, int> indexOfSlot;
    // The sessions on each site and the accounts being asked, counted as phones are handed out
    // and come back.
    QHash<QString, int> onSite;
    QSet<QString> accountsAsked;
    for (int i = range.First; i <= range.Last; ++i) {
        const TOperatorRef op = Ask(m_hooks.OperatorForSlot, TOperatorRef(), i);
        if (WhyPhoneSkipped(i, op, Ask(m_hooks.SettingsDialogOpen, false), f.StartedByTimer) != TSkipReason::None) continue;
        TPhone p;
        p.Slot = i;
        p.Site = SiteOfPhone(i, op);
        // Site and login make the account key, so one login on two sites can be asked together,
        // while the same login on one site, in any case or with spaces around it, is never asked
        // twice at once.
        p.Account = p.Site + u'\n' + UserPhone(i).trimmed().toLower();
        indexOfSlot.insert(i, int(phones.size()));
        phones << p;
    }
    // With fewer than two phones to ask, the serial loop is used.
    if (phones.size() < 2) return false;
    const QStringList command = Ask(m_hooks.RequestSessionCommand, QStringList());
    if (command.isEmpty()) return false;
    const int signIns = qMax(1, OptionInt(TOption::SignInsPerOperator));
    // Never more sessions than phones: four wanted with three phones start three.
    const int count = int(qMin<qsizetype>(wanted, phones.size()));
    // A session that outlives its phone's time-out and pause by a minute is ended.
    bool minutesOk = false;
    const int minutes = Setup().Text(TSetting::edTimeOutMinutes).trimmed().toInt(&minutesOk);
    // Example: a setting of "5" gives 5 × 60000 + 60000 = 360000 ms; a non-number counts as 3
    // minutes, and the phone's pause is added in the check below.
    const qint64 requestLimitMs = qint64(qMax(1, minutesOk ? minutes : 3)) * 60000 + 60000;

    Log(QStringLiteral("Запрос %1 телефонов в %2 сеансах (входов на один сайт одновременно: %3)")
            .arg(phones.size()).arg(count).arg(signIns));
    TRequestSessions sessions(command.first(), command.mid(1));
    sessions.OnLog = [](int session, const QString &text, bool isError) {
        Log(QStringLiteral("Сеанс %1: ").arg(session + 1) + text, isError);
    };
    // Called from ReadFrom or when a session ends, while the loop below processes events; it frees
    // the phone's place on its site and its account.
    sessions.OnDone = [&](int, TRequestSessions::TDone done) {
        TPhone &p = phones[indexOfSlot.value(done.Slot)];
        p.Result = std::move(done);
        p.Done = true;
        --onSite[p.Site];
        accountsAsked.remove(p.Account);
    };
    sessions.Start(count);

    // The results are completed and stored one at a time, in slot order.
    const auto complete = [&](TPhone &p) {
        // A failed result leaves the stored record as it was, apart from the failure marking.
        TIssa &r = IssaArray(p.Slot);
        if (!p.Result.Failure.isEmpty()) {
            MarkPhoneFailed(p.Slot, p.Result.Failure);
        } else {
            r = std::move(p.Result.Record);
            // What the request remembered in the settings (an operator's message, its new address).
            for (auto it = p.Result.Options.cbegin(); it != p.Result.Options.cend(); ++it)
                if (it.key() >= 0 && it.key() < OptionCount) SetOptionText(TOption(it.key()), it.value());
            // Each list is stored on its own, so one failing list is journaled and the rest are
            // still stored.
            for (const TStoredServices &s : std::as_const(p.Result.Services)) {
                try {
                    ServicesStore().StoreList(s.Login, s.ListText, s.When);
                } catch (...) {
                    JournalError(QStringLiteral("Список услуг не сохранён: ") + ExceptionMessage(std::current_exception()));
                }
            }
            try {
                // If storing the result fails, the phone is marked failed after its record was
                // already replaced.
                Call(m_hooks.StoreSessionResult, p.Slot);
            } catch (...) {
                MarkPhoneFailed(p.Slot, ExceptionMessage(std::current_exception()));
            }
        }
        Call(m_hooks.RefreshPhonesWindow);
        Call(m_hooks.TrimWorkingSet);
    };

    QElapsedTimer started;
    started.start();
    int next = 0;       // the first phone not completed
    int firstFree = 0;  // the first phone not handed to a session
    bool stopped = false;
    // processEvents below blocks until an event arrives; this timer makes one arrive at least
    // every 50 ms so the flags and time limits are looked at.
    QTimer wake;  // the loop looks at the flags at least this often
    wake.start(50);
    while (next < phones.size()) {
        // Stop frames are sent once; from then on no phone is handed out.
        if ((f.StopRequest || f.Terminating) && !stopped) {
            stopped = true;
            sessions.StopAll();
        }
        // Hand phones to the idle sessions: the first phone whose site has room and whose
        // account is not being asked.
        for (int s = 0; s < sessions.Count() && !stopped; ++s) {
            if (!sessions.Idle(s)) continue;
            while (firstFree < phones.size() && phones[firstFree].Sent) ++firstFree;
            // Each idle session gets at most one phone per pass, the first unsent one from
            // firstFree that fits. Example: with one sign-in per site and two phones on one site,
            // the second waits until the first one's result frees the place.
            for (int k = firstFree; k < phones.size(); ++k) {
                TPhone &p = phones[k];
                if (p.Sent) continue;
                if (accountsAsked.contains(p.Account) || onSite.value(p.Site) >= signIns) continue;
                p.Sent = true;
                ++onSite[p.Site];
                accountsAsked.insert(p.Account);
                TIssa &r = IssaArray(p.Slot);
                Call(m_hooks.SetHintStatus, RequestStatusLine(p.Slot));
                Call(m_hooks.StartTrayAnimation);
                sessions.Send(s, p.Slot, RequestPauseMs(p.Slot, mode), UserPhone(p.Slot), PhonePointer(p.Slot).Region, r);
                r.Status = StatusRunning;
                Call(m_hooks.RefreshPhonesWindow);
                break;
            }
        }
        while (next < phones.size() && phones[next].Done) complete(phones[next++]);
        if (next >= phones.size()) break;
        bool anyInFlight = false;
        for (int s = 0; s < sessions.Count(); ++s) {
            if (!sessions.Busy(s)) continue;
            anyInFlight = true;
            // A session busy longer than the limit plus its phone's pause is killed; its phone
            // then comes back through OnDone as failed.
            if (sessions.BusyMs(s) > requestLimitMs + RequestPauseMs(sessions.BusySlot(s), mode))
                sessions.Kill(s, QStringLiteral("сеанс запроса не ответил за время запроса и завершён"));
        }
        // A session that has not begun its work within a minute of the start is ended.
        if (started.elapsed() > 60000)
            for (int s = 0; s < sessions.Count(); ++s)
                if (!sessions.Ready(s) && !sessions.Ended(s)) sessions.Kill(s, QStringLiteral("сеанс запроса не начал работу за минуту"));
        if (stopped && !anyInFlight) break;  // the phones not handed out are not asked
        // Only when no session is left and none is busy; phones already done are completed in
        // order and the rest are asked here.
        if (sessions.AllEnded() && !anyInFlight) {
            // No session is left: the phones not handed out are asked here, one at a time.
            Log(QStringLiteral("Сеансов запроса не осталось; остальные телефоны запрашиваются по одному"), true);
            for (; next < phones.size() && !f.StopRequest; ++next) {
                TPhone &p = phones[next];
                if (p.Done) {
                    complete(p);
                    continue;
                }
                RequestOnePhone(p.Slot, mode);
                Call(m_hooks.RefreshPhonesWindow);
                Call(m_hooks.TrimWorkingSet);
            }
            break;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // After a stop: the results that came before it are kept, still in slot order.
    for (; next < phones.size(); ++next)
        if (phones[next].Done) complete(phones[next]);
    // Sessions get five seconds to end after their input is closed, then they are killed.
    sessions.Finish(5000);
    // True even after a stop, so the caller does not also ask the phones one by one.
    return true;
}

void TScheduler::FreeBrowserForm() {
    if (!Ask(m_hooks.BrowserFormExists, false)) return;
    // With the inner browser shown, ten seconds pass before it is destroyed.
    if (Setup().Checked(TSetting::cbShowInnerBrowser)) Wait(10000);
    Call(m_hooks.DestroyBrowserForm);
}

void TScheduler::ReloadPhonesFileIfChanged() {
    const qint64 stamp = FileModificationStamp(PhonesFilePath());
    // Phones are reloaded only when the stamp changed since the last check; the new stamp is kept
    // even when the reload fails.
    if (stamp == m_phonesStamp) return;
    m_phonesStamp = stamp;
    try {
        Call(m_hooks.LoadPhonesInfoFromIni);
    } catch (...) {
        // The run goes on with the phones as they were loaded before.
        JournalError(QStringLiteral("TfrmMain.RequestInformation -- > ") + ExceptionMessage(std::current_exception()));
    }
}

// --- commands and menus ---------------------------------------------------------------

void TScheduler::ppmQueryBadClick() {
    Guarded(QStringLiteral("TfrmMain.ppmQueryBadClick"), [this] {
        Call(m_hooks.HideTrayHint);
        FreeBrowserForm();
        // The failed phones are asked again, then the automatic retries run as they do after a
        // cycle.
        RequestInformation(TRequestMode::OnlyFailed, -1);
        RunAutoRetries();
    });
}

void TScheduler::ppmStopRequestClick() {
    Guarded(QStringLiteral("TfrmMain.ppmStopRequestClick"), [this] {
        if (RunFlags().RequestRunning) {
            // A stop is requested only while a run is going; the run checks the flag between
            // phones.
            RunFlags().StopRequest = true;
            Wait(300);
        }
        Call(m_hooks.HideTrayHint);
    });
}

void TScheduler::SetEnabledForAllMenus(bool on) {
    // The failed-only menu state is on only when menus are enabled and a failed phone exists.
    m_menu = MenuStatesFor(on, on && HaseBadPhones());
    Call(m_hooks.ApplyMenuStates, m_menu);
}
