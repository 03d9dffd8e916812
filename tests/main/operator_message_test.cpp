// The operator's notice (the St Petersburg Skylink service's message) as the program shows it:
// an information box of its own, not modal, gone when closed. Its picture goes to
// VELLORA_SCREENSHOT_DIR (the repository keeps it in docs/screenshots), else to a temporary
// folder.
#include "Wiring.h"
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(OperatorMessage, InformationBoxOfItsOwn) {
    QPointer<QMessageBox> box = CreateOperatorMessageBox(
        QStringLiteral("Сообщение от оператора Скайлинк-С.Петербург"),
        QStringLiteral("Уважаемый абонент! С 1 февраля изменяется адрес сервиса."));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Сообщение от оператора Скайлинк-С.Петербург"));
    EXPECT_EQ(box->text(), QStringLiteral("Уважаемый абонент! С 1 февраля изменяется адрес сервиса."));
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    EXPECT_FALSE(box->isModal());
    box->show();
    QApplication::processEvents();
    const QImage shot = box->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    QTemporaryDir tmp;
    const QString env = qEnvironmentVariable("VELLORA_SCREENSHOT_DIR");
    const QString dir = env.isEmpty() ? tmp.path() : env;
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + QStringLiteral("/operator_message.png")));
    box->close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());  // deleted when closed
}
