// The loaded pages viewer's paging, shown text and saving; the signed-in site's label,
// remembered passwords and sign-in statements; the update check's answers and downloads.
#include "CheckUpdate.h"
#include "GoToIssa.h"
#include "IniFile.h"
#include "LoadedPages.h"
#include "Errors.h"
#include "Passw.h"
#include "TestSupport.h"
#include "Win1251.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// Replace loads a list and moves to its last page. Label reads "current (count)", so a one-page
// list shows "1 (1)" and can go neither back nor forward.
TEST(LoadedPages, PagingStartsAtTheLastPageAndStopsAtBothEnds) {
    TLoadedPageList one;
    one.Replace({u"<p>1</p>"_s});
    EXPECT_EQ(one.Label(), u"1 (1)"_s);
    EXPECT_FALSE(one.CanBack());
    EXPECT_FALSE(one.CanForward());

    // Pages are numbered from 1. With three pages the list starts on page 3, where Forward returns
    // false. Two Backs reach page 1, and a third Back fails. Show refuses 4 and 0, which lie
    // outside 1..3, and leaves Current at 1.
    TLoadedPageList list;
    list.Replace({u"a"_s, u"b"_s, u"c"_s});
    EXPECT_EQ(list.Label(), u"3 (3)"_s);
    EXPECT_EQ(list.Page(), u"c"_s);
    EXPECT_FALSE(list.Forward());
    EXPECT_TRUE(list.Back());
    EXPECT_TRUE(list.Back());
    EXPECT_EQ(list.Label(), u"1 (3)"_s);
    EXPECT_EQ(list.Page(), u"a"_s);
    EXPECT_FALSE(list.Back());
    EXPECT_EQ(list.Current(), 1);
    EXPECT_FALSE(list.Show(4));
    EXPECT_FALSE(list.Show(0));
    EXPECT_EQ(list.Current(), 1);
    // Another phone's pages replace the list and show its last page.
    list.Replace({u"x"_s, u"y"_s});
    EXPECT_EQ(list.Label(), u"2 (2)"_s);
}

