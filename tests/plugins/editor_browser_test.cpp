// The plugin editor driven as a user drives it (keys and clicks through QTest): a plugin
// opened, edited, tested against a fake operator site on 127.0.0.1, saved; then the saved
// file listed in "Operators.ini" and a phone on it requested by the program's batch export.
// Also: partial runs and the command field, stopping and the time-out, the checks before
// saving, a save that fails (read-only folder, disk error) keeping the old file, closing a
// modified plugin, the remembered layout, the icon, the page saved from the test browser,
// and the plugin-editor mode of the program. The window's picture goes to
// VELLORA_SCREENSHOT_DIR (the repository keeps it in docs/screenshots).
#include "CreateEditPlugin.h"
#include "EditorDialogs.h"
#include "FakeSite.h"
#include "Globals.h"
#include "MessageForm.h"
#include "PluginProcessSupport.h"
#include "SettingsFiles.h"
#include "Win1251.h"
#include "Wiring.h"
#include "common.h"
#include "uTJSPlugin.h"
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <Qsci/qsciscintilla.h>
#include <csignal>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zlib.h>

using namespace Qt::StringLiterals;

namespace {

const QString kLogin = u"9161234567"_s;
const QString kPassword = u"Секрет-42 &x"_s;

// Types a text into a widget key by key (any letters, not only ASCII).
void TypeKeys(QWidget *w, const QString &text) {
    for (const QChar ch : text) {
        const Qt::Key key = ch.unicode() < 128 && ch.isLetterOrNumber() ? Qt::Key(ch.toUpper().unicode())
                            : ch == u' '                                ? Qt::Key_Space
                                                                        : Qt::Key(ch.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Click, w, key, QString(ch), Qt::NoModifier);
    }
}

bool Pump(const std::function<bool()> &done, int limitMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The user's answers to the editor's dialogs, and what the dialogs said.
struct TAnswers {
    QStringList OpenFiles;          // the open dialogs' answers in order (then: cancelled)
    QStringList SaveFiles;          // the save dialogs' answers in order (then: cancelled)
    QString SaveFilter;             // the filter picked in the save dialog
    QList<TEditorAnswer> Replies;   // the answers to questions in order (then: Yes)
    QStringList Questions;          // caption + ": " + text
    QStringList Messages;           // caption + ": " + text
    QString LastFolder;             // the folder a file dialog started in

    TAnswers() {
        TEditorDialogs d;
        d.OpenFileName = [this](QWidget *, const QString &, const QString &folder, const QString &) {
            LastFolder = folder;
            return OpenFiles.isEmpty() ? QString() : OpenFiles.takeFirst();
        };
        d.SaveFileName = [this](QWidget *, const QString &, const QString &folder, const QString &filters,
                                QString *selected) {
            LastFolder = folder;
            if (selected) *selected = SaveFilter.isEmpty() ? filters.section(u";;"_s, 0, 0) : SaveFilter;
            return SaveFiles.isEmpty() ? QString() : SaveFiles.takeFirst();
        };
        d.Ask = [this](QWidget *, const QString &caption, const QString &text, bool withCancel) {
            Questions << caption + u": "_s + text;
            const TEditorAnswer a = Replies.isEmpty() ? TEditorAnswer::Yes : Replies.takeFirst();
            return !withCancel && a == TEditorAnswer::Cancel ? TEditorAnswer::No : a;
        };
        d.Message = [this](QWidget *, const QString &caption, const QString &text, TEditorMessage) {
            Messages << caption + u": "_s + text;
        };
        EditorDialogs() = d;
    }
    ~TAnswers() { EditorDialogs() = DefaultEditorDialogs(); }
};

QString PageText(QWebEnginePage *page) {
    QString text;
    bool done = false;
    page->toPlainText([&](const QString &t) {
        text = t;
        done = true;
    });
    Pump([&] { return done; }, 10000);
    return text;
}

// The user reading the report window of a whole run and closing it.
struct TReportReader {
    QStringList Reports;
    QTimer Timer;
    bool Asking = false;
    TReportReader() {
        Timer.setInterval(50);
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            if (Asking) return;
            for (QWidget *w : QApplication::topLevelWidgets()) {
                QPointer<TfrmMessageForm> f = qobject_cast<TfrmMessageForm *>(w);
                if (!f || !f->isVisible() || !f->IsModalRun()) continue;
                Asking = true;
                f->WB()->page()->toPlainText([this, f](const QString &t) {
                    Asking = false;
                    if (!f || !t.contains(u"Плагин вернул"_s)) return;
                    Reports << t;
                    QTest::mouseClick(f->CloseButton(), Qt::LeftButton);
                });
                return;
            }
        });
        Timer.start();
    }
};

// The fake operator site: a sign-in form, a cabinet behind a cookie, a page that never answers.
void OperatorSite(FakeSite &site) {
    site.Page(u"/login"_s, ToCp1251(u"<html><head><title>Вход</title></head><body>"
                                    "<form id=\"loginForm\" action=\"/auth\" method=\"post\">"
                                    "<input id=\"login\" name=\"login\"><input id=\"password\" name=\"password\" type=\"password\">"
                                    "<input type=\"submit\" value=\"Войти\"></form></body></html>"_s));
    site.Route(u"/auth"_s, [](const FakeSite::Request &r) {
        if (FromCp1251(r.FormBytes(u"login"_s)) != kLogin || FromCp1251(r.FormBytes(u"password"_s)) != kPassword)
            return FakeSite::Html(ToCp1251(u"<html><body><div id=\"error\">Неверный логин или пароль</div></body></html>"_s));
        FakeSite::Response resp = FakeSite::RedirectTo(u"/account"_s);
        resp.SetCookie("session=ok42");
        return resp;
    });
    site.Route(u"/account"_s, [](const FakeSite::Request &r) {
        if (r.CookieValue("session") != "ok42") return FakeSite::RedirectTo(u"/login"_s);
        return FakeSite::Html(ToCp1251(u"<html><head><title>Кабинет</title></head><body>"
                                       "<p>Баланс: <span id=\"balance\">123.45</span> руб.</p>"
                                       "<p>Тариф: <span id=\"tariff\">Лёгкий</span></p></body></html>"_s));
    });
    site.Page(u"/about"_s, ToCp1251(u"<html><head><title>О сайте</title></head><body><h1>Страница сайта</h1>"
                                    "<p id=\"marker\">Метка-страницы</p></body></html>"_s));
    site.Hang(u"/hang"_s);
}

