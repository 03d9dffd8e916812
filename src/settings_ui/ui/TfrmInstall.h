#pragma once
// The installer window: the folder to install into, a launcher on the desktop and an entry in
// the applications menu, "Установить" and "Отмена".
#include "DesktopIntegration.h"
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

class TfrmInstall : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInstall(QWidget *parent = nullptr);
    // The questions and refusals; real message boxes unless set.
    TInstallAnswers &Answers() { return m_answers; }
    QLineEdit *edPath() const { return m_path; }
    QCheckBox *cbDesctop() const { return m_desktop; }
    QCheckBox *cbStart() const { return m_start; }
    QPushButton *bnInstall() const { return m_install; }
    // Installs; the window closes after a done installation and stays after a refusal.
    void bnInstallClick();
    QString Installed() const { return m_installed; }

private:
    void bnChooseDirClick();
    TInstallAnswers m_answers;
    QLineEdit *m_path;
    QCheckBox *m_desktop, *m_start;
    QPushButton *m_install;
    QString m_installed;
};

// The installer mode: the window, or without a screen an installation into "InstallDir="
// (default: the proposed folder) with the window's defaults ("/Desktop=No", "/Menu=Yes"
// change them). Returns the process's exit code.
int RunInstaller(const QStringList &args);
