// The engine window shows the session's log, newest line first.
#include "TfrmWB.h"
#include "TestSupport.h"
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
    // Pictures for review go to VELLORA_SCREENSHOT_DIR when it is set, never into the
    // current folder.
    QTemporaryDir tmp;
    const QString dir = qEnvironmentVariableIsSet("VELLORA_SCREENSHOT_DIR") ? qEnvironmentVariable("VELLORA_SCREENSHOT_DIR")
                                                                            : tmp.path();
    EXPECT_TRUE(shot.save(dir + QStringLiteral("/TfrmWB_log.png")));
}
