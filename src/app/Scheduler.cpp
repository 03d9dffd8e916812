#include "Scheduler.h"
#include "Errors.h"
#include "Globals.h"
#include "SetupModel.h"
#include "TLogger.h"
#include "common.h"
#include <QFileInfo>
#include <QMetaObject>

namespace {

template <typename F, typename... A>
void Call(const F &fn, A &&...args) {
    if (fn) fn(std::forward<A>(args)...);
}

template <typename R, typename F, typename... A>
R Ask(const F &fn, R def, A &&...args) {
    return fn ? R(fn(std::forward<A>(args)...)) : def;
}

bool MailOn() { return Setup().Checked(TSetting::cbSendMail); }
// "EveryRequest" and "rbOneDay" are radio buttons; the daily one wins when both are stored.
bool MailDaily() { return Setup().Checked(TSetting::rbSendMail_OneDay); }
bool MailEveryRequest() { return !MailDaily() && Setup().Checked(TSetting::rbSendMail_EveryRequest); }
bool MailOnlyRed() { return Setup().Checked(TSetting::cbSendMailOnlyRed); }

const QString UnrecognisedError = QStringLiteral("Произошла нераспознанная ошибка. Подробности см. в Errors.txt");

void JournalError(const QString &text) {
    Log(text, true);
    try {
        AppendStringToFile(text, ErrorsFilePath());
    } catch (...) {
        // the journal could not be written; the log line is all there is
    }
}

}  // namespace

qint64 FileModificationStamp(const QString &file) {
    const QFileInfo fi(file);
    if (!fi.exists()) return -1;
    return fi.lastModified().toMSecsSinceEpoch();
}

TScheduler::TScheduler(QObject *parent) : QObject(parent) {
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
        const TRequestTimerPlan plan = PlanRequestTimer(choice, m_requestTimer.interval(), RequestIntervalMs());
        if (plan.Stop) m_requestTimer.stop();
        if (plan.SetInterval) m_requestTimer.setInterval(plan.Interval);
        if (plan.Run && !m_requestTimer.isActive()) m_requestTimer.start();
        if (choice == TConnectionChoice::Scheduled) {
            QStringList rejected;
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
    m_tracker.BeginTick(Clock().Now());
    try {
        if (ConnectionChoice() == TConnectionChoice::Scheduled) {
            bool due = false;
            for (const TScheduleEntry &e : m_scheduled)
                if (m_tracker.Due(e.Key, e.Second)) due = true;
            // Started from the event loop, so this timer goes on ticking during the cycle.
            if (due) QMetaObject::invokeMethod(this, [this] { StartTimerCycle(); }, Qt::QueuedConnection);
        }
        if (MailOn() && MailDaily()) {
            int s = 0;
            const QString at = Setup().Text(TSetting::dtSendMail_OneDay);
            if (ScheduleTimeToSecond(at, s) && m_tracker.Due(QStringLiteral("OneDay"), s))
                Call(m_hooks.SendBalanceInfoToMail, MailOnlyRed());
        }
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
    if (f.CycleRunning || f.RequestRunning) return;
    f.CycleRunning = true;
    try {
        RunCycle();
    } catch (...) {
        f.CycleRunning = false;
        RethrowWithPrefix(QStringLiteral("TfrmMain.TimeForRequestIsGone"));
    }
    f.CycleRunning = false;
}

void TScheduler::RunCycle() {
    TRunFlags &f = RunFlags();
    Call(m_hooks.HideTrayHint);
    FreeBrowserForm();
    Wait(100);
    Call(m_hooks.ProcessPlugins, 1);
    RequestInformation(TRequestMode::AllPhones, -1);
    Call(m_hooks.RefreshContractsWindow);
    RunAutoRetries();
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
        if (Ask(m_hooks.PhonesWindowVisible, false)) Call(m_hooks.BringApplicationToFront);
        SetEnabledForAllMenus(true);
        Call(m_hooks.SetInfoTrayTip);
        Call(m_hooks.TrimWorkingSet);
    });
}

void TScheduler::RunRequestInformation(TRequestMode mode, int slot) {
    TRunFlags &f = RunFlags();
    ResetRecordsForMode(mode, slot);
    ReloadPhonesFileIfChanged();
    f.StopRequest = false;
    f.TimedOut = false;
    f.RequestRunning = true;
    Call(m_hooks.RefreshPhonesWindow);
    const TSlotRange range = SlotsForMode(mode, slot);
    for (int i = range.First; i <= range.Last && !f.StopRequest; ++i) {
        const TOperatorRef op = Ask(m_hooks.OperatorForSlot, TOperatorRef(), i);
        const bool setupOpen = Ask(m_hooks.SettingsDialogOpen, false);
        if (WhyPhoneSkipped(i, op, setupOpen, f.StartedByTimer) != TSkipReason::None) continue;
        RequestOnePhone(i, mode);
        Call(m_hooks.RefreshPhonesWindow);
        if (f.StopRequest) break;
        Call(m_hooks.TrimWorkingSet);
    }
    Call(m_hooks.StopTrayAnimation);
    Wait(100);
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
        Call(m_hooks.RequestInfoForPhoneID, slot, RequestPauseMs(slot, mode));
    } catch (...) {
        // The run goes on with the next phone; the phone shows a failure, never a success.
        JournalError(QStringLiteral("TfrmMain.RequestInformation -- > ") + ExceptionMessage(std::current_exception()));
        TIssa &r = IssaArray(slot);
        r.Success = false;
        if (r.ErrorMsg.isEmpty()) r.ErrorMsg = UnrecognisedError;
        if (r.Status == StatusParsed || r.Status == StatusRunning) r.Status = StatusFailed;
    }
    try {
        FreeBrowserForm();
    } catch (...) {
        JournalError(QStringLiteral("TfrmMain.FreeBrowserForm -- > ") + ExceptionMessage(std::current_exception()));
    }
}

void TScheduler::FreeBrowserForm() {
    if (!Ask(m_hooks.BrowserFormExists, false)) return;
    if (Setup().Checked(TSetting::cbShowInnerBrowser)) Wait(10000);
    Call(m_hooks.DestroyBrowserForm);
}

void TScheduler::ReloadPhonesFileIfChanged() {
    const qint64 stamp = FileModificationStamp(PhonesFilePath());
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
        RequestInformation(TRequestMode::OnlyFailed, -1);
        RunAutoRetries();
    });
}

void TScheduler::ppmStopRequestClick() {
    Guarded(QStringLiteral("TfrmMain.ppmStopRequestClick"), [this] {
        if (RunFlags().RequestRunning) {
            RunFlags().StopRequest = true;
            Wait(300);
        }
        Call(m_hooks.HideTrayHint);
    });
}

void TScheduler::SetEnabledForAllMenus(bool on) {
    m_menu = MenuStatesFor(on, on && HaseBadPhones());
    Call(m_hooks.ApplyMenuStates, m_menu);
}
