/*
 * Builds the default table of editor dialog callbacks and keeps the one table in force. Each
 * callback first checks for a headless Qt platform. There it shows nothing: file choices return an
 * empty name, questions and messages are logged, and a question gets No. Otherwise it shows the
 * matching QFileDialog or QMessageBox.
 */
#include "EditorDialogs.h"
#include "TLogger.h"
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

using namespace Qt::StringLiterals;

namespace {
// True for the offscreen and minimal platforms, where no window can be shown.
bool Headless() {
    const QString platform = QGuiApplication::platformName();
    return platform == u"offscreen"_s || platform == u"minimal"_s;
}
}  // namespace

TEditorDialogs DefaultEditorDialogs() {
    TEditorDialogs d;
    d.OpenFileName = [](QWidget *parent, const QString &caption, const QString &folder, const QString &filters) {
        if (Headless()) return QString();
        return QFileDialog::getOpenFileName(parent, caption, folder, filters);
    };
    d.SaveFileName = [](QWidget *parent, const QString &caption, const QString &folder, const QString &filters,
                        QString *selectedFilter) {
        if (Headless()) return QString();
        return QFileDialog::getSaveFileName(parent, caption, folder, filters, selectedFilter,
                                            QFileDialog::DontConfirmOverwrite);
    };
    d.Ask = [](QWidget *parent, const QString &caption, const QString &text, bool withCancel) {
        if (Headless()) {
            Log(caption + u": "_s + QString(text).replace(u"\r\n"_s, u" "_s) + u" (без экрана: нет)"_s);
            return TEditorAnswer::No;
        }
        QMessageBox box(QMessageBox::Question, caption, text,
                        withCancel ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel
                                   : QMessageBox::Yes | QMessageBox::No,
                        parent);
        // With Cancel offered, Enter picks Yes; with only Yes and No, Enter picks No.
        box.setDefaultButton(withCancel ? QMessageBox::Yes : QMessageBox::No);
        switch (box.exec()) {
        case QMessageBox::Yes: return TEditorAnswer::Yes;
        case QMessageBox::No: return TEditorAnswer::No;
        // Any other result of exec maps to Cancel when it was offered, and to No otherwise.
        default: return withCancel ? TEditorAnswer::Cancel : TEditorAnswer::No;
        }
    };
    d.Message = [](QWidget *parent, const QString &caption, const QString &text, TEditorMessage kind) {
        if (Headless()) {
            Log(caption + u": "_s + QString(text).replace(u"\r\n"_s, u" "_s), kind == TEditorMessage::Error);
            return;
        }
        const auto icon = kind == TEditorMessage::Error     ? QMessageBox::Critical
                          : kind == TEditorMessage::Warning ? QMessageBox::Warning
                                                            : QMessageBox::Information;
        QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
        box.exec();
    };
    return d;
}

TEditorDialogs &EditorDialogs() {
    // Created on the first call; assigning through the returned reference replaces the callbacks
    // for every later caller.
    static TEditorDialogs dialogs = DefaultEditorDialogs();
    return dialogs;
}
