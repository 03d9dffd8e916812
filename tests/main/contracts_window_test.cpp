// The contracts window in the running program: created when the settings switch the service
// on, shown and hidden by the tray together with the phones window, asked again from its own
// menu. Started on the user's settings file, against a fake company gate on 127.0.0.1.
#include "FakeSite.h"
#include "Main.h"
#include "PhonesInfo.h"
#include "Globals.h"
#include "SettingsFiles.h"
#include "TestSupport.h"
#include "TfrmGulfstream.h"
#include "Win1251.h"
#include "Wiring.h"
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
void WriteFile(const QString &path, const QString &text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ToCp1251(text));
}
const QString kGate = u"/cgi-bin/gss_gate/xml_send.xml"_s;
}  // namespace

TEST(ContractsWindow, ShownWithThePhonesWindowAndAskedFromItsMenu) {
    struct Case {
        const char *Name;
        bool MonitoredPhone;
    };
    for (const Case c : {Case{"no phone", false}, Case{"a monitored phone", true}}) {
        SCOPED_TRACE(c.Name);
        TempWorkDir wd;
        FakeSite site;
        site.Route(kGate, [](const FakeSite::Request &) {
            return FakeSite::Html(ToCp1251(u"<gss>\n<contract>\n<clnt>1/2</clnt>\n<number>6/77</number>\n"
                                           u"<recommend>5</recommend>\n<last_pay>Оплат не было</last_pay>\n"
                                           u"</contract>\n</gss>\n"_s));
        });
        WriteFile(wd.File(u"Options.ini"_s), u"[Connection]\r\ncbExecAfterRun=0\r\nPeriodical=0\r\nManual=1\r\n"
                                             u"[Gulfstream]\r\nEnabled=1\r\nUserName=u\r\nGate="_s +
                                                 site.Root() + u"/\r\n"_s);
        if (c.MonitoredPhone) WriteFile(wd.File(u"phones.ini"_s), u"[Phone] #1\r\nMonitor = TRUE\r\nNumber = 9161234567\r\n"_s);
        OpenOptionsIni(OptionsFilePath());  // held in memory, as the program's start does
        TfrmMain main({u"WorkDir="_s + wd.Path()});
        main.Channel().SetName(wd.File(u"vl.sock"_s));
        ASSERT_EQ(main.FormCreate(), TfrmMain::TStart::Run);
        EXPECT_EQ(ContractsWindow(), nullptr);  // the settings are not loaded yet
        main.StartWorkTimerTimer();
        TfrmGulfstream *w = ContractsWindow();
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->isVisible());

        main.ShowPhonesInfo();  // the tray's "show"
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(PhonesWindow()->isVisible(), c.MonitoredPhone);
        main.ShowPhonesInfo();  // and "hide": both go
        EXPECT_FALSE(w->isVisible());
        EXPECT_FALSE(PhonesWindow()->isVisible());

        QAction *now = w->ContextMenu()->findChild<QAction *>(u"ppmRequestNow"_s);
        ASSERT_NE(now, nullptr);
        now->trigger();
        EXPECT_EQ(site.Hits(kGate), 1);
        EXPECT_EQ(w->Grid()->item(0, 3)->text(), u"6/77"_s);
        EXPECT_EQ(w->Grid()->item(0, 2)->text(), u"Охрана"_s);
        QString file;
        ASSERT_TRUE(ReadCp1251File(wd.File(u"gulfstream.txt"_s), file));
        EXPECT_TRUE(file.startsWith(u"1/2\t6/77\t5\tОплат не было\tFALSE\r\n"_s)) << file.toStdString();
    }
}
