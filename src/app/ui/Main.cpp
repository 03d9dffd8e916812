/*
 * Runs the hidden main window through the program's life. The constructor sets the timers up;
 * FormCreate checks the work folder, hands its arguments to an instance already running, installs
 * the signal pipe, listens, runs Init and builds the program's parts, then either finishes a batch
 * export or a one-phone request at once or starts StartWorkTimer. One second later
 * StartWorkTimerTimer loads settings and history and configures the request timers. ExitApp saves,
 * ends the event loop and starts HaltTimer, whose handler ends the process with _exit if the loop
 * is still running two seconds later.
 */
#include "Main.h"
#include "DemoMode.h"
#include "Errors.h"
#include "Globals.h"
#include "Modes.h"
#include "PhoneRecords.h"
#include "SettingsFiles.h"
#include "SetupModel.h"
#include "TLogger.h"
#include "UnicalNames.h"
#include "TrayIcon.h"
#include "Wiring.h"
#include "Win1251.h"
#include "common.h"
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <clocale>
#include <cstdio>
#include <malloc.h>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

// When set, this hook answers every question instead of both the dialog and the headless answer.
std::function<bool(const QString &caption, const QString &text)> AskYesNoHook;

// Without a screen nobody can answer a question: it is logged and given its headless answer.
static bool AskYesNo(const QString &caption, const QString &text, bool headlessAnswer) {
    if (AskYesNoHook) return AskYesNoHook(caption, text);
    if (IsHeadless()) {
        // The question's "\r\n" breaks become spaces so it stays on one log line, followed by a
        // note of the answer given.
        Log(caption + QStringLiteral(": ") + QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")) +
            (headlessAnswer ? QStringLiteral(" (без экрана: да)") : QStringLiteral(" (без экрана: нет)")));
        return headlessAnswer;
    }
    // No is the default button, so pressing Enter declines.
    return QMessageBox::question(nullptr, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

// malloc_trim(0) asks glibc to give free heap memory back to the system; tmrClearMemory calls it
// every 30 s.
void TrimWorkingSet() { ::malloc_trim(0); }

bool IsHeadless() {
    const QString platform = QGuiApplication::platformName();
    return platform == u"offscreen" || platform == u"minimal";
}

namespace {
// SIGTERM and SIGINT (logout, "kill", Ctrl+C) end the program as its "Выйти" command does:
// the handler only writes a byte; the main loop reads it.
int g_signalPipe[2] = {-1, -1};

// The handler calls only write(), which may be called from a signal handler; the logging and
// onSignal run later in the main loop. Its result is ignored because a handler can report nothing.
void OnTerminateSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[0], &byte, 1);
}
}  // namespace

// The logger is created first so every later step can log; any failure is appended to the errors
// file with the "Common.Init --> " prefix and thrown again, so the caller ends the start.
void Init(const QStringList &args) {
    try {
        // The demonstration's log lies in its own folder: the one beside the program belongs
        // to the user's own runs.
        const QString logFile = DemoRunning()
                                    ? WorkDir() + QFileInfo(LogFileNameFor(ExeFilePath(), WorkDir())).fileName()
                                    : LogFileNameFor(ExeFilePath(), WorkDir());
        CreateLogger(logFile, OptionBool(TOption::EraseLogFile),
                     OptionBool(TOption::EnableLogFile));
        Log(QStringLiteral("Старт программы"));
        // A settings file that could not be read is kept aside; the program goes on with the defaults.
        const QString damaged = KeepDamagedOptionsIniAside();
        if (!damaged.isEmpty()) {
            Log(damaged, true);
            AppendStringToFile(damaged, ErrorsFilePath());
        }
        OpenSideIniFiles();
        // A batch export without "/UseHistory=Yes" does not touch the history database at all.
        const TCommandLine cl = ParseCommandLine(args, QString());
        InitHistory(cl.hasOutFile && !cl.useHistory);
    } catch (...) {
        const QString msg = ExceptionMessage(std::current_exception());
        // A failure to write the errors file is swallowed so that the bare throw below rethrows
        // the original exception.
        try {
            AppendStringToFile(QStringLiteral("Common.Init --> ") + msg, ErrorsFilePath());
        } catch (...) {
        }
        throw;
    }
}

