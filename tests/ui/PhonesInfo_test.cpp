// The phones window: caption, context menu items and their hooks, the only-marked switch,
// header clicks, find, and the layout kept in the settings file.
#include "Columns.h"
#include "Errors.h"
#include "IniFile.h"
#include "PhonesInfo.h"
#include "PhonesInfoFixture.h"
#include "SetupModel.h"
#include "TestSupport.h"
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QRegularExpression>
#include <QScreen>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;
using namespace phones_fixture;

namespace {

// A left click (press and release at one point) on a widget.
void Click(QWidget *target, const QPoint &pos) {
    // The event carries the local point and its screen position mapped from the widget, so both
    // coordinates describe the same spot.
    const QPointF local(pos), global(target->mapToGlobal(pos));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    // The release reports no buttons held, like a real release after the press, so the widget
    // receives a complete click.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// Each test gets a temporary working directory, an empty settings object and a window built over
// the dozen fixture phones. FillDozen runs before the window is constructed, so CreateGreed sees
// those phones.
class PhonesWindow : public ::testing::Test {
protected:
    TempWorkDir dir;
    TIniFile ini;
    std::unique_ptr<TfrmPhonesInfo> w;
    QStringList informed;

    void SetUp() override {
        FillDozen();
        w = std::make_unique<TfrmPhonesInfo>(ini);
        // Messages the window would show go into informed instead, so tests can assert on their
        // exact text.
        w->Hooks().Inform = [this](const QString &t) { informed << t; };
        w->CreateGreed();
    }
    // Searches every descendant action, including those in submenus, by objectName. Returns null
    // when no action matches, which tests guard with ASSERT_NE before use.
    QAction *Action(QMenu *menu, const QString &name) {
        for (QAction *a : menu->findChildren<QAction *>())
            if (a->objectName() == name) return a;
        return nullptr;
    }
    // Only this menu's own actions, in menu order, with separators skipped.
    QStringList Captions(QMenu *menu) {
        QStringList out;
        for (QAction *a : menu->actions())
            if (!a->isSeparator()) out << a->text();
        return out;
    }
};

TEST_F(PhonesWindow, Caption) {
    EXPECT_EQ(w->windowTitle(), u" Информация о балансе телефонов"_s);
}

TEST_F(PhonesWindow, MenuHasEveryItemInOrder) {
    // Writes a parameter set into the settings before the menu is built.
    ini.WriteString(u"ParamSet: Короткий"_s, u"cbNN"_s, u"1"_s);
    std::unique_ptr<QMenu> menu(w->BuildContextMenu(4));  // failed phone: error item shown
    EXPECT_EQ(Captions(menu.get()),
              (QStringList{u"Запрос по этому телефону"_s, u"Запрос по этому телефону и далее"_s,
                           u"Остановить запрос"_s, u"История запросов по телефону"_s, u"Отправить SMS абоненту"_s,
                           u"Описание телефона"_s, u"Копировать в буфер обмена"_s, u"Войти в Интернет-службу"_s,
                           u"Просмотреть сообщение об ошибке"_s, u"Посмотреть загруженные страницы"_s,
                           u"Просмотреть список подключенных услуг"_s, u"Экспорт баланса в Excel"_s,
                           u"Показывать только \"подсвеченные\""_s, u"Выбрать набор параметров (столбцов)"_s,
                           u"Дополнительные возможности"_s, u"Поиск (CTRL-F)"_s}));
    // Visibility by state: idle, the phone has no description, no loaded pages.
    EXPECT_TRUE(Action(menu.get(), u"ppmQueryOnePhone"_s)->isVisible());
    // The stop item is hidden while no request cycle runs.
    EXPECT_FALSE(Action(menu.get(), u"ppmStopRequest"_s)->isVisible());
    // Slot 4 has no PhoneDescription; of the fixture phones, only slot 8 has one.
    EXPECT_FALSE(Action(menu.get(), u"ppmPhoneDescription"_s)->isVisible());
    EXPECT_TRUE(Action(menu.get(), u"ppmShowError"_s)->isVisible());
    EXPECT_FALSE(Action(menu.get(), u"ppmLoadedPages"_s)->isVisible());
}

// Items whose feature hook is unset are still shown but disabled, while find and show-error work
// without any hook.
TEST_F(PhonesWindow, ItemsOfLaterFeaturesAreDisabledUntilHooked) {
    // Giving slot 4 a loaded page makes the loaded-pages item visible; with no pages it stays
    // hidden.
    IssaArray(4).Pages = QStringList{u"<html/>"_s};
    std::unique_ptr<QMenu> menu(w->BuildContextMenu(4));
    for (const QString &name : {u"ppmQueryOnePhone"_s, u"ppmQueryFromThisPhone"_s, u"ppmHistory"_s, u"ppmSendSms"_s,
                                u"ppmGoToIssa"_s, u"ppmLoadedPages"_s, u"ppmUslugiOn"_s, u"ppmExportToExcel"_s,
                                u"ppmAdditional"_s}) {
        QAction *a = Action(menu.get(), name);
        ASSERT_NE(a, nullptr) << name.toStdString();
        EXPECT_TRUE(a->isVisible()) << name.toStdString();
        EXPECT_FALSE(a->isEnabled()) << name.toStdString();
    }
    EXPECT_TRUE(Action(menu.get(), u"ppmFind"_s)->isEnabled());
    EXPECT_TRUE(Action(menu.get(), u"ppmShowError"_s)->isEnabled());
}

TEST_F(PhonesWindow, HookedItemsCallTheirFeatureForThePhone) {
    QList<QString> calls;
    TPhonesInfoHooks &h = w->Hooks();
    h.RequestOne = [&](int s) { calls << u"one %1"_s.arg(s); };
    h.RequestFromHere = [&](int s) { calls << u"from %1"_s.arg(s); };
    h.ShowHistory = [&](int s) { calls << u"history %1"_s.arg(s); };
    // SMS is allowed only for slot 4, so the menu built later for slot 3 hides the SMS item.
    h.CanSendSms = [](int s) { return s == 4; };
    h.SendSms = [&](int s) { calls << u"sms %1"_s.arg(s); };
    // With no sign-in recipe the site item is hidden, so it is left out of the triggered list.
    h.HasSignInRecipe = [](int) { return false; };
    h.GoToIssa = [&](int s) { calls << u"site %1"_s.arg(s); };
    h.HasServicesList = [](int) { return true; };
    h.ShowServices = [&](int s) { calls << u"services %1"_s.arg(s); };
    // The export-marked item passes true, which the expected list records as "excel 1".
    h.ExportToExcel = [&](bool marked) { calls << u"excel %1"_s.arg(marked); };
    h.InfoPluginNames = [] { return QStringList{u"Плагин"_s}; };
    h.RunInfoPlugin = [&](const QString &p, int s) { calls << p + u" %1"_s.arg(s); };
    std::unique_ptr<QMenu> menu(w->BuildContextMenu(4));
    // The items are triggered in this order, and the expected calls list follows the same order.
    for (const QString &name : {u"ppmQueryOnePhone"_s, u"ppmQueryFromThisPhone"_s, u"ppmHistory"_s, u"ppmSendSms"_s,
                                u"ppmUslugiOn"_s, u"ppmExportMarked"_s}) {
        QAction *a = Action(menu.get(), name);
        ASSERT_NE(a, nullptr) << name.toStdString();
        ASSERT_TRUE(a->isEnabled()) << name.toStdString();
        a->trigger();
    }
    EXPECT_FALSE(Action(menu.get(), u"ppmGoToIssa"_s)->isVisible());  // no sign-in recipe
    QMenu *plugins = Action(menu.get(), u"ppmAdditional"_s)->menu();
    ASSERT_NE(plugins, nullptr);
    // The plugin submenu is built from InfoPluginNames. Its first action calls RunInfoPlugin with
    // the plugin name and the menu's slot.
    plugins->actions().first()->trigger();
    EXPECT_EQ(calls, (QStringList{u"one 4"_s, u"from 4"_s, u"history 4"_s, u"sms 4"_s, u"services 4"_s,
                                  u"excel 1"_s, u"Плагин 4"_s}));
    std::unique_ptr<QMenu> other(w->BuildContextMenu(3));
    EXPECT_FALSE(Action(other.get(), u"ppmSendSms"_s)->isVisible());  // operator without SMS
}

TEST_F(PhonesWindow, CycleRunningSwitchesThePhoneItems) {
    // StopRequest is hooked so that the stop item can be enabled.
    w->Hooks().StopRequest = [] {};
    // With false as the first argument, the menu takes its running-cycle state: query and export
    // items are hidden and the stop item is shown.
    w->ApplyMenuStates(MenuStatesFor(false, false));
    std::unique_ptr<QMenu> menu(w->BuildContextMenu(3));
    EXPECT_FALSE(Action(menu.get(), u"ppmQueryOnePhone"_s)->isVisible());
    EXPECT_FALSE(Action(menu.get(), u"ppmExportToExcel"_s)->isVisible());
    EXPECT_TRUE(Action(menu.get(), u"ppmStopRequest"_s)->isVisible());
    EXPECT_TRUE(Action(menu.get(), u"ppmStopRequest"_s)->isEnabled());
    // After SetHistoryAvailable(false), menus built later hide the history item even while idle.
    w->SetHistoryAvailable(false);
    w->ApplyMenuStates(MenuStatesFor(true, false));
    std::unique_ptr<QMenu> idle(w->BuildContextMenu(3));
    EXPECT_FALSE(Action(idle.get(), u"ppmHistory"_s)->isVisible());
    EXPECT_TRUE(Action(idle.get(), u"ppmQueryOnePhone"_s)->isVisible());
}

TEST_F(PhonesWindow, ErrorTextAndCopyItems) {
    // Slot 5 is the refused phone, whose error text is the wrong-password message.
    std::unique_ptr<QMenu> menu(w->BuildContextMenu(5));
    Action(menu.get(), u"ppmShowError"_s)->trigger();
    // The message is a fixed prefix, a newline, and the record's ErrorMsg.
    EXPECT_EQ(informed, (QStringList{u"При запросе информации произошла ошибка: \nНеверный пароль"_s}));
    QMenu *copy = Action(menu.get(), u"ppmCopyToClipboard"_s)->menu();
    ASSERT_NE(copy, nullptr);
    // Filtering with "." keeps only non-empty strings. That matches Captions, which skips
    // separators, so the copy submenu must list exactly the non-empty copy items in order.
    EXPECT_EQ(Captions(copy), CopyMenuItems(5).filter(QRegularExpression(u"."_s)));
}

TEST_F(PhonesWindow, ShowOnlyMarked) {
    // With no marked phone: the information box and nothing else.
    for (int s : {6, 7, 10, 12}) PhonePointer(s).Monitor = false;
    // The grid is rebuilt so that its rows no longer include the unwatched phones.
    w->CreateGreed();
    const int rows = w->Model()->rowCount();
    w->ToggleShowOnlySelected();
    EXPECT_EQ(informed, (QStringList{u"\"Подсвеченных\" телефонов нет !"_s}));
    EXPECT_FALSE(::Setup().Checked(TSetting::cbShowOnlySelectedPhones));
    // When nothing is marked, the switch stays off and the rows stay as they were.
    EXPECT_EQ(w->Model()->rowCount(), rows);
    // With marked phones: the switch flips, is written to [Hint Window] and the grid rebuilt.
    PhonePointer(6).Monitor = PhonePointer(7).Monitor = true;
    w->ToggleShowOnlySelected();
    EXPECT_TRUE(::Setup().Checked(TSetting::cbShowOnlySelectedPhones));
    EXPECT_EQ(ini.ReadString(u"Hint Window"_s, u"cbShowOnlySelectedPhones"_s, QString()), u"1"_s);
    EXPECT_EQ(w->Model()->rowCount(), 2);
    // Turning it off works even when nothing is marked any more.
    PhonePointer(6).Monitor = PhonePointer(7).Monitor = false;
    // Turning the switch off must restore the full row count.
    w->ToggleShowOnlySelected();
    EXPECT_FALSE(::Setup().Checked(TSetting::cbShowOnlySelectedPhones));
    EXPECT_EQ(w->Model()->rowCount(), rows);
}

TEST_F(PhonesWindow, ParamSetFromTheMenu) {
    // The "Баланс" set turns Alias off and SMS on, so applying it changes both columns.
    ini.WriteInteger(u"ParamSet: Баланс"_s, u"cbAlias"_s, 0);
    ini.WriteInteger(u"ParamSet: Баланс"_s, u"cbSMS"_s, 1);
    std::unique_ptr<QMenu> menu(w->BuildContextMenu(3));
    QMenu *sets = Action(menu.get(), u"ppmParamSets"_s)->menu();
    ASSERT_NE(sets, nullptr);
    ASSERT_EQ(Captions(sets), QStringList{u"Баланс"_s});
    // The set is not checked, because it is not yet the current one.
    EXPECT_FALSE(sets->actions().first()->isChecked());
    sets->actions().first()->trigger();
    // Triggering the set stores its name as Current in [ParamSet] and rebuilds the columns from
    // it.
    EXPECT_EQ(ini.ReadString(u"ParamSet"_s, u"Current"_s, QString()), u"Баланс"_s);
    EXPECT_EQ(w->Model()->ColumnOf(u"Alias"_s), -1);
    EXPECT_GE(w->Model()->ColumnOf(u"SMS"_s), 0);
}

TEST_F(PhonesWindow, HeaderClicksSortAscendingThenDescending) {
    // The window is shown so the header has real section geometry to click.
    w->resize(900, 400);
    w->show();
    QTableView *grid = w->Grid();
    QHeaderView *header = grid->horizontalHeader();
    const int col = w->Model()->ColumnOf(u"Balance"_s);
    // The point is the centre of the Balance section, away from its resize edges.
    const QPoint inside(header->sectionViewportPosition(col) + header->sectionSize(col) / 2, header->height() / 2);
    auto first = [&] { return grid->model()->index(0, col).data().toString(); };
    Click(header->viewport(), inside);
    // Ascending order puts the never-requested phone's dash first, as the proxy test also shows.
    EXPECT_EQ(first(), u"-"_s);
    Click(header->viewport(), inside);
    // The second click reverses the order, so the largest balance, 12 345.67 with a no-break
    // thousands separator, comes first.
    EXPECT_EQ(first(), u"12"_s + QChar(0xA0) + u"345.67"_s);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // A press on the resize strip at the edge does not sort.
    const QPoint edge(header->sectionViewportPosition(col) + 4, header->height() / 2);
    Click(header->viewport(), edge);
    EXPECT_EQ(first(), u"12"_s + QChar(0xA0) + u"345.67"_s);
    // The order is remembered with the layout.
    EXPECT_EQ(ini.ReadString(u"PhonesInfo Form"_s, u"SortColumn"_s, QString()), u"Balance"_s);
    EXPECT_EQ(ini.ReadString(u"PhonesInfo Form"_s, u"SortDescending"_s, QString()), u"1"_s);
    // A second window reading the same settings applies the stored sort when it builds its grid.
    TfrmPhonesInfo again(ini);
    again.CreateGreed();
    EXPECT_EQ(again.Grid()->model()->index(0, col).data().toString(), u"12"_s + QChar(0xA0) + u"345.67"_s);
}

TEST_F(PhonesWindow, FindMarksTheCellAndWraps) {
    EXPECT_TRUE(w->FindText(u"сидоров"_s));
    const int userCol = w->Model()->ColumnOf(u"UserName"_s);
    EXPECT_TRUE(w->Model()->index(w->Model()->RowOfSlot(6), userCol).data(TPhonesModel::FoundRole).toBool());
    EXPECT_TRUE(w->FindText(u"сидоров"_s));
    EXPECT_TRUE(w->Model()->index(w->Model()->RowOfSlot(7), userCol).data(TPhonesModel::FoundRole).toBool());
    EXPECT_FALSE(w->Model()->index(w->Model()->RowOfSlot(6), userCol).data(TPhonesModel::FoundRole).toBool());
    EXPECT_TRUE(w->FindText(u"сидоров"_s));  // wraps to the first again
    EXPECT_TRUE(w->Model()->index(w->Model()->RowOfSlot(6), userCol).data(TPhonesModel::FoundRole).toBool());
    EXPECT_FALSE(w->FindText(u"нет такого"_s));
    EXPECT_EQ(informed, QStringList{u"Не найдено!"_s});
}

TEST_F(PhonesWindow, LayoutKeptInTheSettingsFile) {
    const QString form = u"PhonesInfo Form"_s;
    ini.WriteInteger(form, u"Width"_s, 640);
    ini.WriteInteger(form, u"Height"_s, 300);
    ini.WriteInteger(form, u"Left"_s, 30);
    ini.WriteInteger(form, u"Top"_s, 40);
    ini.WriteInteger(form, u"Width_Alias"_s, 133);
    ini.WriteInteger(form, u"Width_UserName"_s, 0);        // leaves the width
    ini.WriteInteger(form, u"Width_PhoneNum"_s, NotSet);   // leaves the width
    w->CreateGreed();
    // Widths are captured after the grid is built and before loading, to show that values of 0 and
    // NotSet leave them untouched.
    const int userBefore = w->Get_ColumnWidth(u"UserName"_s), numBefore = w->Get_ColumnWidth(u"PhoneNum"_s);
    w->LoadVisibleIniParameters();
    EXPECT_EQ(w->size(), QSize(640, 300));
    EXPECT_EQ(w->Get_ColumnWidth(u"Alias"_s), 133);
    EXPECT_EQ(w->Get_ColumnWidth(u"UserName"_s), userBefore);
    EXPECT_EQ(w->Get_ColumnWidth(u"PhoneNum"_s), numBefore);
    // SMS is not among the default columns, so its width reads -1.
    EXPECT_EQ(w->Get_ColumnWidth(u"SMS"_s), -1);

    w->Set_ColumnWidth(u"Balance"_s, 99);
    w->resize(700, 320);
    bool written = false;
    // The hook stands in for the disk write; the test only checks that it was called.
    w->Hooks().WriteSettingsFile = [&] { written = true; };
    w->SaveVisibleIniParameters();
    EXPECT_TRUE(written);
    EXPECT_EQ(ini.ReadInteger(form, u"Width"_s, 0), 700);
    EXPECT_EQ(ini.ReadInteger(form, u"Height"_s, 0), 320);
    EXPECT_EQ(ini.ReadInteger(form, u"Width_Balance"_s, 0), 99);
    // No width key is written for the NN column.
    EXPECT_FALSE(ini.ValueExists(form, u"Width_NN"_s));
    // A failing write to disk is ignored.
    w->Hooks().WriteSettingsFile = [] { throw VlError(u"disk full"_s); };
    EXPECT_NO_THROW(w->SaveVisibleIniParameters());
}

TEST_F(PhonesWindow, OffScreenWindowIsCentred) {
    const QString form = u"PhonesInfo Form"_s;
    ini.WriteInteger(form, u"Width"_s, 500);
    ini.WriteInteger(form, u"Height"_s, 300);
    // A left position of -5000 puts the saved window outside the screen.
    ini.WriteInteger(form, u"Left"_s, -5000);
    ini.WriteInteger(form, u"Top"_s, 40);
    w->LoadVisibleIniParameters();
    const QRect desk = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(desk.intersects(QRect(w->pos(), w->size())));
    // At least 50 pixels of the window's width must overlap the available desktop.
    EXPECT_GE(QRect(w->pos(), w->size()).intersected(desk).width(), 50);
}

TEST_F(PhonesWindow, TotalsPanelFollowsItsSwitch) {
    ::Setup().SetChecked(TSetting::cbSummarBalance, true);
    // RefreshAll reads the totals switch again and shows or hides the panel to match.
    w->RefreshAll();
    EXPECT_FALSE(w->TotalsPanel()->isHidden());
    EXPECT_TRUE(w->TotalsPanel()->text().contains(u"Суммарный баланс:"_s));
    EXPECT_TRUE(w->TotalsPanel()->text().contains(u"Израсходовано:"_s));
    ::Setup().SetChecked(TSetting::cbSummarBalance, false);
    w->RefreshAll();
    EXPECT_TRUE(w->TotalsPanel()->isHidden());
}

TEST_F(PhonesWindow, NNColumnNarrowOrHidden) {
    // By default the NN column is shown and narrow, between 25 and 59 pixels wide.
    EXPECT_FALSE(w->Grid()->isColumnHidden(0));
    EXPECT_GE(w->Get_ColumnWidth(u"NN"_s), 25);
    EXPECT_LT(w->Get_ColumnWidth(u"NN"_s), 60);
    ::Setup().SetInt(TSetting::cbNN, 0);
    // After rebuilding with cbNN set to 0, the NN column stays at index 0 but is hidden.
    w->CreateGreed();
    EXPECT_EQ(w->Model()->ColumnOf(u"NN"_s), 0);  // present, out of sight
    EXPECT_TRUE(w->Grid()->isColumnHidden(0));
}

}  // namespace
