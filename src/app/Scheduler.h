#pragma once
// The request scheduler: the periodic, time-of-day and after-start timers, the full request
// cycle (TimeForRequestIsGone) and one run over the phones (RequestInformation).
//
// The scheduler belongs to the main window, which wires the hooks to the parts that do the
// work (request engine, plugins, mail, update check, tray, phones window, alerts, the phones
// file). A hook that is not set does nothing (a query hook answers "no"/empty).
#include "SchedulerRules.h"
#include <QObject>
#include <QTimer>
#include <functional>

struct TSchedulerHooks {
    // --- request engine: one fresh engine window per phone ---
    // Creates the engine window for the slot (operator entry, proxy, hidden or shown as
    // "cbShowInnerBrowser" says).
    std::function<void(int slot)> CreateBrowserForm;
    // Requests one phone after the pause (ms); returns when the request has ended.
    std::function<void(int slot, int pauseMs)> RequestInfoForPhoneID;
    std::function<bool()> BrowserFormExists;
    std::function<void()> DestroyBrowserForm;
    // The slot's operator entry (GetIssaUrlByPhoneID).
    std::function<TOperatorRef(int slot)> OperatorForSlot;

    // --- settings and phones file ---
    std::function<bool()> SettingsDialogOpen;
    std::function<void()> LoadPhonesInfoFromIni;

    // --- plugins, mail, update check, contracts, alerts ---
    std::function<void(int kind)> ProcessPlugins;  // 0 time of day, 1 before, 2 after a cycle
    // The time-of-day plugins with the window of the tick: every run time after since and up
    // to now fell due. When not set, ProcessPlugins(0) runs instead.
    std::function<void(const QDateTime &since, const QDateTime &now)> ProcessTimedPlugins;
    std::function<void(bool onlyHighlighted)> SendBalanceInfoToMail;
    std::function<bool()> UpdateWindowOpen;
    std::function<TDateTime()> UpdateLastRequest;  // [Updates] "LastRequest", 0 when missing
    std::function<void()> RunSilentUpdateCheck;
    std::function<void()> RefreshContractsWindow;  // only when that window exists
    std::function<void(const QList<TMoreThenDays> &)> ShowNoChangeAlert;

    // --- tray, hint, phones window, menus ---
    std::function<void()> HideTrayHint;
    std::function<void(const QString &line)> SetHintStatus;  // status line; marks the hint for redrawing
    std::function<void()> RefreshTrayIcon;       // re-apply the tip, rebuild the icon on failure
    std::function<void()> StopTrayAnimation;
    std::function<void()> ChangeTrayPhoneInfo;
    std::function<void()> SetInfoTrayTip;
    std::function<void()> RefreshPhonesWindow;
    std::function<bool()> PhonesWindowVisible;
    std::function<void()> BringApplicationToFront;
    std::function<void(const TMenuStates &)> ApplyMenuStates;
    std::function<void()> TrimWorkingSet;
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
    // The modification stamp of "phones.ini" when it was last loaded (-1 missing, 0 never).
    qint64 LastPhonesFileStamp() const { return m_phonesStamp; }

private:
    void StartTimerCycle();
    void RunCycle();
    void RunRequestInformation(TRequestMode mode, int slot);
    void RunAutoRetries();
    void RequestOnePhone(int slot, TRequestMode mode);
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
