/*
 * Builds link and help addresses from the settings and writes the freedesktop entries that start
 * the program: the autostart entry under the user's config folder, the menu entry and the desktop
 * launcher. Exec lines are built by ExecArg and DesktopExecLine, and WriteEntry writes each entry
 * file atomically. The program's path is kept in a text file, so later runs can offer its folder
 * for installation. InstallProgram copies an executable into a chosen folder under a temporary
 * name, renames it over any installed copy, then writes the icon and entries and may start the
 * program.
 */
#include "DesktopIntegration.h"
#include "Errors.h"
#include "Globals.h"
#include "SettingsFiles.h"
#include "Win1251.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>
#include <QUrlQuery>
#include <cstdio>

using namespace Qt::StringLiterals;

// The makers' page of the settings ([Updates] MakersPage), ending in "/".
QString ProgramSiteUrl() {
    // The setting is trimmed and given a trailing slash, so callers can append a relative page
    // such as "faq/settings-…" directly.
    QString site = OptionText(TOption::MakersPage).trimmed();
    if (site.isEmpty()) site = u"https://www.vellora.ru/"_s;
    if (!site.endsWith(u'/')) site += u'/';
    return site;
}
QString ContactMail() { return u"support@vellora.ru"_s; }

// Text containing '@' becomes a mailto link unchanged. Any other text gets a query item named by
// kind, whose value is the program name and version joined by '_', added to any query items the
// address already has.
QString LinkTarget(const QString &linkText, const QString &kind) {
    const QString text = linkText.trimmed();
    if (text.contains(u'@')) return u"mailto:"_s + text;
    QUrl url(text);
    QUrlQuery q(url);
    q.addQueryItem(kind, ProgramName() + u'_' + VersionText());
    url.setQuery(q);
    return url.toString();
}

QString SettingsHelpAddress(const QString &page) { return ProgramSiteUrl() + u"faq/settings-"_s + page + u".html"_s; }

// An address with a fragment is returned unchanged. Otherwise "<program> <version>", with spaces
// turned into dashes, is appended as a bare query, after '&' when a query exists; for program "P"
// and version "2.1 b", a plain page gets "?P-2.1-b".
QString HelpLinkTarget(const QString &address) {
    const QString text = address.trimmed();
    if (text.contains(u'#')) return text;
    QString query = ProgramName() + u' ' + VersionText();
    query.replace(u' ', u'-');
    return text + (text.contains(u'?') ? u'&' : u'?') + query;
}

QString DesktopEntryFileName() { return u"vellora.desktop"_s; }

static QString ConfigHome() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }

QString AutostartFilePath() { return ConfigHome() + u"/autostart/"_s + DesktopEntryFileName(); }

QString MenuEntryFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) + u'/' + DesktopEntryFileName();
}

QString DesktopLauncherFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + u'/' + DesktopEntryFileName();
}

QString ProgramPathFilePath() { return ConfigHome() + u'/' + ProgramName() + u"/ProgramPath.txt"_s; }

// An argument of the Exec key: quoted when it holds a blank or a reserved character; inside
// quotes '"', '`', '$' and '\' get a backslash. The key's value then doubles every backslash
// and a "%" is written "%%".
static QString ExecArg(const QString &arg) {
    // Blanks, quotes, the backslash and shell-reserved characters force quoting.
    static const QString reserved = u" \t\n\"'\\><~|&;$*?#()`"_s;
    // An empty argument is quoted as well, so it stays one argument, written as "".
    bool quote = arg.isEmpty();
    for (QChar c : arg)
        if (reserved.contains(c)) quote = true;
    QString out;
    if (quote) {
        out += u'"';
        for (QChar c : arg) {
            // Inside double quotes only these four characters need a backslash; a single quote or
            // a blank is literal there.
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') out += u'\\';
            out += c;
        }
        out += u'"';
    } else {
        out = arg;
    }
    // Applied after quoting because '%' starts a field code in Exec: "50%" becomes "50%%".
    out.replace(u"%"_s, u"%%"_s);
    return out;
}

