// The custom operators file "servers.ini": the default copy written at start, the debug
// marker that keeps the user's file, the cached load, and the default content read back.
#include "IniFile.h"
#include "OperatorsFixture.h"
#include <QRegularExpression>
#include <QUrl>

namespace {

// One row per section of the default servers.ini, in file order. The round-trip test pairs the
// rows with CustomOperatorSections() by index, so adding, dropping or moving a section here must
// match the default content. A null Name leaves that section's title unchecked.
struct TDefaultSection {
    const char16_t *Name;
    const char16_t *ShortName;  // nullptr: a heading
};

// There are 27 rows. Index 0, 2 and 24 are the heading rows that the comment-block test looks up,
// so inserting a row before them shifts those indices.
const TDefaultSection DefaultSections[] = {
    {u"----------- МТС: Макрорегионы и страны -----------", nullptr},
    {u"МТС: респ. Беларусь", u"БЛРF"},
    {u"--------------- Остальные Операторы и регионы ---------------", nullptr},
    {u"SkyLink: Краснодар", u"SkyKr"},
    {u"SkyLink: Челябинск", u"SkyCb"},
    {u"АКОС: Владивосток", u"AKOS"},
    {u"БайкалВестКом: Иркутская обл", u"БВК"},
    {u"БелСел-diALLog: Республика Беларусь", u"ALL"},
    {u"Geocell", u"GEOC"},
    {u"Енисейтелеком", u"ЕТ"},
    {u"Новая Телефонная Компания: Приморский край", u"НТК"},
    {u"СМАРТС: Общий личный кабинет", u"СМАРТС"},
    {u"СМАРТС: Астрахань", u"СмАст"},
    {u"СМАРТС: Волгоград", u"ВГСМ"},
    {u"СОТЕЛ: Нижневартовск", u"СТЛН"},
    {u"StekGSM: Кемеровская область", u"Stek"},
    {u"Tatincom: Казань", u"ТИКК"},
    {u"Улан-Удэнская сотовая сеть", u"UUCN"},
    {u"Uraltel: Екатеринбург", u"UrTel"},
    {u"UTEL Челябинск", u"ЮУСТ"},
    {u"UTEL Уралсвязьинформ", u"UTEL"},
    {u"--------------- Остальные Операторы и страны ---------------", nullptr},
    {u"K-Mobile (Казахстан)", u"KMOB"},
    {u"T-MOBILE", u"T-MOB"},
    {u"----- Псевдооператоры для тестирования программы ----", nullptr},
    {nullptr, u"ТЕСТ"},
    {nullptr, u"ТЕСТ2"},
};

// A null pointer becomes a null QString, which Qt compares equal to an empty one. That lets a
// heading's missing ShortName match whatever the reader returns for an absent key.
QString S(const char16_t *s) { return s ? QString::fromUtf16(s) : QString(); }

// A one-section file with CRLF endings. Its short name MINE and its address show whether the
// user's copy or the default was loaded.
const QByteArray UserFile("[Mine]\r\nShortName=MINE\r\nLoginURL=https://mine.example/\r\n");

}  // namespace

// A user file already on disk is overwritten by the default bytes at reset. After that, lookups
// see only the default sections.
TEST_F(OperatorsTest, DefaultCopyReplacesTheFileAtEveryStart) {
    const QByteArray def = DefaultServersIniBytes();
    ASSERT_FALSE(def.isEmpty());
    WriteBytes(ServersIniPath(), UserFile);
    ResetCustomOperators();
    EXPECT_TRUE(CustomOperatorsAvailable());
    EXPECT_EQ(ReadBytes(ServersIniPath()), def);
    EXPECT_FALSE(ShortNameExists(QStringLiteral("MINE")));
    // The lower-case "skykr" still finds the SkyKr section, so file lookups ignore case.
    EXPECT_EQ(GetIssaUrlByShortName(QStringLiteral("skykr")).Name, QStringLiteral("SkyLink: Краснодар"));
    // The file lives in the fixture's work folder, so tests never touch a real configuration.
    EXPECT_EQ(ServersIniPath(), m_work->File(QStringLiteral("servers.ini")));
}

