// The three windows as the user reaches them: the loaded pages and the signed-in site from
// the phones window's menu of the running program (its settings files in a work folder, the
// operator's site a fake one on 127.0.0.1), the update check from the tray menu, after a
// request cycle of the program run as a process, and in its window against fake update
// servers that answer, fail, stay silent or offer a download.
#include "FakeSite.h"
#include "Globals.h"
#include "IniFile.h"
#include "Main.h"
#include "MyTypes.h"
#include "OperatorAddresses.h"
#include "Passw.h"
#include "PhonesInfo.h"
#include "ProcessSupport.h"
#include "SettingsFiles.h"
#include "TestSupport.h"
#include "TfrmCheckUpdate.h"
#include "TfrmGoToIssa.h"
#include "TfrmLoadedPages.h"
#include "TfrmSiteBrowser.h"
#include "TrayIcon.h"
#include "UnicalNames.h"
#include "UserDialogs.h"
#include "Win1251.h"
#include "Wiring.h"
#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {
// Settings are written in CP1251, as the program reads them. A failed ASSERT here only returns
// from this helper, not from the test.
void WriteText(const QString &path, const QString &text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ToCp1251(text));
}

// A modal dialog blocks the call that opens it, so the action is queued first. Every 20 ms it
// looks for an active modal widget of type W and acts on it, retrying up to 600 times (about 12 s)
// and then giving up without failing.
template <class W>
void WhenModal(std::function<void(W *)> act, int tries = 600) {
    QTimer::singleShot(20, [act, tries] {
        if (auto *w = qobject_cast<W *>(QApplication::activeModalWidget())) act(w);
        else if (tries > 0) WhenModal<W>(act, tries - 1);
    });
}

// Looks an item up by object name among the menu's children and returns null when there is none.
QAction *MenuItem(QMenu *menu, const QString &name) { return menu->findChild<QAction *>(name); }

// Serve with a never-true condition waits out 200 ms, so the closes are processed before the
// caller goes on.
void CloseSiteBrowsers() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == u"frmSiteBrowser"_s) w->close();
    Serve([] { return false; }, 200);
}

// The operator's sign-in page: the inputs of the Skype entry's recipe.
const QByteArray kLoginPage =
    "<html><body><form method=post action=\"/auth\"><input name=username><input type=password name=password>"
    "<input type=submit name=go value=Go></form></body></html>";

// The running program with one phone of the operator whose site is the fake one.
struct ProgramWithPhone {
    // Members are built in declaration order, so the work folder and the fake site exist before
    // the constructor uses them. savedDialogs copies the dialog hooks before the constructor
    // replaces Message.
    TempWorkDir wd;
    FakeSite site;
    std::unique_ptr<TfrmMain> main;
    TUserDialogs savedDialogs = UserDialogs();
    // Texts the program would show the user are collected here through the replaced Message hook.
    QStringList messages;

