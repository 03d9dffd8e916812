/*
 * Holds the operator, information-window and add-in plugin lists in memory, loads each from its
 * INI file in the work folder, and saves them back. Each load records a snapshot of the file's
 * bytes in a TListFile, and each save compares the disk against it, so a file changed outside the
 * program since loading is left alone. Adding a plugin asks a script header or a library's "Info"
 * reply for its names. Running an add-in writes the phones' information to a private temporary
 * file, starts the program detached with that file's path, and lets a timer delete the file once
 * the process has ended. ProcessPluginsInWindow picks the due add-ins by run period and time
 * window, and a flag stops it from running twice at once.
 */
#include "PluginRegistry.h"
#include "BalanceParser_Common.h"
#include "Errors.h"
#include "Globals.h"
#include "IniFile.h"
#include "LibraryPlugin.h"
#include "PhoneRecords.h"
#include "TLogger.h"
#include "UnicalNames.h"
#include "Win1251.h"
#include "common.h"
#include "uTJSPlugin.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <QCoreApplication>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString kOperatorsFile = u"Operators.ini"_s;
const QString kInfoWindowFile = u"InfoWindow.ini"_s;
const QString kPluginsFile = u"Plugins.ini"_s;

// What was read of one list file, so a save writes only over the file it read.
struct TListFile {
    QString Path;  // the file read (empty: none in this run)
    // Whether the file existed when read. After each write it is set to match what this run left
    // on disk, so the next save in the same run passes the change check.
    bool Existed = false;
    QByteArray Bytes;
};
// One snapshot per list file. The loaders fill it and SavePlugins checks and updates it.
TListFile g_operatorsFile, g_infoWindowFile, g_pluginsFile;

