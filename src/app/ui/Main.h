#pragma once
// The hidden main window: owns the timers, the scheduler, the single-instance channel and
// the order in which the program starts and ends.
#include "NoSecondRun.h"
#include "Scheduler.h"
#include <QStringList>
#include <functional>
#include <QTimer>
#include <QWidget>
#include <memory>

class TdmWWW;

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMain(const QStringList &args, QWidget *parent = nullptr);
    ~TfrmMain() override;

    enum class TStart { Run, Quit };
    // The normal start; Quit when this process has done its work (remote control, batch
    // export, one-phone request) and must end with ExitCode().
    TStart FormCreate();
    int ExitCode() const { return m_exitCode; }

    void StartWorkTimerTimer();
    void StartWork();
    void ExitApp();
    void HaltTimerTimer();
    // Handles one remote signal of a second instance.
    void HandleRemoteSignal(int code, int argument);
    void QueueRemoteQuery(int n);
    // The batch export; false without "/OutFile=".
    bool RunAsCommandStr();
    void ShowPhonesInfo();
    // SIGTERM and SIGINT end the program through ExitApp.
    void CatchTerminateSignals();

    TScheduler &Scheduler() { return m_scheduler; }
    TInstanceChannel &Channel() { return m_channel; }
    const QStringList &RemoteQueue() const { return m_remoteQueue; }
    // Phones requested through the remote queue, in order (kept for the log and tests).
    const QList<int> &RemoteRequested() const { return m_remoteRequested; }

    QTimer StartWorkTimer;
    QTimer tmrHintShow;
    QTimer tmrHideTrayHint;
    QTimer tmrClearMemory;
    QTimer HaltTimer;

private:
    void WireScheduler();
    void SetTrayTip(const QString &tip);

    QStringList m_args;
    int m_exitCode = 0;
    bool m_startingUp = false;
    bool m_initDone = false;
    QStringList m_remoteQueue;
    QList<int> m_remoteRequested;
    TInstanceChannel m_channel;
    TScheduler m_scheduler;
};

// Initialisation and end of the common state (logger, in-memory settings files, history
// probe); Init throws on a failure that must end the process.
void Init(const QStringList &args);
void Fin();
// Asks the system to return unused memory (after requests and every 30 s).
void TrimWorkingSet();
// Without a screen (offscreen or minimal platform): nobody can answer a question.
bool IsHeadless();
// SIGTERM and SIGINT (logout, "kill", Ctrl+C) call onSignal in the main loop, in the
// receiver's context (once per process: the first caller gets them).
void CatchTerminateSignals(QObject *receiver, const std::function<void()> &onSignal);