// With Tags false, the page is returned unchanged; for every charset except None, a meta
// Content-Type line naming that charset and a CRLF come first. With Tags true, the charset is
// ignored and the page's <, >, & and " are escaped and wrapped in pre.
TEST(LoadedPages, ShownTextByCharsetAndTags) {
    const QString page = u"<b>Баланс</b> & \"x\""_s;
    struct Case {
        TPageCharset Charset;
        bool Tags;
        QString Expected;
    } cases[] = {
        {TPageCharset::None, false, page},
        {TPageCharset::Win1251, false,
         u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\r\n"_s + page},
        {TPageCharset::Utf8, false, u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\r\n"_s + page},
        {TPageCharset::Koi8, false, u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=KOI8-R\">\r\n"_s + page},
        {TPageCharset::None, true, u"<pre>&lt;b&gt;Баланс&lt;/b&gt; &amp; &quot;x&quot;</pre>"_s},
        {TPageCharset::Koi8, true, u"<pre>&lt;b&gt;Баланс&lt;/b&gt; &amp; &quot;x&quot;</pre>"_s},
    };
    // The charset number and the Tags flag are streamed with a failure so the failing row can be
    // found.
    for (const Case &c : cases) EXPECT_EQ(LoadedPageText(page, c.Charset, c.Tags), c.Expected) << int(c.Charset) << c.Tags;
}

TEST(LoadedPages, SuggestedNameKeepsLeadingBlanksAndBlanksBadCharacters) {
    EXPECT_EQ(SuggestedPageFileName(u"   9160000001 (Дача)"_s, 2), u"   9160000001 (Дача)_2.html"_s);
    EXPECT_EQ(SuggestedPageFileName(u"   ../a/b:c"_s, 1), u"   .. a b c_1.html"_s);
}

// SavePageInFolder returns the path it wrote, and that path must sit directly in the folder's
// canonical path. Reading it back as CP1251 shows the page text was stored unchanged.
TEST(LoadedPages, SavingWritesThePageAsLoadedAndNeverLeavesTheFolder) {
    QTemporaryDir tmp;
    const QString folder = tmp.path() + u"/pages"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString page = u"<html><body>Баланс: 12.50</body></html>"_s;
    const QString written = SavePageInFolder(folder, u"   9160000001_2.html"_s, page);
    EXPECT_EQ(QFileInfo(written).absolutePath(), QDir(folder).canonicalPath());
    QString back;
    ASSERT_TRUE(ReadCp1251File(written, back));
    EXPECT_EQ(back, page);
    // A name with bad characters is cleaned, not refused.
    EXPECT_EQ(QFileInfo(SavePageInFolder(folder, u"a:b*c.html"_s, page)).fileName(), u"a b c.html"_s);

    // Each of these names climbs out of the folder, is absolute, has a subfolder part, or is blank
    // or empty. Each must raise VlError with the bnSaveClick prefix instead of being saved.
    for (const QString &bad : {u"../escape.html"_s, u"..\\escape.html"_s, u"/tmp/abs.html"_s, u"sub/x.html"_s, u".."_s,
                               u"  "_s, QString()}) {
        try {
            SavePageInFolder(folder, bad, page);
            ADD_FAILURE() << "accepted: " << bad.toStdString();
        } catch (const VlError &e) {
            EXPECT_TRUE(e.Message().startsWith(u"TfrmLoadedPages.bnSaveClick -- > "_s)) << e.Message().toStdString();
        }
    }
    // Only the two accepted saves exist afterwards, and nothing was written beside the folder.
    EXPECT_FALSE(QFile::exists(tmp.path() + u"/escape.html"_s));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
}

// A ten-character all-digit login is grouped as "(XXX) XXX-XXXX", and any other login is kept as
// typed. A non-empty alias is appended in parentheses.
TEST(GoToIssa, PhoneLabel) {
    const struct {
        QString Login, Alias, Label;
    } cases[] = {
        {u"9161234567"_s, QString(), u"(916) 123-4567"_s},
        {u"9161234567"_s, u"Дача"_s, u"(916) 123-4567 (Дача)"_s},
        {u"79161234567"_s, QString(), u"79161234567"_s},
        {u"916123456a"_s, u"x"_s, u"916123456a (x)"_s},
    };
    for (const auto &c : cases) EXPECT_EQ(GoToIssaPhoneLabel(c.Login, c.Alias), c.Label);
}

// SplitSiteScript cuts after each semicolon and keeps it, along with any leading blanks. Every
// piece ends with a semicolon, so a script without one gains it, and the empty statement between
// ";;" or after the last ";" comes out as ";".
TEST(GoToIssa, ScriptStatementsWaitsAndReplacements) {
    EXPECT_EQ(SplitSiteScript(u"document.forms[0].submit()"_s), QStringList{u"document.forms[0].submit();"_s});
    EXPECT_EQ(SplitSiteScript(u"a=1; WaitBrowser(20000);;b=\"x\";"_s),
              (QStringList{u"a=1;"_s, u" WaitBrowser(20000);"_s, u";"_s, u"b=\"x\";"_s, u";"_s}));

    // WaitBrowser and SLEEP calls are recognised despite leading blanks, and their argument is
    // taken as milliseconds.
    const TSiteStep wait = PrepareSiteStep(u" WaitBrowser(20000);"_s, u"916"_s, u"pw"_s);
    EXPECT_EQ(wait.What, TSiteStep::WaitBrowser);
    EXPECT_EQ(wait.Milliseconds, 20000);
    const TSiteStep sleep = PrepareSiteStep(u"SLEEP(1500);"_s, u"916"_s, u"pw"_s);
    EXPECT_EQ(sleep.What, TSiteStep::Sleep);
    EXPECT_EQ(sleep.Milliseconds, 1500);

    // Any other statement becomes Run. Code has the outer blanks trimmed and the placeholders
    // filled, with the password escaped so a"b\c becomes a\"b\\c. Written keeps the placeholders,
    // so it can be shown without the password.
    const TSiteStep run = PrepareSiteStep(u" document.all.p.value=\"<%PASSWORD%>\";document.all.l.value=\"<%LOGIN%>\" "_s,
                                          u"9161234567"_s, u"a\"b\\c"_s);
    EXPECT_EQ(run.What, TSiteStep::Run);
    // The password stays inside its script string.
    EXPECT_EQ(run.Code, u"document.all.p.value=\"a\\\"b\\\\c\";document.all.l.value=\"9161234567\""_s);
    EXPECT_EQ(run.Written, u"document.all.p.value=\"<%PASSWORD%>\";document.all.l.value=\"<%LOGIN%>\""_s);
}

// The store file is CP1251 text. [Phones] maps a login to its EncodePass-scrambled password, and
// [Scripts] maps a login to its own script.
TEST(GoToIssa, StoreReadsTheFileAndRemembersOrForgetsThePassword) {
    TempWorkDir wd;
    const QString path = wd.File(u"GoToIssa.ini"_s);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ToCp1251(u"[Phones]\r\n9160000001="_s + EncodePass(u"old"_s) + u"\r\n[Scripts]\r\n9160000001=a=1;b=2\r\n"_s));
    f.close();
    TGoToIssaStore store(path);
    EXPECT_EQ(store.RememberedPassword(u"9160000001"_s), u"old"_s);
    EXPECT_EQ(store.Script(u"9160000001"_s), u"a=1;b=2"_s);
    // ChooseSiteScript takes the login's own script when there is one. For a login without a
    // script, the store returns empty text and the given default is used.
    EXPECT_EQ(ChooseSiteScript(store.Script(u"9160000001"_s), u"entry()"_s), u"a=1;b=2"_s);
    EXPECT_EQ(ChooseSiteScript(store.Script(u"9169999999"_s), u"entry()"_s), u"entry()"_s);

    // Saving with true writes the password scrambled: a fresh store on the same file decodes the
    // plain text. The file must also end up with no read permission for group or others.
    store.SetRememberedPassword(u"9160000002"_s, u"Секрет1"_s, true);
    QString text;
    ASSERT_TRUE(ReadCp1251File(path, text));
    EXPECT_FALSE(text.contains(u"Секрет1"_s));  // kept scrambled
    EXPECT_EQ(TGoToIssaStore(path).RememberedPassword(u"9160000002"_s), u"Секрет1"_s);
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    // Passing false removes the login's remembered password but leaves [Scripts] as it was.
    store.SetRememberedPassword(u"9160000001"_s, QString(), false);
    EXPECT_TRUE(TGoToIssaStore(path).RememberedPassword(u"9160000001"_s).isEmpty());
    EXPECT_EQ(TGoToIssaStore(path).Script(u"9160000001"_s), u"a=1;b=2"_s);  // scripts untouched
}

// The recipe line holds an address, the login field, the password field and a click statement,
// separated by spaces. RecipeVariants yields four statement lists to try in turn. The first fills
// both fields through document.all, escaping the quote in the password, and clicks the given
// button. The others end with fixed button clicks, and the third has four statements.
TEST(GoToIssa, RecipeVariantsInOrder) {
    const TGoToIssaRec rec = ParseGoToIssa(u"http://127.0.0.1/ TextBox1 TextBox2 document.all.ImageButton1.click()"_s);
    const QList<QStringList> v = RecipeVariants(rec, u"916"_s, u"p\"w"_s);
    ASSERT_EQ(v.size(), 4);
    EXPECT_EQ(v[0], (QStringList{u"document.all.TextBox1.value=\"916\""_s, u"document.all.TextBox2.value=\"p\\\"w\""_s,
                                 u"document.all.ImageButton1.click()"_s}));
    EXPECT_EQ(v[1].last(), u"document.all.ctl00$placer$btnEnter.click()"_s);
    EXPECT_EQ(v[2].size(), 4);
    EXPECT_EQ(v[3].last(), u"document.all.ctl00$MainContent$btnEnter.click()"_s);
}

// Fixed paths are joined to the server with one slash whether or not it ends with one.
// VersionRequestAddress appends r=<number> after "?", or after "&" when the address already has a
// query.
TEST(UpdateCheck, AddressesKeepTheirQuery) {
    EXPECT_EQ(VersionFileAddress(u"https://www.vellora.ru/"_s), u"https://www.vellora.ru/updates/Vellora.txt"_s);
    EXPECT_EQ(NewVersionPageAddress(u"https://www.vellora.ru"_s), u"https://www.vellora.ru/vellora/new.shtml"_s);
    EXPECT_EQ(VersionRequestAddress(u"http://h/updates/Vellora.txt"_s, 42), u"http://h/updates/Vellora.txt?r=42"_s);
    EXPECT_EQ(VersionRequestAddress(u"http://h/v.txt?a=1"_s, 7), u"http://h/v.txt?a=1&r=7"_s);
}

// Each row gives an answer, whether the check is silent, the last version already reported, and
// what DecideUpdateResult must decide. The own version matches regardless of case, and blanks
// around "=" are allowed. An empty Version or a page without keys is unrecognised and does not
// record the request time. In these rows a silent check closes unseen when the version is current
// or equals LastKnown, and only a silent check that shows a newer version records LastKnown.
TEST(UpdateCheck, AnswersAndWhatEachCheckDoes) {
    const QString own = u"16.17.test"_s;
    const struct {
        QString Answer;
        bool Silent;
        QString LastKnown;
        bool WriteLastRequest, WriteLastKnown, Show, Close;
        QString Text;
    } cases[] = {
        {u"Version=16.17.TEST\r\n"_s, false, QString(), true, false, true, false, u"У Вас установлена последняя версия!"_s},
        {u"Version=16.17.TEST\r\n"_s, true, QString(), true, false, false, true, u"У Вас установлена последняя версия!"_s},
        {u"x=1\nVersion = 17.0\n"_s, false, u"17.0"_s, true, false, true, false, u"Обнаружена новая версия: 17.0"_s},
        {u"Version=17.0"_s, true, u"16.99"_s, true, true, true, false, u"Обнаружена новая версия: 17.0"_s},
        {u"Version=17.0"_s, true, u"17.0"_s, true, false, false, true, u"Обнаружена новая версия: 17.0"_s},
        {u"Version="_s, false, QString(), false, false, true, false, u"От сервера получен нераспознанный ответ"_s},
        {u"<html>404</html>"_s, true, QString(), false, false, false, true, u"От сервера получен нераспознанный ответ"_s},
    };
    for (const auto &c : cases) {
        const TUpdateDecision d = DecideUpdateResult(ParseVersionFile(c.Answer), own, c.Silent, c.LastKnown);
        // A failing row is named by its answer text plus " silent" for silent checks.
        const std::string what = c.Answer.toStdString() + (c.Silent ? " silent" : "");
        EXPECT_EQ(d.WriteLastRequest, c.WriteLastRequest) << what;
        EXPECT_EQ(d.WriteLastKnown, c.WriteLastKnown) << what;
        EXPECT_EQ(d.Show, c.Show) << what;
        EXPECT_EQ(d.Close, c.Close) << what;
        EXPECT_EQ(d.Text, c.Text) << what;
    }
}

// OffersDownload needs File, a numeric Size and a SHA256 value. The hash written in upper case
// still verifies, so hex case does not matter.
TEST(UpdateCheck, DownloadIsOfferedOnlyWithSizeAndChecksumAndMatchesThem) {
    const QByteArray bytes = "package bytes";
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    const TVersionFile f = ParseVersionFile(u"Version=17.0\r\nFile=files/v.deb\r\nSize=13\r\nSHA256="_s + sha.toUpper());
    EXPECT_TRUE(f.OffersDownload());
    EXPECT_FALSE(ParseVersionFile(u"Version=17.0\r\nFile=files/v.deb\r\nSize=13\r\n"_s).OffersDownload());
    EXPECT_FALSE(ParseVersionFile(u"Version=17.0\r\nFile=v.deb\r\nSize=x\r\nSHA256="_s + sha).OffersDownload());
    QString why;
    // VerifyDownload puts its reason in why. A body one byte longer is rejected with a message
    // about size; a body of the right length with one changed byte is rejected with a message
    // about SHA-256.
    EXPECT_TRUE(VerifyDownload(bytes, f.Size, f.Sha256, &why)) << why.toStdString();
    EXPECT_FALSE(VerifyDownload(bytes + "!", f.Size, f.Sha256, &why));
    EXPECT_TRUE(why.contains(u"размер"_s));
    QByteArray other = bytes;
    other[0] = 'P';
    EXPECT_FALSE(VerifyDownload(other, f.Size, f.Sha256, &why));
    EXPECT_TRUE(why.contains(u"SHA-256"_s));

    // DownloadAddress resolves File against the version file's folder and returns an empty address
    // for a file: URL. DownloadFileName keeps only the last part of the decoded path and falls
    // back to a fixed name when the path has none.
    EXPECT_EQ(DownloadAddress(u"http://127.0.0.1:5/updates/Vellora.txt"_s, u"files/v.deb"_s).toString(),
              u"http://127.0.0.1:5/updates/files/v.deb"_s);
    EXPECT_TRUE(DownloadAddress(u"http://h/updates/Vellora.txt"_s, u"file:///etc/passwd"_s).isEmpty());
    EXPECT_EQ(DownloadFileName(QUrl(u"http://h/a/..%2F..%2Fx.deb"_s)), u"x.deb"_s);  // never a folder part
    EXPECT_EQ(DownloadFileName(QUrl(u"http://h/"_s)), u"Vellora-update"_s);
}

// Text in dd.MM.yyyy hh:mm:ss form becomes a day number, here above 46000, that LastRequestToText
// turns back into the same text. Empty or unreadable text gives 0, and a plain number is taken as
// it is.
TEST(UpdateCheck, LastRequestTextRoundTrip) {
    const double t = LastRequestFromText(u"13.12.2026 15:00:00"_s);
    EXPECT_GT(t, 46000.0);
    EXPECT_EQ(LastRequestToText(t), u"13.12.2026 15:00:00"_s);
    EXPECT_EQ(LastRequestFromText(QString()), 0.0);
    EXPECT_EQ(LastRequestFromText(u"вчера"_s), 0.0);
    EXPECT_EQ(LastRequestFromText(u"46000.5"_s), 46000.5);
}