    explicit ProgramWithPhone(const QString &options = QString()) {
        // Closing a window must not quit the application that all tests share.
        QApplication::setQuitOnLastWindowClosed(false);
        site.Page(u"/"_s, kLoginPage);
        site.Page(u"/login"_s, kLoginPage);
        site.Route(u"/auth"_s, [](const FakeSite::Request &) { return FakeSite::Html("<html><body>Баланс</body></html>"); });
        // Periodic requests are off, so only the tests start requests. Extra options are appended
        // after [Connection], which lets a caller add an [Updates] section.
        WriteText(wd.File(u"Options.ini"_s), u"[Connection]\r\nPeriodical=0\r\nManual=1\r\n"_s + options);
        // One monitored phone whose alias contains a slash and dots, so labels and file names
        // built from it can be checked. The password is stored in EncodePass form.
        WriteText(wd.File(u"phones.ini"_s), u"[Phone] #1\r\nRegion = SKYPE\r\nMonitor = TRUE\r\nNumber = 9010000001\r\n"
                                              u"Alias = Дача/../x\r\nPassword = %1\r\n\r\n"_s.arg(EncodePass(u"balance"_s)));
        OpenOptionsIni(wd.File(u"Options.ini"_s));
        // The options file is opened before the main window is built on the work folder, and
        // FormCreate must answer Run. Its channel name is set inside the work folder.
        main = std::make_unique<TfrmMain>(QStringList{u"WorkDir="_s + wd.Path()});
        main->Channel().SetName(wd.File(u"vl.sock"_s));
        EXPECT_EQ(main->FormCreate(), TfrmMain::TStart::Run);
        main->StartWorkTimerTimer();
        // Pointing the operator at the fake site means the recipe's sign-in address must start
        // with its root. The path of that address then serves the same login form.
        ClearOperatorOverrides();
        SetOperatorOverride(u"SKYPE"_s, site.Root() + u'/');
        // The recipe's sign-in page on the fake site.
        const TIssaUrlInfo entry = GetIssaUrlByShortName(u"SKYPE"_s);
        EXPECT_TRUE(entry.GoToIssa.Defined);
        EXPECT_TRUE(entry.GoToIssa.Url.startsWith(site.Root())) << entry.GoToIssa.Url.toStdString();
        site.Page(QUrl(entry.GoToIssa.Url).path(), kLoginPage);
        UserDialogs().Message = [this](QWidget *, const QString &text, TMessageKind) { messages << text; };
    }
    // Site browsers and the pages viewer close while the main window still exists. The dialog
    // hooks and operator overrides are then restored, and the main window goes last.
    ~ProgramWithPhone() {
        CloseSiteBrowsers();
        if (TfrmLoadedPages::Instance()) TfrmLoadedPages::Instance()->close();
        UserDialogs() = savedDialogs;
        ClearOperatorOverrides();
        main.reset();
    }
    // Builds the context menu for phone 1; the caller owns it.
    std::unique_ptr<QMenu> PhoneMenu() { return std::unique_ptr<QMenu>(PhonesWindow()->BuildContextMenu(1)); }
};
}  // namespace

// The item must be visible and enabled for a phone whose region has a recipe. The dialog is driven
// through its named widgets from the queued action.
TEST(GoToIssaWindow, SignsInByTheOperatorsRecipeAndRemembersThePasswordScrambled) {
    ProgramWithPhone prog;
    std::unique_ptr<QMenu> menu = prog.PhoneMenu();
    QAction *item = MenuItem(menu.get(), u"ppmGoToIssa"_s);
    ASSERT_EQ(PhonePointer(1).Region, u"SKYPE"_s);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isVisible());
    ASSERT_TRUE(item->isEnabled());
    QString phone, operatorName;
    bool enterWasOff = false;
    const QString password = u"pa\"ss'1"_s;
    WhenModal<TfrmGoToIssa>([&](TfrmGoToIssa *d) {
        phone = d->findChild<QLabel *>(u"lblPhone"_s)->text();
        operatorName = d->findChild<QLabel *>(u"lblOperator"_s)->text();
        enterWasOff = !d->findChild<QPushButton *>(u"bnEnter"_s)->isEnabled();
        d->findChild<QLineEdit *>(u"edPassword"_s)->setText(password);
        d->findChild<QCheckBox *>(u"cbSavePassword"_s)->setChecked(true);
        d->findChild<QPushButton *>(u"bnEnter"_s)->click();
    });
    // The queued WhenModal action runs inside the dialog's own event loop, which is why trigger
    // can be called after it.
    item->trigger();  // returns when the dialog has closed
    EXPECT_EQ(phone, u"(901) 000-0001 (Дача/../x)"_s);
    EXPECT_EQ(operatorName, u"Skype"_s);
    // With no remembered password, Enter starts disabled until one is typed. The label adds the
    // alias to the grouped number as written.
    EXPECT_TRUE(enterWasOff);  // no remembered password
    // Waits up to 30 s for the program's browser to post the form. The username and password
    // fields must carry the login and the typed password unchanged, quote and apostrophe included.
    ASSERT_TRUE(Serve([&] { return prog.site.Hits(u"/auth"_s) > 0; }, 30000)) << prog.messages.join(u"\n"_s).toStdString();
    const FakeSite::Request post = prog.site.RequestsTo(u"/auth"_s).first();
    EXPECT_EQ(post.Method, QByteArray("POST"));
    EXPECT_EQ(post.FormValue(u"username"_s), u"9010000001"_s);
    EXPECT_EQ(post.FormValue(u"password"_s), password);
    EXPECT_TRUE(prog.messages.isEmpty()) << prog.messages.join(u"\n"_s).toStdString();
    // The browser window is the program's own and stays with the user.
    bool browserOpen = false;
    for (QWidget *w : QApplication::topLevelWidgets()) browserOpen |= w->objectName() == u"frmSiteBrowser"_s && w->isVisible();
    EXPECT_TRUE(browserOpen);

    // With the box checked, the password is stored scrambled: it is absent from the file text but
    // read back through the store.
    QString text;
    ASSERT_TRUE(ReadCp1251File(prog.wd.File(u"GoToIssa.ini"_s), text));
    EXPECT_FALSE(text.contains(password));
    EXPECT_EQ(TGoToIssaStore(prog.wd.File(u"GoToIssa.ini"_s)).RememberedPassword(u"9010000001"_s), password);
}