// Worked example: the argument a$b is quoted to "a\$b", and the value-level doubling then writes
// "a\\$b", which a reader of the entry turns back into the quoted form.
QString DesktopExecLine(const QString &program, const QStringList &args) {
    QStringList parts{ExecArg(program)};
    for (const QString &a : args) parts << ExecArg(a);
    // The value's own escape: a backslash is written twice.
    return parts.join(u' ').replace(u"\\"_s, u"\\\\"_s);
}

// A value of a desktop entry: no line breaks.
static QString EntryValue(QString v) {
    // Backslashes are doubled first, so the backslashes added for line breaks are not doubled
    // again. Exec does not pass through here, since DesktopExecLine has already escaped it.
    v.replace(u"\\"_s, u"\\\\"_s);
    v.replace(u"\n"_s, u"\\n"_s);
    v.replace(u"\r"_s, u"\\r"_s);
    return v;
}

// exec must already be escaped by DesktopExecLine. Path and Icon are left out when empty, and
// autostart adds the GNOME enable key that GetAutoStart also reads.
QString DesktopEntryText(const QString &exec, const QString &workFolder, const QString &icon, bool autostart) {
    QStringList l;
    l << u"[Desktop Entry]"_s << u"Type=Application"_s << u"Version=1.0"_s << u"Name="_s + ProgramName()
      << u"Comment=Баланс телефонов и счетов в области уведомлений"_s << u"Exec="_s + exec;
    if (!workFolder.isEmpty()) l << u"Path="_s + EntryValue(workFolder);
    if (!icon.isEmpty()) l << u"Icon="_s + EntryValue(icon);
    l << u"Terminal=false"_s << u"Categories=Network;Utility;"_s;
    if (autostart) l << u"X-GNOME-Autostart-enabled=true"_s;
    return l.join(u'\n') + u'\n';
}

// Reads "key=value" lines of the [Desktop Entry] group.
static QMap<QString, QString> ReadDesktopEntry(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw VlError(u"Не удается прочитать файл \"%1\": %2"_s.arg(path, f.errorString()));
    QMap<QString, QString> out;
    bool inGroup = false;
    // Skips lines outside [Desktop Entry], comment lines, and lines with no '=' or starting with
    // '='. A repeated key keeps its last value, and values are not unescaped.
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[')) {
            inGroup = line == u"[Desktop Entry]"_s;
            continue;
        }
        const int eq = line.indexOf(u'=');
        if (!inGroup || eq <= 0 || line.startsWith(u'#')) continue;
        out.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return out;
}

// Autostart counts as on only when the entry exists, has a non-empty Exec, and is neither
// Hidden=true nor X-GNOME-Autostart-enabled=false, compared without regard to case.
bool GetAutoStart() {
    return Guarded(u"TfrmMain.GetAutoStart"_s, [] {
        const QString path = AutostartFilePath();
        if (!QFileInfo::exists(path)) return false;
        const QMap<QString, QString> e = ReadDesktopEntry(path);
        if (e.value(u"Exec"_s).isEmpty()) return false;
        if (e.value(u"Hidden"_s).compare(u"true"_s, Qt::CaseInsensitive) == 0) return false;
        if (e.value(u"X-GNOME-Autostart-enabled"_s).compare(u"false"_s, Qt::CaseInsensitive) == 0) return false;
        return true;
    });
}

// Parent folders are created first, since the autostart and applications folders may not exist
// yet.
static void WriteEntry(const QString &path, const QString &text, bool executable) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw VlError(u"Не удается создать каталог \"%1\""_s.arg(QFileInfo(path).absolutePath()));
    QString err;
    if (!WriteFileAtomic(path, text.toUtf8(), &err)) throw VlError(u"Не удается записать файл \"%1\": %2"_s.arg(path, err));
    // A launcher on the desktop runs only when it is executable.
    if (executable)
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