// A failure to write Options.ini is only logged so that CloseSideIniFiles still runs.
void Fin() {
    try {
        WriteOptionsIni();
    } catch (...) {
        Log(ExceptionMessage(std::current_exception()), true);
    }
    CloseSideIniFiles();
}

// StartWorkTimer fires once, one second after the loop starts, so StartWork runs inside the event
// loop rather than during FormCreate; HaltTimer fires once, two seconds after ExitApp.
TfrmMain::TfrmMain(const QStringList &args, QWidget *parent) : QWidget(parent), m_args(args) {
    setWindowTitle(QStringLiteral("Vellora - невидимое окно"));
    // Placed far outside any screen so the invisible window stays out of sight even if it is
    // shown.
    move(-10000, -10000);
    StartWorkTimer.setInterval(1000);
    StartWorkTimer.setSingleShot(true);
    tmrHintShow.setInterval(1000);
    tmrHideTrayHint.setInterval(1000);
    tmrClearMemory.setInterval(30000);
    HaltTimer.setInterval(2000);
    HaltTimer.setSingleShot(true);
    connect(&StartWorkTimer, &QTimer::timeout, this, [this] { GuardEntry([this] { StartWorkTimerTimer(); }); });
    connect(&tmrClearMemory, &QTimer::timeout, this, [] { TrimWorkingSet(); });
    connect(&HaltTimer, &QTimer::timeout, this, [this] { HaltTimerTimer(); });
    connect(&m_channel, &TInstanceChannel::RemoteSignal, this,
            [this](int code, int arg) { GuardEntry([&] { HandleRemoteSignal(code, arg); }); });
    tmrClearMemory.start();
    // The scheduler's hooks are tied to this window once, at construction.
    WireScheduler();
}

void TfrmMain::CatchTerminateSignals() {
    ::CatchTerminateSignals(this, [this] { ExitApp(); });
}

void CatchTerminateSignals(QObject *receiver, const std::function<void()> &onSignal) {
    // Only the first call installs anything: later calls return because g_signalPipe[0] is set,
    // and a failed socketpair also returns, leaving SIGTERM and SIGINT with their default action.
    if (g_signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) return;
    // The notifier watches the other end of the pair the handler writes to, and belongs to
    // receiver, so onSignal runs in the main thread where Qt and logging may be used.
    auto *notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, receiver);
    QObject::connect(notifier, &QSocketNotifier::activated, receiver, [onSignal] {
        char byte = 0;
        // Reading the byte empties the socket; left unread, it would make the notifier fire again
        // and again.
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[1], &byte, 1);
        Log(QStringLiteral("Получен сигнал завершения"));
        GuardEntry([&] { onSignal(); });
    });
    struct sigaction sa {};
    sa.sa_handler = OnTerminateSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets system calls the signal interrupts resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

// Timers stop and the channel closes first, so nothing fires or answers a second instance while
// the parts are destroyed; files are touched only when Init completed.
TfrmMain::~TfrmMain() {
    // FormDestroy: the normal end of the message loop.
    m_scheduler.StopAllTimers();
    m_channel.Close();
    if (!m_initDone) return;  // a remote control or a refused start touches no files
    Log(QStringLiteral("Штатное завершение работы"));
    DestroyProgramParts();
    Fin();
}

void TfrmMain::SetTrayTip(const QString &tip) { SetTrayTipText(tip); }

