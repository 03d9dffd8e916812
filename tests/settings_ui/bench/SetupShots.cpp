// Pictures of every page of the settings dialog and of its sub-dialogs, for looking at them:
//   QT_QPA_PLATFORM=offscreen build/tests/settings_ui/setup_shots docs/screenshots [suffix]
// (QT_SCALE_FACTOR=2 for the 200 % pictures, with the suffix "@2x").
#include "CustomOperators.h"
#include "CustomTest.h"
#include "FakeSite.h"
#include "Globals.h"
#include "MyTypes.h"
#include "Passw.h"
#include "PhonesIni.h"
#include "SettingsFiles.h"
#include "TestSupport.h"
#include "PluginRegistry.h"
#include "TfrmCustomTest.h"
#include "TfrmEditPlugin.h"
#include "TfrmOpenSetupProgress.h"
#include "TfrmExSetupPhone.h"
#include "TfrmIssaUrlChoose.h"
#include "TfrmProxyServerSetup.h"
#include "TfrmSetup.h"
#include "UnicalNames.h"
#include "Win1251.h"
#include "common.h"
#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <cstdio>

namespace {
QString g_dir, g_suffix;
void Shot(QWidget *w, const QString &name) {
    w->show();
    QApplication::processEvents();
    const QString file = g_dir + QStringLiteral("/settings_") + name + g_suffix + QStringLiteral(".png");
    w->grab().save(file);
    std::printf("%s\n", file.toUtf8().constData());
}
}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    InstallQtTranslations();
    // Without arguments the pictures go to the current folder with no suffix. mkpath creates the
    // folder when it is missing.
    g_dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    g_suffix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(g_dir);
    QStandardPaths::setTestModeEnabled(true);
    TempWorkDir work;
    unical_ChangeStaticOperators();
    CustomOperatorsAvailable();
    // Four slots. Slot 2 has a group, slot 3 uses a custom operator with no password, and slot 4
    // is not monitored. Both %1 take the same encoded password.
    const QString phones = QStringLiteral(
        "[Phone] #1\r\nRegion=МтсЛК\r\nMonitor=TRUE\r\nTrayShow=TRUE\r\nNumber=9161234567\r\nPassword=%1\r\nAlias=Мама\r\n"
        "[Phone] #2\r\nRegion=BeeNew\r\nMonitor=TRUE\r\nNumber=9031234567\r\nPassword=%1\r\nAlias=Работа\r\n"
        "Indication=Семья\r\n"
        "[Phone] #3\r\nRegion=Custom\r\nMonitor=TRUE\r\nNumber=user42\r\nAlias=Интернет\r\n"
        "Custom_URL=http://127.0.0.1:9/balance\r\nCustom_QueryString=login=[login]\r\nCustom_RequestMethod=GET\r\n"
        "Custom_BalanceEnabled=1\r\nCustom_BalanceStrBefore=<b>\r\nCustom_BalanceStrAfter=</b>\r\n"
        "[Phone] #4\r\nRegion=МтсЛК\r\nNumber=9160000000\r\n")
                               .arg(EncodePass(QStringLiteral("secret")));
    WriteCp1251FileAtomic(work.File(QStringLiteral("phones.ini")), phones);
    // Plugin lists as a user has them.
    WriteCp1251FileAtomic(work.File(QStringLiteral("myop.jsvl")),
                          QStringLiteral("// FullName  : Мой оператор\r\n// ShortName : MyOp\r\n\r\n"));
    WriteCp1251FileAtomic(work.File(QStringLiteral("Operators.ini")),
                          QStringLiteral("[Operator_0]\r\nName=Мой оператор\r\nPath=myop.jsvl\r\nShortName=MyOp\r\n"));
    WriteCp1251FileAtomic(work.File(QStringLiteral("Plugins.ini")),
                          QStringLiteral("[Отчёт в таблицу]\r\nActive=1\r\nApplication=/usr/bin/report-to-table\r\n"
                                         "RunPeriod=EveryRequest\r\n[Ночной архив]\r\nActive=0\r\n"
                                         "Application=/usr/local/bin/archive --all\r\nRunPeriod=EveryWeek\r\n"
                                         "EveryWeekDay=5\r\nEveryWeekTime=23:30\r\n"));
    // The hook is installed before the settings are opened and loaded, so it is already in place
    // whenever the plugin lists are asked for.
    SettingsHooks().LoadPluginLists = [] { LoadPlugins(); };
    OpenOptionsIni(work.File(QStringLiteral("Options.ini")));
    LoadPhonesInfoFromIni(work.File(QStringLiteral("phones.ini")), PhoneSlotCount);
    LoadIniFile();

    {
        // The progress window lives in its own block, so it is destroyed before the settings
        // dialog is built.
        TfrmOpenSetupProgress progress(ProgramName() + u' ' + VersionText());
        progress.ShowNow();
        Shot(&progress, QStringLiteral("opening_progress"));
    }
    TfrmSetup dlg(OptionsIni());
    const QStringList pages = dlg.PageNames();
    for (int i = 0; i < pages.size(); ++i) {
        dlg.ShowPage(pages[i]);
        // Pages are numbered from 1 with two digits: index 0 gives "page01", index 9 gives
        // "page10".
        Shot(&dlg, QStringLiteral("page%1").arg(i + 1, 2, 10, QLatin1Char('0')));
    }
    {
        // value(1) yields a default-constructed entry when the list holds fewer than two add-ins.
        TfrmEditPlugin e(PluginLists().AddIns.value(1), &dlg);
        Shot(&e, QStringLiteral("addin"));
    }
    {
        TfrmIssaUrlChoose c(OptionsIni(), &dlg);
        // The same chooser is prepared twice and shot each time: once for a built-in region, then
        // for slot 3's custom operator.
        c.Prepare(QStringLiteral("МтсЛК"), {}, QStringLiteral("p"), QStringLiteral("9161234567"), QString());
        Shot(&c, QStringLiteral("operator_chooser"));
        c.Prepare(QStringLiteral("Custom"), PhonePointer(3).CustomOperator, QString(), QStringLiteral("user42"), QString());
        Shot(&c, QStringLiteral("operator_chooser_custom"));
    }
    {
        TfrmExSetupPhone e(&dlg);
        // Slot 2 is the one whose section sets Indication, so the group field is filled in the
        // picture.
        e.LoadExSetupPhone(2, PhonePointer(2).ExSetup, PhoneGroupNames());
        Shot(&e, QStringLiteral("extended_phone"));
    }
    {
        TfrmProxyServerSetup p(OptionsIni(), &dlg);
        Shot(&p, QStringLiteral("proxy"));
    }
    {
        // The local fake site serves a Windows-1251 page, so the rule tester loads real content.
        // Slot 3's own URL is replaced with the site's address below.
        FakeSite site;
        site.Route(QStringLiteral("/balance"), [](const FakeSite::Request &) {
            FakeSite::Response r;
            r.Body = ToCp1251(QStringLiteral("<html><body><h3>Личный кабинет</h3><p>Абонент: user42</p>"
                                             "<p>Баланс: <b>1 234,50</b> руб.</p><p>Тариф: Домашний</p></body></html>"));
            return r;
        });
        TCustomOperator def = PhonePointer(3).CustomOperator;
        def.URL = site.Url(QStringLiteral("/balance"));
        // Built with no parent and shown by itself, not on top of the settings dialog.
        TfrmCustomTest t(OptionsIni(), nullptr);
        t.show();
        t.Start(def, QStringLiteral("user42"), QString(), [def] { return def; });
        // Waits up to 30 s for the page. On failure only a message is printed, and both pictures
        // are still taken.
        if (!QTest::qWaitFor([&] { return t.Loaded(); }, 30000)) std::printf("the page did not load\n");
        // A further 300 ms of event processing before the first tester picture.
        QTest::qWait(300);
        Shot(&t, QStringLiteral("rule_tester"));
        t.TestRule(0);
        Shot(&t, QStringLiteral("rule_tester_source"));
    }
    // Cancel closes the dialog without writing the settings back.
    dlg.bnCancelClick();
    return 0;
}