// Turning off deletes the entry, and an entry that is already missing is not an error. Turning on
// passes WorkDir= only when the cleaned work folder differs from the executable's folder, so a
// program working in its own folder starts without arguments.
void SetAutoStart(bool on, const QString &exePath, const QString &workDir) {
    Guarded(u"TfrmMain.SetAutoStart"_s, [&] {
        const QString path = AutostartFilePath();
        if (!on) {
            if (QFileInfo::exists(path) && !QFile::remove(path))
                throw VlError(u"Не удается удалить файл \"%1\""_s.arg(path));
            return;
        }
        QString dir = QDir::cleanPath(workDir);
        const QString exe = QFileInfo(exePath).absoluteFilePath();
        const QStringList args = dir == QFileInfo(exe).absolutePath() ? QStringList() : QStringList{u"WorkDir="_s + dir};
        const QString text = DesktopEntryText(DesktopExecLine(exe, args), QString(), u"vellora"_s, true);
        // An entry that is on already is left as the user or an earlier run wrote it.
        if (GetAutoStart()) return;
        // Reached only when no working entry exists, so a disabled or broken entry is replaced
        // with a fresh one.
        WriteEntry(path, text, false);
    });
}

// Only a blank triggers quotes; StoredProgramFolder strips them off again.
static QString QuotedIfBlank(const QString &path) { return path.contains(u' ') ? u'"' + path + u'"' : path; }

void SaveProgramPath(const QString &exePath) {
    Guarded(u"TfrmMain.SaveProgramPathToRegistry"_s, [&] {
        const QString path = ProgramPathFilePath();
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            throw VlError(u"Не удается создать каталог \"%1\""_s.arg(QFileInfo(path).absolutePath()));
        QString err;
        if (!WriteFileAtomic(path, QuotedIfBlank(exePath).toUtf8(), &err))
            throw VlError(u"Не удается записать файл \"%1\": %2"_s.arg(path, err));
    });
}

