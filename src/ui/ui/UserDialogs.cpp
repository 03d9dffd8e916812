/*
 * Builds the table of dialog calls and routes every prompt through it. DefaultUserDialogs fills
 * each entry with a lambda that first checks Headless. On the offscreen or minimal Qt platform it
 * logs the text and returns an empty name or false. Otherwise it shows the real Qt dialog.
 * UserDialogs keeps one static table built from those defaults on first use, and the Ask*,
 * ShowMessage and OpenWithDesktop shortcuts always call through it, so a table assigned by tests
 * takes effect everywhere. ChooseExportFile chains the save dialog, suffix fixing, the overwrite
 * question and writability checks.
 */
#include "UserDialogs.h"
#include "Globals.h"
#include "TLogger.h"
#include <QDesktopServices>
#include <QDir>
#include <QStandardPaths>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>

using namespace Qt::StringLiterals;

namespace {
// Decided only by the Qt platform plugin name: any platform other than "offscreen" or "minimal"
// gets real dialogs.
bool Headless() {
    const QString platform = QGuiApplication::platformName();
    return platform == u"offscreen"_s || platform == u"minimal"_s;
}
}  // namespace

TUserDialogs DefaultUserDialogs() {
    TUserDialogs d;
    d.SaveFileName = [](QWidget *parent, const QString &caption, const QString &proposed, const QString &filters,
                        QString *selectedFilter) -> QString {
        if (Headless()) {
            Log(caption + u": без экрана файл не выбран"_s);
            return QString();
        }
        // Qt's own overwrite question is turned off because ChooseExportFile asks its own after
        // fixing the suffix, when the name may differ from the one picked.
        return QFileDialog::getSaveFileName(parent, caption, proposed, filters, selectedFilter,
                                            QFileDialog::DontConfirmOverwrite);
    };
    d.OpenFileName = [](QWidget *parent, const QString &caption, const QString &folder, const QString &filters) {
        if (Headless()) {
            Log(caption + u": без экрана файл не выбран"_s);
            return QString();
        }
        return QFileDialog::getOpenFileName(parent, caption, folder, filters);
    };
    d.FolderName = [](QWidget *parent, const QString &caption) -> QString {
        if (Headless()) {
            Log(caption + u" без экрана папка не выбрана"_s);
            return QString();
        }
        return QFileDialog::getExistingDirectory(parent, caption, ExportFolder());
    };
    d.Confirm = [](QWidget *parent, const QString &text, TMessageKind kind) {
        if (Headless()) {
            // Line breaks become spaces so the question fits one log line; the copy leaves the
            // caller's text untouched.
            Log(QString(text).replace(u"\r\n"_s, u" "_s) + u" (без экрана: нет)"_s);
            return false;
        }
        const auto icon = kind == TMessageKind::Warning ? QMessageBox::Warning : QMessageBox::Question;
        QMessageBox box(icon, ProgramName(), text, QMessageBox::Yes | QMessageBox::No, parent);
        // No is the default button, so pressing Enter never agrees by accident.
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    };
    d.Message = [](QWidget *parent, const QString &text, TMessageKind kind) {
        if (Headless()) {
            // Only the Error kind sets the log's second argument; Warning and Information are
            // logged alike.
            Log(QString(text).replace(u"\r\n"_s, u" "_s), kind == TMessageKind::Error);
            return;
        }
        const auto icon = kind == TMessageKind::Error     ? QMessageBox::Critical
                          : kind == TMessageKind::Warning ? QMessageBox::Warning
                                                          : QMessageBox::Information;
        QMessageBox box(icon, ProgramName(), text, QMessageBox::Ok, parent);
        box.exec();
    };
    d.OpenUrl = [](const QUrl &url) {
        if (Headless()) {
            Log(u"Без экрана файл не открывается: "_s + url.toDisplayString(QUrl::PreferLocalFile));
            return false;
        }
        const bool ok = QDesktopServices::openUrl(url);
        if (!ok) Log(u"Не удалось открыть "_s + url.toDisplayString(QUrl::PreferLocalFile), true);
        return ok;
    };
    return d;
}

TUserDialogs &UserDialogs() {
    // Built once, on the first call; callers get a reference, so assigning to it replaces the
    // calls for every later shortcut.
    static TUserDialogs dialogs = DefaultUserDialogs();
    return dialogs;
}

QString AskSaveFileName(QWidget *parent, const QString &caption, const QString &proposed, const QString &filters,
                        QString *selectedFilter) {
    return UserDialogs().SaveFileName(parent, caption, proposed, filters, selectedFilter);
}

QString AskOpenFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filters) {
    return UserDialogs().OpenFileName(parent, caption, folder, filters);
}

QString AskFolderName(QWidget *parent, const QString &caption) { return UserDialogs().FolderName(parent, caption); }

bool AskYesNo(QWidget *parent, const QString &text, TMessageKind kind) {
    return UserDialogs().Confirm(parent, text, kind);
}

void ShowMessage(QWidget *parent, const QString &text, TMessageKind kind) { UserDialogs().Message(parent, text, kind); }

bool OpenWithDesktop(const QString &file) { return UserDialogs().OpenUrl(QUrl::fromLocalFile(file)); }

QString ExportFolder() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when Qt reports no documents folder or the reported one does
    // not exist.
    return !dir.isEmpty() && QDir(dir).exists() ? dir : QDir::homePath();
}

QString ChooseExportFile(QWidget *parent, const QString &proposed, const QString &filters, bool *textChosen) {
    QString selected;
    QString name = AskSaveFileName(parent, u"Сохранить как"_s, proposed, filters, &selected);
    // On cancel textChosen is left as it was.
    if (name.isEmpty()) return QString();
    // Either sign chooses text: filter "Excel (*.xlsx)" with the name "report.TXT" still counts as
    // text.
    const bool text = selected.contains(u"*.txt"_s) || name.endsWith(u".txt"_s, Qt::CaseInsensitive);
    if (textChosen) *textChosen = text;
    const QString suffix = text ? u".txt"_s : u".xlsx"_s;
    if (text) {
        // completeBaseName drops only the last suffix: "a/rep.v1.xlsx" becomes "a/rep.v1.txt", and
        // "a/rep" becomes "a/rep.txt".
        if (!name.endsWith(suffix, Qt::CaseInsensitive)) name = QFileInfo(name).path() + u'/' +
                                                               QFileInfo(name).completeBaseName() + suffix;
    } else if (QFileInfo(name).suffix().isEmpty()) {
        name += suffix;
    }
    const QFileInfo fi(name);
    // Checked after the suffix is fixed, so the question names the file that will actually be
    // written.
    if (fi.exists()) {
        if (!AskYesNo(parent, u"Файл \""_s + name + u"\" существует! Перезаписать?"_s, TMessageKind::Warning))
            return QString();
        // The new file replaces the old one whole once it is written; here only the right to
        // replace it is checked.
        if (fi.isDir() || !fi.isWritable() || !QFileInfo(fi.absolutePath()).isWritable()) {
            // Reached when the name is a folder, the file is read-only or its folder cannot be
            // written to; the user already agreed to replace it, yet nothing is returned.
            ShowMessage(parent,
                        u"Файл \""_s + name + u"\" не может быть перезаписан.\r\nВозможно он уже открыт в Excel"_s,
                        TMessageKind::Error);
            return QString();
        }
    }
    return name;
}