TfrmMain::TStart TfrmMain::FormCreate() {
    try {
        std::setlocale(LC_NUMERIC, "C");
        const TCommandLine cl = ParseCommandLine(m_args, QFileInfo(ExeFilePath()).completeBaseName());
        // (The demonstration's folder is its own: nothing to warn about.)
        const bool headless = (cl.hasOutFile && !cl.interactive) || DemoRunning();
        // Warnings about a work folder on the desktop or in the temporary folder (never in a
        // headless batch export, where nobody could answer).
        const QString work = QDir(WorkDir()).canonicalPath();
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        const QString temp = QDir(QDir::tempPath()).canonicalPath();
        // Declining either warning quits with code 0; each has true as its headless answer, though
        // headless runs skip the checks.
        if (!headless && !desktop.isEmpty() && work == QDir(desktop).canonicalPath() &&
            !AskYesNo(QStringLiteral("Предупреждение"),
                      QStringLiteral("Программа установлена на рабочем столе в директории \"%1\".\r\n"
                                     "Очень рекомендуем установить ее в другое место жесткого диска. К примеру, в папку ~/Vellora/.\r\n"
                                     "Продолжить работу?").arg(WorkDir()), true)) {
            m_exitCode = 0;
            return TStart::Quit;
        }
        // The added "/" makes "/tmp/x" match a temporary folder "/tmp" while "/tmpx" does not.
        if (!headless && !temp.isEmpty() && (work == temp || work.startsWith(temp + u'/')) &&
            !AskYesNo(QStringLiteral("Предупреждение"),
                      QStringLiteral("Программа запущена из временной директории \"%1\".\r\n"
                                     "Очень рекомендуем установить ее в другое место жесткого диска. К примеру, в папку ~/Vellora/.\r\n"
                                     "Продолжить работу?").arg(WorkDir()), true)) {
            m_exitCode = 0;
            return TStart::Quit;
        }

        // One instance: a second start (or a remote switch) only sends its signals.
        const bool other = m_channel.OtherInstanceRunning();
        // Signals are sent only when another instance exists; a remote-control switch with no
        // instance running quits having sent nothing.
        if (other || IsRemoteControl(m_args)) {
            if (other) m_channel.Send(RemoteSignalsFor(m_args));
            m_exitCode = 0;
            return TStart::Quit;
        }
        // The signals are caught before the channel's socket appears: whoever sees the socket
        // may end this instance with SIGTERM at once, and it must end as "Выйти" does.
        CatchTerminateSignals();
        // A failed Listen does not stop the start; it is reported after Init, since only then does
        // the logger exist.
        const bool listening = m_channel.Listen();
        // The icon is shown unless this is a batch export without the interactive switch.
        ShowTrayIcon(cl.interactive || !cl.hasOutFile);
        SetTrayTip(QStringLiteral("Инициализация"));
        Init(m_args);
        // Set right after Init, which throws on failure, so the destructor writes files only after
        // a successful Init.
        m_initDone = true;
        if (!listening) {
            // Without the channel a second start cannot reach this instance; the user is told.
            Log(m_channel.ListenError(), true);
            try {
                AppendStringToFile(m_channel.ListenError(), ErrorsFilePath());
            } catch (...) {
            }
        }
        qApp->setApplicationName(ProgramName());
        Log(QStringLiteral("Оконная система: ") + QGuiApplication::platformName() +
            (qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
                 ? (QGuiApplication::platformName() == u"wayland" ? QStringLiteral(" (сеанс Wayland)")
                                                                   : QStringLiteral(" (сеанс Wayland, через XWayland)"))
                 : QString()) +
            (TTrayIcon::TrayAvailable() ? QStringLiteral("; область уведомлений есть")
                                        : QStringLiteral("; области уведомлений нет: окно телефонов открывается командой ShowHide")));
        CreateTrayHint(this);
        // Stays true until StartWork has loaded the settings.
        m_startingUp = true;
        try {
            // The errors file is emptied at each start; a failure to empty it is only logged.
            TruncateFile(ErrorsFilePath());
        } catch (...) {
            Log(ExceptionMessage(std::current_exception()), true);
        }
        LoadOperators();
        SetTrayTip(QStringLiteral("Создание формы настроек"));
        // The stamp CreateSettingsModel returns becomes the scheduler's last known stamp of the
        // phones file.
        m_scheduler.SetLastPhonesFileStamp(CreateSettingsModel());
        SetTrayTip(QStringLiteral("Преобразование базы данных"));
        ConvertHistoryDatabase();
        SetTrayTip(QStringLiteral("Создание информационного окна"));
        CreatePhonesWindow(this);
        SetTrayTip(QStringLiteral("Создание сервиса ведения истории баланса"));
        CreateHistoryStore();
        WireWindowHooks(this);
        CheckWiring(this);
        SetTrayTip(QString());

        // A batch export does all its work inside RunAsCommandStr, then ends through ExitApp with
        // the exit code that run set.
        if (RunAsCommandStr()) {
            ExitApp();
            return TStart::Quit;
        }
        const QMap<QString, QString> params = NameValueParams(m_args);
        // The "function" value is compared without regard to case; absent parameters give empty
        // strings.
        if (params.value(QStringLiteral("function")).compare(QStringLiteral("QueryOnePhone"), Qt::CaseInsensitive) == 0) {
            // The operator, login and password of phone 1, for this run only; everything else
            // of phone 1 (whether it is monitored, its custom operator) stays as loaded.
            TPhonePointer &p = PhonePointer(1);
            p.Region = params.value(QStringLiteral("operator"));
            p.Number = params.value(QStringLiteral("login"));
            p.Password = params.value(QStringLiteral("password"));
            m_scheduler.RequestInformation(TRequestMode::OnlyOne, 1);
            m_scheduler.FreeBrowserForm();
            HideTrayIcon();
            // Read after RequestInformation returns, so the exit code reflects this run: 0 on
            // success, 1 otherwise.
            const TIssa &r = IssaArray(1);
            m_exitCode = r.Success ? 0 : 1;
            if (!r.Success) {
                // The caller sees why: the phone's error text, or that the phone was not asked.
                QString why = r.ErrorMsg;
                // An empty error text is explained in this order: an unknown operator, then phone
                // 1 not monitored, then a plain "not asked".
                if (why.isEmpty() && !ShortNameExists(p.Region))
                    why = QStringLiteral("неизвестный оператор \"%1\"").arg(p.Region);
                else if (why.isEmpty() && !p.Monitor)
                    why = QStringLiteral("телефон не запрошен: первый телефон в phones.ini не отмечен для опроса (Monitor)");
                else if (why.isEmpty())
                    why = QStringLiteral("телефон не запрошен");
                Log(QStringLiteral("Запрос по телефону: ") + why, true);
                std::fprintf(stderr, "Error: %s\n", why.toUtf8().constData());
            }
            return TStart::Quit;
        }
        // Cleared so QueueRemoteQuery, which ignores calls while a cycle runs, accepts requests.
        RunFlags().CycleRunning = false;
        StartWorkTimer.start();
        return TStart::Run;
    } catch (...) {
        RethrowWithPrefix(QStringLiteral("TfrmMain.FormCreate"));
    }
}

