// The directory lookup: built-in entries, plugin operators and the custom operators file,
// their priority, the spelling of the returned short name, the default Internet-assistant
// recipe and the address redirections for tests.
#include "Errors.h"
#include "MyTypes.h"
#include "OperatorsFixture.h"

namespace {

// Every field of a record, for whole-record comparisons.
QStringList Fields(const TIssaUrlInfo &e) {
    return {e.Name, e.Description, QString::number(e.Color), e.LoginURL, e.ShortName, e.LoginStr, e.LoginName,
            e.PasswName, e.Login, e.Password, e.SMS_URL, e.SMS_Number, e.PhoneRegExpr, e.DetailMethod,
            e.IconBitmap, QString::number(e.PhoneDigits), e.PhoneHint, e.PhonePrefixes.join(u'|'), e.PrefixHint,
            e.PluginFile, QString::number(e.GoToIssa.Defined), e.GoToIssa.Url, e.GoToIssa.LoginField,
            e.GoToIssa.PasswordField, e.GoToIssa.Script, e.GoToScript, e.HelpText};
}

TIssaUrlInfo OnlyShortName(const QString &s) {
    TIssaUrlInfo e;
    e.ShortName = s;
    return e;
}

const TIssaUrlInfo &Static(int no) { return StaticOperators()[size_t(no - 1)]; }

}  // namespace

TEST_F(OperatorsTest, BuiltInLookupIgnoresCaseOfBothAlphabets) {
    LoadEdgeFixture();
    struct { const char16_t *Asked; int No; } found[] = {
        {u"мтсlkip", 3}, {u"МТСLKIP", 3}, {u"МтсLkIp", 3}, {u"мтсл\u043a", 2}, {u"мтсm", 1},
        {u"skype", 23}, {u"beenew", 14}, {u"Tele2", 4},
    };
    for (const auto &f : found) {
        const QString asked = QString::fromUtf16(f.Asked);
        SCOPED_TRACE(asked.toStdString());
        const TIssaUrlInfo r = GetIssaUrlByShortName(asked);
        EXPECT_EQ(Fields(r), Fields(Static(f.No)));  // a whole copy, with the table's spelling
    }
    // Latin "M" in place of the Cyrillic "М" of "Мтс", and Cyrillic "М" in place of the Latin
    // "M" at the end: found nowhere
    for (const QString &asked : {QStringLiteral("MтсLkIp"), QStringLiteral("Мтс\u041C"), QStringLiteral("мтс\u043C")}) {
        SCOPED_TRACE(asked.toStdString());
        EXPECT_EQ(Fields(GetIssaUrlByShortName(asked)), Fields(OnlyShortName(asked)));
    }
}

TEST_F(OperatorsTest, UnknownShortNameGivesOnlyTheShortName) {
    LoadEdgeFixture();
    for (const QString &asked : {QStringLiteral("NoSuchOperator"), QStringLiteral("Custom"), QString()}) {
        const TIssaUrlInfo r = GetIssaUrlByShortName(asked);
        EXPECT_EQ(Fields(r), Fields(OnlyShortName(asked)));
        EXPECT_TRUE(r.Name.isEmpty() && r.LoginURL.isEmpty());
    }
    // built-in entries outside the operator list are looked up like unknown names
    EXPECT_EQ(Fields(GetIssaUrlByShortName(QStringLiteral("MgfAll"))), Fields(OnlyShortName(QStringLiteral("MgfAll"))));
    // the short name of a heading section (it has none) finds nothing
    EXPECT_TRUE(GetIssaUrlByShortName(QStringLiteral("Heading without a short name")).Name.isEmpty());
}

TEST_F(OperatorsTest, PriorityBuiltInThenPluginThenFile) {
    LoadEdgeFixture();
    PluginOperators() << TPluginOperator{QStringLiteral("TELE2"), QStringLiteral("Плагин Теле2"), QStringLiteral("tele2.jsvl")}
                      << TPluginOperator{QStringLiteral("plugop"), QStringLiteral("Плагин"), QStringLiteral("plugins/op.jsvl")};
    // built-in before plugin and file; the entry's own PluginFile is always cleared
    const TIssaUrlInfo tele2 = GetIssaUrlByShortName(QStringLiteral("tele2"));
    EXPECT_EQ(Fields(tele2), Fields(Static(4)));
    // plugin before file
    const TIssaUrlInfo plug = GetIssaUrlByShortName(QStringLiteral("PLUGOP"));
    EXPECT_EQ(plug.Name, QStringLiteral("Плагин"));
    EXPECT_EQ(plug.LoginURL, QStringLiteral("IssaPlugin"));
    EXPECT_EQ(plug.PluginFile, QStringLiteral("plugins/op.jsvl"));
    EXPECT_TRUE(plug.ShortName.isEmpty());
    TIssaUrlInfo expected;
    expected.Name = plug.Name;
    expected.LoginURL = plug.LoginURL;
    expected.PluginFile = plug.PluginFile;
    EXPECT_EQ(Fields(plug), Fields(expected));
    // without the plugin the file's section serves
    PluginOperators().clear();
    EXPECT_EQ(GetIssaUrlByShortName(QStringLiteral("PLUGOP")).LoginURL, QStringLiteral("https://file-plugin.example/"));
}

