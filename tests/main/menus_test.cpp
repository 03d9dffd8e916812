// The tray menu as the program builds it at start from the user's settings files, and as
// the request runs change it: the retry item is offered only when a monitored phone failed.
#include "Main.h"
#include "Modes.h"
#include "TestSupport.h"
#include "Win1251.h"
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

void WriteFile(const QString &path, const QString &text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ToCp1251(text));
}

// The tray's menu: the top-level menu that holds the retry item.
QAction *TrayItem(const char *name) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *menu = qobject_cast<QMenu *>(w))
            if (QAction *a = menu->findChild<QAction *>(QString::fromLatin1(name))) return a;
    return nullptr;
}

}  // namespace

TEST(Menus, TrayRetryItemOnlyWithAFailedPhone) {
    TempWorkDir wd;
    WriteFile(wd.File(QStringLiteral("Options.ini")), QStringLiteral("[Connection]\r\nPeriodical=0\r\nManual=1\r\n"));
    {
        TfrmMain main({QStringLiteral("WorkDir=") + wd.Path()});
        main.Channel().SetName(wd.File(QStringLiteral("vl.sock")));
        ASSERT_EQ(main.FormCreate(), TfrmMain::TStart::Run);
        // Before the settings are loaded the retry item is off.
        QAction *retry = TrayItem("ppmQueryBad");
        ASSERT_NE(retry, nullptr);
        EXPECT_FALSE(retry->isEnabled());
        main.StartWorkTimerTimer();
        // Started with no phone to retry: still off, the query-now item on, the stop item hidden.
        retry = TrayItem("ppmQueryBad");
        QAction *now = TrayItem("ppmQueryNow"), *stop = TrayItem("ppmStopRequest");
        ASSERT_NE(retry, nullptr);
        ASSERT_NE(now, nullptr);
        ASSERT_NE(stop, nullptr);
        EXPECT_FALSE(retry->isEnabled());
        EXPECT_TRUE(now->isEnabled());
        EXPECT_TRUE(now->isVisible());
        EXPECT_FALSE(stop->isVisible());
        // The remote "QueryOnlyBad" is ignored while the item is off.
        main.HandleRemoteSignal(RemoteQueryBad, 0);
        EXPECT_FALSE(main.Scheduler().MenuStates().QueryBadEnabled);

        // The user adds a monitored phone that cannot be asked (no login); the next run fails it.
        WriteFile(wd.File(QStringLiteral("phones.ini")), QStringLiteral("[Phone] #1\r\nMonitor = TRUE\r\nAlias = Дача\r\n"));
        now->trigger();
        EXPECT_TRUE(retry->isEnabled());
        EXPECT_TRUE(now->isEnabled());
        EXPECT_FALSE(stop->isVisible());

        // The phone switched off: after the next run nothing is left to retry.
        WriteFile(wd.File(QStringLiteral("phones.ini")), QStringLiteral("[Phone] #1\r\nAlias = Дача\r\n"));
        now->trigger();
        EXPECT_FALSE(retry->isEnabled());
    }
}