// A missing file gives empty bytes with exists false. An existing file that cannot be opened gives
// empty bytes with exists true.
QByteArray ReadBytes(const QString &path, bool &exists) {
    QFile f(path);
    exists = f.exists();
    if (!exists || !f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

// The snapshot holds exactly the bytes that were parsed, so a later comparison detects any edit
// made after this read.
TIniFile ReadListFile(const QString &name, TListFile &state) {
    state.Path = WorkDir() + name;
    state.Bytes = ReadBytes(state.Path, state.Existed);
    TIniFile ini;
    ini.LoadFromBytes(state.Bytes);
    return ini;
}

// Writes a list file (an empty text: no file), unless it was not read in this run or was
// changed on disk since.
void WriteListFile(const QString &name, TListFile &state, const QString &text) {
    const QString path = WorkDir() + name;
    // Path is empty until the file is loaded, and it also differs once WorkDir() changes. In both
    // cases nothing is written.
    if (state.Path != path) return;  // not read from this work folder in this run
    bool existsNow = false;
    const QByteArray now = ReadBytes(path, existsNow);
    // Both existence and content must match the snapshot. For example, a file deleted after
    // loading gives existsNow false against Existed true, so it is skipped and the event is
    // logged.
    if (existsNow != state.Existed || now != state.Bytes) {
        Log(u"Файл \"%1\" изменён вне программы после загрузки; список плагинов в него не записан"_s.arg(name), true);
        return;
    }
    const QByteArray bytes = ToCp1251(text);
    // Empty text stands for an empty list. The file is removed instead of being written empty.
    if (text.isEmpty()) {
        if (existsNow && !QFile::remove(path)) throw VlError(u"Не удалось удалить файл "_s + path);
    } else if (!existsNow || now != bytes) {
        QString error;
        if (!WriteFileAtomic(path, bytes, &error)) throw VlError(u"Не удалось записать файл %1: %2"_s.arg(path, error));
    }
    state.Existed = !text.isEmpty();
    state.Bytes = state.Existed ? bytes : QByteArray();
}

// Relative entry paths are resolved against the work folder by AbsolutePath before the check.
bool FileOfEntryExists(const QString &path) { return QFileInfo::exists(AbsolutePath(path)); }

// Returns -1 when the key is missing. A value from lowest up to -2 becomes 1, and any other value
// is kept. With lowest -8: -5 gives 1, -1 stays -1, -9 stays -9 and 0 stays 0.
int ReadDay(const TIniFile &ini, const QString &section, const QString &key, int lowest) {
    if (!ini.ValueExists(section, key)) return -1;
    const int v = ini.ReadInteger(section, key, -1);
    return v >= lowest && v <= -2 ? 1 : v;
}

// --- add-ins started and forgotten: their files go when they have ended --------------------

struct TStartedAddIn {
    qint64 Pid = 0;
    QString File;
};

// Polls every 2 s for started add-ins that have ended. The timer runs only while the list is not
// empty.
class TAddInWatch : public QObject {
public:
    QList<TStartedAddIn> Started;
    QTimer Timer;
    TAddInWatch() {
        Timer.setInterval(2000);
        connect(&Timer, &QTimer::timeout, this, [this] { Sweep(); });
    }
    void Add(qint64 pid, const QString &file) {
        Started.append({pid, file});
        if (!Timer.isActive()) Timer.start();
    }
    void Sweep() {
        // Iterates backwards so that removeAt does not shift entries not yet visited.
        for (int i = Started.size() - 1; i >= 0; --i) {
            // Signal 0 only probes the process. An entry is dropped only on ESRCH; success or any
            // other errno, such as EPERM, keeps it for the next sweep.
            if (::kill(pid_t(Started[i].Pid), 0) == 0 || errno != ESRCH) continue;
            QFile::remove(Started[i].File);
            Started.removeAt(i);
        }
        if (Started.isEmpty()) Timer.stop();
    }
};

// The QPointer becomes null if the watch is deleted, for example together with the application
// that parents it, and a new one is then created. Before a QCoreApplication exists, the watch has
// no parent.
TAddInWatch &AddInWatch() {
    static QPointer<TAddInWatch> watch;
    if (!watch) {
        watch = new TAddInWatch;
        if (QCoreApplication::instance()) watch->setParent(QCoreApplication::instance());
    }
    return *watch;
}

// Files of add-ins that a program run before this one left behind (it ended before they did).
void RemoveOldAddInFiles(const QString &folder) {
    // Files whose modification time is more than one day old are deleted. Newer ones may still be
    // in use by an add-in of a run that has ended.
    const QDateTime limit = QDateTime::currentDateTime().addDays(-1);
    for (const QFileInfo &fi : QDir(folder).entryInfoList({u"*.tmp"_s}, QDir::Files))
        if (fi.lastModified() < limit) QFile::remove(fi.absoluteFilePath());
}

// Creates the add-in's file: a new name, never an existing file or link, readable by the
// user only. Returns its path.
QString CreateAddInFile(const QByteArray &bytes) {
    const QString folder = AddInTempFolder();
    for (int attempt = 0; attempt < 20; ++attempt) {
        // The name is the clock's millisecond tick followed by a random number from 0 to 999. A
        // taken name ends in EEXIST and the loop tries again, up to 20 times.
        const QString path = folder + u'/' + QString::number(Clock().TickMs()) +
                             QString::number(QRandomGenerator::global()->bounded(1000)) + u".tmp"_s;
        // O_EXCL together with O_NOFOLLOW fails on any existing name, a symbolic link included.
        // The mode is read and write for the owner only.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              S_IRUSR | S_IWUSR);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            throw VlError(u"Не удалось создать временный файл %1: %2"_s.arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        }
        qint64 left = bytes.size();
        const char *p = bytes.constData();
        bool ok = true;
        // Loops because write may store fewer bytes than asked. A return of 0 or less, EINTR
        // included, ends the loop as a failure.
        while (left > 0) {
            const ssize_t n = ::write(fd, p, size_t(left));
            if (n <= 0) {
                ok = false;
                break;
            }
            p += n;
            left -= n;
        }
        // A failing close also counts as a failed write, and the partial file is removed.
        if (::close(fd) != 0) ok = false;
        if (!ok) {
            QFile::remove(path);
            throw VlError(u"Не удалось записать временный файл "_s + path);
        }
        return path;
    }
    throw VlError(u"Не удалось создать временный файл в "_s + folder);
}

// Checks the occurrence at secondOfDay on today's date and on yesterday's date against the window
// (since, now]. Yesterday covers a window that crosses midnight: with secondOfDay 86399, since
// 23:59:58 on day 1 and now 00:00:01 on day 2, day 1's 23:59:59 is due. dayRule is applied to the
// occurrence's date.
bool TimeDue(int secondOfDay, const QDateTime &since, const QDateTime &now, const std::function<bool(QDate)> &dayRule) {
    // Seconds outside 0 to 86399, or an invalid now, are never due.
    if (secondOfDay < 0 || secondOfDay >= 86400 || !now.isValid()) return false;
    const QTime at = QTime::fromMSecsSinceStartOfDay(secondOfDay * 1000);
    for (const QDate day : {now.date(), now.date().addDays(-1)}) {
        const QDateTime occurrence(day, at);
        if (occurrence > since && occurrence <= now && dayRule(day)) return true;
    }
    return false;
}

// Drops the milliseconds, so 12:00:05.730 becomes 12:00:05.
QDateTime WholeSecond(const QDateTime &t) { return t.addMSecs(-t.time().msec()); }

// Set while ProcessPluginsInWindow runs, so that a call made during its wait returns at once.
bool g_processing = false;

}  // namespace

// One process-wide set of lists, created on first use.
TPluginLists &PluginLists() {
    static TPluginLists lists;
    return lists;
}

// --- the words and times of "Plugins.ini" ------------------------------------------------------

QString RunPeriodWord(int period) {
    switch (period) {
    case 1: return u"BeforeEveryRequest"_s;
    case 2: return u"EveryRequest"_s;
    case 3: return u"EveryDay"_s;
    case 4: return u"EveryWeek"_s;
    case 5: return u"EveryMonth"_s;
    default: return QString();
    }
}

int RunPeriodFromWord(const QString &word) {
    for (int p = 1; p <= 5; ++p)
        if (word.trimmed().compare(RunPeriodWord(p), Qt::CaseInsensitive) == 0) return p;
    // An empty or unknown word falls back to 2, after every request cycle.
    return 2;
}

int PluginTimeFromText(const QString &text) {
    int s = 0;
    // Text that TimeTextToSeconds rejects becomes 61 seconds, which is 00:01:01.
    return TimeTextToSeconds(text, s) ? s : 61;
}

QString PluginTimeToText(int seconds) {
    // Negative values print as 00:00:00. Hours of 24 or more print as 00 while minutes and seconds
    // still come from s: 86461 gives "00:01:01".
    const int s = qMax(0, seconds);
    int h = s / 3600;
    if (h >= 24) h = 0;
    return QString::asprintf("%.2d:%.2d:%.2d", h, (s / 60) % 60, s % 60);
}

QString PathRelativeToWorkDir(const QString &path) {
    // Empty and relative paths come back unchanged. An absolute path outside the work folder gets
    // "../" steps.
    if (path.isEmpty() || QDir::isRelativePath(path)) return path;
    return QDir(WorkDir()).relativeFilePath(path);
}

// --- loading and saving --------------------------------------------------------------------------

void LoadPlugins_Operators() {
    Guarded(u"TfrmSetup.LoadPlugins_Operators"_s, [] {
        QList<TOperatorPluginEntry> &list = PluginLists().Operators;
        list.clear();
        const TIniFile ini = ReadListFile(kOperatorsFile, g_operatorsFile);
        // Sections are read from Operator_0 up to the first missing number, so with Operator_0,
        // Operator_1 and Operator_3 present, Operator_3 is never read.
        for (int n = 0;; ++n) {
            const QString s = u"Operator_"_s + QString::number(n);
            if (!ini.SectionExists(s)) break;
            TOperatorPluginEntry e{ini.ReadString(s, u"Name"_s, QString()), ini.ReadString(s, u"Path"_s, QString()),
                                   ini.ReadString(s, u"ShortName"_s, QString())};
            // An entry missing any of its three fields is skipped without a log line. Only a
            // missing file is logged.
            if (e.Name.isEmpty() || e.Path.isEmpty() || e.ShortName.isEmpty()) continue;
            if (!FileOfEntryExists(e.Path)) {
                Log(u"Плагин оператора \"%1\": нет файла %2, он не загружен"_s.arg(e.Name, AbsolutePath(e.Path)), true);
                continue;
            }
            list.append(e);
        }
        // The operator directory is rebuilt from the fresh list. An exception before this point
        // leaves the list cleared or part-filled.
        SyncPluginOperators();
    });
}

void SyncPluginOperators() {
    // The operator directory finds phones' plugin operators by their short names.
    QList<TPluginOperator> &ops = PluginOperators();
    ops.clear();
    for (const TOperatorPluginEntry &e : PluginLists().Operators) ops.append({e.ShortName, e.Name, e.Path});
}

void LoadPlugins_InfoWindow() {
    Guarded(u"TfrmSetup.LoadPlugins_InfoWindow"_s, [] {
        QList<TInfoWindowPluginEntry> &list = PluginLists().InfoWindow;
        list.clear();
        const TIniFile ini = ReadListFile(kInfoWindowFile, g_infoWindowFile);
        for (int n = 0;; ++n) {
            const QString s = u"Action_"_s + QString::number(n);
            if (!ini.SectionExists(s)) break;
            TInfoWindowPluginEntry e{ini.ReadString(s, u"Name"_s, QString()), ini.ReadString(s, u"Path"_s, QString())};
            if (e.Name.isEmpty() || e.Path.isEmpty()) continue;
            if (!FileOfEntryExists(e.Path)) {
                Log(u"Плагин информационного окна \"%1\": нет файла %2, он не загружен"_s.arg(e.Name, AbsolutePath(e.Path)),
                    true);
                continue;
            }
            list.append(e);
        }
        // The phones window's menu is built from the list each time it opens.
    });
}

void LoadPlugins_AfterExec() {
    Guarded(u"TfrmSetup.LoadPlugins_AfterExec"_s, [] {
        // The list is built locally and assigned only at the end, so a failure part way leaves the
        // previous add-ins in place.
        QList<TPlugin> list;
        const TIniFile ini = ReadListFile(kPluginsFile, g_pluginsFile);
        // Each section is one add-in, and its name is the section name.
        for (const QString &s : ini.SectionNames()) {
            TPlugin p;
            p.Name = s;
            p.Active = ini.ReadBool(s, u"Active"_s, false);
            p.Application = ini.ReadString(s, u"Application"_s, QString());
            p.RunPeriod = RunPeriodFromWord(ini.ReadString(s, u"RunPeriod"_s, QString()));
            p.EveryDayTime = PluginTimeFromText(ini.ReadString(s, u"EveryDayTime"_s, QString()));
            p.EveryWeekTime = PluginTimeFromText(ini.ReadString(s, u"EveryWeekTime"_s, QString()));
            p.EveryWeekDay = ReadDay(ini, s, u"EveryWeekDay"_s, -8);
            p.EveryMonthTime = PluginTimeFromText(ini.ReadString(s, u"EveryMonthTime"_s, QString()));
            p.EveryMonthDay = ReadDay(ini, s, u"EveryMonthDay"_s, -32);
            p.ShowWindow = ini.ReadInteger(s, u"ShowWindow"_s, 1);
            list.append(p);
        }
        PluginLists().AddIns = list;
    });
}

void LoadPlugins() {
    Guarded(u"TfrmSetup.LoadPlugins"_s, [] {
        // Operators come first so that phones can find their plugin operators.
        LoadPlugins_Operators();
        LoadPlugins_InfoWindow();
        LoadPlugins_AfterExec();
    });
}

void SavePlugins() {
    Guarded(u"TfrmSetup.SavePlugins"_s, [] {
        const TPluginLists &l = PluginLists();
        TIniFile ops;
        // Sections are renumbered from 0, so any gaps in the file disappear when it is saved.
        for (int i = 0; i < l.Operators.size(); ++i) {
            const QString s = u"Operator_"_s + QString::number(i);
            ops.WriteString(s, u"Name"_s, l.Operators[i].Name);
            ops.WriteString(s, u"Path"_s, PathRelativeToWorkDir(l.Operators[i].Path));
            ops.WriteString(s, u"ShortName"_s, l.Operators[i].ShortName);
        }
        // An empty list passes empty text, which removes the file.
        WriteListFile(kOperatorsFile, g_operatorsFile, l.Operators.isEmpty() ? QString() : ops.ToText());
        TIniFile info;
        for (int i = 0; i < l.InfoWindow.size(); ++i) {
            const QString s = u"Action_"_s + QString::number(i);
            info.WriteString(s, u"Name"_s, l.InfoWindow[i].Name);
            info.WriteString(s, u"Path"_s, PathRelativeToWorkDir(l.InfoWindow[i].Path));
        }
        WriteListFile(kInfoWindowFile, g_infoWindowFile, l.InfoWindow.isEmpty() ? QString() : info.ToText());
        TIniFile adds;
        // The section is the add-in's name, so add-ins with the same name write into one section.
        for (const TPlugin &p : l.AddIns) {
            const QString &s = p.Name;
            adds.WriteBool(s, u"Active"_s, p.Active);
            adds.WriteString(s, u"Application"_s, p.Application);
            adds.WriteString(s, u"RunPeriod"_s, RunPeriodWord(p.RunPeriod));
            adds.WriteString(s, u"EveryDayTime"_s, PluginTimeToText(p.EveryDayTime));
            adds.WriteString(s, u"EveryWeekTime"_s, PluginTimeToText(p.EveryWeekTime));
            adds.WriteInteger(s, u"EveryWeekDay"_s, p.EveryWeekDay);
            adds.WriteString(s, u"EveryMonthTime"_s, PluginTimeToText(p.EveryMonthTime));
            adds.WriteInteger(s, u"EveryMonthDay"_s, p.EveryMonthDay);
            adds.WriteInteger(s, u"ShowWindow"_s, p.ShowWindow);
        }
        WriteListFile(kPluginsFile, g_pluginsFile, l.AddIns.isEmpty() ? QString() : adds.ToText());
    });
}

// --- the plugin pages: adding plugin files --------------------------------------------------------

namespace {
// The library's "Info" reply, or the outcome that ends the adding.
bool LibraryInfo(const QString &file, const QString &exportName, const QString &section, int size, QString &reply,
                 TPluginAddOutcome &outcome) {
    // Returns true with the decoded reply only when the library answered. Otherwise outcome holds
    // the kind and message and the result is false. The call ends early when the program is
    // terminating.
    TLibraryCall call;
    call.Library = QFileInfo(file).absoluteFilePath();
    call.Export = exportName;
    call.Command = u"Info"_s;
    call.NullRequest = true;
    call.ReplySize = size;
    const TLibraryReply r = CallLibraryPlugin(call, [] { return RunFlags().Terminating; });
    switch (r.End) {
    // The reply bytes are decoded from Windows-1251.
    case TLibraryReply::TEnd::Answered: reply = FromCp1251(r.Reply); return true;
    case TLibraryReply::TEnd::NoExport:
        outcome.Kind = TPluginAddOutcome::TKind::NotAPlugin;
        outcome.Message = u"Файл "_s + file + u" не является плагином из раздела \""_s + section + u"\""_s;
        return false;
    // Covers every end other than Answered and NoExport, Stopped included.
    default:
        // A library that cannot be loaded or answers nothing is not added; the log says why.
        outcome.Kind = TPluginAddOutcome::TKind::NotLoaded;
        outcome.Message = r.Error.isEmpty() ? u"Библиотека "_s + file + u" не загружена"_s : r.Error;
        Log(u"Плагин не добавлен: "_s + outcome.Message, true);
        return false;
    }
}
}  // namespace

bool OperatorPluginListed(const QString &file) {
    // Compares file names only, ignoring folders and letter case, so "/a/x.so" and "/b/X.SO" count
    // as the same plugin.
    const QString name = QFileInfo(file).fileName();
    for (const TOperatorPluginEntry &e : PluginLists().Operators)
        if (QFileInfo(e.Path).fileName().compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool InfoWindowPluginListed(const QString &file) {
    // Compares the whole path string as stored, ignoring letter case.
    for (const TInfoWindowPluginEntry &e : PluginLists().InfoWindow)
        if (e.Path.compare(file, Qt::CaseInsensitive) == 0) return true;
    return false;
}

TPluginAddOutcome AddOperatorPlugin(const QString &file) {
    TPluginAddOutcome out;
    Guarded(u"TfrmSetup.AddOperatorPlugin"_s, [&] {
        // Any suffix other than "jsvl" or "so" returns with the outcome left as Ignored.
        const QString ext = QFileInfo(file).suffix().toLower();
        TOperatorPluginEntry e;
        // Stored relative to the work folder when the file lies on an absolute path.
        e.Path = PathRelativeToWorkDir(file);
        if (ext == u"jsvl"_s) {
            TJSPlugin plugin;
            plugin.LoadPluginFile(file);
            e.Name = plugin.FullName;
            e.ShortName = plugin.ShortName;
        } else if (ext == u"so"_s) {
            QString reply;
            // On failure the outcome has already been set by LibraryInfo.
            if (!LibraryInfo(file, u"IssaPlugin"_s, u"Операторы"_s, 2048, reply, out)) return;
            e.Name = GetXmlTagValue(reply, u"Operator"_s);
            e.ShortName = GetXmlTagValue(reply, u"ShortName"_s);
        } else {
            return;
        }
        PluginLists().Operators.append(e);
        // Refreshes the directory so the new operator can be found by its short name right away.
        SyncPluginOperators();
        out.Kind = TPluginAddOutcome::TKind::Added;
    });
    return out;
}

TPluginAddOutcome AddInfoWindowPlugin(const QString &file) {
    TPluginAddOutcome out;
    Guarded(u"TfrmSetup.AddInfoWindowPlugin"_s, [&] {
        QString reply;
        if (!LibraryInfo(file, u"InfoWindowPlugin"_s, u"Информационное окно"_s, 10000, reply, out)) return;
        // The path is stored exactly as given.
        PluginLists().InfoWindow.append({GetXmlTagValue(reply, u"Name"_s), file});
        out.Kind = TPluginAddOutcome::TKind::Added;
    });
    return out;
}

// --- information-window plugins -----------------------------------------------------------------

QStringList InfoWindowPluginNames() {
    QStringList names;
    for (const TInfoWindowPluginEntry &e : PluginLists().InfoWindow) names << e.Name;
    return names;
}

void RunInfoWindowPlugin(const QString &name, int slot) {
    Guarded(u"TfrmPhonesInfo.RunInfoWindowPlugin"_s, [&] {
        auto warn = [](const QString &text) {
            Log(text);
            if (PluginHooks().Warning) PluginHooks().Warning(text);
        };
        const TInfoWindowPluginEntry *entry = nullptr;
        // The first entry whose caption matches, ignoring letter case, is used.
        for (const TInfoWindowPluginEntry &e : PluginLists().InfoWindow)
            if (e.Name.compare(name, Qt::CaseInsensitive) == 0) {
                entry = &e;
                break;
            }
        const QString path = entry ? AbsolutePath(entry->Path) : QString();
        // A missing entry and a missing file both produce the same warning, in the log and through
        // the Warning hook when one is set.
        if (!entry || !QFileInfo::exists(path)) {
            warn(u"Плагин не найден!"_s);
            return;
        }
        const TIssaUrlInfo op = GetIssaUrlByPhoneID(slot);
        TLibraryCall call;
        call.Library = path;
        call.Export = u"InfoWindowPlugin"_s;
        call.Command = u"Execute"_s;
        call.Request = ToCp1251(InfoWindowPluginRequestText(slot, LoginWithoutSuffix(UserPhone(slot)), op.ShortName,
                                                            op.Name, op.LoginURL));
        const TLibraryReply reply = CallLibraryPlugin(call, [] { return RunFlags().Terminating; });
        // A stopped call ends silently. Ends other than Answered, Stopped and NoExport go to the
        // error journal.
        switch (reply.End) {
        case TLibraryReply::TEnd::Answered:
        case TLibraryReply::TEnd::Stopped: return;
        case TLibraryReply::TEnd::NoExport:
            warn(u"Файл "_s + path + u" не является плагином из раздела \"Информационное окно!"_s);
            return;
        default: JournalError(reply.Error); return;
        }
    });
}

// --- add-ins ---------------------------------------------------------------------------------------

QString AddInTempFolder() {
    // One folder per user id under the system temp folder.
    const QString folder = QDir::tempPath() + u"/vellora-addins-"_s + QString::number(::getuid());
    const QByteArray native = QFile::encodeName(folder);
    // An already existing folder is accepted here, and the checks below then decide whether it may
    // be used.
    if (::mkdir(native.constData(), S_IRWXU) != 0 && errno != EEXIST)
        throw VlError(u"Не удалось создать папку "_s + folder);
    // lstat does not follow links, so a link shows up as not being a directory and is refused.
    struct stat st {};
    // The folder must be this user's own, not a link, and closed to everyone else.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw VlError(u"Папка временных файлов надстроек %1 небезопасна (чужая, ссылка или открыта другим)"_s.arg(folder));
    return folder;
}

void RunPlugin(const TPlugin &addIn) {
    Guarded(u"TfrmMain.RunPlugin"_s, [&] {
        // The header lines and a blank line come first. A false result from SaveAllInfoToTextFile
        // ends the run with an error before any file is made.
        QStringList lines{u"ProgramName: "_s + ProgramName() + u'\t' + VersionText() + u'\t' + u"Linux"_s,
                          u"PluginName: "_s + addIn.Name,
                          u"DateTime: "_s + Clock().Now().toString(u"dd.MM.yyyy HH:mm:ss"_s), QString()};
        if (!SaveAllInfoToTextFile(lines)) throw VlError(u"Нет информации для записи в выходной файл"_s);
        const QString folder = AddInTempFolder();
        // Clears leftovers from earlier program runs each time an add-in starts.
        RemoveOldAddInFiles(folder);
        // Lines end with CR LF and the text is encoded in Windows-1251.
        const QString file = CreateAddInFile(ToCp1251(lines.join(u"\r\n"_s) + u"\r\n"_s));
        // The command line is split into the program and its arguments (quotes group words);
        // no shell sees it. The file's path is the last argument.
        QStringList args = QProcess::splitCommand(addIn.Application);
        qint64 pid = 0;
        bool started = false;
        if (!args.isEmpty()) {
            const QString program = args.takeFirst();
            args << file;
            started = QProcess::startDetached(program, args, WorkDir(), &pid);
        }
        // An empty command line or a failed start removes the file before the error is raised.
        if (!started) {
            QFile::remove(file);
            throw VlError(addIn.Name + u": Не получилось запустить PlugIn! Возможно, ошибка в имени приложения"_s);
        }
        Log(u"Запущена надстройка \"%1\" (процесс %2) с файлом %3"_s.arg(addIn.Name).arg(pid).arg(file));
        // The watch deletes the file once the process is gone.
        AddInWatch().Add(pid, file);
    });
}

void ProcessPlugins(int kind) {
    // The window is the current whole second. At 12:00:05.730 it is (12:00:04, 12:00:05], so a
    // time of 43205 seconds, 12:00:05, is due.
    const QDateTime now = WholeSecond(Clock().Now());
    ProcessPluginsInWindow(kind, now.addSecs(-1), now);
}

// Kind 0 matches neither period 1 nor period 2. Only the time rules of periods 3 to 5 can make an
// add-in due.
void ProcessTimedPlugins(const QDateTime &since, const QDateTime &now) { ProcessPluginsInWindow(0, since, now); }

void ProcessPluginsInWindow(int kind, const QDateTime &since, const QDateTime &now) {
    // A timer that fires during the wait below finds the call running and returns.
    if (g_processing) return;
    g_processing = true;
    try {
        bool before = false;
        // A copy, so changes to the list during a run or the wait do not disturb the loop.
        const QList<TPlugin> addIns = PluginLists().AddIns;
        for (const TPlugin &p : addIns) {
            if (!p.Active) continue;
            bool due = false;
            switch (p.RunPeriod) {
            case 1:
                if (kind == 1) {
                    // Clears a pending stop before a before-cycle add-in starts.
                    RunFlags().StopRequest = false;
                    before = true;
                    due = true;
                }
                break;
            case 2: due = kind == 2; break;
            case 3: due = TimeDue(p.EveryDayTime, since, now, [](QDate) { return true; }); break;
            // dayOfWeek counts Monday as 1 and Sunday as 7, matching EveryWeekDay.
            case 4: due = TimeDue(p.EveryWeekTime, since, now, [&](QDate d) { return d.dayOfWeek() == p.EveryWeekDay; }); break;
            // A day that a month lacks is never matched: EveryMonthDay 31 never runs in a 30-day
            // month.
            case 5: due = TimeDue(p.EveryMonthTime, since, now, [&](QDate d) { return d.day() == p.EveryMonthDay; }); break;
            default: break;
            }
            if (!due) continue;
            // One add-in's failure is journaled and the loop goes on with the rest.
            try {
                RunPlugin(p);
            } catch (...) {
                JournalError(u"ProcessPlugins --> "_s + ExceptionMessage(std::current_exception()));
            }
        }
        // Gives before-cycle add-ins 5 seconds before the request cycle continues.
        if (before) Wait(5000);
    } catch (...) {
        // The flag is cleared before the rethrow so that later calls are not blocked for good.
        g_processing = false;
        RethrowWithPrefix(u"TfrmMain.ProcessPlugins"_s);
    }
    g_processing = false;
}
