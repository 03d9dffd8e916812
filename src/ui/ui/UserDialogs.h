#pragma once
// The questions, messages and file choices of the presentation windows, and "open the file
// with the desktop's program", behind one table of calls. The program's default shows real
// dialogs; without a screen it logs the text and answers "no" (nothing is chosen, nothing
// opened). Tests install their own answers.
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

enum class TMessageKind { Information, Warning, Error };

struct TUserDialogs {
    // A file name to save to, or empty when cancelled. filters: "Excel (*.xlsx);;Текст (*.txt)";
    // selectedFilter receives the chosen one.
    std::function<QString(QWidget *parent, const QString &caption, const QString &proposed, const QString &filters,
                          QString *selectedFilter)>
        SaveFileName;
    // A file to open, or empty when cancelled. filters as above.
    std::function<QString(QWidget *parent, const QString &caption, const QString &folder, const QString &filters)>
        OpenFileName;
    // A folder, or empty when cancelled.
    std::function<QString(QWidget *parent, const QString &caption)> FolderName;
    // A Yes/No question; true for Yes.
    std::function<bool(QWidget *parent, const QString &text, TMessageKind kind)> Confirm;
    std::function<void(QWidget *parent, const QString &text, TMessageKind kind)> Message;
    // Opens a file or address with the desktop's program; false when that failed.
    std::function<bool(const QUrl &url)> OpenUrl;
};

// The table in force.
TUserDialogs &UserDialogs();
// The program's default table (real dialogs; log without a screen).
TUserDialogs DefaultUserDialogs();

// Shortcuts through the table.
QString AskSaveFileName(QWidget *parent, const QString &caption, const QString &proposed, const QString &filters,
                        QString *selectedFilter = nullptr);
QString AskOpenFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filters);
QString AskFolderName(QWidget *parent, const QString &caption);
bool AskYesNo(QWidget *parent, const QString &text, TMessageKind kind = TMessageKind::Information);
void ShowMessage(QWidget *parent, const QString &text, TMessageKind kind = TMessageKind::Information);
bool OpenWithDesktop(const QString &file);

// Where export files are proposed: the user's documents folder, else the home folder.
QString ExportFolder();

// The file choice of the exports: proposes the name, asks before replacing a file
// ("Файл "x" существует! Перезаписать?") and checks that it can be replaced. Empty when
// nothing is to be written. forceTxt: the text type was chosen (the name gets ".txt").
QString ChooseExportFile(QWidget *parent, const QString &proposed, const QString &filters, bool *textChosen = nullptr);
