// The tray menu as the program builds it from the user's settings files: every item in its
// order, its states when idle, while a phone is requested from a fake operator site and after
// the phone failed, and the windows its items open. Pictures of the menu in the three states
// go to VELLORA_SCREENSHOT_DIR when it is set (the repository keeps them in docs/screenshots).
#include "FakeSite.h"
#include "Main.h"
#include "SettingsFiles.h"
#include "OperatorAddresses.h"
#include "Passw.h"
#include "PhoneRecords.h"
#include "TAboutBox.h"
#include "TestSupport.h"
#include "TrayIcon.h"
#include "UnicalNames.h"
#include "UserDialogs.h"
#include "Win1251.h"
#include "Wiring.h"
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

namespace {
void WriteFile(const QString &path, const QString &text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ToCp1251(text));
}

// The tray's menu: the top-level menu that holds "О программе".
QMenu *TrayMenu() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *menu = qobject_cast<TTrayMenu *>(w))
            if (menu->findChild<QAction *>(QStringLiteral("ppmAbout"))) return menu;
    return nullptr;
}

QAction *Item(const char *name) {
    QMenu *m = TrayMenu();
    return m ? m->findChild<QAction *>(QString::fromLatin1(name)) : nullptr;
}

struct TItemState {
    bool Enabled, Visible;
    friend bool operator==(const TItemState &, const TItemState &) = default;
};
TItemState State(const char *name) {
    QAction *a = Item(name);
    return a ? TItemState{a->isEnabled(), a->isVisible()} : TItemState{false, false};
}

// The states of the items that change, by name.
QMap<QString, TItemState> States() {
    QMap<QString, TItemState> out;
    for (const char *n : {"ppmAbout", "ppmSite", "ppmCjeckUpdate", "nCreateEditPlugin", "ppmSetup", "ppmHistory",
                          "ppmPhonesInfo", "ppmQueryBad", "ppmStopRequest", "ppmQueryNow", "ppmExit"})
        out.insert(QString::fromLatin1(n), State(n));
    return out;
}

QString ShotDir(QTemporaryDir &tmp) {
    const QString env = qEnvironmentVariable("VELLORA_SCREENSHOT_DIR");
    const QString dir = env.isEmpty() ? tmp.path() : env;
    QDir().mkpath(dir);
    return dir + u'/';
}

// The menu as the user sees it when it opens; the picture is checked to hold the side strip.
void Shot(const QString &file) {
    QMenu *m = TrayMenu();
    ASSERT_NE(m, nullptr);
    m->popup(QPoint(40, 40));
    QCoreApplication::processEvents();
    const QImage img = m->grab().toImage();
    m->hide();
    ASSERT_FALSE(img.isNull());
    // The strip's gradient runs down the left edge: light at the top, darker at the bottom.
    EXPECT_GT(QColor(img.pixel(2, 3)).lightness(), QColor(img.pixel(2, img.height() - 3)).lightness());
    EXPECT_TRUE(img.save(file));
}

// Acts on the modal window of the given type once it is shown.
template <class W>
void WhenShown(std::function<void(W *)> act, int tries = 400) {
    QTimer::singleShot(20, [act, tries] {
        if (auto *w = qobject_cast<W *>(QApplication::activeModalWidget())) act(w);
        else if (tries > 0) WhenShown<W>(act, tries - 1);
    });
}

const QStringList kTopItems = {
    QStringLiteral("ppmAbout"),      QStringLiteral("N4"),          QStringLiteral("ppmSite1"),
    QStringLiteral("ppmSetup"),      QStringLiteral("N1"),          QStringLiteral("ppmHistory"),
    QStringLiteral("ppmPhonesInfo"), QStringLiteral("N3"),          QStringLiteral("ppmQueryBad"),
    QStringLiteral("ppmStopRequest"), QStringLiteral("ppmQueryNow"), QStringLiteral("N2"),
    QStringLiteral("ppmExit")};
}  // namespace

