/*
 * Dialog that takes one phone's site password and signs in on the operator's site in a
 * TfrmSiteBrowser window. Prepare fills the labels and any remembered password; Enter stores or
 * drops the password and calls OpenOperatorSite. That opens the browser and either runs a site
 * script step by step (RunSiteScript) or navigates to the recipe's address and leaves the filling
 * to RunRecipe, started by Timer1 once the browser reports a loaded document. All waiting goes
 * through Pause, which processes events and gives up when the dialog was closed or the program is
 * terminating. Closing brings the browser forward, detaches its signals and accepts the dialog,
 * leaving the browser open.
 */
#include "TfrmGoToIssa.h"
#include "Errors.h"
#include "Globals.h"
#include "TLogger.h"
#include "TfrmSiteBrowser.h"
#include "UserDialogs.h"
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {
// Used both as the window title and as the enter button's text.
const QString kCaption = u"Войти в Интернет-службу"_s;
// Thrown inside the sign-in when the user closed the dialog: nothing is reported.
struct TExitRequested {};
}  // namespace

TfrmGoToIssa::TfrmGoToIssa(const QString &storePath, QWidget *parent) : QDialog(parent), m_storePath(storePath) {
    setObjectName(u"frmGoToIssa"_s);
    setWindowTitle(kCaption);
    auto *root = new QVBoxLayout(this);
    auto *group = new QGroupBox(this);
    auto *g = new QGridLayout(group);
    g->addWidget(new QLabel(u"Оператор:"_s, group), 0, 0);
    lblOperator = new QLabel(group);
    lblOperator->setObjectName(u"lblOperator"_s);
    g->addWidget(lblOperator, 0, 1);
    g->addWidget(new QLabel(u"Телефон:"_s, group), 1, 0);
    lblPhone = new QLabel(group);
    lblPhone->setObjectName(u"lblPhone"_s);
    g->addWidget(lblPhone, 1, 1);
    g->addWidget(new QLabel(u"Пароль:"_s, group), 2, 0);
    edPassword = new QLineEdit(group);
    edPassword->setObjectName(u"edPassword"_s);
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setMinimumWidth(220);
    g->addWidget(edPassword, 2, 1);
    cbSavePassword = new QCheckBox(u"Запомнить пароль"_s, group);
    cbSavePassword->setObjectName(u"cbSavePassword"_s);
    g->addWidget(cbSavePassword, 3, 1);
    root->addWidget(group);
    auto *buttons = new QHBoxLayout;
    bnEnter = new QPushButton(kCaption, this);
    bnEnter->setObjectName(u"bnEnter"_s);
    bnExit = new QPushButton(u"Закрыть"_s, this);
    bnExit->setObjectName(u"bnExit"_s);
    bnEnter->setAutoDefault(false);
    bnExit->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(bnEnter);
    buttons->addWidget(bnExit);
    root->addLayout(buttons);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // Enter stays enabled only while the password field is non-empty.
    connect(edPassword, &QLineEdit::textChanged, this, [this](const QString &t) { bnEnter->setEnabled(!t.isEmpty()); });
    // The flag makes any running Pause return false, which stops a sign-in in progress.
    connect(bnExit, &QPushButton::clicked, this, [this] {
        m_exitRequested = true;
        done(QDialog::Rejected);
    });
    connect(bnEnter, &QPushButton::clicked, this, [this] { GuardEntry([this] { Enter(); }); });

    // Single-shot, started by the browser's DocumentComplete while a recipe is pending, so
    // RunRecipe runs one second after the page has loaded.
    Timer1.setSingleShot(true);
    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, [this] { GuardEntry([this] { RunRecipe(); }); });
}

TfrmGoToIssa::~TfrmGoToIssa() = default;