// The marker file sits in the writable app-config folder. While it exists, reset keeps the user's
// servers.ini and loads it instead of the default.
TEST_F(OperatorsTest, DebugMarkerKeepsTheUsersFile) {
    EXPECT_TRUE(DebugFlagPath().endsWith(QLatin1String("/debug.flg")));
    EXPECT_TRUE(DebugFlagPath().startsWith(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)));
    WriteBytes(ServersIniPath(), UserFile);
    SetDebugFlag(true);
    ResetCustomOperators();
    EXPECT_TRUE(CustomOperatorsAvailable());
    EXPECT_EQ(ReadBytes(ServersIniPath()), UserFile);
    EXPECT_EQ(GetIssaUrlByShortName(QStringLiteral("mine")).LoginURL, QStringLiteral("https://mine.example/"));
    // None of the default sections are loaded alongside the user's file.
    EXPECT_FALSE(ShortNameExists(QStringLiteral("SkyKr")));
}

// The marker only protects a file that exists. With no file present, the default is still written
// and loaded.
TEST_F(OperatorsTest, MissingFileGetsTheDefaultEvenWithTheMarker) {
    SetDebugFlag(true);
    ASSERT_FALSE(QFile::exists(ServersIniPath()));
    ResetCustomOperators();
    EXPECT_TRUE(CustomOperatorsAvailable());
    EXPECT_EQ(ReadBytes(ServersIniPath()), DefaultServersIniBytes());
    EXPECT_TRUE(ShortNameExists(QStringLiteral("T-MOB")));
}

// Writing fails here without raising anything. The store is simply empty, and availability still
// reports true.
TEST_F(OperatorsTest, UnwritableFileIsReadAsItIs) {
    // the default cannot be written (the name is taken by a folder): no error, empty store
    QDir().mkpath(ServersIniPath());
    ResetCustomOperators();
    EXPECT_NO_THROW(EXPECT_TRUE(CustomOperatorsAvailable()));
    EXPECT_TRUE(CustomOperatorSections().isEmpty());
    // With no file entry, the lookup returns a record that holds only the asked short name, and
    // every other field is empty.
    EXPECT_EQ(GetIssaUrlByShortName(QStringLiteral("SkyKr")).ShortName, QStringLiteral("SkyKr"));
    EXPECT_TRUE(GetIssaUrlByShortName(QStringLiteral("SkyKr")).Name.isEmpty());
}

// Only the first call after a reset reads the file. Later calls neither reread it nor write the
// default again.
TEST_F(OperatorsTest, FirstCallLoadsLaterCallsUseTheCache) {
    ResetCustomOperators();
    EXPECT_TRUE(CustomOperatorsAvailable());
    ASSERT_TRUE(ShortNameExists(QStringLiteral("SkyKr")));
    // the file changes on disk and disappears: the loaded copy stays for the run
    WriteBytes(ServersIniPath(), UserFile);
    EXPECT_TRUE(CustomOperatorsAvailable());
    EXPECT_TRUE(ShortNameExists(QStringLiteral("SkyKr")));
    EXPECT_FALSE(ShortNameExists(QStringLiteral("MINE")));
    EXPECT_EQ(ReadBytes(ServersIniPath()), UserFile);  // not written again by later calls
    QFile::remove(ServersIniPath());
    // Even with the file gone, the cached sections keep answering.
    EXPECT_TRUE(CustomOperatorsAvailable());
    EXPECT_FALSE(QFile::exists(ServersIniPath()));
    EXPECT_EQ(GetIssaUrlByShortName(QStringLiteral("SkyKr")).Name, QStringLiteral("SkyLink: Краснодар"));
}