TEST(TrayMenu, ItemsInOrderAndTheirStatesBeforeDuringAndAfterARequest) {
    // As in the program, closing the last window (a menu, a dialog) does not end the application.
    QApplication::setQuitOnLastWindowClosed(false);
    QTemporaryDir tmp;
    const QString shots = ShotDir(tmp);
    TempWorkDir wd;
    FakeSite site;
    ASSERT_TRUE(site.Listening());
    WriteFile(wd.File(QStringLiteral("Options.ini")),
              QStringLiteral("[Connection]\r\nPeriodical=0\r\nManual=1\r\n[Fonts]\r\nMainMenuFont=DejaVu Serif\r\n"));
    OpenOptionsIni(wd.File(QStringLiteral("Options.ini")));  // as the program opens it at start
    {
        TfrmMain main({QStringLiteral("WorkDir=") + wd.Path()});
        main.Channel().SetName(wd.File(QStringLiteral("vl.sock")));
        ASSERT_EQ(main.FormCreate(), TfrmMain::TStart::Run);
        main.StartWorkTimerTimer();
        ClearOperatorOverrides();
        SetOperatorOverride(QStringLiteral("AKOS"), site.Root() + u'/');
        const TIssaUrlInfo entry = GetIssaUrlByShortName(QStringLiteral("AKOS"));
        ASSERT_FALSE(entry.LoginURL.isEmpty());

        QMenu *menu = TrayMenu();
        ASSERT_NE(menu, nullptr);
        QStringList names, captions;
        for (QAction *a : menu->actions()) {
            names << a->objectName();
            captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
            // Every item but "Выйти" and the separators has its picture.
            if (!a->isSeparator() && a->objectName() != u"ppmExit") EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
        }
        EXPECT_EQ(names, kTopItems);
        EXPECT_EQ(captions, QStringList({QStringLiteral("О программе"), QStringLiteral("-"),
                                         QStringLiteral("Помощь, обновления, инструменты"), QStringLiteral("Настроить программу"),
                                         QStringLiteral("-"), QStringLiteral("История запросов"), QStringLiteral("Баланс телефонов"),
                                         QStringLiteral("-"), QStringLiteral("Повторить \"неудачные\" попытки"),
                                         QStringLiteral("Остановить запрос"), QStringLiteral("Запросить информацию сейчас"),
                                         QStringLiteral("-"), QStringLiteral("Выйти")}));
        QMenu *sub = Item("ppmSite1")->menu();
        ASSERT_NE(sub, nullptr);
        QStringList subItems;
        for (QAction *a : sub->actions()) subItems << (a->isSeparator() ? a->objectName() : a->objectName() + u'=' + a->text());
        EXPECT_EQ(subItems, QStringList({QStringLiteral("ppmSite=Сайт программы с описанием и FAQ"),
                                         QStringLiteral("ppmCjeckUpdate=Проверить наличие новой версии"), QStringLiteral("N5"),
                                         QStringLiteral("nCreateEditPlugin=Редактор плагинов")}));
        // [Fonts] "MainMenuFont" is the menu's font.
        EXPECT_EQ(menu->font().family(), QStringLiteral("DejaVu Serif"));

        // Idle, no phone yet: everything on but the retry item (nothing failed) and the stop
        // item (hidden).
        QMap<QString, TItemState> idle = States();
        QMap<QString, TItemState> expected;
        for (const QString &n : idle.keys()) expected.insert(n, {true, true});
        expected[QStringLiteral("ppmQueryBad")] = {false, true};
        expected[QStringLiteral("ppmStopRequest")] = {false, false};  // a hidden item is off too
        EXPECT_EQ(idle, expected);
        // A disabled item is drawn italic.
        EXPECT_TRUE(Item("ppmQueryBad")->font().italic());
        EXPECT_FALSE(Item("ppmQueryNow")->font().italic());
        Shot(shots + QStringLiteral("tray_menu_idle.png"));

        // The user adds a phone; the next request reads the changed list.
        WriteFile(wd.File(QStringLiteral("phones.ini")),
                  QStringLiteral("[Phone] #1\r\nRegion = AKOS\r\nMonitor = TRUE\r\nNumber = 9160000001\r\nAlias = Дача\r\n"
                                 "Password = %1\r\n\r\n").arg(EncodePass(QStringLiteral("secret"))));

        // During the request (the operator's site is answering) the items that start work are
        // off and "Остановить запрос" replaces "Запросить информацию сейчас"; it stops the request.
        QMap<QString, TItemState> during;
        bool asked = false;
        site.Route(QUrl(entry.LoginURL).path(), [&](const FakeSite::Request &) {
            if (!asked) {
                asked = true;
                during = States();
                Shot(shots + QStringLiteral("tray_menu_request.png"));
                Item("ppmStopRequest")->trigger();
            }
            return FakeSite::Html("<html><body>wait</body></html>");
        });
        Item("ppmQueryNow")->trigger();
        ASSERT_TRUE(asked);
        expected = idle;
        for (const char *n : {"ppmAbout", "ppmSetup", "ppmHistory", "ppmPhonesInfo", "ppmQueryBad", "ppmQueryNow"})
            expected[QString::fromLatin1(n)].Enabled = false;
        expected[QStringLiteral("ppmStopRequest")] = {true, true};
        expected[QStringLiteral("ppmQueryNow")] = {false, false};
        EXPECT_EQ(during, expected);
        EXPECT_EQ(IssaArray(1).ErrorMsg, QStringLiteral("Запрос остановлен пользователем"));

        // After the failed phone: the retry item is on, the rest as when idle.
        expected = idle;
        expected[QStringLiteral("ppmQueryBad")] = {true, true};
        EXPECT_EQ(States(), expected);
        EXPECT_FALSE(Item("ppmQueryBad")->font().italic());
        Shot(shots + QStringLiteral("tray_menu_failed.png"));
        ClearOperatorOverrides();
    }
}