// The icon text of a plugin file: the picture as a bitmap file, packed with zlib, upper-case hex.
QString IconText(const QImage &image) {
    QByteArray bmp;
    QBuffer buf(&bmp);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "BMP");
    uLongf len = compressBound(uLong(bmp.size()));
    QByteArray packed(int(len), '\0');
    compress2(reinterpret_cast<Bytef *>(packed.data()), &len, reinterpret_cast<const Bytef *>(bmp.constData()),
              uLong(bmp.size()), Z_DEFAULT_COMPRESSION);
    packed.resize(int(len));
    return QString::fromLatin1(packed.toHex().toUpper());
}

QImage IconFromText(const QString &hex) {
    const QByteArray packed = QByteArray::fromHex(hex.toLatin1());
    QByteArray out(1 << 16, '\0');
    uLongf len = uLongf(out.size());
    if (uncompress(reinterpret_cast<Bytef *>(out.data()), &len, reinterpret_cast<const Bytef *>(packed.constData()),
                   uLong(packed.size())) != Z_OK)
        return QImage();
    out.resize(int(len));
    return QImage::fromData(out, "BMP");
}

QImage DraftIcon() {
    QImage icon(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) icon.setPixelColor(x, y, QColor(200 - x * 8, 40 + y * 10, 90));
    return icon;
}

// The draft's icon line (made once: a bitmap's header carries the resolution of its time).
const QString &DraftIconText() {
    static const QString text = IconText(DraftIcon());
    return text;
}

QStringList DraftHeader() {
    return {
        u"// Черновик плагина"_s,
        u"//"_s,
        u"// FullName  : Мой оператор"_s,
        u"// ShortName : MyOp"_s,
        u"// Version   : 01.02.2025"_s,
        u"// Icon      : "_s + DraftIconText(),
        u"// Author    : Тестер"_s,
        u"// Descript  : Кабинет тестового оператора на 127.0.0.1."_s,
        u"// Descript  : Баланс и тариф со страницы кабинета."_s,
    };
}

QStringList DraftBody(const FakeSite &site) {
    return {u"// Вход в кабинет"_s,
            u"external.Navigate(\"%1/login\");"_s.arg(site.Root()),
            u"if (external.WaitBrowser(30)) {"_s,
            u"    document.getElementById(\"login\").value = request.loginValue;"_s,
            u"    document.getElementById(\"password\").value = request.passwValue;"_s,
            u"    document.getElementById(\"loginForm\").submit();"_s,
            u"    external.WaitBrowser(30);"_s,
            u"}"_s};
}

QString PluginText(const QStringList &header, const QStringList &body) {
    return (header + QStringList{QString()} + body).join(u"\r\n"_s);
}

