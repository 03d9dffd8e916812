#pragma once
// The request scheduler: the periodic, time-of-day and after-start timers, the full request
// cycle (TimeForRequestIsGone) and one run over the phones (RequestInformation).
//
// The scheduler belongs to the main window, which wires every hook to the part that does the
// work (request engine, plugins, mail, update check, tray, phones window, alerts, the phones
// file); the start-up check reports a hook left unset. Unset hooks are skipped, so tests can
// drive the scheduler with only the hooks they need.
#include "Hooks.h"
#include "SchedulerRules.h"
#include <QObject>
#include <QTimer>
#include <functional>

#define VL_SCHEDULER_HOOKS(X) \
    /* --- request engine: one fresh engine window per phone --- */ \
    /* Creates the engine window for the slot (operator entry, proxy, hidden or shown as */ \
    /* "cbShowInnerBrowser" says). */ \
    X(CreateBrowserForm, void(int slot)) \
    /* Requests one phone after the pause (ms); returns when the request has ended. */ \
    X(RequestInfoForPhoneID, void(int slot, int pauseMs)) \
    X(BrowserFormExists, bool()) \
    X(DestroyBrowserForm, void()) \
    /* The program and arguments that start one request session ([Requests] "Sessions"). */ \
    X(RequestSessionCommand, QStringList()) \
    /* A session's result is in the slot's record: the derived figures and the history row. */ \
    X(StoreSessionResult, void(int slot)) \
    X(StartTrayAnimation, void()) \
    /* The slot's operator entry (GetIssaUrlByPhoneID). */ \
    X(OperatorForSlot, TOperatorRef(int slot)) \
 \
    /* --- settings and phones file --- */ \
    X(SettingsDialogOpen, bool()) \
    X(LoadPhonesInfoFromIni, void()) \
 \
    /* --- plugins, mail, update check, contracts, alerts --- */ \
    X(ProcessPlugins, void(int kind))  /* 0 time of day, 1 before, 2 after a cycle */ \
    /* The time-of-day plugins with the window of the tick: every run time after since and up */ \
    /* to now fell due. */ \
    X(ProcessTimedPlugins, void(const QDateTime &since, const QDateTime &now)) \
    X(SendBalanceInfoToMail, void(bool onlyHighlighted)) \
    X(UpdateWindowOpen, bool()) \
    X(UpdateLastRequest, TDateTime())  /* [Updates] "LastRequest", 0 when missing */ \
    X(RunSilentUpdateCheck, void()) \
    X(RefreshContractsWindow, void())  /* only when that window exists */ \
    X(ShowNoChangeAlert, void(const QList<TMoreThenDays> &)) \
 \
    /* --- tray, hint, phones window, menus --- */ \
    X(HideTrayHint, void()) \
    X(SetHintStatus, void(const QString &line))  /* status line; marks the hint for redrawing */ \
    X(RefreshTrayIcon, void())       /* re-apply the tip, rebuild the icon on failure */ \
    X(StopTrayAnimation, void()) \
    X(ChangeTrayPhoneInfo, void()) \
    X(SetInfoTrayTip, void()) \
    X(RefreshPhonesWindow, void()) \
    X(PhonesWindowVisible, bool()) \
    X(BringApplicationToFront, void()) \
    X(ApplyMenuStates, void(const TMenuStates &)) \
    X(TrimWorkingSet, void())

struct TSchedulerHooks {
    VL_HOOK_TABLE(VL_SCHEDULER_HOOKS)
};

class TScheduler : public QObject {
    Q_OBJECT
public:
    explicit TScheduler(QObject *parent = nullptr);
    ~TScheduler() override;

    TSchedulerHooks &Hooks() { return m_hooks; }

    // Applies the connection settings to the timers.
    void ConfigureRequestTimers();
    // Starts the one-second task timer (after StartWork) and the one-shot after-start timer.
    void StartTaskTimer();
    void StartExecAfterRunTimer();
    void StopAllTimers();

    // Timer handlers (also called directly by tests).
    void RequestTimerTimer();
    void TaskTimerTimer();
    void ExecAfterRunTimerTimer();

    // One full cycle; refused while a cycle or a run is in progress.
    void TimeForRequestIsGone();
    // One run with the menu handling around it. slot is -1 for AllPhones and OnlyFailed.
    void RequestInformation(TRequestMode mode, int slot);
    // Tray commands: retry failed phones, stop the running request.
    void ppmQueryBadClick();
    void ppmStopRequestClick();
    void SetEnabledForAllMenus(bool on);

    void CheckNoChangeAlerts();
    void FreeBrowserForm();

    const TMenuStates &MenuStates() const { return m_menu; }
    const QList<TScheduleEntry> &ScheduledEntries() const { return m_scheduled; }
    QTimer &RequestTimer() { return m_requestTimer; }
    QTimer &TaskTimer() { return m_taskTimer; }
    QTimer &ExecAfterRunTimer() { return m_execAfterRunTimer; }
    // The modification stamp of "phones.ini" when it was last loaded (-1 missing, 0 never);
    // start-up sets it after loading the phone list, so the first run does not load it again
    // over what the program put into the phones since (the one-phone request).
    qint64 LastPhonesFileStamp() const { return m_phonesStamp; }
    void SetLastPhonesFileStamp(qint64 stamp) { m_phonesStamp = stamp; }

private:
    void StartTimerCycle();
    void RunCycle();
    void RunRequestInformation(TRequestMode mode, int slot);
    void RunAutoRetries();
    void RequestOnePhone(int slot, TRequestMode mode);
    // The run over the range by several request sessions; false (nothing done) when the
    // settings ask for one session or fewer than two phones are due.
    bool RunInSessions(const TSlotRange &range, TRequestMode mode);
    void MarkPhoneFailed(int slot, const QString &why);
    void ReloadPhonesFileIfChanged();
    void TaskTick();

    TSchedulerHooks m_hooks;
    QTimer m_requestTimer;
    QTimer m_taskTimer;
    QTimer m_execAfterRunTimer;
    QList<TScheduleEntry> m_scheduled;  // ScheduledSeconds with their entry names
    TTimeOfDayTracker m_tracker;
    TMenuStates m_menu;
    qint64 m_phonesStamp = 0;
};

// Modification stamp of a file (ms since the epoch), -1 when it is missing.
qint64 FileModificationStamp(const QString &file);
