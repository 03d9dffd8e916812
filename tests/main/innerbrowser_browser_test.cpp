// The request engine window of the running program: created for every phone, shown as the
// "Встроенный браузер" window with the page and the log only when the settings file asks
// for it ("cbShowInnerBrowser"), never seen otherwise.
#include "FakeSite.h"
#include "Globals.h"
#include "Main.h"
#include "Passw.h"
#include "PhoneRecords.h"
#include "PhonesIni.h"
#include "SettingsFiles.h"
#include "TestSupport.h"
#include "TfrmWB.h"
#include "Win1251.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Scans the application's top-level widgets and returns the first one that is a TfrmWB, or nullptr
// when there is none. The test reads nullptr as "not created yet" before the request and as
// "already freed" after it.
TfrmWB *EngineWindow() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *wb = qobject_cast<TfrmWB *>(w)) return wb;
    return nullptr;
}
}  // namespace

// Runs the same one-phone request twice. The first pass has no cbShowInnerBrowser and the second
// sets it to 1. The window must be created in both passes but seen only in the second.
TEST(InnerBrowser, ShownOnlyWithItsSetting) {
    TempWorkDir wd;
    FakeSite site;
    ASSERT_TRUE(site.Listening());
    // The page repeats the "l" query value as the number and puts the balance between the <b> and
    // </b> markers that phones.ini names, so the request should read 123,45.
    site.Route(QStringLiteral("/cabinet"), [](const FakeSite::Request &r) {
        return FakeSite::Html(ToCp1251(
            QStringLiteral("<html><head><meta charset=windows-1251><title>Личный кабинет</title></head>"
                           "<body style='font-family:sans-serif;background:#f4f7fb'>"
                           "<h2 style='color:#1c4f8a'>Личный кабинет абонента</h2>"
                           "<p>Номер: %1</p><p>Тариф: Домашний</p>"
                           "<p style='font-size:20px'>Баланс: <b>123,45</b> руб.</p></body></html>")
                .arg(r.QueryValue(QStringLiteral("l")))));
    });
    {
        QFile f(wd.File(QStringLiteral("phones.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The settings file is written in CP1251 with the password encoded by EncodePass, the same
        // form the loader reads back.
        f.write(ToCp1251(QStringLiteral("[Phone] #1\r\nRegion = Custom\r\nMonitor = TRUE\r\nNumber = 9161234567\r\n"
                                        "Password = %1\r\nCustom_URL = %2\r\nCustom_QueryString = l=[login]\r\n"
                                        "Custom_RequestMethod = GET\r\nCustom_BalanceStrBefore = <b>\r\n"
                                        "Custom_BalanceStrAfter = </b>\r\nCustom_BalanceEnabled = 1\r\n\r\n")
                             .arg(EncodePass(QStringLiteral("pw")), site.Url(QStringLiteral("/cabinet")))));
    }
    ASSERT_TRUE(LoadPhonesInfoFromIni(wd.File(QStringLiteral("phones.ini")), PhoneSlotCount));
    TfrmMain main({});  // its scheduler is wired to the program's parts

    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "shown" : "hidden");
        // Each pass loads its own options before the request, so the first pass keeps the window
        // hidden and the second shows it.
        TIniFile options = TIniFile::FromBytes(on ? "[Connection]\r\ncbShowInnerBrowser=1\r\n" : "[Connection]\r\n");
        LoadIniFile(options);
        bool created = false, everVisible = false;
        QString title;
        QRect geometry;
        QImage shot;
        QStringList log;
        QTimer poll;
        poll.setInterval(100);
        // The timer fires only while RequestInformation processes events, so every check here
        // happens during the request itself.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            TfrmWB *w = EngineWindow();
            if (!w) return;
            created = true;
            if (!w->isVisible()) return;
            everVisible = true;
            // Nothing more is done until the phone's request has succeeded. After that, the
            // placeholder image set below keeps the delayed capture from being scheduled a second
            // time.
            if (!IssaArray(1).Success || !shot.isNull()) return;
            // The request has ended; the window stays for the user to see the last page.
            QTimer::singleShot(1500, w, [&, w] {
                title = w->windowTitle();
                geometry = w->geometry();
                for (int i = 0; i < w->LogList()->count(); ++i) log << w->LogList()->item(i)->text();
                shot = w->grab().toImage();
                RunFlags().StopRequest = true;  // no need to wait out the ten seconds
            });
            shot = QImage(1, 1, QImage::Format_RGB32);  // taken once
        });
        poll.start();
        main.Scheduler().RequestInformation(TRequestMode::OnlyOne, 1);
        poll.stop();
        // Cleared so the flag set during one pass does not end the next pass's request early.
        RunFlags().StopRequest = false;
        EXPECT_TRUE(IssaArray(1).Success) << IssaArray(1).ErrorMsg.toStdString();
        // The 123,45 read from the page, held as 1234500 raw units, which is 10000 raw units per
        // unit.
        EXPECT_EQ(IssaArray(1).Balance, Money::FromRaw(1234500));
        EXPECT_TRUE(created);
        EXPECT_EQ(EngineWindow(), nullptr);  // freed after the phone
        EXPECT_EQ(everVisible, on);
        if (!on) continue;
        EXPECT_EQ(title, ProgramName() + QStringLiteral(": Встроенный браузер"));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The window sits 100 pixels in from every edge of the primary screen, so its size is the
        // screen's size less 200 in each dimension.
        EXPECT_EQ(geometry.topLeft(), screen.topLeft() + QPoint(100, 100));
        EXPECT_EQ(geometry.size(), screen.size() - QSize(200, 200));
        ASSERT_FALSE(log.isEmpty());
        EXPECT_TRUE(log.join(u'\n').contains(QStringLiteral("Загружен URL: ") + site.Url(QStringLiteral("/cabinet"))));
        ASSERT_GT(shot.width(), 100);
        QTemporaryDir tmp;
        // The grab is saved to VELLORA_SCREENSHOT_DIR when that is set, otherwise to a temporary
        // folder that is removed when the pass ends. mkpath creates the folder if it is missing.
        const QString dir = qEnvironmentVariableIsSet("VELLORA_SCREENSHOT_DIR")
                                ? qEnvironmentVariable("VELLORA_SCREENSHOT_DIR")
                                : tmp.path();
        QDir().mkpath(dir);
        EXPECT_TRUE(shot.save(dir + QStringLiteral("/TfrmWB.png")));
    }
}
