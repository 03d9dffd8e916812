// The services list and the SMS window as the user reaches them: the program started on the
// user's files (phones list, services store, settings), the phone's context menu in the phones
// window, and the operator's SMS page served by fake sites on 127.0.0.1.
#include "../engine/BrowserTestSupport.h"
#include "../ui/DialogAnswers.h"
#include "Errors.h"
#include "FakeSite.h"
#include "Main.h"
#include "OperatorAddresses.h"
#include "PageHelpers.h"
#include "PhonesInfo.h"
#include "Globals.h"
#include "SettingsFiles.h"
#include "TWebBrowser.h"
#include "TestSupport.h"
#include "TfrmSendSMS.h"
#include "TfrmUslugiOn.h"
#include "Win1251.h"
#include "Wiring.h"
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
void WriteFile(const QString &path, const QString &text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ToCp1251(text));
}

QString ShotDir(QTemporaryDir &tmp) {
    const QString dir = qEnvironmentVariableIsSet("VELLORA_SCREENSHOT_DIR") ? qEnvironmentVariable("VELLORA_SCREENSHOT_DIR")
                                                                            : tmp.path();
    QDir().mkpath(dir);
    return dir;
}

// The program started on the work folder, as the tray program is after start.
struct Program {
    std::unique_ptr<TfrmMain> main;
    explicit Program(const TempWorkDir &wd) {
        OpenOptionsIni(OptionsFilePath());  // held in memory, as the program's start does
        main = std::make_unique<TfrmMain>(QStringList{u"WorkDir="_s + wd.Path()});
        main->Channel().SetName(wd.File(u"vl.sock"_s));
        if (main->FormCreate() != TfrmMain::TStart::Run) return;
        main->StartWorkTimerTimer();
    }
    // The phone line's context menu item, as the phones window builds it.
    QAction *Item(int slot, const QString &name, std::unique_ptr<QMenu> &menu) {
        menu.reset(PhonesWindow()->BuildContextMenu(slot));
        return menu->findChild<QAction *>(name);
    }
};

// The body text of the page a browser shows, once it holds `part`.
QString BodyWith(TWebBrowser *b, const QString &part) {
    QString text;
    PumpUntil([&] {
        try {
            text = b->BodyText();
        } catch (...) {
            text.clear();
        }
        return text.contains(part);
    }, 20000);
    return text;
}

const QString kOptions = u"[Connection]\r\ncbExecAfterRun=0\r\nPeriodical=0\r\nManual=1\r\n"_s;
}  // namespace

