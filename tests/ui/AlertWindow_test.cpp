// The balance-unchanged alert window: its rows, the countdown that closes it, the switch that
// keeps it open (remembered in the settings file) and a second alert replacing the first.
#include "AlertMoreThenDays.h"
#include "IniFile.h"
#include "TestSupport.h"
#include <QCheckBox>
#include <QCoreApplication>
#include <QTableWidget>
#include <QKeyEvent>
#include <QPointer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
// Each entry holds a number, an alias and two day counts; the first entry's 3 and 5 appear in grid
// columns 2 and 3.
const QList<TNoChangePhone> kPhones = {{u"9037654321"_s, u"Сын"_s, 3, 5}, {u"375291234567"_s, u"Минск"_s, 7, 7}};

void Settle() {
    // processEvents does not free objects waiting for deleteLater, so deferred deletes are
    // delivered afterwards; windows that closed themselves are then truly gone before Current() is
    // checked.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
}  // namespace

TEST(AlertWindow, ListsThePhonesAndClosesAfterTheCountdown) {
    TempWorkDir dir;
    TIniFile ini;
    TfrmAlertMoreThenDays *w = TfrmAlertMoreThenDays::ShowAlert(ini, kPhones);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), u"Баланс у телефонов долго не менялся"_s);
    QTableWidget *g = w->Grid();
    ASSERT_EQ(g->rowCount(), 2);
    EXPECT_EQ(g->horizontalHeaderItem(3)->text(), u"Не менялся"_s);
    EXPECT_EQ(g->item(0, 0)->text(), u"(903) 765-4321"_s);
    EXPECT_EQ(g->item(1, 0)->text(), u"(375 29) 123-4567"_s);
    EXPECT_EQ(g->item(0, 1)->text(), u"Сын"_s);
    EXPECT_EQ(g->item(0, 2)->text(), u"3"_s);
    EXPECT_EQ(g->item(0, 3)->text(), u"5"_s);
    EXPECT_EQ(w->SecondsLeft(), 60);
    EXPECT_TRUE(w->TimerRunning());
    // After 59 ticks one second is left and the window must still be showing; the 60th tick
    // reaches zero.
    for (int i = 0; i < 59; ++i) w->Tick();
    EXPECT_TRUE(w->isVisible());
    w->Tick();
    Settle();
    EXPECT_EQ(TfrmAlertMoreThenDays::Current(), nullptr);  // closed and freed at 0
    // The switch was never turned on; the default of true means a missing key would fail this
    // check.
    EXPECT_FALSE(ini.ReadBool(u"Setup"_s, u"NoCloseMoreThenDaysWindow"_s, true));
}

TEST(AlertWindow, KeptOpenWhenAskedAndTheSwitchIsRemembered) {
    TempWorkDir dir;
    TIniFile ini;
    TfrmAlertMoreThenDays *w = TfrmAlertMoreThenDays::ShowAlert(ini, kPhones);
    w->NoCloseBox()->setChecked(true);
    // 70 ticks, more than the 60 seconds, check that the count stops at 0 and does not go
    // negative.
    for (int i = 0; i < 70; ++i) w->Tick();
    EXPECT_EQ(w->SecondsLeft(), 0);
    EXPECT_FALSE(w->TimerRunning());  // the counter stops at 0 and the window stays
    EXPECT_TRUE(w->isVisible());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape closes the window even with the switch on, and the switch is saved when it closes.
    QCoreApplication::sendEvent(w, &esc);
    Settle();
    EXPECT_EQ(TfrmAlertMoreThenDays::Current(), nullptr);
    EXPECT_TRUE(ini.ReadBool(u"Setup"_s, u"NoCloseMoreThenDaysWindow"_s, false));
    // The next alert starts with the switch on.
    TfrmAlertMoreThenDays *next = TfrmAlertMoreThenDays::ShowAlert(ini, kPhones.mid(0, 1));
    EXPECT_TRUE(next->NoCloseBox()->isChecked());
    next->close();
    Settle();
}

TEST(AlertWindow, ASecondAlertReplacesTheFirst) {
    TempWorkDir dir;
    TIniFile ini;
    QPointer<TfrmAlertMoreThenDays> first = TfrmAlertMoreThenDays::ShowAlert(ini, kPhones);
    // The first window has counted down part of the way, so the second must be seen to start again
    // from 60.
    for (int i = 0; i < 10; ++i) first->Tick();
    TfrmAlertMoreThenDays *second = TfrmAlertMoreThenDays::ShowAlert(ini, kPhones.mid(1));
    Settle();
    // The QPointer becomes null only once the first window has been deleted, not merely hidden.
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(TfrmAlertMoreThenDays::Current(), second);
    EXPECT_EQ(second->Grid()->rowCount(), 1);
    EXPECT_EQ(second->SecondsLeft(), 60);
    second->close();
    Settle();
}