// These checks run on the raw default bytes before any decoding.
TEST_F(OperatorsTest, DefaultContentIsWindows1251WithCrLf) {
    const QByteArray def = DefaultServersIniBytes();
    EXPECT_TRUE(def.contains("\r\n"));
    // The two counts are equal only if every LF is part of a CRLF, so no bare LF lines exist.
    EXPECT_EQ(def.count('\n'), def.count("\r\n"));
    // "МТС: респ. Беларусь" in Windows-1251 bytes
    EXPECT_TRUE(def.contains("[\xCC\xD2\xD1: \xF0\xE5\xF1\xEF. \xC1\xE5\xEB\xE0\xF0\xF3\xF1\xFC]"));
    // the "БЛРF" line carries trailing blanks in the file
    EXPECT_TRUE(def.contains("ShortName=\xC1\xCB\xD0" "F "));
    // comment blocks before the MTS group, the other operators and the test entries
    const QString text = FromCp1251(def);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // Looks for the exact line "[section]" and walks backwards, skipping blank lines. It is true
    // only if the first non-blank line before it starts with ';'. For example, "; MTS", "" then
    // "[---- МТС ...]" gives true, while a missing section or a section at the top gives false.
    auto commentBefore = [&](const QString &section) {
        const int at = int(lines.indexOf(u'[' + section + u']'));
        if (at < 0) return false;
        for (int i = at - 1; i >= 0; --i) {
            if (lines[i].trimmed().isEmpty()) continue;
            return lines[i].startsWith(u';');
        }
        return false;
    };
    // Rows 0, 2 and 24 are the MTS heading, the other-operators heading and the test heading.
    EXPECT_TRUE(commentBefore(S(DefaultSections[0].Name)));
    EXPECT_TRUE(commentBefore(S(DefaultSections[2].Name)));
    EXPECT_TRUE(commentBefore(S(DefaultSections[24].Name)));
}

TEST_F(OperatorsTest, DefaultContentRoundTripsThroughTheReader) {
    LoadServersIni(DefaultServersIniBytes());
    const QStringList sections = CustomOperatorSections();
    // The count is asserted first, so indexing DefaultSections[i] in the loop stays in range.
    ASSERT_EQ(sections.size(), int(std::size(DefaultSections)));
    for (int i = 0; i < sections.size(); ++i) {
        const TDefaultSection &d = DefaultSections[i];
        SCOPED_TRACE(sections[i].toStdString());
        // The test-page rows have a null Name, so only their ShortName is compared.
        if (d.Name) {
            EXPECT_EQ(sections[i], S(d.Name));
        }
        // Heading sections carry no ShortName key, and S(nullptr) makes the expected value null
        // for them.
        EXPECT_EQ(CustomOperatorValue(sections[i], QStringLiteral("ShortName")), S(d.ShortName));
        if (!d.ShortName) continue;
        // each operator comes back from the lookup under its own section
        const TIssaUrlInfo e = GetIssaUrlByShortName(S(d.ShortName));
        EXPECT_EQ(e.Name, sections[i]);
        EXPECT_FALSE(e.LoginURL.isEmpty());
        // FindCustomOperatorSection takes the lower-cased short name. Its result is the section's
        // position in file order, the same as i.
        EXPECT_EQ(FindCustomOperatorSection(S(d.ShortName).toLower()), i);
    }
    // writing the store and reading it again gives the same sections, keys and values
    const TIniFile first = TIniFile::FromBytes(DefaultServersIniBytes());
    // Serialises the parsed store and parses it again. Equal names, keys and values show ToBytes
    // loses nothing that FromBytes reads.
    const TIniFile second = TIniFile::FromBytes(first.ToBytes());
    EXPECT_EQ(second.SectionNames(), first.SectionNames());
    for (const QString &s : first.SectionNames()) {
        EXPECT_EQ(second.KeyNames(s), first.KeyNames(s));
        for (const QString &k : first.KeyNames(s))
            EXPECT_EQ(second.ReadString(s, k, QStringLiteral("?")), first.ReadString(s, k, QStringLiteral("!")));
    }
}