// Returns the stored executable's folder with a trailing slash, or an empty string when the file
// is missing, unreadable or empty. Quotes written by SaveProgramPath are removed first.
QString StoredProgramFolder() {
    QFile f(ProgramPathFilePath());
    if (!f.open(QIODevice::ReadOnly)) return QString();
    QString path = QString::fromUtf8(f.readAll()).trimmed();
    if (path.startsWith(u'"')) path = path.mid(1);
    if (path.endsWith(u'"')) path.chop(1);
    if (path.isEmpty()) return QString();
    QString folder = QFileInfo(path).absolutePath().trimmed();
    if (folder.isEmpty()) return QString();
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QString InstalledExeName() { return u"vellora"_s; }

// Without a stored path, a folder named after the program in the home folder is offered.
QString DefaultInstallFolder() {
    const QString stored = StoredProgramFolder();
    if (!stored.isEmpty()) return stored;
    return QDir::homePath() + u'/' + ProgramName() + u'/';
}

// Writes the program's picture beside it for its desktop entries.
static QString WriteIcon(const QString &folder) {
    // When the resource cannot be opened, the entries get the name "vellora" instead of a file
    // path. folder must end with '/'.
    QFile src(u":/tray/tray_icon_Vellora_48.png"_s);
    if (!src.open(QIODevice::ReadOnly)) return u"vellora"_s;
    const QString path = folder + u"vellora.png"_s;
    QString err;
    if (!WriteFileAtomic(path, src.readAll(), &err)) throw VlError(u"Не удается записать файл \"%1\": %2"_s.arg(path, err));
    return path;
}

// Returns the installed executable's path, or an empty string when the folder name is empty, the
// user declines the update, the folder is not writable or cannot be made, or the final rename
// fails.
QString InstallProgram(const TInstallChoice &choice, const QString &sourceExe, const TInstallAnswers &answers) {
    try {
        QString folder = choice.Folder.trimmed();
        if (folder.isEmpty()) {
            answers.Error(u"Ошибка"_s, u"Ошибка в названии каталога установки"_s);
            return QString();
        }
        if (!folder.endsWith(u'/')) folder += u'/';
        const QString target = folder + InstalledExeName();
        if (QFileInfo::exists(target)) {
            if (!answers.Ask(u"Обновить?"_s, u"Программа в этом каталоге уже установлена. Обновить?"_s)) return QString();
            // The installed copy stays until the new one is complete; it is only checked that it can be replaced.
            if (!QFileInfo(folder).isWritable()) {
                // A folder that is not writable is refused, because the final rename has to write
                // to the folder, not to the old file.
                answers.Error(u"Ошибка удаления"_s, u"Не удается удалить файл %1.\r\nВозможно, что программа \"%2\" уже запущена."_s
                                                     .arg(InstalledExeName(), ProgramName()));
                return QString();
            }
        }
        // QDir::mkdir creates only the last level, so a folder whose parent is missing is refused.
        if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder)) {
            answers.Error(u"Ошибка"_s, u"Не удается создать каталог "_s + folder);
            return QString();
        }
        // The copy, complete and executable under a temporary name, then one rename over the old one.
        QFile src(sourceExe);
        if (!src.open(QIODevice::ReadOnly)) throw VlError(u"Не удается прочитать \"%1\": %2"_s.arg(sourceExe, src.errorString()));
        QTemporaryFile tmp(folder + u".vellora-new-XXXXXX"_s);
        if (!tmp.open()) throw VlError(u"Не удается создать файл в каталоге \"%1\": %2"_s.arg(folder, tmp.errorString()));
        // Copies in 1 MiB blocks; an empty block with a read error aborts the copy, and so does a
        // short write.
        while (!src.atEnd()) {
            const QByteArray block = src.read(1 << 20);
            if (block.isEmpty() && src.error() != QFile::NoError) throw VlError(src.errorString());
            if (tmp.write(block) != block.size()) throw VlError(u"Не удается записать \"%1\": %2"_s.arg(tmp.fileName(), tmp.errorString()));
        }
        if (!tmp.flush()) throw VlError(tmp.errorString());
        // The sizes are compared after the flush, so a copy cut short is never put in place.
        if (src.size() != tmp.size()) throw VlError(u"Копия программы неполна: \"%1\""_s.arg(tmp.fileName()));
        tmp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                           QFile::ReadOther | QFile::ExeOther);
        tmp.close();
        // The temporary is in the target's folder, so std::rename replaces any installed file
        // under that name in one step.
        if (std::rename(QFile::encodeName(tmp.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
            answers.Error(u"Ошибка удаления"_s, u"Не удается удалить файл %1.\r\nВозможно, что программа \"%2\" уже запущена."_s
                                                 .arg(InstalledExeName(), ProgramName()));
            return QString();
        }
        // After the rename the file lives under target, so the temporary-file object must not
        // delete it when it goes out of scope.
        tmp.setAutoRemove(false);

        // The icon and entries are written only once the executable is in place; the desktop
        // launcher is made executable, the menu entry is not.
        const QString icon = WriteIcon(folder);
        const QString exec = DesktopExecLine(target, {});
        if (choice.Desktop) WriteEntry(DesktopLauncherFilePath(), DesktopEntryText(exec, folder, icon, false), true);
        if (choice.Menu) WriteEntry(MenuEntryFilePath(), DesktopEntryText(exec, folder, icon, false), false);

        if (answers.Ask(u"Запуск?"_s, u"Программа \"%1\" успешно установлена.\r\nЗапустить ее сейчас?"_s.arg(ProgramName())))
            answers.Start(target, folder);
        return target;
    } catch (...) {
        RethrowWithPrefix(u"TfrmInstall.bnInstallClick"_s);
    }
}