TEST(TrayMenu, WindowsOpenedFromTheMenuKeepTheMenusOffWhileShown) {
    // As in the program, closing the last window (a menu, a dialog) does not end the application.
    QApplication::setQuitOnLastWindowClosed(false);
    QTemporaryDir tmp;
    const QString shots = ShotDir(tmp);
    TempWorkDir wd;
    WriteFile(wd.File(QStringLiteral("Options.ini")), QStringLiteral("[Connection]\r\nPeriodical=0\r\nManual=1\r\n"));
    OpenOptionsIni(wd.File(QStringLiteral("Options.ini")));  // as the program opens it at start
    {
        TfrmMain main({QStringLiteral("WorkDir=") + wd.Path()});
        main.Channel().SetName(wd.File(QStringLiteral("vl.sock")));
        ASSERT_EQ(main.FormCreate(), TfrmMain::TStart::Run);
        main.StartWorkTimerTimer();
        const QMap<QString, TItemState> idle = States();

        // "О программе": the program, its version, path and work folder, and the two links.
        QMap<QString, TItemState> whileShown;
        QString path, work, home, mail;
        bool shown = false;
        WhenShown<TAboutBox>([&](TAboutBox *box) {
            shown = true;
            whileShown = States();
            path = box->findChild<QLineEdit *>(QStringLiteral("edProgramPath"))->text();
            work = box->findChild<QLineEdit *>(QStringLiteral("edWorkDir"))->text();
            home = box->HomePageLink()->Target();
            mail = box->MailLink()->Target();
            box->adjustSize();
            box->grab().toImage().save(shots + QStringLiteral("about_box.png"));
            box->findChild<QPushButton *>(QStringLiteral("bnClose"))->click();
        });
        Item("ppmAbout")->trigger();
        ASSERT_TRUE(shown);
        for (const char *n : {"ppmAbout", "ppmSetup", "ppmHistory", "ppmPhonesInfo", "ppmQueryNow"})
            EXPECT_FALSE(whileShown.value(QString::fromLatin1(n)).Enabled) << n;
        EXPECT_TRUE(whileShown.value(QStringLiteral("ppmExit")).Enabled);
        EXPECT_EQ(States(), idle);
        EXPECT_EQ(path, QCoreApplication::applicationFilePath());
        EXPECT_EQ(work, wd.Path());
        EXPECT_TRUE(mail.startsWith(QStringLiteral("mailto:"))) << mail.toStdString();
        EXPECT_TRUE(home.startsWith(QStringLiteral("https://")) && home.contains(QStringLiteral("?about=Vellora_16.17.test")))
            << home.toStdString();

        // "История запросов": the history window, modal, with the menus off.
        shown = false;
        WhenShown<QDialog>([&](QDialog *w) {
            shown = w->metaObject()->className() == QByteArray("TfrmHistoryPhone");
            whileShown = States();
            w->reject();
        });
        ASSERT_TRUE(Item("ppmHistory")->isVisible()) << "the history database did not open";
        Item("ppmHistory")->trigger();
        ASSERT_TRUE(shown);
        EXPECT_FALSE(whileShown.value(QStringLiteral("ppmSetup")).Enabled);
        EXPECT_FALSE(whileShown.value(QStringLiteral("ppmHistory")).Enabled);
        EXPECT_EQ(States(), idle);

        // "Сайт программы с описанием и FAQ" opens the page with the desktop's browser.
        QList<QUrl> opened;
        const TUserDialogs saved = UserDialogs();
        UserDialogs().OpenUrl = [&](const QUrl &url) {
            opened << url;
            return true;
        };
        Item("ppmSite")->trigger();
        UserDialogs() = saved;
        ASSERT_EQ(opened.size(), 1);
        EXPECT_TRUE(opened[0].toString().contains(QStringLiteral("?menu=Vellora_16.17.test"))) << opened[0].toString().toStdString();
    }
}

TEST(TrayMenu, WithoutTheHistoryDatabaseThereIsNoHistoryItem) {
    TempWorkDir wd;
    WriteFile(wd.File(QStringLiteral("Options.ini")),
              QStringLiteral("[Connection]\r\nPeriodical=0\r\nManual=1\r\n[Additional]\r\nBanUseDataBase=1\r\n"));
    OpenOptionsIni(wd.File(QStringLiteral("Options.ini")));  // as the program opens it at start
    {
        TfrmMain main({QStringLiteral("WorkDir=") + wd.Path()});
        main.Channel().SetName(wd.File(QStringLiteral("vl.sock")));
        ASSERT_EQ(main.FormCreate(), TfrmMain::TStart::Run);
        main.StartWorkTimerTimer();
        ASSERT_NE(Item("ppmHistory"), nullptr);
        EXPECT_FALSE(Item("ppmHistory")->isVisible());
        // The states of a run leave it hidden.
        Item("ppmQueryNow")->trigger();
        EXPECT_FALSE(Item("ppmHistory")->isVisible());
        EXPECT_TRUE(Item("ppmPhonesInfo")->isVisible());
    }
}
