// The phones window on a desktop of two screens: shown on the second screen, it keeps its
// place and size (the off-screen check looks at the screen that holds the window).
#include "ProcessSupport.h"
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

TEST(PhonesWindowScreens, WindowOnTheSecondScreenKeepsItsPlaceAndSize) {
    ProcessWorkDir wd;
    // Two screens side by side: 1280×1024 at the left, 1920×1080 at the right.
    {
        QFile f(wd.File(QStringLiteral("screens.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"screens": [
            {"name": "left", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
            {"name": "right", "x": 1280, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
        ]})");
    }
    wd.Write(QStringLiteral("Options.ini"),
             QStringLiteral("[PhonesInfo Form]\r\nLeft=1500\r\nTop=100\r\nWidth=1500\r\nHeight=700\r\n"));
    QProcess first;
    QProcessEnvironment env = ProcessEnv(wd);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + wd.File(QStringLiteral("screens.json")));
    first.setProcessEnvironment(env);
    first.start(wd.OwnExe(), {});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(wd.File(QStringLiteral("vellora.sock"))); }, 30000));
    EXPECT_EQ(RunVellora(wd, {QStringLiteral("ShowHide")}), 0);
    // Shown and placed; its parameters are saved 200 ms after a move or resize.
    QThread::msleep(1500);
    EXPECT_EQ(RunVellora(wd, {QStringLiteral("Close")}), 0);
    ASSERT_TRUE(first.waitForFinished(30000));
    const QString options = wd.ReadText(QStringLiteral("Options.ini"));
    EXPECT_TRUE(options.contains(QStringLiteral("Left=1500\r\n"))) << options.toStdString();
    EXPECT_TRUE(options.contains(QStringLiteral("Top=100\r\n"))) << options.toStdString();
    EXPECT_TRUE(options.contains(QStringLiteral("Width=1500\r\n"))) << options.toStdString();
    EXPECT_TRUE(options.contains(QStringLiteral("Height=700\r\n"))) << options.toStdString();
}