class Editor : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(site.Listening());
        OperatorSite(site);
        m_oldWorkDir = WorkDir();
        SetWorkDir(wf.dir.path());
        wf.Write(u"Options.ini"_s, u"[Connection]\r\ncbExecAfterRun=0\r\nTimeOutMinutes=3\r\n"_s);
        OpenOptionsIni(wf.File(u"Options.ini"_s));
        RunFlags() = TRunFlags();
        WirePluginEditorHooks();
        Open();
    }
    void TearDown() override {
        delete form.data();
        delete TfrmMessageForm::Current();
        PluginHooks() = TPluginHooks();
        OptionsIni().Clear();
        SetWorkDir(m_oldWorkDir);
    }
    // A new editor window, shown and active.
    void Open() {
        delete form.data();
        form = new TfrmCreateEditPlugin(wf.File(u"Options.ini"_s));
        form->show();
        Activate();
    }
    // The user comes back to the editor (after a report or a message window).
    void Activate() {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }
    template <class T>
    T *W(const char *name) const {
        T *w = form->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QsciScintilla *Body() const { return W<QsciScintilla>("seBody"); }
    QsciScintilla *Command() const { return W<QsciScintilla>("seCommand"); }
    QPushButton *Button(const char *name) const { return W<QPushButton>(name); }
    QLineEdit *Edit(const char *name) const { return W<QLineEdit>(name); }
    void Click(const char *name) { QTest::mouseClick(Button(name), Qt::LeftButton); }
    // Replaces a field's text as a user does: select all, type.
    void Type(QLineEdit *e, const QString &text) {
        e->setFocus();
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty()) QTest::keyClick(e, Qt::Key_Delete);
        else TypeKeys(e, text);
    }
    void TypeBody(const QString &text) {
        Body()->setFocus();
        QTest::keyClick(Body(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(Body(), Qt::Key_Delete);
        for (const QString &line : text.split(u'\n')) {
            if (line != text.section(u'\n', 0, 0) || text.startsWith(u'\n')) QTest::keyClick(Body(), Qt::Key_Return);
            TypeKeys(Body(), line);
        }
    }
    void WriteDraft(const QString &name) { wf.Write(name, PluginText(DraftHeader(), DraftBody(site))); }
    void OpenFile(const QString &name) {
        answers.OpenFiles << wf.File(name);
        Click("bnOpen");
        ASSERT_EQ(form->windowTitle(), u"Vellora: Создать / редактировать плагин: "_s + QFileInfo(name).fileName());
    }
    // A new plugin with every field filled and the body given.
    void FillNew(const QString &body) {
        Type(Edit("edFullName"), u"Проверочный"_s);
        Type(Edit("edShortName"), u"Chk"_s);
        Type(Edit("edVersion"), u"03.03.2025"_s);
        Type(Edit("edAuthor"), u"Проверяющий"_s);
        auto *d = W<QPlainTextEdit>("mmDescription");
        d->setFocus();
        TypeKeys(d, u"Для проверок"_s);
        TypeBody(body);
    }
    QString Status() const { return W<QLabel>("lblStatus")->text(); }
    QString CurrentMessageText() {
        TfrmMessageForm *m = TfrmMessageForm::Current();
        if (!m) return QString();
        QString text;
        Pump([&] {
            text = PageText(m->WB()->page());
            return !text.isEmpty();
        }, 10000);
        return text;
    }

    WorkFolder wf;
    FakeSite site;
    TAnswers answers;
    QPointer<TfrmCreateEditPlugin> form;
    QString m_oldWorkDir;
};

// Drops the rights that let root write into any folder for this thread while it lives, so a
// read-only folder is read-only for the test too.
struct TWithoutFolderOverride {
    __user_cap_header_struct Header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct Saved[2]{};
    bool Dropped = false;
    TWithoutFolderOverride() {
        if (::syscall(SYS_capget, &Header, Saved) != 0) return;
        __user_cap_data_struct lowered[2] = {Saved[0], Saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        Dropped = ::syscall(SYS_capset, &Header, lowered) == 0;
    }
    ~TWithoutFolderOverride() {
        if (Dropped) ::syscall(SYS_capset, &Header, Saved);
    }
};

// A disk that takes no more than a few bytes per file while it lives.
struct TFullDisk {
    rlimit Saved{};
    void (*OldHandler)(int) = nullptr;
    TFullDisk() {
        ::getrlimit(RLIMIT_FSIZE, &Saved);
        OldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = Saved;
        small.rlim_cur = 64;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~TFullDisk() {
        ::setrlimit(RLIMIT_FSIZE, &Saved);
        std::signal(SIGXFSZ, OldHandler);
    }
};

QStringList FilesIn(const QString &folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

// As a new user: the draft opened, the script finished and the version changed by typing, a
// test run against the site with the test login and password, the report read; saved with
// Ctrl+S; the file checked byte by byte; then the plugin listed in "Operators.ini", a phone
// on it in "phones.ini", and the batch export run as a process requests it with that plugin.
TEST_F(Editor, WriteTestSaveAndRequestFromTheBatchExport) {
    WriteDraft(u"myop.jsvl"_s);
    OpenFile(u"myop.jsvl"_s);
    EXPECT_EQ(form->windowTitle(), u"Vellora: Создать / редактировать плагин: myop.jsvl"_s);
    EXPECT_EQ(Edit("edFullName")->text(), u"Мой оператор"_s);
    EXPECT_EQ(Edit("edShortName")->text(), u"MyOp"_s);
    EXPECT_EQ(Edit("edAuthor")->text(), u"Тестер"_s);
    EXPECT_EQ(W<QPlainTextEdit>("mmDescription")->toPlainText(),
              u"Кабинет тестового оператора на 127.0.0.1.\nБаланс и тариф со страницы кабинета."_s);
    EXPECT_EQ(Body()->text(), DraftBody(site).join(u'\n'));
    EXPECT_FALSE(Button("bnSave")->isEnabled());

    // The user finishes the script at its end and sets the version.
    Body()->setFocus();
    QTest::keyClick(Body(), Qt::Key_End, Qt::ControlModifier);
    const QStringList added = {u"response.Balance = document.getElementById(\"balance\").innerText;"_s,
                               u"response.TarifPlan = document.getElementById(\"tariff\").innerText;"_s};
    for (const QString &line : added) {
        QTest::keyClick(Body(), Qt::Key_Return);
        TypeKeys(Body(), line);
    }
    EXPECT_TRUE(Button("bnSave")->isEnabled());
    Type(Edit("edVersion"), u"02.02.2025"_s);
    Type(Edit("edLogin"), kLogin);
    Type(Edit("edPassword"), kPassword);
    EXPECT_EQ(Edit("edPassword")->echoMode(), QLineEdit::Password);

    // The test run: the whole script, the report at its end.
    TReportReader reader;
    Click("bnRun");
    ASSERT_EQ(reader.Reports.size(), 1) << answers.Messages.join(u'\n').toStdString();
    const QString report = reader.Reports[0];
    EXPECT_TRUE(report.contains(u"Мой оператор"_s)) << report.toStdString();
    EXPECT_TRUE(report.contains(u"02.02.2025"_s)) << report.toStdString();
    EXPECT_TRUE(report.contains(u"Balance\t123.45"_s)) << report.toStdString();
    EXPECT_TRUE(report.contains(u"TarifPlan\tЛёгкий"_s)) << report.toStdString();
    EXPECT_FALSE(report.contains(u"Неизвестный параметр"_s));
    EXPECT_EQ(Status(), u"Тест завершён"_s);
    EXPECT_TRUE(answers.Messages.isEmpty()) << answers.Messages.join(u'\n').toStdString();
    // The site got the test login and password; the test browser shows the cabinet.
    ASSERT_EQ(site.Hits(u"/auth"_s), 1);
    EXPECT_EQ(FromCp1251(site.RequestsTo(u"/auth"_s)[0].FormBytes(u"password"_s)), kPassword);
    EXPECT_TRUE(W<QWebEngineView>("WB")->url().toString().endsWith(u"/account"_s));

    // Saved with Ctrl+S; the file is the plugin as written, byte by byte.
    Activate();
    QTest::keyClick(Body(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(Button("bnSave")->isEnabled());
    const QStringList header = {
        u"// Плагин оператора для программы Vellora"_s,
        u"//"_s,
        u"// Инструкция по использованию:"_s,
        u"// 1. зайти в настройки программы Vellora, перейти на закладку \"Плагины: Операторы\", добавить плагин."_s,
        u"// 2. После этого перейти на закладку \"Телефоны\" и в качестве оператора выбрать оператора с названием, указанным ниже."_s,
        u"//"_s,
        u"// FullName  : Мой оператор"_s,
        u"// ShortName : MyOp"_s,
        u"// Version   : 02.02.2025"_s,
        u"// Icon      : "_s + DraftIconText(),
        u"// Author    : Тестер"_s,
        u"// Types     : Тестер"_s,
        u"// Descript  : Кабинет тестового оператора на 127.0.0.1."_s,
        u"// Descript  : Баланс и тариф со страницы кабинета."_s,
    };
    const QByteArray expected = ToCp1251(PluginText(header, DraftBody(site) + added));
    const QByteArray saved = wf.ReadBytes(u"myop.jsvl"_s);
    EXPECT_EQ(saved.size(), expected.size());
    for (int i = 0; i < qMin(saved.size(), expected.size()); ++i)
        if (saved[i] != expected[i]) {
            ADD_FAILURE() << "first difference at byte " << i << ": " << saved.mid(qMax(0, i - 20), 60).toStdString();
            break;
        }
    EXPECT_TRUE(saved == expected);
    EXPECT_EQ(FilesIn(wf.dir.path()), (QStringList{u"Options.ini"_s, u"myop.jsvl"_s}));

    // Closing keeps the layout; nothing of the test sign-in is written.
    form->close();
    EXPECT_TRUE(form->isHidden());
    const TIniFile options(wf.File(u"Options.ini"_s));
    EXPECT_EQ(options.ReadString(u"CreateEditPluginForm"_s, u"Path"_s, QString()), wf.dir.path());
    EXPECT_EQ(options.ReadString(u"Connection"_s, u"TimeOutMinutes"_s, QString()), u"3"_s);

    // Added the way the program reads its plugin list; a phone on it; the batch export.
    wf.Write(u"Operators.ini"_s, u"[Operator_0]\r\nName=Мой оператор\r\nPath=myop.jsvl\r\nShortName=MyOp\r\n"_s);
    wf.Write(u"phones.ini"_s, Phone(1, u"MyOp"_s, kLogin, kPassword));
    const QString out = wf.File(u"info.txt"_s);
    ASSERT_EQ(RunServing(wf, {u"WorkDir="_s + wf.dir.path(), u"/OutFile="_s + out}, 240000), 0) << wf.Log().toStdString();
    const Table t = ReadTable(wf.Read(u"info.txt"_s));
    ASSERT_EQ(t.Rows.size(), 1) << wf.Read(u"info.txt"_s).toStdString() << wf.Log().toStdString();
    EXPECT_EQ(t.Cell(0, u"Balance"_s), u"123.4500"_s) << wf.Log().toStdString();
    EXPECT_EQ(t.Cell(0, u"TarifPlan"_s), u"Лёгкий"_s);
    EXPECT_EQ(site.Hits(u"/auth"_s), 2);
    EXPECT_TRUE(wf.Log().contains(u"Запрос через плагин \"Мой оператор\" (myop.jsvl)"_s)) << wf.Log().toStdString();
    // The saved plugin is the one that ran: the batch export left it as it was.
    EXPECT_TRUE(wf.ReadBytes(u"myop.jsvl"_s) == expected);

    // The test password is in no file of the folder, in any encoding.
    for (QDirIterator it(wf.dir.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString file = it.next();
        if (QFileInfo(file).fileName().startsWith(u"vellora"_s) && !file.endsWith(u".txt"_s)) continue;
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        const QByteArray bytes = f.readAll();
        EXPECT_FALSE(bytes.contains(ToCp1251(kPassword))) << file.toStdString();
        EXPECT_FALSE(bytes.contains(kPassword.toUtf8())) << file.toStdString();
    }
}

// A selection runs alone and keeps what earlier runs made; the command field runs in the same
// state and its alert is shown; the whole script starts afresh and shows the report.
TEST_F(Editor, SelectionAndCommandKeepTheStateAndTheWholeScriptStartsAfresh) {
    TypeBody(u"response.AnyString = (typeof a == \"undefined\") ? \"fresh\" : \"kept \" + a;\nvar a = 5;"_s);
    TReportReader reader;
    // The second line selected with the keyboard: the run button says so.
    QTest::keyClick(Body(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(Body(), Qt::Key_Down);
    QTest::keyClick(Body(), Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(Body()->selectedText(), u"var a = 5;"_s);
    EXPECT_EQ(Button("bnRun")->text(), u"Выполнить выделенное"_s);
    QTest::keyClick(Body(), Qt::Key_F9);
    EXPECT_EQ(Status(), u"Тест завершён"_s);
    EXPECT_TRUE(reader.Reports.isEmpty());  // a part shows no report

    // A command in the command field, run with its keys, sees that state.
    Command()->setFocus();
    TypeKeys(Command(), u"alert(typeof a + a)"_s);
    EXPECT_EQ(Command()->marginWidth(0), 0);  // one line: no numbers
    QTest::keyClick(Command(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(CurrentMessageText(), u"number5"_s);
    EXPECT_TRUE(reader.Reports.isEmpty());

    // The first line selected now runs against the kept state.
    Activate();
    Body()->setFocus();
    QTest::keyClick(Body(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(Body(), Qt::Key_End, Qt::ShiftModifier);
    Click("bnRun");
    Command()->setFocus();
    QTest::keyClick(Command(), Qt::Key_A, Qt::ControlModifier);
    TypeKeys(Command(), u"alert(response.AnyString)"_s);
    Click("bnRunCommand");
    EXPECT_EQ(CurrentMessageText(), u"kept 5"_s);

    // The whole script: fresh request and response, the report shows the result.
    Activate();
    Body()->setFocus();
    QTest::keyClick(Body(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(Button("bnRun")->text(), u"Выполнить"_s);
    QTest::keyClick(Body(), Qt::Key_F5);
    ASSERT_EQ(reader.Reports.size(), 1);
    EXPECT_TRUE(reader.Reports[0].contains(u"AnyString\tfresh"_s)) << reader.Reports[0].toStdString();

    // The test template from the command field's menu; several lines get line numbers.
    Activate();
    Command()->setFocus();
    QTest::keyClick(Command(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Command(), Qt::Key_Delete);
    QAction *tmpl = Command()->findChild<QAction *>(u"actInsertTemplate"_s);
    ASSERT_NE(tmpl, nullptr);
    EXPECT_EQ(tmpl->text(), u"Вставить тестовый шаблон 1"_s);
    tmpl->trigger();
    EXPECT_EQ(Command()->text(), u"regexp=/text/; res=regexp.exec(html); alert(res)"_s);
    QTest::keyClick(Command(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(Command(), Qt::Key_Return);
    EXPECT_GT(Command()->marginWidth(0), 0);
}

// Pressing the run button during a run stops the script at its wait; a run that exceeds its
// time-out ends its wait. Both end the test with the buttons back as they were.
TEST_F(Editor, StopAndTimeOut) {
    TReportReader reader;
    TypeBody(u"external.Navigate(\"%1/hang\");\nvar ok = external.WaitBrowser();\nresponse.AnyString = \"after the wait\";"_s.arg(
        site.Root()));
    // Stop: the run button pressed once the hanging page is asked for.
    QMetaObject::Connection c = QObject::connect(&site, &FakeSite::RequestReceived, [&](const QByteArray &, const QByteArray &path) {
        if (path != "/hang") return;
        EXPECT_EQ(Button("bnRun")->text(), u"Остановить"_s);
        EXPECT_EQ(Button("bnRunCommand")->text(), u"Остановить"_s);
        EXPECT_EQ(Button("bnRun")->palette().color(QPalette::ButtonText), QColor(200, 0, 0));
        QTimer::singleShot(200, form, [this] { Click("bnRun"); });
    });
    QElapsedTimer t;
    t.start();
    Click("bnRun");
    QObject::disconnect(c);
    EXPECT_LT(t.elapsed(), 30000);
    EXPECT_EQ(Status(), u"Тест остановлен"_s);
    EXPECT_EQ(Button("bnRun")->text(), u"Выполнить"_s);
    EXPECT_EQ(Button("bnRunCommand")->text(), u"Выполнить команду"_s);
    EXPECT_NE(Button("bnRun")->palette().color(QPalette::ButtonText), QColor(200, 0, 0));
    ASSERT_EQ(reader.Reports.size(), 1);
    EXPECT_FALSE(reader.Reports[0].contains(u"after the wait"_s));

    // The time-out: the script gives itself one second.
    TypeBody(u"external.SetTimeOut(1);\nexternal.Navigate(\"%1/hang\");\nexternal.WaitBrowser();\nresponse.AnyString = \"after the wait\";"_s
                 .arg(site.Root()));
    t.restart();
    Click("bnRun");
    EXPECT_LT(t.elapsed(), 20000);
    EXPECT_EQ(Status(), u"Тест прерван: истекло время ожидания"_s);
    EXPECT_EQ(Button("bnRun")->text(), u"Выполнить"_s);
    ASSERT_EQ(reader.Reports.size(), 2);
    EXPECT_FALSE(reader.Reports[1].contains(u"after the wait"_s));
    EXPECT_TRUE(answers.Messages.isEmpty()) << answers.Messages.join(u'\n').toStdString();

    // Closing the window during a test stops the test first, then asks about the changes
    // and closes.
    bool closed = false;
    QObject::connect(form, &TfrmCreateEditPlugin::Closed, [&] { closed = true; });
    c = QObject::connect(&site, &FakeSite::RequestReceived, [&](const QByteArray &, const QByteArray &path) {
        if (path == "/hang") QTimer::singleShot(200, form, [this] { form->close(); });
    });
    answers.Replies = {TEditorAnswer::No};
    t.restart();
    Click("bnRun");
    QObject::disconnect(c);
    EXPECT_LT(t.elapsed(), 30000);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(answers.Questions, (QStringList{u"Сохранить?: Плагин был изменен. Сохранить изменения?"_s}));
}

// An error in the script is shown with its line; the run ends and the window goes on.
TEST_F(Editor, ScriptErrorIsShown) {
    TReportReader reader;
    TypeBody(u"var a = 1;\nvar b = ;"_s);
    Click("bnRun");
    ASSERT_EQ(answers.Messages.size(), 1);
    EXPECT_TRUE(answers.Messages[0].startsWith(u"Ошибка: При выполнении плагина произошла ошибка: \r\n"_s))
        << answers.Messages[0].toStdString();
    EXPECT_TRUE(answers.Messages[0].contains(u"\r\nLine: 2\r\n"_s)) << answers.Messages[0].toStdString();
    EXPECT_EQ(Button("bnRun")->text(), u"Выполнить"_s);
}

// The checks before a file is written, in their order; a refused save writes nothing.
TEST_F(Editor, ChecksBeforeSaving) {
    const struct {
        const char *Field;
        QString Value;
        QString Message;
    } cases[] = {
        {"edFullName", u"  "_s, u"Не заполнено обязательное поле: Не заполнено обязательное поле: Полное название плагина"_s},
        {"edShortName", QString(), u"Не заполнено обязательное поле: Не заполнено обязательное поле: Краткое название плагина"_s},
        {"edVersion", QString(), u"Не заполнено обязательное поле: Не заполнено обязательное поле: Версия плагина"_s},
        {"edAuthor", u" "_s, u"Не заполнено обязательное поле: Не заполнено обязательное поле: Автор плагина"_s},
        {"edAuthor", u" KORVANTA "_s, u"Неверно заполнено поле: "_s},
    };
    FillNew(u"response.Balance = 1;"_s);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Field);
        const QString before = Edit(c.Field)->text();
        Type(Edit(c.Field), c.Value);
        answers.Messages.clear();
        answers.SaveFiles = {wf.File(u"checked"_s)};
        Click("bnSave");
        ASSERT_EQ(answers.Messages.size(), 1);
        EXPECT_TRUE(answers.Messages[0].startsWith(c.Message)) << answers.Messages[0].toStdString();
        EXPECT_EQ(QApplication::focusWidget(), Edit(c.Field));
        EXPECT_FALSE(QFileInfo::exists(wf.File(u"checked.jsvl"_s)));
        EXPECT_TRUE(Button("bnSave")->isEnabled());
        Type(Edit(c.Field), before);
    }
    // The short name takes at most 7 characters.
    Type(Edit("edShortName"), u"ABCDEFGHIJ"_s);
    EXPECT_EQ(Edit("edShortName")->text(), u"ABCDEFG"_s);

    // An empty description and an empty script each need a yes.
    auto *d = W<QPlainTextEdit>("mmDescription");
    d->setFocus();
    QTest::keyClick(d, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(d, Qt::Key_Delete);
    answers.SaveFiles = {wf.File(u"checked"_s)};
    answers.Replies = {TEditorAnswer::No};
    answers.Questions.clear();
    Click("bnSave");
    EXPECT_EQ(answers.Questions, (QStringList{u"Не заполнено поле: Не заполнено описание плагина. Вы хотите продолжить?"_s}));
    EXPECT_FALSE(QFileInfo::exists(wf.File(u"checked.jsvl"_s)));
    TypeBody(u"   "_s);
    answers.SaveFiles = {wf.File(u"checked"_s)};
    answers.Replies = {TEditorAnswer::Yes, TEditorAnswer::No};
    answers.Questions.clear();
    Click("bnSave");
    EXPECT_EQ(answers.Questions, (QStringList{u"Не заполнено поле: Не заполнено описание плагина. Вы хотите продолжить?"_s,
                                              u"Не заполнено поле: Текст плагина пустой. Вы хотите продолжить?"_s}));
    EXPECT_FALSE(QFileInfo::exists(wf.File(u"checked.jsvl"_s)));
    // Both answered yes: written, under the name with ".jsvl" added.
    answers.SaveFiles = {wf.File(u"checked"_s)};
    answers.Replies = {TEditorAnswer::Yes, TEditorAnswer::Yes};
    Click("bnSave");
    ASSERT_TRUE(QFileInfo::exists(wf.File(u"checked.jsvl"_s)));
    EXPECT_EQ(form->windowTitle(), u"Vellora: Создать / редактировать плагин: checked.jsvl"_s);
    EXPECT_FALSE(Button("bnSave")->isEnabled());
    TJSPlugin p;
    p.LoadPluginFile(wf.File(u"checked.jsvl"_s));
    EXPECT_EQ(p.ShortName, u"ABCDEFG"_s);
    EXPECT_TRUE(p.Description.isEmpty());
}

// Saving under a new name: an existing file is replaced only after a yes.
TEST_F(Editor, SaveAsAsksBeforeReplacing) {
    wf.Write(u"other.jsvl"_s, u"// FullName : Чужой\r\n\r\nvar x;"_s);
    const QByteArray other = wf.ReadBytes(u"other.jsvl"_s);
    FillNew(u"response.Balance = 2;"_s);
    answers.SaveFiles = {wf.File(u"other.jsvl"_s)};
    answers.Replies = {TEditorAnswer::No};
    Click("bnSaveAs");
    EXPECT_EQ(answers.Questions,
              (QStringList{u"Заменить?: Файл "_s + wf.File(u"other.jsvl"_s) + u" существует. Заменить?"_s}));
    EXPECT_TRUE(wf.ReadBytes(u"other.jsvl"_s) == other);
    EXPECT_EQ(form->windowTitle(), u"Vellora: Создать / редактировать плагин"_s);
    EXPECT_EQ(answers.LastFolder, WorkDir());  // nothing opened yet: the work folder
    answers.SaveFiles = {wf.File(u"other.jsvl"_s)};
    answers.Replies = {TEditorAnswer::Yes};
    Click("bnSaveAs");
    TJSPlugin p;
    p.LoadPluginFile(wf.File(u"other.jsvl"_s));
    EXPECT_EQ(p.FullName, u"Проверочный"_s);
    EXPECT_EQ(p.Body, (QStringList{u"response.Balance = 2;"_s}));
    EXPECT_EQ(form->windowTitle(), u"Vellora: Создать / редактировать плагин: other.jsvl"_s);
    // It is the plugin's file now: a save goes there without a dialog.
    Type(Edit("edVersion"), u"04.04.2025"_s);
    Click("bnSave");
    EXPECT_TRUE(wf.Read(u"other.jsvl"_s).contains(u"// Version   : 04.04.2025\r\n"_s));
}

// A save that fails (a read-only folder, a disk that takes no more) keeps the old file as it
// was, says why, and keeps the plugin marked as modified under its old name.
TEST_F(Editor, FailedSaveKeepsTheOldFile) {
    QDir(wf.dir.path()).mkdir(u"plugins"_s);
    WriteDraft(u"plugins/keep.jsvl"_s);
    const QByteArray old = wf.ReadBytes(u"plugins/keep.jsvl"_s);
    OpenFile(u"plugins/keep.jsvl"_s);
    Type(Edit("edVersion"), u"09.09.2025"_s);
    const QString folder = wf.File(u"plugins"_s);
    const QString title = form->windowTitle();

    const struct {
        const char *Case;
        std::function<void()> Save;
    } failures[] = {
        {"read-only folder",
         [&] {
             ::chmod(QFile::encodeName(folder).constData(), 0555);
             {
                 TWithoutFolderOverride user;
                 QTest::keyClick(Edit("edVersion"), Qt::Key_S, Qt::ControlModifier);
                 // Under a new name in that folder as well.
                 answers.SaveFiles = {folder + u"/new.jsvl"_s};
                 Click("bnSaveAs");
             }
             ::chmod(QFile::encodeName(folder).constData(), 0755);
         }},
        {"disk error",
         [&] {
             TFullDisk disk;
             QTest::keyClick(Edit("edVersion"), Qt::Key_S, Qt::ControlModifier);

         }},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.Case);
        answers.Messages.clear();
        f.Save();
        ASSERT_FALSE(answers.Messages.isEmpty());
        for (const QString &m : answers.Messages) EXPECT_TRUE(m.startsWith(u"Ошибка: Плагин не сохранён:\r\n"_s)) << m.toStdString();
        EXPECT_TRUE(wf.ReadBytes(u"plugins/keep.jsvl"_s) == old);
        EXPECT_EQ(FilesIn(folder), QStringList{u"keep.jsvl"_s});
        EXPECT_TRUE(Button("bnSave")->isEnabled());
        EXPECT_EQ(form->windowTitle(), title);
    }
    // Once the disk takes it again, the same save writes the file.
    answers.Messages.clear();
    QTest::keyClick(Edit("edVersion"), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(answers.Messages.isEmpty()) << answers.Messages.join(u'\n').toStdString();
    EXPECT_TRUE(wf.Read(u"plugins/keep.jsvl"_s).contains(u"// Version   : 09.09.2025\r\n"_s));
    EXPECT_FALSE(Button("bnSave")->isEnabled());
}

// Opening another plugin or closing the window with changes asks first: Cancel keeps the
// plugin (and the window), No drops the changes. The layout is kept when the window closes
// and comes back in the next window.
TEST_F(Editor, ModifiedPluginAndRememberedLayout) {
    WriteDraft(u"first.jsvl"_s);
    wf.Write(u"second.jsvl"_s, u"// FullName : Второй\r\n// ShortName : Sec\r\n\r\nvar s;"_s);
    OpenFile(u"first.jsvl"_s);
    Type(Edit("edFullName"), u"Изменённый"_s);
    answers.OpenFiles = {wf.File(u"second.jsvl"_s)};
    answers.Replies = {TEditorAnswer::Cancel};
    Click("bnOpen");
    EXPECT_EQ(answers.Questions, (QStringList{u"Сохранить?: Плагин был изменен. Сохранить изменения?"_s}));
    EXPECT_EQ(Edit("edFullName")->text(), u"Изменённый"_s);
    EXPECT_EQ(form->windowTitle(), u"Vellora: Создать / редактировать плагин: first.jsvl"_s);

    // Closing: Cancel keeps the window open with the changes.
    answers.Questions.clear();
    answers.Replies = {TEditorAnswer::Cancel};
    form->move(40, 30);
    form->resize(760, 560);
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(answers.Questions, (QStringList{u"Сохранить?: Плагин был изменен. Сохранить изменения?"_s}));
    EXPECT_EQ(Edit("edFullName")->text(), u"Изменённый"_s);
    // No: closes without writing the plugin; the layout is written.
    auto *split = W<QSplitter>("spBody");
    split->setSizes({300, 190});
    const int body = split->sizes()[1];
    const QByteArray before = wf.ReadBytes(u"first.jsvl"_s);
    answers.Replies = {TEditorAnswer::No};
    bool closed = false;
    QObject::connect(form, &TfrmCreateEditPlugin::Closed, [&] { closed = true; });
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(closed);
    EXPECT_TRUE(wf.ReadBytes(u"first.jsvl"_s) == before);
    const TIniFile ini(wf.File(u"Options.ini"_s));
    EXPECT_EQ(ini.ReadInteger(u"CreateEditPluginForm"_s, u"Body Height"_s, 0), body);
    EXPECT_EQ(ini.ReadInteger(u"CreateEditPluginForm"_s, u"Left"_s, -1), form->x());
    EXPECT_EQ(ini.ReadInteger(u"CreateEditPluginForm"_s, u"Width"_s, -1), 760);
    EXPECT_EQ(ini.ReadInteger(u"CreateEditPluginForm"_s, u"Height"_s, -1), 560);
    EXPECT_EQ(ini.ReadString(u"CreateEditPluginForm"_s, u"Path"_s, QString()), wf.dir.path());
    // The rest of the settings file is as it was.
    EXPECT_EQ(ini.ReadString(u"Connection"_s, u"TimeOutMinutes"_s, QString()), u"3"_s);

    // The next window: same place, size, script height and starting folder.
    const QPoint at = form->pos();
    Open();
    EXPECT_EQ(form->pos(), at);
    EXPECT_EQ(form->size(), QSize(760, 560));
    EXPECT_EQ(W<QSplitter>("spBody")->sizes()[1], body);
    EXPECT_EQ(form->windowTitle(), u"Vellora: Создать / редактировать плагин"_s);
    answers.OpenFiles.clear();
    Click("bnOpen");
    EXPECT_EQ(answers.LastFolder, wf.dir.path());
}

// The icon: a click on the picture (or its captions) chooses a picture file; its top left
// 16 x 16 pixels, not scaled, become the icon, which the saved file carries.
TEST_F(Editor, ChoosingTheIcon) {
    QImage picture(20, 12, QImage::Format_ARGB32);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) picture.setPixelColor(x, y, QColor(x * 12, 255 - y * 20, 60));
    ASSERT_TRUE(picture.save(wf.File(u"icon.png"_s)));
    FillNew(u"response.Balance = 3;"_s);
    answers.SaveFiles = {wf.File(u"iconic.jsvl"_s)};
    Click("bnSave");
    EXPECT_FALSE(Button("bnSave")->isEnabled());

    answers.OpenFiles = {wf.File(u"icon.png"_s)};
    QTest::mouseClick(W<QLabel>("lblIcon"), Qt::LeftButton);
    EXPECT_TRUE(Button("bnSave")->isEnabled());
    EXPECT_EQ(W<QLabel>("imgIcon")->pixmap().toImage().pixelColor(5, 3), picture.pixelColor(5, 3));
    Click("bnSave");
    QString iconLine;
    for (const QString &line : wf.Read(u"iconic.jsvl"_s).split(u"\r\n"_s))
        if (line.startsWith(u"// Icon      : "_s)) iconLine = line.mid(15);
    const QImage icon = IconFromText(iconLine);
    ASSERT_EQ(icon.size(), QSize(16, 16));
    for (const QPoint p : {QPoint(0, 0), QPoint(15, 0), QPoint(7, 11), QPoint(15, 11)})
        EXPECT_EQ(icon.pixelColor(p), picture.pixelColor(p)) << p.x() << "," << p.y();
    EXPECT_EQ(icon.pixelColor(3, 14), QColor(Qt::white));  // below the picture: the empty canvas

    // A file that is no picture changes nothing.
    wf.Write(u"not-a-picture.png"_s, u"text"_s);
    answers.OpenFiles = {wf.File(u"not-a-picture.png"_s)};
    answers.Messages.clear();
    QTest::mouseClick(W<QLabel>("imgIcon"), Qt::LeftButton);
    ASSERT_EQ(answers.Messages.size(), 1);
    EXPECT_TRUE(answers.Messages[0].startsWith(u"Ошибка: Не удалось прочитать картинку "_s));
    EXPECT_FALSE(Button("bnSave")->isEnabled());
}

// The test browser's document saved as text: the extension follows the chosen type.
TEST_F(Editor, SavingTheTestBrowsersDocument) {
    Command()->setFocus();
    TypeKeys(Command(), u"external.Navigate(\"%1/about\"); external.WaitBrowser(20)"_s.arg(site.Root()));
    Click("bnRunCommand");
    ASSERT_TRUE(W<QWebEngineView>("WB")->url().toString().endsWith(u"/about"_s));
    const struct {
        QString Answer;
        QString Filter;
        QString Written;
    } cases[] = {
        {u"page.html"_s, u"Текст (*.txt)"_s, u"page.txt"_s},
        {u"page.html"_s, u"XML (*.xml)"_s, u"page.xml"_s},
        {u"dump"_s, u"Все файлы (*)"_s, u"dump.html"_s},
        {u"site.page.txt"_s, u"HTML (*.html *.htm)"_s, u"site.page.html"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Written.toStdString());
        answers.SaveFiles = {wf.File(c.Answer)};
        answers.SaveFilter = c.Filter;
        Click("bnSaveDocument");
        const QByteArray bytes = wf.ReadBytes(c.Written);
        EXPECT_TRUE(bytes.startsWith("<html") || bytes.startsWith("<HTML")) << bytes.left(40).toStdString();
        EXPECT_TRUE(QString::fromUtf8(bytes).contains(u"Метка-страницы"_s));
    }
    EXPECT_FALSE(QFileInfo::exists(wf.File(u"page.html"_s)));
    EXPECT_TRUE(answers.Messages.isEmpty()) << answers.Messages.join(u'\n').toStdString();
}

// The help page opens in a window of its own.
TEST_F(Editor, HelpPage) {
    auto *help = W<QLabel>("lblHelp");
    EXPECT_TRUE(help->text().contains(u"Как создавать / редактировать плагины"_s));
    emit help->linkActivated(u"help"_s);
    TfrmMessageForm *page = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<TfrmMessageForm *>(w); f && f->isVisible()) page = f;
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->windowTitle(), u"Как создавать / редактировать плагины"_s);
    QString text;
    Pump([&] {
        text = PageText(page->WB()->page());
        return text.contains(u"request.loginValue"_s);
    });
    EXPECT_TRUE(text.contains(u"response"_s)) << text.toStdString();
}

// The window as a user sees it: the sample plugin open, the test browser on a cabinet page.
TEST_F(Editor, Screenshot) {
    QTemporaryDir tmp;
    const QString env = qEnvironmentVariable("VELLORA_SCREENSHOT_DIR");
    const QString dir = env.isEmpty() ? tmp.path() : env;
    QDir().mkpath(dir);
    QString sample;
    ReadCp1251File(QStringLiteral(VELLORA_SAMPLES_DIR "/sample_operator.jsvl"), sample);
    wf.Write(u"sample_operator.jsvl"_s, sample.replace(u"http://127.0.0.1:8080"_s, site.Root()));
    form->resize(1180, 800);
    OpenFile(u"sample_operator.jsvl"_s);
    // Its short name is longer than one typed may be: it stays whole.
    EXPECT_EQ(Edit("edShortName")->text(), u"SampleOp"_s);
    Type(Edit("edLogin"), kLogin);
    Type(Edit("edPassword"), kPassword);
    Command()->setFocus();
    TypeKeys(Command(), u"external.Navigate(\"%1/login\"); external.WaitBrowser(20)"_s.arg(site.Root()));
    Click("bnRunCommand");
    // The sign-in page of the site; a few lines of the script selected.
    Body()->setFocus();
    Body()->setSelection(19, 0, 23, 0);
    QImage shot;
    Pump([&] {
        shot = form->grab().toImage();
        const QRect browser(W<QWebEngineView>("WB")->mapTo(form, QPoint(0, 0)), W<QWebEngineView>("WB")->size());
        int dark = 0;
        for (int y = browser.top(); y < browser.bottom(); y += 2)
            for (int x = browser.left(); x < browser.right(); x += 2)
                if (qGray(shot.pixel(x, y)) < 100) ++dark;
        return dark > 50;
    }, 10000);
    EXPECT_TRUE(shot.save(dir + u"/plugin_editor.png"_s));
}

// The program's plugin-editor mode: the window is the process; SIGTERM closes it as the
// user would, and its layout is kept in the work folder's "Options.ini".
TEST(EditorMode, StartsAndEndsWithItsWindow) {
    WorkFolder wf;
    wf.Write(u"Options.ini"_s, u"[Connection]\r\ncbExecAfterRun=0\r\n"_s);
    QProcess p;
    p.setProcessEnvironment(Env(wf));
    p.start(wf.Exe(), {u"WorkDir="_s + wf.dir.path(), u"/CreateEditPlugin"_s});
    ASSERT_TRUE(p.waitForStarted());
    // The window is up once the process handles SIGTERM itself.
    const QString status = u"/proc/%1/status"_s.arg(p.processId());
    auto catchesTerm = [&] {
        QFile f(status);
        if (!f.open(QIODevice::ReadOnly)) return false;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("SigCgt:")) return ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1) != 0;
        return false;
    };
    ASSERT_TRUE(Serve(catchesTerm, 60000));
    EXPECT_EQ(p.state(), QProcess::Running);
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const TIniFile ini(wf.File(u"Options.ini"_s));
    EXPECT_TRUE(ini.ValueExists(u"CreateEditPluginForm"_s, u"Width"_s)) << wf.Read(u"Options.ini"_s).toStdString();
    EXPECT_TRUE(ini.ValueExists(u"CreateEditPluginForm"_s, u"Body Height"_s));
    EXPECT_EQ(ini.ReadString(u"Connection"_s, u"cbExecAfterRun"_s, QString()), u"0"_s);
    EXPECT_FALSE(QString::fromUtf8(p.readAllStandardError()).contains(u"недоступен"_s));
}

}  // namespace