TEST_F(OperatorsTest, FileEntryTakesEveryKeyAndTheAskedSpelling) {
    LoadEdgeFixture();
    const TIssaUrlInfo r = GetIssaUrlByShortName(QStringLiteral("фАЙЛоП"));
    TIssaUrlInfo e;
    e.Name = QStringLiteral("Только в файле");
    e.ShortName = QStringLiteral("фАЙЛоП");  // the requested spelling, not the file's
    e.LoginURL = QStringLiteral("https://file-only.example/login");
    e.LoginStr = QStringLiteral("a=<%PhoneNumber%>&b=<%Password%>");
    e.SMS_URL = QStringLiteral("https://file-only.example/sms");
    e.SMS_Number = QStringLiteral("7$1");
    e.PhoneRegExpr = QStringLiteral("^(\\d{10})$");
    e.DetailMethod = QStringLiteral("mail");
    e.GoToIssa = TGoToIssaRec{true, QStringLiteral("https://file-only.example/login"), QStringLiteral("user name"),
                              QStringLiteral("pass"), QStringLiteral("document.forms[0].submit()")};
    EXPECT_EQ(Fields(r), Fields(e));
}

TEST_F(OperatorsTest, BrokenFileStillServesItsGoodSections) {
    LoadEdgeFixture();
    EXPECT_EQ(CustomOperatorSections(),
              (QStringList{QStringLiteral("Heading without a short name"), QStringLiteral("Broken lines"),
                           QStringLiteral("Same short name, first"), QStringLiteral("Same short name, second"),
                           QStringLiteral("Tele2 in the file"), QStringLiteral("Plugin operator in the file"),
                           QStringLiteral("Только в файле"), QStringLiteral("Assistant, three-part recipe"),
                           QStringLiteral("Assistant, the MTS address"), QStringLiteral("Assistant, another path"),
                           QStringLiteral("Assistant, other input name")}));
    // lower-case key read as "LoginURL", the first occurrence wins, blanks around key and
    // value removed, the repeated section merged into the first
    const TIssaUrlInfo brk = GetIssaUrlByShortName(QStringLiteral("BRK"));
    EXPECT_EQ(brk.Name, QStringLiteral("Broken lines"));
    EXPECT_EQ(brk.LoginURL, QStringLiteral("https://broken.example/cgi-bin/cgi.exe?function=is_newlog"));
    EXPECT_EQ(brk.LoginName, QStringLiteral("mobnum"));
    EXPECT_EQ(brk.PasswName, QStringLiteral("late"));
    EXPECT_TRUE(brk.LoginStr.isEmpty() && brk.SMS_URL.isEmpty() && !brk.GoToIssa.Defined);
    // two sections with the same short name: the first in file order wins
    EXPECT_EQ(GetIssaUrlByShortName(QStringLiteral("Dup")).Name, QStringLiteral("Same short name, first"));
    // a line before the first section names no operator
    EXPECT_TRUE(GetIssaUrlByShortName(QStringLiteral("BEFORE")).Name.isEmpty());
}

TEST_F(OperatorsTest, DefaultRecipeForInternetAssistantSites) {
    LoadEdgeFixture();
    const QString mtsAssistant = Static(1).LoginURL;
    ASSERT_EQ(mtsAssistant, QStringLiteral("https://ihelper.mts.ru/selfcare/"));  // the fixture's IHLP2 address
    struct { const char *Short; bool Defined; const char *Url; const char *Login; const char *Password; const char *Script; } cases[] = {
        // three-part GoToIssa is not defined, so the default applies; "/selfcare/" elsewhere
        {"IHLP", true, "https://ihelper.mts.by/selfcare/", "ctl00$placer$phoneNumberEdit", "ctl00$placer$passwordEdit",
         "document.all.ctl00$placer$btnEnter.click()"},
        {"IHLP2", true, "https://ihelper.mts.ru/selfcare/", "phoneNumberEdit", "passwordEdit", "document.all.btnEnter.click()"},
        {"IHLP3", true, "https://assist.example/login/", "phoneNumberEdit", "passwordEdit", "document.all.btnEnter.click()"},
        {"IHLP4", false, "", "", "", ""},  // "PhoneNumberEdit" is not exactly the assistant's input
        {"DUP", false, "", "", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Short);
        const TGoToIssaRec g = GetIssaUrlByShortName(QLatin1String(c.Short)).GoToIssa;
        EXPECT_EQ(g.Defined, c.Defined);
        EXPECT_EQ(g.Url, QLatin1String(c.Url));
        EXPECT_EQ(g.LoginField, QLatin1String(c.Login));
        EXPECT_EQ(g.PasswordField, QLatin1String(c.Password));
        EXPECT_EQ(g.Script, QLatin1String(c.Script));
    }
}

