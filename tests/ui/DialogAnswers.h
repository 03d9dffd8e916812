#pragma once
// Answers the windows' questions and file choices in tests and records what they said.
#include "UserDialogs.h"
#include <QStringList>
#include <QUrl>

struct TDialogAnswers {
    QStringList Messages;   // every message and question, in order
    QString SaveAs;         // the file name the save dialog gives (empty: cancelled)
    QString SaveFilter;     // the filter the user picks
    QString ProposedName;   // what the save dialog proposed
    QString OpenFile;       // the file the open dialog gives (empty: cancelled)
    QString OpenFilters;    // the filters the open dialog offered
    QString Folder;         // the folder the folder dialog gives (empty: cancelled)
    bool Yes = true;        // the answer to every question
    QList<QUrl> Opened;     // what was opened with the desktop's program

    TDialogAnswers() {
        TUserDialogs d;
        d.SaveFileName = [this](QWidget *, const QString &, const QString &proposed, const QString &filters,
                                QString *selected) {
            ProposedName = proposed;
            if (selected) *selected = SaveFilter.isEmpty() ? filters.section(QStringLiteral(";;"), 0, 0) : SaveFilter;
            return SaveAs;
        };
        d.OpenFileName = [this](QWidget *, const QString &, const QString &, const QString &filters) {
            OpenFilters = filters;
            return OpenFile;
        };
        d.FolderName = [this](QWidget *, const QString &) { return Folder; };
        d.Confirm = [this](QWidget *, const QString &text, TMessageKind) {
            Messages << text;
            return Yes;
        };
        d.Message = [this](QWidget *, const QString &text, TMessageKind) { Messages << text; };
        d.OpenUrl = [this](const QUrl &url) {
            Opened << url;
            return true;
        };
        UserDialogs() = d;
    }
    ~TDialogAnswers() { UserDialogs() = DefaultUserDialogs(); }
};
