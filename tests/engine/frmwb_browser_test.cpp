// The engine window shows the session's log, newest line first. Its picture goes to
// VELLORA_SCREENSHOT_DIR (the repository keeps it in docs/screenshots), else to a temporary
// folder.
#include "TfrmWB.h"
#include "TestSupport.h"
#include <QDir>
#include <QListWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(TfrmWBTest, LogListShowsNewestLineFirst) {
    TempWorkDir work;
    TfrmWB w;
    w.Session().AddLogLine(QStringLiteral("первая"));
    w.Session().AddLogLine(QStringLiteral("вторая"));
    ASSERT_EQ(w.LogList()->count(), 2);
    EXPECT_TRUE(w.LogList()->item(0)->text().endsWith(QStringLiteral(": вторая")));
    EXPECT_TRUE(w.LogList()->item(1)->text().endsWith(QStringLiteral(": первая")));
    EXPECT_FALSE(w.testAttribute(Qt::WA_ShowWithoutActivating) == false);
    const QImage shot = w.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    QTemporaryDir tmp;
    const QString env = qEnvironmentVariable("VELLORA_SCREENSHOT_DIR");
    const QString dir = env.isEmpty() ? tmp.path() : env;
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + QStringLiteral("/TfrmWB.png")));
}
