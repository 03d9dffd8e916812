/*
 * Implements the browser message window in two modes that share one class. The non-modal window
 * lives on the heap and is tracked by a guarded static pointer. ShowNonModal replaces that
 * pointer, and closeEvent or the destructor clears it. The modal window lives on the caller's
 * stack, and ShowModal waits in a local event loop that closeEvent or the destructor quits. An
 * application-wide event filter closes the active window on Escape.
 */
#include "MessageForm.h"
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {
// A guarded pointer, so it reads null once the window is deleted by any route.
QPointer<TfrmMessageForm> &NonModal() {
    static QPointer<TfrmMessageForm> form;
    return form;
}

QPoint Centred(int width, int height) {
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen the window is centred in a 1024 x 768 area. Example: a 300 x 200
    // window on a 1920 x 1080 area at 0,0 goes to 810, 440.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    return {area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2};
}
}  // namespace

TfrmMessageForm::TfrmMessageForm(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmMessageForm"));
    setWindowTitle(QStringLiteral("Сообщение браузера"));
    // Deletion is left to closeEvent, which deletes only the non-modal window; the modal one is a
    // stack object.
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_wb = new QWebEngineView(this);
    m_wb->setObjectName(QStringLiteral("WB"));
    m_wb->settings()->setAttribute(QWebEngineSettings::AutoLoadImages, true);
    // A message asking for a font the system lacks falls back to the desktop's own font,
    // not to a serif face.
    m_wb->settings()->setFontFamily(QWebEngineSettings::StandardFont, QApplication::font().family());
    m_wb->settings()->setFontFamily(QWebEngineSettings::SansSerifFont, QApplication::font().family());

    auto *plBottom = new QWidget(this);
    plBottom->setObjectName(QStringLiteral("plBottom"));
    auto *bottom = new QHBoxLayout(plBottom);
    bottom->setContentsMargins(3, 3, 3, 3);
    m_close = new QPushButton(QStringLiteral("Закрыть"), plBottom);
    m_close->setObjectName(QStringLiteral("bnClose"));
    m_close->setFixedSize(113, 25);
    bottom->addWidget(m_close);
    bottom->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_wb, 1);
    layout->addWidget(plBottom, 0);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    resize(454, 286);
    // The window sees its keys before its controls (the browser view among them).
    qApp->installEventFilter(this);
}

TfrmMessageForm::~TfrmMessageForm() {
    qApp->removeEventFilter(this);
    // Clears the tracker when the window is deleted directly, as by the next ShowNonModal.
    if (NonModal() == this) NonModal() = nullptr;
    if (m_modalLoop) m_modalLoop->quit();
}

TfrmMessageForm *TfrmMessageForm::Current() { return NonModal().data(); }

void TfrmMessageForm::LoadText(const QString &html) { m_wb->setHtml(html); }

bool TfrmMessageForm::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        auto *w = qobject_cast<QWidget *>(watched);
        // Only a key released inside this window while it is active closes it; Escape in any other
        // window passes on.
        if (w && w->window() == this && isActiveWindow()) {
            close();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmMessageForm::closeEvent(QCloseEvent *event) {
    event->accept();
    // A modal window only ends the wait; ShowModal owns it and destroys it.
    if (m_modalLoop) {
        m_modalLoop->quit();
        return;
    }
    // Closing the non-modal window destroys it.
    if (NonModal() == this) {
        NonModal() = nullptr;
        deleteLater();
    }
}

TfrmMessageForm *TfrmMessageForm::ShowNonModal(const QString &html, int left, int top, int width, int height) {
    delete NonModal().data();
    auto *form = new TfrmMessageForm;
    NonModal() = form;
    // A zero or negative size falls back to 300 x 200.
    const int w = width > 0 ? width : 300, h = height > 0 ? height : 200;
    const QPoint at = left < 0 || top < 0 ? Centred(w, h) : QPoint(left, top);
    form->move(at);
    form->resize(w, h);
    form->show();
    form->LoadText(html);
    return form;
}

void TfrmMessageForm::ShowModal(const QString &html, QWidget *owner, int width, int height) {
    TfrmMessageForm form(owner);
    form.setWindowModality(Qt::ApplicationModal);
    form.resize(width, height);
    form.move(Centred(width, height));
    form.LoadText(html);
    QEventLoop loop;
    form.m_modalLoop = &loop;
    form.show();
    // DialogExec blocks here until closeEvent or the destructor quits the loop.
    loop.exec(QEventLoop::DialogExec);
    // The loop is destroyed before the form, so the pointer is cleared here to keep the form's
    // destructor from quitting a dead loop.
    form.m_modalLoop = nullptr;
    form.hide();
}