// Runs once, one second after FormCreate; StartWork is skipped when the program is already ending.
void TfrmMain::StartWorkTimerTimer() {
    StartWorkTimer.stop();
    if (!RunFlags().Terminating) StartWork();
    m_scheduler.StartTaskTimer();
    TrimWorkingSet();
    // The demonstration shows its figures at once: the first request cycle starts now.
    if (DemoRunning() && !RunFlags().Terminating)
        QTimer::singleShot(0, this, [this] { GuardEntry([this] { m_scheduler.TimeForRequestIsGone(); }); });
}

void TfrmMain::StartWork() {
    try {
        ShowTrayIcon(true);
        // Asked only when Options.ini does not exist; the headless answer is no, so without a
        // screen the settings dialog is never opened.
        if (!QFileInfo::exists(OptionsFilePath()) &&
            AskYesNo(ProgramName(), QStringLiteral("Первый запуск ") + ProgramName() +
                                        QStringLiteral("\r\nНастроить программу сейчас?"), false))
            OpenSettingsDialog();
        SetTrayTip(QStringLiteral("Загрузка настроек"));
        LoadSettings();
        m_startingUp = false;
        SetTrayTip(QStringLiteral("Загрузка истории баланса"));
        LoadHistory(m_scheduler);
        if (::Setup().Checked(TSetting::cbExecAfterRun)) m_scheduler.StartExecAfterRunTimer();
        SetTrayTip(QString());
        // Called last, so the first timer plan uses the settings and history just loaded.
        m_scheduler.ConfigureRequestTimers();
    } catch (...) {
        RethrowWithPrefix(QStringLiteral("TfrmMain.StartWork"));
    }
}

// Settings are saved first, and a failure there is only logged so the exit goes on. Terminating is
// set before quit, and quit only asks the loop to end; a running request is asked to stop and
// given half a second.
void TfrmMain::ExitApp() {
    HideTrayHint();
    try {
        SaveSettings();
    } catch (...) {
        Log(ExceptionMessage(std::current_exception()), true);
    }
    WriteProgramPath();
    HideTrayIcon();
    RunFlags().Terminating = true;
    qApp->quit();
    if (RunFlags().RequestRunning) {
        RunFlags().StopRequest = true;
        Wait(500);
    }
    // If the loop is still running when it fires, HaltTimerTimer ends the process.
    HaltTimer.start();
}