TEST(ServicesWindow, OpensFromThePhoneMenuFiltersAndSaves) {
    TempWorkDir wd;
    FakeSite tracker;  // a name taken from an operator's page that would load from it
    TDialogAnswers answers;
    WriteFile(wd.File(u"Options.ini"_s), kOptions);
    WriteFile(wd.File(u"phones.ini"_s), u"[Phone] #1\r\nMonitor = TRUE\r\nNumber = 9161234567\r\nAlias = Дача\r\n\r\n"
                                        u"[Phone] #2\r\nMonitor = TRUE\r\nNumber = 9031112233\r\n"_s);
    WriteFile(wd.File(u"UslugiOn.ini"_s),
              u"[LastRequest]\r\n9161234567=20240305142233\r\n\r\n[List_9161234567]\r\n<Services format=\"MTS\">\r\n"
              u"<S><Name>Мобильный Интернет</Name><DateOn>01.02.2010</DateOn><Cost>150.50</Cost></S>\r\n"
              u"<S><Name>Кто звонил</Name><DateOn>03.04.2010</DateOn><Cost>0</Cost></S>\r\n"
              u"<S><Name>Роуминг</Name><DateOn>07.08.2010</DateOn><Cost>1000</Cost></S>\r\n"
              u"<S><Name>Игры<img src=\"%1\"><script>document.title='x'; new Image().src='%1';</script></Name>"
              u"<DateOn>09.10.2010</DateOn><Cost>0</Cost></S>\r\n</Services>\r\n"_s.arg(tracker.Url(u"/track"_s)));
    Program program(wd);
    ASSERT_NE(PhonesWindow(), nullptr);
    std::unique_ptr<QMenu> menu;
    QAction *none = program.Item(2, u"ppmUslugiOn"_s, menu);
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->isVisible());  // no list for the second phone
    QAction *item = program.Item(1, u"ppmUslugiOn"_s, menu);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isVisible());
    ASSERT_TRUE(item->isEnabled());
    item->trigger();

    TfrmUslugiOn *w = TfrmUslugiOn::Current();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), u"Список подключенных услуг"_s);
    QString body = BodyWith(w->Browser(), u"ИТОГО"_s);
    EXPECT_TRUE(body.contains(u"Информация по подключенным услугам для телефона"_s)) << body.toStdString();
    EXPECT_TRUE(body.contains(u"05.03.2024 14:22:33"_s));
    EXPECT_TRUE(body.contains(u"Кто звонил"_s));
    EXPECT_TRUE(body.contains(u"1\u00A0150.50"_s)) << body.toStdString();
    EXPECT_TRUE(body.contains(u"Всего подключено услуг: 4, из них платных: 2"_s));
    // The name is shown; nothing in it runs or loads.
    EXPECT_TRUE(body.contains(u"Игры"_s));
    EXPECT_NE(w->Browser()->EvalHelper(u"document.title"_s).toString(), u"x"_s);
    EXPECT_EQ(tracker.Hits(u"/track"_s), 0);

    QTemporaryDir tmp;
    const QString dir = ShotDir(tmp);
    w->resize(638, 363);
    PumpUntil([] { return false; }, 300);  // the view paints the page
    EXPECT_TRUE(w->grab().toImage().save(dir + u"/services_list.png"_s));

    // Only the paid ones: the table shrinks, the counts stay.
    w->PaidButton()->click();
    body = BodyWith(w->Browser(), u"ИТОГО"_s);
    PumpUntil([&] {
        try {
            body = w->Browser()->BodyText();
        } catch (...) {
        }
        return !body.contains(u"Кто звонил"_s);
    }, 20000);
    EXPECT_FALSE(body.contains(u"Кто звонил"_s));
    EXPECT_TRUE(body.contains(u"Роуминг"_s));
    EXPECT_TRUE(body.contains(u"Всего подключено услуг: 4, из них платных: 2"_s));

    // Saved as a file: the name gets ".html"; an existing file is replaced only after a "yes".
    answers.SaveAs = wd.File(u"услуги"_s);
    w->SaveButton()->click();
    EXPECT_TRUE(answers.ProposedName.startsWith(u"Услуги "_s)) << answers.ProposedName.toStdString();
    QString saved;
    ASSERT_TRUE(ReadCp1251File(wd.File(u"услуги.html"_s), saved));
    EXPECT_EQ(saved, w->LastPage().join(u"\r\n"_s) + u"\r\n"_s);
    WriteFile(wd.File(u"услуги.html"_s), u"мой файл"_s);
    answers.Yes = false;
    w->SaveButton()->click();
    ASSERT_TRUE(ReadCp1251File(wd.File(u"услуги.html"_s), saved));
    EXPECT_EQ(saved, u"мой файл"_s);
    ASSERT_FALSE(answers.Messages.isEmpty());
    EXPECT_TRUE(answers.Messages.last().endsWith(u" существует. Заменить?"_s));

    // Opened again from the menu: the same window. Esc closes it.
    program.Item(1, u"ppmUslugiOn"_s, menu)->trigger();
    EXPECT_EQ(TfrmUslugiOn::Current(), w);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w, &esc);
    PumpUntil([] { return TfrmUslugiOn::Current() == nullptr; }, 5000);
    EXPECT_EQ(TfrmUslugiOn::Current(), nullptr);
}

namespace {
// An SMS page of an operator: a form whose recipient fields the window fills.
QByteArray SmsPage(const QString &fields) {
    return ToCp1251(u"<html><head><meta charset=windows-1251><title>SMS</title></head><body style='font-family:sans-serif'>"
                    u"<h3>Отправка SMS</h3><form>"_s + fields +
                    u"<br><textarea name=msg rows=3 cols=40></textarea><br><input type=submit value='Отправить'>"
                    u"</form></body></html>"_s);
}

// Opens the SMS window from the phone's menu item, and once the page's fields are filled
// hands the window to `look` and closes it.
void SendSmsFromMenu(Program &program, int slot, const std::function<void(TfrmSendSMS *)> &look) {
    std::unique_ptr<QMenu> menu;
    QAction *item = program.Item(slot, u"ppmSendSms"_s, menu);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isVisible());
    ASSERT_TRUE(item->isEnabled());
    bool looked = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TfrmSendSMS *w = TfrmSendSMS::Current();
        if (!w || looked || w->Filled().isEmpty() || !w->Filled().last().startsWith(u"http"_s)) return;
        looked = true;
        poll.stop();
        try {
            look(w);
        } catch (...) {
            ADD_FAILURE() << ExceptionMessage(std::current_exception()).toStdString();
        }
        w->reject();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] {
        if (TfrmSendSMS *w = TfrmSendSMS::Current()) w->reject();
    });
    poll.start();
    limit.start(30000);
    item->trigger();  // modal: returns when the window has closed
    EXPECT_TRUE(looked);
    EXPECT_EQ(TfrmSendSMS::Current(), nullptr);
}
}  // namespace