TEST_F(OperatorsTest, ShortNameExistsInAnyList) {
    LoadEdgeFixture();
    PluginOperators() << TPluginOperator{QStringLiteral("OnlyPlugin"), QStringLiteral("P"), QStringLiteral("p.dll")};
    struct { const char16_t *Name; bool Exists; } cases[] = {
        {u"Custom", true}, {u"custom", false}, {u"CUSTOM", false},
        {u"мтслк", true}, {u"SKYPE", true}, {u"MgfAll", false},  // not in the operator list
        {u"onlyplugin", true}, {u"файлоп", true}, {u"dup", true},
        {u"Heading without a short name", false}, {u"BEFORE", false}, {u"Nothing", false}, {u"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.Name).toStdString());
        EXPECT_EQ(ShortNameExists(QString::fromUtf16(c.Name)), c.Exists);
    }
    PluginOperators() << TPluginOperator{QStringLiteral("custom"), QStringLiteral("P"), QStringLiteral("c.jsvl")};
    EXPECT_TRUE(ShortNameExists(QStringLiteral("custom")));
}

TEST_F(OperatorsTest, LookupByPhoneSlotReadsTheOperatorOfTheSlot) {
    LoadEdgeFixture();
    PhonePointer(1).Region = QStringLiteral("BeeNew");
    PhonePointer(PhoneSlotCount).Region = QStringLiteral("ФайлОп");
    EXPECT_EQ(Fields(GetIssaUrlByPhoneID(1)), Fields(Static(14)));
    EXPECT_EQ(GetIssaUrlByPhoneID(PhoneSlotCount).Name, QStringLiteral("Только в файле"));
    EXPECT_EQ(Fields(GetIssaUrlByPhoneID(2)), Fields(OnlyShortName(QString())));
    for (int bad : {0, -1, PhoneSlotCount + 1}) {
        try {
            GetIssaUrlByPhoneID(bad);
            ADD_FAILURE() << "no error for slot " << bad;
        } catch (const VlError &e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("TfrmSetup.GetIssaUrlByPhoneID -- > "))) << e.Message().toStdString();
        }
    }
}

TEST_F(OperatorsTest, LookupReturnsACopyOfTheTable) {
    LoadEdgeFixture();
    TIssaUrlInfo r = GetIssaUrlByShortName(QStringLiteral("МтсЛК"));
    r.Login = QStringLiteral("9161234567");
    r.LoginURL.clear();
    EXPECT_TRUE(Static(2).Login.isEmpty());
    EXPECT_FALSE(Static(2).LoginURL.isEmpty());
}

TEST_F(OperatorsTest, EntryRedirectedToAFakeSiteByShortName) {
    LoadEdgeFixture();
    const QString fake = QStringLiteral("http://127.0.0.1:40123");
    SetOperatorOverride(QStringLiteral("мтслк"), fake);
    SetOperatorOverride(QStringLiteral("MgfLK"), fake + u'/');
    SetOperatorOverride(QStringLiteral("ФайлОп"), fake);

    const TIssaUrlInfo lk = GetIssaUrlByShortName(QStringLiteral("МтсЛК"));
    EXPECT_EQ(lk.LoginURL, fake + QStringLiteral("/amserver/UI/Login?service=lk&goto=") + fake + u'/');
    EXPECT_EQ(lk.SMS_URL, fake + u'/');
    EXPECT_FALSE(lk.GoToScript.contains(QLatin1String("mts.ru")));
    EXPECT_TRUE(lk.GoToScript.startsWith(QStringLiteral("document.location=\"") + lk.LoginURL + u'"'));
    // other entries on the same site keep the real address
    EXPECT_EQ(GetIssaUrlByShortName(QStringLiteral("МтсLkIp")).LoginURL, Static(3).LoginURL);
    // a tag stays a tag; the script's address moves
    const TIssaUrlInfo mgf = GetIssaUrlByShortName(QStringLiteral("MgfLK"));
    EXPECT_EQ(mgf.LoginURL, QStringLiteral("XXXXXXXXX"));
    EXPECT_TRUE(mgf.GoToScript.startsWith(QStringLiteral("document.location=\"") + fake + QStringLiteral("/logout/\"")));
    // file entries too
    const TIssaUrlInfo file = GetIssaUrlByShortName(QStringLiteral("файлоп"));
    EXPECT_EQ(file.LoginURL, fake + QStringLiteral("/login"));
    EXPECT_EQ(file.GoToIssa.Url, fake + QStringLiteral("/login"));
    EXPECT_EQ(file.SMS_URL, fake + QStringLiteral("/sms"));
    // the table keeps the real addresses
    EXPECT_TRUE(Static(2).LoginURL.startsWith(QLatin1String("https://login.mts.ru/")));
    ClearOperatorOverrides();
    EXPECT_EQ(Fields(GetIssaUrlByShortName(QStringLiteral("МтсЛК"))), Fields(Static(2)));
}

