// The browser message window of script plugins: one non-modal window that a new message
// replaces, Esc closes it wherever the focus is, a modal one for a run's report. Its picture
// goes to VELLORA_SCREENSHOT_DIR (the repository keeps it in docs/screenshots).
#include "MessageForm.h"
#include "TestSupport.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

bool Pump(const std::function<bool()> &done, int limitMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

bool Loaded(TfrmMessageForm *f) {
    bool finished = false;
    QObject::connect(f->WB(), &QWebEngineView::loadFinished, f, [&] { finished = true; });
    return Pump([&] { return finished; });
}

QString PageText(TfrmMessageForm *f) {
    QString text;
    bool done = false;
    f->WB()->page()->toPlainText([&](const QString &t) {
        text = t;
        done = true;
    });
    Pump([&] { return done; });
    return text;
}

void ReleaseEsc(QWidget *target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

TEST(MessageForm, NonModalIsReplacedAndClosedByEsc) {
    TfrmMessageForm *first = TfrmMessageForm::ShowNonModal(u"<h3>Первое</h3>"_s, 100, 120, 400, 250);
    ASSERT_TRUE(Loaded(first));
    EXPECT_EQ(TfrmMessageForm::Current(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), u"Сообщение браузера"_s);
    EXPECT_EQ(first->size(), QSize(400, 250));
    EXPECT_EQ(first->pos(), QPoint(100, 120));
    EXPECT_TRUE(first->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(first->CloseButton()->text(), u"Закрыть"_s);
    EXPECT_EQ(PageText(first), u"Первое"_s);

    // A second message replaces the open window, at its own place and size.
    QPointer<TfrmMessageForm> old = first;
    TfrmMessageForm *second = TfrmMessageForm::ShowNonModal(u"<p>Второе</p>"_s, -1, -1, 300, 200);
    EXPECT_TRUE(old.isNull());
    ASSERT_TRUE(Loaded(second));
    EXPECT_EQ(TfrmMessageForm::Current(), second);
    EXPECT_EQ(second->size(), QSize(300, 200));

    // Esc released in the browser area closes it, as on the button.
    second->activateWindow();
    Pump([&] { return second->isActiveWindow(); }, 3000);
    QPointer<TfrmMessageForm> gone = second;
    QWidget *area = second->WB()->focusProxy() ? second->WB()->focusProxy() : second->WB();
    ReleaseEsc(area);
    EXPECT_TRUE(Pump([&] { return gone.isNull(); }, 3000));
    EXPECT_EQ(TfrmMessageForm::Current(), nullptr);

    // The next message makes a fresh window; an empty text shows an empty page.
    TfrmMessageForm *third = TfrmMessageForm::ShowNonModal(QString(), -1, -1, 300, 200);
    ASSERT_TRUE(Loaded(third));
    EXPECT_TRUE(third->isVisible());
    EXPECT_TRUE(PageText(third).isEmpty());
    QPointer<TfrmMessageForm> closed = third;
    third->CloseButton()->click();
    EXPECT_TRUE(Pump([&] { return closed.isNull(); }, 3000));
}

// The report of a run: a modal window the caller waits for until the user closes it.
TEST(MessageForm, ModalWaitsUntilClosed) {
    bool sawIt = false;
    QTimer::singleShot(0, [&] {
        Pump([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *f = qobject_cast<TfrmMessageForm *>(w); f && f->IsModalRun() && f->isVisible()) {
                    sawIt = f->size() == QSize(600, 500);
                    f->CloseButton()->click();
                    return true;
                }
            return false;
        });
    });
    QElapsedTimer t;
    t.start();
    TfrmMessageForm::ShowModal(u"<p>Отчёт</p>"_s, nullptr);
    EXPECT_TRUE(sawIt);
    EXPECT_LT(t.elapsed(), 20000);
}

// The window as a user sees it, with a script plugin's message.
TEST(MessageForm, Screenshot) {
    QTemporaryDir tmp;
    const QString env = qEnvironmentVariable("VELLORA_SCREENSHOT_DIR");
    const QString dir = env.isEmpty() ? tmp.path() : env;
    QDir().mkpath(dir);
    TfrmMessageForm *f = TfrmMessageForm::ShowNonModal(
        u"<html><body style=\"font-family: verdana; font-size:12px\"><h3>Баланс получен</h3>"
        "<p>Плагин <b>«Пример: личный кабинет оператора»</b> вошёл в кабинет и прочитал:</p>"
        "<table border=\"1\" style=\"font-family: verdana; font-size:12px\"><tr><th>Параметр</th><th>Значение</th></tr>"
        "<tr><td>Balance</td><td>123.45</td></tr><tr><td>TarifPlan</td><td>Лёгкий</td></tr>"
        "<tr><td>Min</td><td>250</td></tr></table></body></html>"_s,
        -1, -1, 454, 286);
    ASSERT_TRUE(Loaded(f));
    QImage shot;
    // The page is drawn a moment after it has loaded.
    Pump([&] {
        shot = f->grab().toImage();
        int dark = 0;
        for (int y = 0; y < shot.height() - 40; y += 2)
            for (int x = 0; x < shot.width(); x += 2)
                if (qGray(shot.pixel(x, y)) < 100) ++dark;
        return dark > 200;
    }, 10000);
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(dir + u"/message_form.png"_s));
    delete f;
}

}  // namespace
