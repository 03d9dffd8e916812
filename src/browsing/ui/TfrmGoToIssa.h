#pragma once
// TfrmGoToIssa: asks for the site password of one phone (optionally remembered in
// "GoToIssa.ini"), opens the operator's self-service site in the program's browser window and
// signs in by the login's or the entry's script, or by the entry's recipe. The browser window
// then stays with the user.
#include "GoToIssa.h"
#include "TfrmSiteBrowser.h"
#include <QDialog>
#include <QPointer>
#include <QTimer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;


class TfrmGoToIssa : public QDialog {
    Q_OBJECT
public:
    // storePath: "GoToIssa.ini".
    explicit TfrmGoToIssa(const QString &storePath, QWidget *parent = nullptr);
    ~TfrmGoToIssa() override;

    // Fills the dialog for the phone (steps before the modal display).
    void Prepare(const QString &operatorName, const QString &login, const QString &entryScript,
                 const TGoToIssaRec &recipe, const QString &alias);
    // Prepare, then the modal display.
    void OpenSiteForPhone(const QString &operatorName, const QString &login, const QString &entryScript,
                          const TGoToIssaRec &recipe, const QString &alias);
    // The browser window the last sign-in opened (null once the user closed it).
    TfrmSiteBrowser *Browser() const { return m_browser.data(); }
    // The message the last failed sign-in showed; empty when none.
    QString LastFailure() const { return m_lastFailure; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void reject() override;

private:
    void Enter();
    void OpenOperatorSite();
    bool RunSiteScript();
    void RunRecipe();
    void Closing();
    // Waits ms while processing events; false when the user closed the dialog meanwhile.
    bool Pause(int ms);
    void Fail(const QString &text);

    QString m_storePath;
    QString m_login;
    QString m_entryScript;
    TGoToIssaRec m_recipe;
    bool m_exitRequested = false;
    bool m_siteDocumentLoaded = false;
    bool m_recipePending = false;
    QString m_lastCommand;
    QString m_lastFailure;
    QPointer<TfrmSiteBrowser> m_browser;

    QLabel *lblOperator = nullptr;
    QLabel *lblPhone = nullptr;
    QLineEdit *edPassword = nullptr;
    QCheckBox *cbSavePassword = nullptr;
    QPushButton *bnEnter = nullptr;
    QPushButton *bnExit = nullptr;
    QTimer Timer1;
};