// The file's script navigates to the site root, waits, fills the login, then calls an object that
// does not exist. Running stops there with exactly one message.
TEST(GoToIssaWindow, LoginScriptFromTheFileAndAFailingStatementShownWithoutThePassword) {
    ProgramWithPhone prog;
    // The user's own script for this login replaces the operator's recipe.
    WriteText(prog.wd.File(u"GoToIssa.ini"_s),
              u"[Phones]\r\n9010000001=%1\r\n[Scripts]\r\n9010000001=location.href=\"%2/\";WaitBrowser(3000);"
              u"document.all.username.value=\"<%LOGIN%>\";NoSuchForm.fill(\"<%PASSWORD%>\")\r\n"_s
                  .arg(EncodePass(u"Секрет"_s), prog.site.Root()));
    std::unique_ptr<QMenu> menu = prog.PhoneMenu();
    QString shownPassword;
    bool remembered = false;
    WhenModal<TfrmGoToIssa>([&](TfrmGoToIssa *d) {
        shownPassword = d->findChild<QLineEdit *>(u"edPassword"_s)->text();
        remembered = d->findChild<QCheckBox *>(u"cbSavePassword"_s)->isChecked();
        d->findChild<QCheckBox *>(u"cbSavePassword"_s)->setChecked(false);  // forget it
        d->findChild<QPushButton *>(u"bnEnter"_s)->click();
    });
    MenuItem(menu.get(), u"ppmGoToIssa"_s)->trigger();
    // A remembered password is shown in the field, and the save box starts checked.
    EXPECT_EQ(shownPassword, u"Секрет"_s);
    EXPECT_TRUE(remembered);
    EXPECT_EQ(prog.site.Hits(u"/"_s), 1);  // the script's own navigation
    // The message quotes the failing statement in its Written form, showing the placeholder.
    // Neither the message nor Errors.txt contains the password, and unchecking the box removed it
    // from the store.
    ASSERT_EQ(prog.messages.size(), 1);
    const QString message = prog.messages.first();
    EXPECT_TRUE(message.startsWith(u"Произошла нераспознанная ошибка.\r\nВозможно, произошли какие-то изменения на сайте оператора."_s));
    EXPECT_TRUE(message.endsWith(u"Ошибка произошла при выполнении команды:\r\nNoSuchForm.fill(\"<%PASSWORD%>\");"_s))
        << message.toStdString();
    EXPECT_FALSE(message.contains(u"Секрет"_s));
    QString log;
    ReadCp1251File(prog.wd.File(u"Errors.txt"_s), log);
    EXPECT_FALSE(log.contains(u"Секрет"_s));
    EXPECT_TRUE(TGoToIssaStore(prog.wd.File(u"GoToIssa.ini"_s)).RememberedPassword(u"9010000001"_s).isEmpty());
}

