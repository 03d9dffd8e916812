/*
 * Builds a standalone browser window: a bar with back, forward and reload buttons and a read-only
 * address line, above a web view whose page uses a profile owned by the window. The view's signals
 * keep the address line and title current, and each finished load is relayed as DocumentComplete.
 * Callers drive the page through Navigate and RunStatement. RunStatement keeps the caller waiting
 * while it processes events until the script's callback arrives, the timeout passes, the window is
 * deleted or the program is terminating.
 */
#include "TfrmSiteBrowser.h"
#include "GoToIssa.h"
#include "Globals.h"
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QElapsedTimer>

using namespace Qt::Literals::StringLiterals;

namespace {
// Pages that ask for a new window open in this one.
class TSitePage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
protected:
    // Returning this page for every new-window request makes links and scripts aimed at a new
    // window load here, so the whole session stays in one view.
    QWebEnginePage *createWindow(WebWindowType) override { return this; }
    // Console messages from the site's scripts are dropped.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}
};
}  // namespace

TfrmSiteBrowser::TfrmSiteBrowser() : QWidget(nullptr) {
    setObjectName(u"frmSiteBrowser"_s);
    // The window deletes itself when closed; RunStatement's QPointer guard depends on this to
    // notice it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"Интернет-служба оператора"_s);
    resize(1000, 720);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(2);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(4, 4, 4, 0);
    auto *back = new QPushButton(u"Назад"_s, this);
    back->setObjectName(u"bnBack"_s);
    auto *forward = new QPushButton(u"Вперёд"_s, this);
    forward->setObjectName(u"bnForward"_s);
    auto *reload = new QPushButton(u"Обновить"_s, this);
    reload->setObjectName(u"bnReload"_s);
    m_address = new QLineEdit(this);
    m_address->setObjectName(u"edAddress"_s);
    // Only shows where the view is; the user cannot type an address.
    m_address->setReadOnly(true);
    bar->addWidget(back);
    bar->addWidget(forward);
    bar->addWidget(reload);
    bar->addWidget(m_address, 1);
    root->addLayout(bar);

    m_view = new QWebEngineView(this);
    m_view->setObjectName(u"WB"_s);
    // A profile of its own (nothing kept on disk): the session ends with the window.
    m_profile = new QWebEngineProfile(this);
    m_view->setPage(new TSitePage(m_profile, m_view));
    root->addWidget(m_view, 1);

    connect(back, &QPushButton::clicked, m_view, &QWebEngineView::back);
    connect(forward, &QPushButton::clicked, m_view, &QWebEngineView::forward);
    connect(reload, &QPushButton::clicked, m_view, &QWebEngineView::reload);
    connect(m_view, &QWebEngineView::urlChanged, this, [this](const QUrl &u) { m_address->setText(u.toString()); });
    connect(m_view, &QWebEngineView::titleChanged, this, [this](const QString &t) {
        setWindowTitle(t.isEmpty() ? u"Интернет-служба оператора"_s : t + u" - Интернет-служба оператора"_s);
    });
    // Also fires for failed loads, with ok false, and reports the view's URL at that moment.
    connect(m_view, &QWebEngineView::loadFinished, this,
            [this](bool ok) { emit DocumentComplete(m_view->url(), ok); });
}

void TfrmSiteBrowser::Navigate(const QUrl &url) { m_view->setUrl(url); }

QString TfrmSiteBrowser::Address() const { return m_view->url().toString(); }

QString TfrmSiteBrowser::RunStatement(const QString &statement, int timeoutMs) {
    // Events are processed while waiting, so the window may be closed and deleted meanwhile; the
    // guard then ends the loop.
    QPointer<TfrmSiteBrowser> self(this);
    // The callback holds shared copies of the answer and flag, so it stays valid if it arrives
    // after a timeout has returned.
    auto answer = std::make_shared<QString>();
    auto done = std::make_shared<bool>(false);
    m_view->page()->runJavaScript(GuardedPageScript(statement), [answer, done](const QVariant &v) {
        *answer = v.toString();
        *done = true;
    });
    QElapsedTimer t;
    t.start();
    // Each round processes events for at most 10 ms, then sleeps 5 ms.
    while (!*done && self && t.elapsed() < timeoutMs && !RunFlags().Terminating) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    // A timeout, the window's deletion and termination all end here with the same error text.
    if (!*done) return u"Error: нет ответа страницы"_s;
    return *answer;
}