// The last resort: a marker is written to the errors file and Options.ini is saved without
// reporting failures, then _exit ends the process with m_exitCode, skipping destructors and Fin.
void TfrmMain::HaltTimerTimer() {
    Log(QStringLiteral("Выходим через HALT"), true);
    try {
        AppendStringToFile(QStringLiteral("HaltTimerTimer"), ErrorsFilePath());
    } catch (...) {
    }
    HideTrayIcon();
    try {
        WriteOptionsIni();
    } catch (...) {
    }
    ::_exit(m_exitCode);
}

// Unknown codes are ignored; a request for the failed phones runs only while its menu command is
// enabled.
void TfrmMain::HandleRemoteSignal(int code, int argument) {
    switch (code) {
    case RemoteClose: ExitApp(); break;
    case RemoteQuery: QueueRemoteQuery(argument); break;
    case RemoteQueryBad:
        if (m_scheduler.MenuStates().QueryBadEnabled) m_scheduler.TimeForRequestIsGone();
        break;
    case RemoteShowHide: ShowPhonesInfo(); break;
    default: break;
    }
}

// Ignored while a cycle runs; n of 0 or below starts a full cycle, and n above PhoneSlotCount is
// dropped. The call that makes the queue one entry long works it; calls arriving while a request
// runs only append. Example: 5 arrives and is being requested when 7 arrives; the queue becomes
// ["5","7"], the second call returns, and the loop requests 7 after 5.
void TfrmMain::QueueRemoteQuery(int n) {
    try {
        if (RunFlags().CycleRunning) return;
        RunFlags().StopRequest = false;
        if (n <= 0) {
            m_scheduler.TimeForRequestIsGone();
            return;
        }
        if (n > PhoneSlotCount) return;
        m_remoteQueue.append(QString::number(n));
        if (m_remoteQueue.size() != 1) return;  // the first call works the queue
        while (!RunFlags().CycleRunning && !m_remoteQueue.isEmpty()) {
            // A stop asked for during a request drops every queued phone.
            if (RunFlags().StopRequest) {
                m_remoteQueue.clear();
                return;
            }
            bool ok = false;
            const int slot = m_remoteQueue.first().toInt(&ok);
            if (ok) {
                m_remoteRequested.append(slot);
                m_scheduler.RequestInformation(TRequestMode::OnlyOne, slot);
            }
            // The check keeps removeFirst off a queue emptied while the request ran.
            if (!m_remoteQueue.isEmpty()) m_remoteQueue.removeFirst();
        }
        // Entries left when a cycle started are dropped, not kept for later.
        m_remoteQueue.clear();
    } catch (...) {
        m_remoteQueue.clear();
        Log(QStringLiteral("QueueRemoteQuery: ") + ExceptionMessage(std::current_exception()), true);
    }
}

// Returns true whenever "/OutFile=" is given, even when the export fails; a failure sets exit code
// 1 and is logged and appended to the errors file.
bool TfrmMain::RunAsCommandStr() {
    const TCommandLine cl = ParseCommandLine(m_args, QString());
    if (!cl.hasOutFile) return false;
    try {
        if (cl.interactive) ShowTrayIcon(true);
        // Without "/UseHistory=Yes" the history store is destroyed before the run.
        if (!cl.useHistory) DestroyHistoryStore();
        LoadSettings();
        Wait(500);
        // The export text is built after the request cycle returns; an empty text writes no file.
        m_scheduler.TimeForRequestIsGone();
        const QString text = BuildBatchExportText();
        if (!text.isEmpty()) {
            QString err;
            // The file is written atomically; a failure becomes a VlError, caught below like any
            // other.
            if (!WriteCp1251FileAtomic(cl.outFile, text, &err))
                throw VlError(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(cl.outFile, err));
        }
    } catch (...) {
        m_exitCode = 1;
        const QString msg = ExceptionMessage(std::current_exception());
        Log(QStringLiteral("RunAsCommandStr --> ") + msg, true);
        try {
            AppendStringToFile(QStringLiteral("RunAsCommandStr --> ") + msg, ErrorsFilePath());
        } catch (...) {
        }
    }
    return true;
}

void TfrmMain::ShowPhonesInfo() { TogglePhonesWindow(); }

void TfrmMain::WireScheduler() { WireSchedulerHooks(m_scheduler.Hooks(), this); }
