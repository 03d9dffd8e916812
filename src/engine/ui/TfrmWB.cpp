/*
 * Builds the request engine's tool window: the session's browser page in a view above a log list,
 * split three to one in height. The session is a child of the window and the view only borrows its
 * page. Each line the session logs is inserted at the top of the list.
 */
#include "TfrmWB.h"
#include "Globals.h"
#include <QGuiApplication>
#include <QScreen>
#include <QGroupBox>
#include <QListWidget>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWebEngineView>

// The tool-window flags together with WA_ShowWithoutActivating keep show() and raise() from
// activating the window.
TfrmWB::TfrmWB(QWidget *parent) : QWidget(parent, Qt::Tool | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    m_session = new TRequestSession(this);

    auto *browserBox = new QGroupBox(QStringLiteral("Встроенный браузер"));
    m_view = new QWebEngineView;
    m_view->setPage(m_session->Browser().Page());
    m_view->setFocusPolicy(Qt::NoFocus);
    auto *bl = new QVBoxLayout(browserBox);
    bl->addWidget(m_view);

    auto *logBox = new QGroupBox(QStringLiteral("Логи"));
    m_log = new QListWidget;
    m_log->setFocusPolicy(Qt::NoFocus);
    auto *ll = new QVBoxLayout(logBox);
    ll->addWidget(m_log);

    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(browserBox);
    split->addWidget(logBox);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setSizes({3000, 1000});  // the page takes three quarters of the height from the start
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(split);

    connect(m_session, &TRequestSession::LogLineAdded, m_log, [this](const QString &line) { m_log->insertItem(0, line); });
    resize(800, 600);
}

void TfrmWB::ShowInnerBrowser() {
    setWindowTitle(ProgramName() + QStringLiteral(": Встроенный браузер"));
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen a 1024 by 768 area is assumed; qMax keeps the window at least 400
    // by 300 on small screens.
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    setGeometry(QRect(area.left() + 100, area.top() + 100, qMax(400, area.width() - 200), qMax(300, area.height() - 200)));
    show();
    raise();
}

TfrmWB::~TfrmWB() {
    // The view lets go of the page before the session deletes it.
    m_view->setPage(nullptr);
}