TEST(LoadedPagesWindow, OpensFromThePhonesMenuPagesBackAndSavesIntoTheChosenFolderOnly) {
    ProgramWithPhone prog;
    std::unique_ptr<QMenu> empty = prog.PhoneMenu();
    // The item stays hidden while the phone has no stored pages.
    EXPECT_FALSE(MenuItem(empty.get(), u"ppmLoadedPages"_s)->isVisible());  // nothing loaded yet

    const QStringList pages = {u"<html><body>вход</body></html>"_s,
                               u"<html><body><a id=l href=\"%1/leak\">x</a>Баланс 1.5</body></html>"_s.arg(prog.site.Root()),
                               u"<html><body><b>итог</b></body></html>"_s};
    // Storing pages for phone 1 shows the item. The viewer opens on the last page, labelled "3
    // (3)", with Next disabled.
    IssaArray(1).Pages = pages;
    std::unique_ptr<QMenu> menu = prog.PhoneMenu();
    QAction *item = MenuItem(menu.get(), u"ppmLoadedPages"_s);
    ASSERT_TRUE(item->isVisible());
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    TfrmLoadedPages *v = TfrmLoadedPages::Instance();
    ASSERT_NE(v, nullptr);
    auto *label = v->findChild<QLabel *>(u"lblViewPage"_s);
    ASSERT_TRUE(Serve([&] { return label->text() == u"3 (3)"_s; }, 5000));
    EXPECT_EQ(v->ShownText(), pages[2]);  // no encoding chosen, tags hidden: the page itself
    // The header starts with three blanks, the same blanks the proposed save name keeps.
    EXPECT_TRUE(v->Header().startsWith(u"   "_s));
    EXPECT_FALSE(v->findChild<QPushButton *>(u"bnNext"_s)->isEnabled());
    // A later request does not change the viewer's copy.
    IssaArray(1).Pages = QStringList{u"new"_s};
    // Pred shows page 2. The KOI8 choice adds the meta line, and Encode HTML escapes the page into
    // pre.
    v->findChild<QPushButton *>(u"bnPred"_s)->click();
    EXPECT_EQ(label->text(), u"2 (3)"_s);
    EXPECT_EQ(v->ShownText(), pages[1]);
    v->findChild<QRadioButton *>(u"rbKOI8"_s)->click();
    EXPECT_TRUE(v->ShownText().startsWith(u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=KOI8-R\">\r\n"_s));
    v->findChild<QPushButton *>(u"bnEncodeHTML"_s)->click();
    EXPECT_TRUE(v->ShownText().startsWith(u"<pre>&lt;html&gt;"_s));
    // Page 2 holds a link to /leak on the fake site. After half a second of events, that path must
    // have had no request.
    Serve([] { return false; }, 500);
    EXPECT_EQ(prog.site.Hits(u"/leak"_s), 0);

    // Save: the proposed name is the header with bad characters blanked; the dialog's choice
    // is written whole into its folder.
    const QString folder = prog.wd.File(u"saved"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    QString proposed;
    // The hook replaces the save dialog: it records the proposed path and returns the same file
    // name inside the chosen folder.
    UserDialogs().SaveFileName = [&](QWidget *, const QString &, const QString &p, const QString &, QString *) {
        proposed = p;
        return folder + u'/' + QFileInfo(p).fileName();
    };
    v->findChild<QPushButton *>(u"bnSave"_s)->click();
    // The proposed name comes from the header with the alias's slashes blanked and "_2" for page
    // 2.
    const QString name = QFileInfo(proposed).fileName();
    EXPECT_TRUE(name.startsWith(u"   "_s)) << name.toStdString();
    EXPECT_TRUE(name.endsWith(u"_2.html"_s)) << name.toStdString();
    EXPECT_FALSE(name.contains(u'/'));
    const QStringList saved = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(saved.size(), 1);
    QString back;
    ASSERT_TRUE(ReadCp1251File(folder + u'/' + saved.first(), back));
    EXPECT_EQ(back, pages[1]);  // as loaded: no character-set line, no escaping

    // A name that would leave the folder is refused with a message; nothing is written.
    UserDialogs().SaveFileName = [&](QWidget *, const QString &, const QString &, const QString &, QString *) {
        return folder + u"/sub\\..\\..\\out.html"_s;
    };
    v->findChild<QPushButton *>(u"bnSave"_s)->click();
    ASSERT_EQ(prog.messages.size(), 1);
    EXPECT_TRUE(prog.messages.first().contains(u"out.html"_s));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
    EXPECT_FALSE(QFile::exists(prog.wd.File(u"out.html"_s)));

    // Esc closes it, also with the focus in the page; closing keeps the place, and the next
    // opening makes a new window.
    v->activateWindow();
    QWidget *page = v->findChild<QWidget *>(u"WB"_s)->focusProxy();
    if (!page) page = v->findChild<QWidget *>(u"WB"_s);
    page->setFocus();
    QTest::keyClick(page, Qt::Key_Escape);
    Serve([] { return TfrmLoadedPages::Instance() == nullptr; }, 3000);
    EXPECT_EQ(TfrmLoadedPages::Instance(), nullptr);
    EXPECT_TRUE(OptionsIni().ValueExists(u"LoadedPages Form"_s, u"Width"_s));
}

namespace {
// Runs an interactive check from the tray menu and reads the result before closing it.
QString CheckFromTray(ProgramWithPhone &prog) {
    // The poll timer fires inside the window's modal loop. Once ResultText is non-empty, it keeps
    // the text and closes the window, which lets trigger return.
    QString result;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TfrmCheckUpdate *w = TfrmCheckUpdate::Instance();
        if (w && !w->ResultText().isEmpty()) {
            result = w->ResultText();
            w->close();
        }
    });
    poll.start(50);
    QAction *item = nullptr;
    // The tray menu is found among top-level widgets by type and its item by object name. If the
    // item is missing, the check fails and empty text is returned.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<TTrayMenu *>(w))
            if (QAction *a = m->findChild<QAction *>(u"ppmCjeckUpdate"_s)) item = a;
    EXPECT_NE(item, nullptr);
    if (!item) return {};
    EXPECT_TRUE(item->isEnabled());
    item->trigger();  // returns when the window has closed
    return result;
}
}  // namespace