void TfrmGoToIssa::Prepare(const QString &operatorName, const QString &login, const QString &entryScript,
                           const TGoToIssaRec &recipe, const QString &alias) {
    Guarded(u"TfrmGoToIssa.OpenSiteForPhone"_s, [&] {
        m_login = login;
        m_entryScript = entryScript;
        m_recipe = recipe;
        // A remembered password fills the field and ticks the box; otherwise the field stays
        // empty.
        const QString remembered = TGoToIssaStore(m_storePath).RememberedPassword(login);
        lblOperator->setText(operatorName);
        lblPhone->setText(GoToIssaPhoneLabel(login, alias));
        if (!remembered.isEmpty()) {
            edPassword->setText(remembered);
            cbSavePassword->setChecked(true);
        } else {
            // Setting no text emits no textChanged, so the button must be disabled here for the
            // empty field.
            bnEnter->setEnabled(false);
        }
    });
}

void TfrmGoToIssa::OpenSiteForPhone(const QString &operatorName, const QString &login, const QString &entryScript,
                                    const TGoToIssaRec &recipe, const QString &alias) {
    Prepare(operatorName, login, entryScript, recipe, alias);
    // Blocks until Closing accepts or Close rejects the dialog.
    exec();
}

void TfrmGoToIssa::keyPressEvent(QKeyEvent *e) {
    // Escape goes through bnExit so it also sets the exit flag.
    if (e->key() == Qt::Key_Escape) {
        bnExit->click();
        return;
    }
    // Return and Enter are consumed whether or not the enter button is enabled.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (bnEnter->isEnabled()) bnEnter->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

// The window's close button comes here too, and it must also stop a running Pause.
void TfrmGoToIssa::reject() {
    m_exitRequested = true;
    QDialog::reject();
}

// Each pass checks the flags, handles events for up to 10 ms, then sleeps the remaining time
// capped at 10 ms; for ms 25 with 20 ms elapsed it sleeps 5. The flags are checked again after the
// loop.
bool TfrmGoToIssa::Pause(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (m_exitRequested || RunFlags().Terminating) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(ulong(std::clamp<qint64>(qint64(ms) - t.elapsed(), 0, 10)));
    }
    return !m_exitRequested && !RunFlags().Terminating;
}

void TfrmGoToIssa::Enter() {
    Guarded(u"TfrmGoToIssa.bnEnterClick"_s, [&] {
        // The checkbox decides whether the password is kept or forgotten, before the site is
        // opened.
        TGoToIssaStore(m_storePath).SetRememberedPassword(m_login, edPassword->text(), cbSavePassword->isChecked());
        OpenOperatorSite();
    });
}

void TfrmGoToIssa::Fail(const QString &text) {
    // Kept for LastFailure, then logged and shown.
    m_lastFailure = text;
    Log(text, true);
    ShowMessage(this, text, TMessageKind::Warning);
}

void TfrmGoToIssa::OpenOperatorSite() {
    // Reset for each sign-in attempt.
    m_lastFailure.clear();
    m_recipePending = false;
    try {
        // Each attempt gets a new browser; its DocumentComplete sets the loaded flag that
        // RunSiteScript waits on and starts Timer1 while a recipe is pending.
        m_browser = new TfrmSiteBrowser;
        connect(m_browser.data(), &TfrmSiteBrowser::DocumentComplete, this, [this](const QUrl &, bool) {
            m_siteDocumentLoaded = true;
            if (m_recipePending) Timer1.start();
        });
        m_browser->showMinimized();
        m_browser->showNormal();
        // A close during the first second ends through Closing.
        if (!Pause(1000)) return Closing();
    } catch (...) {
        Fail(u"Невозможно открыть окно браузера!"_s);
    }
    m_lastCommand.clear();
    try {
        if (!m_browser) throw VlError(u"нет окна браузера"_s);
        // A script is tried first; false means there is none, so the recipe path follows.
        if (!RunSiteScript()) {
            // Set before navigating so the page's DocumentComplete starts Timer1.
            m_recipePending = true;
            if (!m_recipe.Defined || m_recipe.Url.isEmpty()) throw VlError(u"нет ни сценария входа, ни рецепта"_s);
            m_browser->Navigate(QUrl::fromUserInput(m_recipe.Url));
        }
    } catch (const TExitRequested &) {
    } catch (...) {
        // The last command is added only when a script statement failed.
        QString text = u"Произошла нераспознанная ошибка.\r\nВозможно, произошли какие-то изменения на сайте оператора."_s;
        if (!m_lastCommand.isEmpty()) text += u"\r\nОшибка произошла при выполнении команды:\r\n"_s + m_lastCommand;
        Log(u"TfrmGoToIssa.OpenOperatorSite -- > "_s + ExceptionMessage(std::current_exception()), true);
        Fail(text);
    }
}

