#pragma once
// The questions, messages and file choices of the plugin editor behind one table of calls.
// The program's default shows real dialogs; without a screen it answers as a user who
// cancels (nothing is chosen, a question gets its "no" answer). Tests install their own.
#include <QString>
#include <functional>

class QWidget;

enum class TEditorAnswer { Yes, No, Cancel };
enum class TEditorMessage { Information, Warning, Error };

struct TEditorDialogs {
    // A file to open (empty: cancelled). filters as for QFileDialog ("Плагины (*.jsvl)").
    std::function<QString(QWidget *parent, const QString &caption, const QString &folder, const QString &filters)>
        OpenFileName;
    // A file to save to (empty: cancelled); selectedFilter receives the chosen filter. The
    // dialog does not ask about replacing a file: the editor asks itself.
    std::function<QString(QWidget *parent, const QString &caption, const QString &folder, const QString &filters,
                          QString *selectedFilter)>
        SaveFileName;
    // A question with Yes and No, and Cancel when withCancel.
    std::function<TEditorAnswer(QWidget *parent, const QString &caption, const QString &text, bool withCancel)> Ask;
    // A message box with its caption.
    std::function<void(QWidget *parent, const QString &caption, const QString &text, TEditorMessage kind)> Message;
};

// The table in force.
TEditorDialogs &EditorDialogs();
// The program's default table.
TEditorDialogs DefaultEditorDialogs();