TEST(UpdateCheckWindow, TrayItemAsksTheConfiguredServerAndTellsWhatItFound) {
    FakeSite server;
    // status and answer are captured by reference, so later steps change what the same route
    // returns.
    int status = 200;
    QByteArray answer = "Version=99.1\r\n";
    server.Route(u"/updates/Vellora.txt"_s, [&](const FakeSite::Request &) {
        FakeSite::Response r = FakeSite::Text(answer, "text/plain");
        r.Status = status;
        return r;
    });
    // The [Updates] section points both Server and MakersPage at the fake server.
    ProgramWithPhone prog(u"[Updates]\r\nServer=%1/\r\nMakersPage=%1/\r\n"_s.arg(server.Root()));

    EXPECT_EQ(CheckFromTray(prog), u"Обнаружена новая версия: 99.1"_s);
    // One interactive check sends one request, with a non-empty r query value and an Application
    // header. It records LastRequest but not LastKnownVer.
    ASSERT_EQ(server.Hits(u"/updates/Vellora.txt"_s), 1);
    const FakeSite::Request r = server.RequestsTo(u"/updates/Vellora.txt"_s).first();
    EXPECT_FALSE(r.QueryValue(u"r"_s).isEmpty());
    EXPECT_EQ(r.Header("Application"), QByteArray("Vellora"));
    const QString last = OptionText(TOption::LastRequest);
    EXPECT_GT(LastRequestFromText(last), 0.0) << last.toStdString();
    EXPECT_TRUE(OptionText(TOption::LastKnownVer).isEmpty());  // only the silent check keeps it

    // An answer with the program's own version in upper case still counts as the current version.
    answer = QByteArray("Version=") + VersionText().toUpper().toUtf8();
    EXPECT_EQ(CheckFromTray(prog), u"У Вас установлена последняя версия!"_s);

    // An error page of the server is no answer; the last check's time stays.
    OptionsIni().DeleteKey(u"Updates"_s, u"LastRequest"_s);
    status = 404;
    answer = "Version=99.2";
    EXPECT_EQ(CheckFromTray(prog), u"От сервера получен нераспознанный ответ"_s);
    EXPECT_TRUE(OptionText(TOption::LastRequest).isEmpty());
}

namespace {
// w is declared last, so it is destroyed first, before the ini and the download folder it was
// given.
struct CheckWindow {
    TIniFile ini;
    TempWorkDir wd;
    std::unique_ptr<TfrmCheckUpdate> w;
    explicit CheckWindow(const QString &settings) {
        ini.LoadFromText(settings);
        w = std::make_unique<TfrmCheckUpdate>(ini, wd.File(u"Updates"_s));
    }
    // Runs the check; an interactive one is closed once its result (and download) is in.
    void Run(bool silent, bool waitDownload = false) {
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            const bool downloading = waitDownload && !w->findChild<QLabel *>(u"lblDownload"_s)->text().contains(u"загружен"_s) &&
                                     !w->findChild<QLabel *>(u"lblDownload"_s)->text().contains(u"не принят"_s);
            if (!w->ResultText().isEmpty() && !downloading) w->close();
        });
        poll.start(50);
        if (silent) w->CheckForUpdateSilently();
        else w->CheckForUpdate();
    }
};
}  // namespace