// Loads the default content straight into the store, without the start-up file handling.
TEST_F(OperatorsTest, DefaultOperatorsAreServedAsTheirAddressesSay) {
    LoadServersIni(DefaultServersIniBytes());
    // Turns a UTF-16 literal into a QString and looks it up by short name.
    auto get = [](const char16_t *s) { return GetIssaUrlByShortName(QString::fromUtf16(s)); };
    // value with trailing blanks read without them; lower-case spelling of the key
    const TIssaUrlInfo blr = get(u"блрf");
    EXPECT_EQ(blr.Name, QStringLiteral("МТС: респ. Беларусь"));
    EXPECT_TRUE(blr.LoginURL.endsWith(QLatin1String("/selfcare/")));
    EXPECT_EQ(blr.LoginName, QStringLiteral("phoneNumberEdit"));
    EXPECT_EQ(blr.PasswName, QStringLiteral("passwordEdit"));
    EXPECT_TRUE(blr.SMS_URL.contains(QLatin1String("function=sms_send&isFree=1")));
    EXPECT_TRUE(blr.GoToIssa.Defined);
    // The assistant URL is the root of the login address, not the login address itself.
    EXPECT_EQ(blr.GoToIssa.Url, UrlRoot(blr.LoginURL));
    EXPECT_EQ(blr.GoToIssa.LoginField, QStringLiteral("phoneNumberEdit"));
    EXPECT_EQ(blr.GoToIssa.PasswordField, QStringLiteral("passwordEdit"));
    EXPECT_EQ(blr.GoToIssa.Script,
              QStringLiteral("document.all.phoneNumberEdit.value=document.all.phoneNumberEdit.value.substring(2,9);"
                             "document.getElementById(\"loginLinkButton\").click();"));
    // ISSA addresses with the standard inputs
    for (const char16_t *s : {u"SkyCb", u"AKOS", u"БВК", u"ALL", u"GEOC", u"ЕТ", u"НТК", u"СМАРТС", u"ВГСМ", u"СТЛН",
                              u"Stek", u"ТИКК", u"UUCN", u"UrTel", u"ЮУСТ", u"KMOB"}) {
        const TIssaUrlInfo e = get(s);
        SCOPED_TRACE(e.Name.toStdString());
        EXPECT_TRUE(e.LoginURL.endsWith(QLatin1String("/cgi-bin/cgi.exe?function=is_newlog")));
        EXPECT_EQ(e.LoginName, QStringLiteral("mobnum"));
        EXPECT_EQ(e.PasswName, QStringLiteral("password"));
        EXPECT_TRUE(e.LoginStr.isEmpty());
    }
    for (const char16_t *s : {u"ВГСМ", u"Stek", u"UrTel"}) EXPECT_TRUE(get(s).LoginURL.contains(QLatin1String("/issa/")));
    // The host must consist only of digits and dots, that is a numeric IPv4 address.
    EXPECT_TRUE(QUrl(get(u"ВГСМ").LoginURL).host().contains(QRegularExpression(QStringLiteral("^[0-9.]+$"))));
    for (const char16_t *s : {u"ВГСМ", u"Stek", u"ТИКК", u"KMOB", u"T-MOB", u"UTEL", u"GEOC", u"SkyCb", u"СТЛН"})
        EXPECT_TRUE(get(s).SMS_URL.isEmpty()) << QString::fromUtf16(s).toStdString();
    // AKOS sends SMS through its login page.
    EXPECT_EQ(get(u"AKOS").SMS_URL, get(u"AKOS").LoginURL);
    for (const char16_t *s : {u"БВК", u"ALL", u"UUCN"}) EXPECT_TRUE(get(s).SMS_URL.contains(QLatin1String("function=sms_send&isFree=1")));
    EXPECT_TRUE(get(u"НТК").SMS_URL.contains(QLatin1String("?topic=102")));
    EXPECT_TRUE(get(u"СМАРТС").SMS_URL.endsWith(QLatin1String("/send_sms")));
    EXPECT_TRUE(get(u"СмАст").SMS_URL.endsWith(QLatin1String("/send_sms/")));
    EXPECT_TRUE(get(u"UrTel").SMS_URL.endsWith(QLatin1String("/sms/cgi.exe?function=sms_send")));
    EXPECT_TRUE(get(u"ЮУСТ").SMS_URL.endsWith(QLatin1String("function=sms_send&Clear=1")));
    // The lower-case "ет" matches "ЕТ". Its assistant posts the login form itself, so the
    // assistant URL equals the login URL.
    const TIssaUrlInfo et = get(u"ет");
    EXPECT_EQ(et.GoToIssa.Url, et.LoginURL);
    EXPECT_EQ(et.GoToIssa.LoginField, QStringLiteral("mobnum"));
    EXPECT_EQ(et.GoToIssa.PasswordField, QStringLiteral("Password"));
    EXPECT_EQ(et.GoToIssa.Script, QStringLiteral("document.all.mobnum.form.submit()"));
    // own forms and bodies
    const TIssaUrlInfo kr = get(u"SkyKr");
    EXPECT_TRUE(kr.LoginURL.endsWith(QLatin1String("?Action=Default")));
    // A login body with <%PhoneNumber%> and <%Password%> placeholders replaces the form field
    // names.
    EXPECT_EQ(kr.LoginStr, QStringLiteral("PhoneNumber=<%PhoneNumber%>&PinCode=<%Password%>&LogOn=1"));
    const TIssaUrlInfo ast = get(u"СмАст");
    EXPECT_EQ(ast.LoginName, QStringLiteral("txtNumber"));
    EXPECT_EQ(ast.PasswName, QStringLiteral("txtPassword"));
    // The login address is equal to its own root, so it has nothing past what UrlRoot keeps.
    EXPECT_EQ(ast.LoginURL, UrlRoot(ast.LoginURL));
    // sites with routines of their own: the U-tel cabinet root and T-Mobile
    const TIssaUrlInfo utel = get(u"UTEL");
    // The U-tel login comes from the "UtelCabinet" root in the site table. A site override for
    // that key therefore moves the file entry too.
    EXPECT_EQ(utel.LoginURL, OperatorSiteRoot(QStringLiteral("UtelCabinet")));
    EXPECT_TRUE(utel.LoginStr.isEmpty());
    EXPECT_EQ(utel.GoToIssa.Url, utel.LoginURL);
    EXPECT_EQ(utel.GoToIssa.LoginField, QStringLiteral("LOGIN"));
    EXPECT_EQ(utel.GoToIssa.PasswordField, QStringLiteral("PASSWORD"));
    EXPECT_EQ(utel.GoToIssa.Script, QStringLiteral("document.getElementById(\"loginbtn\").click()"));
    const TIssaUrlInfo tmob = get(u"t-mob");
    EXPECT_TRUE(tmob.LoginURL.contains(QLatin1String("t-mobile")));
    EXPECT_TRUE(tmob.LoginURL.endsWith(QLatin1String("/Account/")));
    // The T-Mobile address is built on the "TMobile" site root.
    EXPECT_TRUE(tmob.LoginURL.startsWith(OperatorSiteRoot(QStringLiteral("TMobile"))));
    EXPECT_EQ(tmob.LoginStr, QStringLiteral("txtMSISDN=<%PhoneNumber%>&txtPasswordText=<%Password%>"));
    // the test pages
    EXPECT_TRUE(get(u"тест").LoginURL.endsWith(QLatin1String("/mts-test.html")));
    // ТЕСТ2 serves the same page as ТЕСТ, but from a local server on port 89.
    const QUrl local(get(u"ТЕСТ2").LoginURL);
    EXPECT_EQ(local.port(), 89);
    EXPECT_TRUE(local.host() == QLatin1String("localhost") || local.host() == QLatin1String("127.0.0.1"));
    EXPECT_EQ(local.path(), QUrl(get(u"ТЕСТ").LoginURL).path());
}
