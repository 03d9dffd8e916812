/*
 * Builds a small, partly transparent tool window holding two bold labels, shown without taking
 * focus. The constructor lays it out and sizes it. ShowNow then centres it on the primary screen,
 * shows it and runs pending non-input events, so the window is drawn before the caller's long work
 * starts.
 */
#include "TfrmOpenSetupProgress.h"
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TfrmOpenSetupProgress::TfrmOpenSetupProgress(const QString &caption)
    : QWidget(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint) {
    setObjectName(u"frmOpenSetupProgress"_s);
    setWindowTitle(caption);
    // 200 out of 255 gives an opacity of about 0.78.
    setWindowOpacity(200.0 / 255.0);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto *first = new QLabel(u"Открывается окно настроек программы"_s);
    first->setObjectName(u"lblOpening"_s);
    first->setStyleSheet(u"QLabel { color: maroon; font-weight: bold; }"_s);
    auto *second = new QLabel(u"Пожалуйста, подождите немного..."_s);
    second->setObjectName(u"lblWait"_s);
    second->setStyleSheet(u"QLabel { color: navy; font-weight: bold; }"_s);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(24, 16, 24, 16);
    v->addWidget(first, 0, Qt::AlignHCenter);
    v->addWidget(second, 0, Qt::AlignHCenter);
    // Sizing here gives rect() its final size, so the centring in ShowNow uses the real window
    // size.
    adjustSize();
}

void TfrmOpenSetupProgress::ShowNow() {
    // Example: a free area of 1920x1040 has its centre near (960,520), and a 300x80 window's rect
    // centre is near (150,40), so the window moves to about (810,480). With no primary screen the
    // window is not moved.
    if (const QScreen *s = QApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
    show();
    // Painted before the dialog's building keeps the event loop busy.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