// The first silent check sees 99.1 after 99.0 was reported. The window counts as shown only when
// its x position is above -5000. Closing it ends the check, and LastKnownVer becomes 99.1; the ini
// text is kept for the next two windows.
TEST(UpdateCheckWindow, SilentCheckShowsANewVersionOnceAndSaysNothingOtherwise) {
    FakeSite server;
    QByteArray answer = "Version=99.1";
    server.Route(u"/updates/Vellora.txt"_s, [&](const FakeSite::Request &) { return FakeSite::Text(answer, "text/plain"); });
    const QString settings = u"[Updates]\r\nServer=%1\r\nLastKnownVer=99.0\r\n"_s.arg(server.Root());
    TIniFile kept;
    {
        CheckWindow c(settings);
        bool shownOnScreen = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!c.w->ResultText().isEmpty() && c.w->pos().x() > -5000) {
                shownOnScreen = true;
                c.w->close();
            }
        });
        watch.start(50);
        c.w->CheckForUpdateSilently();  // ends only when the user closes the shown window
        EXPECT_TRUE(shownOnScreen);
        EXPECT_EQ(c.w->ResultText(), u"Обнаружена новая версия: 99.1"_s);
        EXPECT_EQ(c.ini.ReadString(u"Updates"_s, u"LastKnownVer"_s, QString()), u"99.1"_s);
        kept.LoadFromText(c.ini.ToText());
    }
    {
        // The same version again: the silent check closes by itself.
        CheckWindow c(kept.ToText());
        // With 99.1 already reported, the silent check still requests the version file, giving 2
        // hits, but closes with no result text.
        c.w->CheckForUpdateSilently();
        EXPECT_TRUE(c.w->Closed());
        EXPECT_TRUE(c.w->ResultText().isEmpty());
        EXPECT_EQ(server.Hits(u"/updates/Vellora.txt"_s), 2);
    }
    {
        // The interactive check still tells about it.
        CheckWindow c(kept.ToText());
        c.Run(false);
        EXPECT_EQ(c.w->ResultText(), u"Обнаружена новая версия: 99.1"_s);
    }
}

// Hang leaves the request unanswered. With TimeoutSeconds=1 the check ends with the timeout
// message and records no LastRequest.
TEST(UpdateCheckWindow, ServerThatStaysSilentEndsWithTheTimeOutMessage) {
    FakeSite server;
    server.Hang(u"/updates/Vellora.txt"_s);
    CheckWindow c(u"[Updates]\r\nServer=%1\r\nTimeoutSeconds=1\r\n"_s.arg(server.Root()));
    c.Run(false);
    EXPECT_EQ(c.w->ResultText(), u"Превышен интервал ожидания ответа !"_s);
    EXPECT_TRUE(c.ini.ReadString(u"Updates"_s, u"LastRequest"_s, QString()).isEmpty());
}