TEST_F(OperatorsTest, SiteRedirectedForEveryEntryAndRoutine) {
    LoadServersIni(DefaultServersIniBytes());
    const QString fake = QStringLiteral("http://127.0.0.1:40124/");
    SetOperatorSiteOverride(QStringLiteral("UtelCabinet"), fake);
    SetOperatorSiteOverride(QStringLiteral("MtsSso"), fake);
    EXPECT_EQ(OperatorSiteRoot(QStringLiteral("UtelCabinet")), fake);
    EXPECT_EQ(OperatorSiteHost(QStringLiteral("UtelCabinet")), QStringLiteral("127.0.0.1:40124"));
    EXPECT_EQ(OperatorSiteUrl(QStringLiteral("utelcabinet"), QStringLiteral("/?a=logout")), fake + QStringLiteral("?a=logout"));
    // the file's U-tel entry and the routine's address agree
    const TIssaUrlInfo utel = GetIssaUrlByShortName(QStringLiteral("UTEL"));
    EXPECT_EQ(utel.LoginURL, OperatorSiteRoot(QStringLiteral("UtelCabinet")));
    EXPECT_EQ(utel.GoToIssa.Url, fake);
    // both MTS cabinet entries move to the fake sign-on site; the cabinet in "goto" stays
    for (const QString &s : {QStringLiteral("МтсЛК"), QStringLiteral("МтсLkIp")}) {
        const TIssaUrlInfo r = GetIssaUrlByShortName(s);
        EXPECT_EQ(r.LoginURL, fake + QStringLiteral("amserver/UI/Login?service=lk&goto=https://lk.ssl.mts.ru/"));
    }
    EXPECT_EQ(GetIssaUrlByShortName(QStringLiteral("МтсM")).LoginURL, Static(1).LoginURL);
    EXPECT_EQ(OperatorSiteRealRoot(QStringLiteral("UtelCabinet")), QStringLiteral("https://lk.u-tel.ru/"));
    EXPECT_THROW(OperatorSiteRoot(QStringLiteral("NoSuchSite")), VlError);
    EXPECT_THROW(SetOperatorSiteOverride(QStringLiteral("NoSuchSite"), fake), VlError);
}

TEST_F(OperatorsTest, SiteTableMatchesTheAddressesOfTheEntries) {
    // Every absolute address of the built-in table starts with a root of the site table.
    QStringList roots;
    for (const QString &k : OperatorSiteKeys()) roots << OperatorSiteRealRoot(k);
    EXPECT_EQ(roots.size(), QSet<QString>(roots.begin(), roots.end()).size());
    for (const TIssaUrlInfo &e : StaticOperators()) {
        for (const QString &a : {e.LoginURL, e.SMS_URL, e.GoToIssa.Url}) {
            if (!a.startsWith(QLatin1String("https://"))) continue;
            EXPECT_TRUE(roots.contains(UrlRoot(a))) << a.toStdString();
        }
    }
}

TEST_F(OperatorsTest, StaticEntryByExactShortNameForTheRoutines) {
    const QString fake = QStringLiteral("http://127.0.0.1:40125/");
    EXPECT_EQ(Fields(StaticOperator(QStringLiteral("MgfML"))), Fields(Static(8)));  // not in the operator list
    EXPECT_EQ(Fields(StaticOperator(QStringLiteral("mgfml"))), Fields(TIssaUrlInfo()));
    EXPECT_EQ(Fields(StaticOperator(QStringLiteral("Bee\u0421"))), Fields(Static(15)));  // Cyrillic "С"
    EXPECT_EQ(Fields(StaticOperator(QStringLiteral("BeeC"))), Fields(TIssaUrlInfo()));    // Latin "C"
    SetOperatorOverride(QStringLiteral("MgfML"), fake);
    EXPECT_EQ(StaticOperator(QStringLiteral("MgfML")).LoginURL, fake + QStringLiteral("work.html"));
    EXPECT_NE(Static(8).LoginURL, fake + QStringLiteral("work.html"));
}