bool TfrmGoToIssa::RunSiteScript() {
    // ChooseSiteScript picks between the script stored for the login and the entry's script; with
    // neither, the caller uses the recipe.
    const QString script = ChooseSiteScript(TGoToIssaStore(m_storePath).Script(m_login), m_entryScript);
    if (script.isEmpty()) return false;
    auto raise = [this] {
        if (m_browser) {
            m_browser->raise();
            m_browser->activateWindow();
        }
    };
    try {
        m_siteDocumentLoaded = false;
        // A blank page is loaded first, and the script starts only after a second's pause and a
        // reported document load.
        m_browser->Navigate(QUrl(u"about:blank"_s));
        if (!Pause(1000)) throw TExitRequested{};
        raise();
        while (!m_siteDocumentLoaded)
            if (!Pause(100)) throw TExitRequested{};
        raise();
        for (const QString &statement : SplitSiteScript(script)) {
            const TSiteStep step = PrepareSiteStep(statement, m_login, edPassword->text());
            // Waits for the next document load or the step's time, whichever comes first; running
            // out of time is not an error.
            if (step.What == TSiteStep::WaitBrowser) {
                QElapsedTimer t;
                t.start();
                m_siteDocumentLoaded = false;
                while (!m_siteDocumentLoaded && t.elapsed() < step.Milliseconds)
                    if (!Pause(100)) throw TExitRequested{};
            } else if (step.What == TSiteStep::Sleep) {
                if (!Pause(step.Milliseconds)) throw TExitRequested{};
            } else {
                if (!m_browser) throw VlError(u"окно браузера закрыто"_s);
                const QString error = m_browser->RunStatement(step.Code);
                if (!error.isEmpty()) {
                    // The written form of the failing statement goes into the error shown by
                    // OpenOperatorSite.
                    m_lastCommand = step.Written;
                    throw VlError(error);
                }
                // A 300 ms pause follows every statement that ran without error.
                if (!Pause(300)) throw TExitRequested{};
            }
        }
    } catch (...) {
        // Every exit, including TExitRequested, passes Closing before the exception goes on to
        // OpenOperatorSite.
        Closing();
        throw;
    }
    Closing();
    return true;
}

// Tries the recipe's variants in order; statements of the first variant are spaced by 200 ms
// pauses, later variants run without pauses. The first variant whose statements all run without
// error ends the sign-in; if none does, the last error is thrown to Guarded.
void TfrmGoToIssa::RunRecipe() {
    Guarded(u"TfrmGoToIssa.Timer1Timer"_s, [&] {
        Timer1.stop();
        // Clearing the flag keeps later document loads from starting the recipe again.
        if (!m_recipePending || !m_browser) return;
        m_recipePending = false;
        const QList<QStringList> variants = RecipeVariants(m_recipe, m_login, edPassword->text());
        QString lastError;
        for (int v = 0; v < variants.size(); ++v) {
            bool ok = true;
            for (const QString &statement : variants.at(v)) {
                if (!m_browser) throw VlError(u"окно браузера закрыто"_s);
                lastError = m_browser->RunStatement(statement);
                if (!lastError.isEmpty()) {
                    ok = false;
                    break;
                }
                if (v == 0 && !Pause(200)) return Closing();
            }
            if (ok) {
                Pause(100);
                Closing();
                return;
            }
        }
        m_lastFailure = u"ни один способ заполнить форму входа не подошёл: "_s + lastError;
        throw VlError(m_lastFailure);
    });
}

// Brings the browser forward, handles events for 100 ms, then disconnects every browser signal to
// this dialog so later page loads start nothing; the dialog is accepted only while shown.
void TfrmGoToIssa::Closing() {
    if (m_browser) {
        m_browser->raise();
        m_browser->activateWindow();
    }
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (m_browser) disconnect(m_browser.data(), nullptr, this, nullptr);
    m_recipePending = false;
    if (isVisible()) done(QDialog::Accepted);
}