// The version file names the full package's real size and hash. The served file is the full
// package, a truncated one, one with a changed byte, or one with a tail; only the first is
// accepted.
TEST(UpdateCheckWindow, OfferedDownloadIsCheckedAndOpenedOnlyAfterTheUserAgrees) {
    const QByteArray package = QByteArray("!<arch>\n") + QByteArray(4000, 'v');
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());
    struct Case {
        QByteArray Served;
        bool Accepted;
    } cases[] = {{package, true}, {package.left(3000), false}, {QByteArray(package).replace(100, 1, "X"), false},
                 {package + "tail", false}};
    for (const Case &k : cases) {
        FakeSite server;
        server.Page(u"/updates/Vellora.txt"_s,
                    "Version=99.1\r\nFile=files/vellora_99.1_amd64.deb\r\nSize=" + QByteArray::number(package.size()) +
                        "\r\nSHA256=" + sha.toLatin1() + "\r\n",
                    "text/plain");
        server.Route(u"/updates/files/vellora_99.1_amd64.deb"_s,
                     [&](const FakeSite::Request &) { return FakeSite::Text(k.Served, "application/octet-stream"); });
        CheckWindow c(u"[Updates]\r\nServer=%1\r\n"_s.arg(server.Root()));
        const TUserDialogs saved = UserDialogs();
        QList<QUrl> opened;
        bool agree = false;
        // Confirm answers with agree, and OpenUrl records what would be opened instead of opening
        // it.
        UserDialogs().Confirm = [&](QWidget *, const QString &, TMessageKind) { return agree; };
        UserDialogs().OpenUrl = [&](const QUrl &u) {
            opened << u;
            return true;
        };
        c.Run(false, true);
        const QString file = c.wd.File(u"Updates/vellora_99.1_amd64.deb"_s);
        // Each case downloads the file exactly once, whatever the verdict.
        EXPECT_EQ(server.Hits(u"/updates/files/vellora_99.1_amd64.deb"_s), 1);
        if (k.Accepted) {
            EXPECT_EQ(c.w->DownloadedFile(), file);
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), package);
            // Install is shown for an accepted file. A click while agree is false opens nothing;
            // after agreeing, one click opens the saved file as a local URL.
            auto *install = c.w->findChild<QPushButton *>(u"bnInstall"_s);
            EXPECT_FALSE(install->isHidden());
            install->click();  // the user says no
            EXPECT_TRUE(opened.isEmpty());
            agree = true;
            install->click();
            ASSERT_EQ(opened.size(), 1);
            EXPECT_EQ(opened.first().toLocalFile(), file);
        } else {
            // A rejected file is not kept in Updates. The label gives the reason, and Install
            // stays hidden.
            EXPECT_TRUE(c.w->DownloadedFile().isEmpty());
            EXPECT_FALSE(QFile::exists(file));
            EXPECT_TRUE(c.w->findChild<QLabel *>(u"lblDownload"_s)->text().startsWith(u"Файл обновления не принят: "_s));
            EXPECT_TRUE(c.w->findChild<QPushButton *>(u"bnInstall"_s)->isHidden());
        }
        // Restores the hooks so the next case and later tests start with the originals.
        UserDialogs() = saved;
    }
}

// The program runs as a separate tray process in its own work folder. Automatic update is on and
// the last request is long past AutoUpdateDays, so a request cycle starts the silent check.
TEST(UpdateCheckProcess, CycleOfTheTrayProgramRunsTheSilentCheckAndKeepsTheShownVersion) {
    FakeSite server;
    server.Page(u"/updates/Vellora.txt"_s, "Version=99.1\r\n", "text/plain");
    ProcessWorkDir wd;
    wd.Write(u"Options.ini"_s, u"[Connection]\r\ncbExecAfterRun=0\r\n[Updates]\r\nAutoUpdate=1\r\nAutoUpdateDays=5\r\n"
                               u"LastRequest=01.01.2020 10:00:00\r\nServer=%1/\r\n"_s.arg(server.Root()));
    const QString exe = wd.OwnExe();
    QProcess p;
    ASSERT_TRUE(StartTrayInstance(p, wd, {u"WorkDir="_s + wd.dir.path()}, exe));
    // The user asks for a request once the program has loaded its settings.
    ASSERT_TRUE(Serve([&] { return wd.Log().contains(u"Загрузка истории баланса"_s); }, 30000));
    EXPECT_EQ(RunServing(wd, {u"WorkDir="_s + wd.dir.path(), u"QueryNow"_s}, 30000), 0);
    // The silent check logs the new version after exactly one request to the fake server.
    EXPECT_TRUE(Serve([&] { return wd.Log().contains(u"Обнаружена новая версия: 99.1"_s); }, 30000)) << wd.Log().toStdString();
    EXPECT_EQ(server.Hits(u"/updates/Vellora.txt"_s), 1);
    // The shown window does not keep the program from closing.
    EXPECT_EQ(RunServing(wd, {u"WorkDir="_s + wd.dir.path(), u"Close"_s}, 30000), 0);
    EXPECT_TRUE(Serve([&] { return p.state() == QProcess::NotRunning; }, 20000));
    TIniFile options(wd.File(u"Options.ini"_s));
    EXPECT_EQ(options.ReadString(u"Updates"_s, u"LastKnownVer"_s, QString()), u"99.1"_s);
    EXPECT_GT(LastRequestFromText(options.ReadString(u"Updates"_s, u"LastRequest"_s, QString())),
              LastRequestFromText(u"01.01.2020 10:00:00"_s));
}