TEST(SmsWindow, FillsTheOperatorsFormWithThePhonesNumber) {
    TempWorkDir wd;
    FakeSite beeline, mtsSms, mtsCompany;
    const QString mtsField =
        u"ctl00$ctl03$ctl00$ctl04$ctl00$ctl00$ctl00$ctl00$ctl01$ctl00$ctl01$ctl00$SmsSendingControl$"_s;
    beeline.Page(u"/"_s, SmsPage(u"Код <input name=smstoprefix size=4> Номер <input name=smsto size=10>"_s));
    // The MTS SMS site sends the user on to the company site's SMS page.
    mtsSms.Redirect(u"/"_s, mtsCompany.Url(u"/messaging/sendsms/"_s));
    mtsCompany.Page(u"/messaging/sendsms/"_s, SmsPage(u"<select name='"_s + mtsField +
                                                      u"ddPrefix'><option>910<option>916</select> <input name='"_s +
                                                      mtsField + u"tbPhoneNumber'>"_s));
    SetOperatorSiteOverride(u"BeelineSms"_s, beeline.Root() + u'/');
    SetOperatorSiteOverride(u"MtsSms"_s, mtsSms.Root() + u'/');
    SetOperatorSiteOverride(u"MtsCompany"_s, mtsCompany.Root() + u'/');
    WriteFile(wd.File(u"Options.ini"_s), kOptions);
    WriteFile(wd.File(u"phones.ini"_s),
              u"[Phone] #1\r\nRegion = BeeNew\r\nMonitor = TRUE\r\nNumber = 9261234567\r\nAlias = Мама\r\n\r\n"
              u"[Phone] #2\r\nRegion = МтсЛК\r\nMonitor = TRUE\r\nNumber = 9161112233\r\n\r\n"
              u"[Phone] #3\r\nRegion = Custom\r\nMonitor = TRUE\r\nNumber = 1000\r\nCustom_URL = http://127.0.0.1:1/\r\n"_s);
    Program program(wd);
    ASSERT_NE(PhonesWindow(), nullptr);

    QTemporaryDir tmp;
    const QString dir = ShotDir(tmp);
    SendSmsFromMenu(program, 1, [&](TfrmSendSMS *w) {
        EXPECT_EQ(w->windowTitle(), u"Отправить SMS сообщение"_s);
        EXPECT_EQ(w->Header()->text(), u" Здесь можно скопировать номер телефона:    9261234567 [Мама]"_s);
        EXPECT_TRUE(w->Header()->isReadOnly());
        EXPECT_EQ(w->Browser()->ElementValue(TElementRef::ByKey(u"smstoprefix"_s)), u"926"_s);
        EXPECT_EQ(w->Browser()->ElementValue(TElementRef::ByKey(u"smsto"_s)), u"1234567"_s);
        BodyWith(w->Browser(), u"Отправка SMS"_s);
        EXPECT_TRUE(w->grab().toImage().save(dir + u"/send_sms.png"_s));
        // A second request to open while one is open does nothing.
        TfrmSendSMS::SendSMS(OptionsIni(), SmsTargetOfPhone(2));
        EXPECT_EQ(TfrmSendSMS::Current(), w);
    });
    EXPECT_EQ(beeline.Hits(u"/"_s), 1);
    SendSmsFromMenu(program, 2, [&](TfrmSendSMS *w) {
        EXPECT_TRUE(w->Filled().last().contains(u"/messaging/sendsms/"_s));
        EXPECT_EQ(w->Browser()->ElementValue(TElementRef::ByKey(mtsField + u"ddPrefix"_s)), u"916"_s);
        EXPECT_EQ(w->Browser()->ElementValue(TElementRef::ByKey(mtsField + u"tbPhoneNumber"_s)), u"1112233"_s);
    });
    // The window's place is kept in the settings.
    EXPECT_GT(OptionsIni().ReadInteger(u"SendSms Form"_s, u"Width"_s, 0), 0);
    // A phone whose operator has no SMS page has no such item.
    std::unique_ptr<QMenu> menu;
    QAction *custom = program.Item(3, u"ppmSendSms"_s, menu);
    ASSERT_NE(custom, nullptr);
    EXPECT_FALSE(custom->isVisible());
    ClearOperatorOverrides();
}

// An SMS page that fails (the site answers 500 without the form): the window still offers the
// number to copy, fills nothing and reports nothing as an error.
TEST(SmsWindow, FailingSmsPageStillShowsTheNumber) {
    TempWorkDir wd;
    FakeSite mtsSms;
    mtsSms.Route(u"/"_s, [](const FakeSite::Request &) {
        FakeSite::Response r = FakeSite::Html("<html><body><h1>500 Internal Server Error</h1></body></html>");
        r.Status = 500;
        return r;
    });
    SetOperatorSiteOverride(u"MtsSms"_s, mtsSms.Root() + u'/');
    WriteFile(wd.File(u"Options.ini"_s), kOptions);
    WriteFile(wd.File(u"phones.ini"_s), u"[Phone] #1\r\nRegion = МтсЛК\r\nMonitor = TRUE\r\nNumber = 92612345678\r\n"_s);
    Program program(wd);
    SendSmsFromMenu(program, 1, [&](TfrmSendSMS *w) {
        EXPECT_EQ(w->Header()->text(), u" Здесь можно скопировать номер телефона:    92612345678"_s);
        EXPECT_TRUE(BodyWith(w->Browser(), u"500"_s).contains(u"Internal Server Error"_s));
        EXPECT_TRUE(w->Filled().last().startsWith(mtsSms.Root()));
    });
    EXPECT_EQ(mtsSms.Hits(u"/"_s), 1);
    QString errors;
    ReadCp1251File(wd.File(u"Errors.txt"_s), errors);
    EXPECT_FALSE(errors.contains(u"TfrmSendSMS"_s)) << errors.toStdString();
    ClearOperatorOverrides();
}
