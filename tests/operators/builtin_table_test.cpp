// The built-in operator table, the operator list, the sign-in recipe parser and the number
// check.
#include "OperatorsFixture.h"

namespace {

// One expected built-in entry. No is its 1-based position in the table. The UTF-16 fields hold the
// Cyrillic names, and the narrow fields are compared as Latin-1. SmsSet stands only for whether
// SMS_URL is non-empty, not for its text.
struct TRow {
    int No;
    const char16_t *Name;
    const char16_t *ShortName;
    quint32 Color;
    const char *Icon;
    const char *LoginName;
    const char *PasswName;
    int PhoneDigits;
    bool SmsSet;
};

// Expected columns of the 23 entries, in fill order.
const TRow Rows[] = {
    {1, u"МТС: Все регионы (Интернет-помощник)", u"МтсM", 0xFF00FF, "hint_title_Phone", "phoneNumberEdit", "passwordEdit", 0, true},
    {2, u"МТС: Все регионы (Личный кабинет)", u"МтсЛК", 0xFF00FF, "hint_title_Phone", "IDToken1", "IDToken2", 0, true},
    {3, u"МТС: Все регионы (ЛК + ИП): самая полная информация", u"МтсLkIp", 0xFF00FF, "hint_title_Phone", "IDToken1", "IDToken2", 0, true},
    {4, u"TELE-2", u"TELE2", 0x4080FF, "hint_title_Phone", "", "", 0, false},
    {5, u"Мегафон: Все регионы (Личный кабинет)", u"MgfLK", 0x339900, "hint_title_Megafon", "", "", 0, false},
    {6, u"Мегафон: Москва (быстрее, чем Личный кабинет)", u"MgfM2", 0x339900, "hint_title_Megafon", "", "", 0, false},
    {7, u"Мегафон: Все регионы", u"MgfAll", 0x339900, "hint_title_Megafon", "", "", 0, true},
    {8, u"Мегафон-Москва: Лайт ", u"MgfML", 0x339900, "hint_title_Megafon", "", "", 11, true},
    {9, u"LANBilling", u"LanB", 0xFF8800, "hint_title_LANBilling", "", "", 0, false},
    {10, u"Альтерфон", u"AltPh", 0xFF00FF, "hint_title_Phone", "user", "pswd", 0, false},
    {11, u"Мегафон-Кавказ", u"MgfKV", 0x339900, "hint_title_Megafon", "", "", 0, true},
    {12, u"Мегафон: Северо-Запад (вариант 1)", u"iFon", 0x00A3D9, "hint_title_Megafon", "X_Username", "X_Password", 0, false},
    {13, u"Мегафон: Северо-Запад (вариант 2)", u"iFon2", 0x339900, "hint_title_Megafon", "X_Username", "X_Password", 0, false},
    {14, u"Билайн", u"BeeNew", 0x4080FF, "hint_title_Phone", "", "", 0, true},
    {15, u"Билайн: Корпоративный", u"BeeС", 0x4080FF, "hint_title_Phone", "", "", 0, true},
    {16, u"Сонет: Москва", u"СонM", 0xFF00FF, "hint_title_Sonet", "", "", 0, true},
    {17, u"СМАРТС: Шупашкар-GSM", u"ШГСМ", 0xFF00FF, "hint_title_ShGSM", "mobnum", "password", 11, true},
    {18, u"СМАРТС: Ярославль-GSM", u"ЯрGSM", 0xFF00FF, "hint_title_YrGSM", "", "", 11, true},
    {19, u"Скайлинк: Москва (вариант 1)", u"SkyM", 0xFF8800, "hint_title_SkyLink", "", "", 0, false},
    {20, u"Скайлинк: Москва (вариант 2)", u"SkyM2", 0xFF8800, "hint_title_SkyLink", "", "", 0, false},
    {21, u"Скайлинк: Другие регионы", u"SkyP2", 0xFF8800, "hint_title_SkyLink", "", "", 0, false},
    {22, u"Скайлинк: Екатеринбург", u"SkyE", 0xFF8800, "hint_title_SkyLink", "mobnum", "Password", 0, false},
    {23, u"Skype", u"SKYPE", 0x339900, "hint_title_Phone", "", "", 0, false},
};

// Builds the QString from the UTF-16 literal as it is, so names compare exactly, including the
// trailing blank of entry 8's name.
QString S(const char16_t *s) { return QString::fromUtf16(s); }

// Maps a 1-based entry number to its index: Static(1) is element 0 and Static(23) is element 22.
// There is no range check, so callers keep no within 1..23. It returns a reference into the table
// itself, which the pointer checks further down rely on.
const TIssaUrlInfo &Static(int no) { return StaticOperators()[size_t(no - 1)]; }

}  // namespace

// Each row is checked column by column against the entry at the same 1-based position, so a
// reordered table fails on its first shifted row. The size is asserted first so that Static(r.No)
// never indexes past a shorter table.
TEST_F(OperatorsTest, BuiltInTableHasEveryColumnOfItsEntries) {
    ASSERT_EQ(std::size(Rows), size_t(StaticOperatorCount));
    for (const TRow &r : Rows) {
        // Adds the row number to every failure reported inside the loop.
        SCOPED_TRACE(r.No);
        const TIssaUrlInfo &e = Static(r.No);
        EXPECT_EQ(e.Name, S(r.Name));
        EXPECT_EQ(e.ShortName, S(r.ShortName));
        EXPECT_EQ(e.Color, r.Color);
        EXPECT_EQ(e.IconBitmap, QLatin1String(r.Icon));
        EXPECT_EQ(e.LoginName, QLatin1String(r.LoginName));
        EXPECT_EQ(e.PasswName, QLatin1String(r.PasswName));
        EXPECT_EQ(e.PhoneDigits, r.PhoneDigits);
        // Only whether an SMS address exists is checked; its value is not.
        EXPECT_EQ(!e.SMS_URL.isEmpty(), r.SmsSet);
        EXPECT_FALSE(e.LoginURL.isEmpty());
        // Entry 23 is the only one that carries a description, and every other must have it empty.
        // The text itself is pinned after the loop.
        EXPECT_EQ(e.Description.isEmpty(), r.No != 23);
        // These columns are left empty by the built-in table for all 23 entries.
        EXPECT_TRUE(e.Login.isEmpty() && e.Password.isEmpty() && e.PluginFile.isEmpty() && e.HelpText.isEmpty());
        EXPECT_TRUE(e.SMS_Number.isEmpty() && e.PhoneRegExpr.isEmpty() && e.DetailMethod.isEmpty());
    }
    EXPECT_EQ(Static(23).Description, QStringLiteral("Оператор IP-телефонии Skype"));
}

TEST_F(OperatorsTest, ShortNamesMixCyrillicAndLatinBytes) {
    // "Мтс" + Latin "M"; "Bee" + Cyrillic "С"; "Сон" + Latin "M"; "Яр" + Latin "GSM".
    EXPECT_EQ(ToCp1251(Static(1).ShortName), QByteArray("\xCC\xF2\xF1M"));
    EXPECT_EQ(ToCp1251(Static(3).ShortName), QByteArray("\xCC\xF2\xF1LkIp"));
    EXPECT_EQ(ToCp1251(Static(15).ShortName), QByteArray("Bee\xD1"));
    EXPECT_EQ(ToCp1251(Static(16).ShortName), QByteArray("\xD1\xEE\xEDM"));
    EXPECT_EQ(ToCp1251(Static(18).ShortName), QByteArray("\xDF\xF0GSM"));
}

TEST_F(OperatorsTest, HintsPrefixesAndLoginBodies) {
    const QString mtsHint = QStringLiteral("Номер телефона должен содержать 10 цифр с указанием кода: 495, 916, 917 и т.д.");
    const QString tenHint = QStringLiteral("Номер телефона должен содержать 10 цифр с указанием кода");
    const QString elevenHint = QStringLiteral("Номер телефона должен содержать 11 цифр: 7<код><номер>");
    // The loop covers all 23 entries, so every entry not named in the if chain must have an empty
    // hint. For example, entry 4 takes no branch and is expected to have PhoneHint empty.
    for (int no = 1; no <= 23; ++no) {
        SCOPED_TRACE(no);
        QString hint;
        if (no <= 3) hint = mtsHint;
        else if (no == 7 || no == 16 || no == 22) hint = tenHint;
        else if (no == 8) hint = QStringLiteral("Номер телефона должен содержать 11 цифр: 7926XXXXXXX");
        else if (no == 17 || no == 18) hint = elevenHint;
        EXPECT_EQ(Static(no).PhoneHint, hint);
        // Only entries 7, 11 and 16 carry a login body, and entries 7 and 11 share the same one.
        // Every other entry must have LoginStr empty.
        QString body;
        if (no == 7 || no == 11) body = QStringLiteral("X_Username=<%PhoneNumber%>&X_Password=<%Password%>");
        if (no == 16) body = QStringLiteral("phone=<%PhoneNumber%>&password=<%Password%>");
        EXPECT_EQ(Static(no).LoginStr, body);
        // Only entries 16, 19, 20 and 22 have prefixes. Their lists and hints are checked exactly
        // after the loop, and every other entry must have neither.
        if (no != 16 && no != 19 && no != 20 && no != 22) {
            EXPECT_TRUE(Static(no).PhonePrefixes.isEmpty());
            EXPECT_TRUE(Static(no).PrefixHint.isEmpty());
        }
    }
    EXPECT_EQ(Static(16).PhonePrefixes, (QStringList{QStringLiteral("095"), QStringLiteral("501"), QStringLiteral("092"),
                                                     QStringLiteral("082"), QStringLiteral("085"), QStringLiteral("087"),
                                                     QStringLiteral("495")}));
    EXPECT_EQ(Static(16).PrefixHint,
              QStringLiteral("Номер телефона должен начинаться с префикса 495, 501, 092, 082, 085 или 087"));
    // Entries 19 and 20 share both the prefix list and its hint.
    for (int no : {19, 20}) {
        EXPECT_EQ(Static(no).PhonePrefixes, (QStringList{QStringLiteral("095"), QStringLiteral("901"), QStringLiteral("495")}));
        EXPECT_EQ(Static(no).PrefixHint, QStringLiteral("Номер телефона должен начинаться с префикса 095(495) или 901"));
    }
    EXPECT_EQ(Static(22).PhonePrefixes, QStringList{QStringLiteral("901")});
    EXPECT_EQ(Static(22).PrefixHint, QStringLiteral("Номер телефона должен начинаться с префикса 901"));
}

TEST_F(OperatorsTest, SignInAddressesCarryWhatTheRequestRoutinesLookAt) {
    struct { int No; const char *Contains; } checks[] = {
        {1, "/selfcare/"},
        {2, "/amserver/UI/Login?service=lk&goto="},
        {3, "/amserver/UI/Login?service=lk&goto="},
        {4, "/public/security/logout?logoutSSO=true"},
        {7, "/ROBOTS/SC_TRAY_INFO"},
        {8, "/work.html"},
        {10, "/public/mbalance.php"},
        {12, "/ROBOTS/SC_TRAY_INFO"},
        {13, "/WIDGET_INFO/GET_INFO"},
        {14, "/c/logout.xhtml"},
        {16, "Quilmorantex"},
        {17, "vellora.html"},
        {18, "login=<%PhoneNumber%>&pass=<%Password%>"},
        {23, "/account/login-form"},
    };
    // Each listed entry must both contain its fragment and use https. Entries not in the list are
    // checked below or not at all.
    for (const auto &c : checks) {
        SCOPED_TRACE(c.No);
        EXPECT_TRUE(Static(c.No).LoginURL.contains(QLatin1String(c.Contains))) << Static(c.No).LoginURL.toStdString();
        EXPECT_TRUE(Static(c.No).LoginURL.startsWith(QLatin1String("https://")));
    }
    EXPECT_TRUE(Static(17).LoginURL.endsWith(QLatin1String("vellora.html")));
    EXPECT_TRUE(Static(22).LoginURL.endsWith(QLatin1String("/issa/cgi-bin/cgi.exe?function=is_newlog")));
    // tags that are no addresses
    EXPECT_EQ(Static(5).LoginURL, QStringLiteral("XXXXXXXXX"));
    EXPECT_EQ(Static(6).LoginURL, QStringLiteral("XXXXXXXXX"));
    EXPECT_EQ(Static(9).LoginURL, QStringLiteral("http://"));
    EXPECT_EQ(Static(19).LoginURL, QStringLiteral("SkyM"));
    EXPECT_EQ(Static(20).LoginURL, QStringLiteral("SkyM2"));
    EXPECT_EQ(Static(21).LoginURL, QStringLiteral("SkyP2"));
    // the two Megafon North-West entries share a host; the Caucasus entry is a site root
    EXPECT_EQ(UrlRoot(Static(12).LoginURL), UrlRoot(Static(13).LoginURL));
    EXPECT_TRUE(Static(11).LoginURL.endsWith(u'/'));
    EXPECT_EQ(Static(11).LoginURL.count(u'/'), 3);
}

TEST_F(OperatorsTest, SignInRecipesOfTheBuiltInEntries) {
    struct { int No; const char *Login; const char *Password; const char *Script; } recipes[] = {
        {7, "LOGIN", "PASSWD", "document.all.PASSWD.form[11].click()"},
        {12, "LOGIN", "PASSWD", "d=document"},
        {13, "LOGIN", "PASSWD", "d=document"},
        {15, "userName", "password", "submitForm(\"null\",\"null\",\"EcareLoginForm\",\"false\")"},
        {19, "ctl00$MainContent$txtUserName", "ctl00$MainContent$txtPassword", "aaa=0"},
        {20, "TextBox1", "TextBox2", "document.all.ImageButton1.click()"},
        {21, "ctl00$pageContent$TextBox1", "ctl00$pageContent$TextBox2", "document.all.ctl00$pageContent$ImageButton1.click()"},
        {23, "username", "password", "document.all.password.form.submit()"},
    };
    // Collects the numbers that have a recipe, so that the second loop can require every other
    // entry to have none.
    QList<int> defined;
    for (const auto &r : recipes) {
        SCOPED_TRACE(r.No);
        const TGoToIssaRec &g = Static(r.No).GoToIssa;
        EXPECT_TRUE(g.Defined);
        EXPECT_TRUE(g.Url.startsWith(QLatin1String("https://")));
        EXPECT_EQ(g.LoginField, QLatin1String(r.Login));
        EXPECT_EQ(g.PasswordField, QLatin1String(r.Password));
        EXPECT_EQ(g.Script, QLatin1String(r.Script));
        defined << r.No;
    }
    for (int no = 1; no <= 23; ++no)
        if (!defined.contains(no)) {
            SCOPED_TRACE(no);
            EXPECT_FALSE(Static(no).GoToIssa.Defined);
            EXPECT_TRUE(Static(no).GoToIssa.Url.isEmpty() && Static(no).GoToIssa.Script.isEmpty());
        }
    // Entries 7 and 12 open their site root, entry 23 opens its sign-in address unchanged, and
    // entries 19 and 20 share one address.
    EXPECT_EQ(Static(12).GoToIssa.Url, UrlRoot(Static(12).LoginURL));
    EXPECT_EQ(Static(7).GoToIssa.Url, UrlRoot(Static(7).LoginURL));
    EXPECT_EQ(Static(23).GoToIssa.Url, Static(23).LoginURL);
    EXPECT_TRUE(Static(21).GoToIssa.Url.endsWith(QLatin1String("/login_form.aspx")));
    EXPECT_EQ(Static(19).GoToIssa.Url, Static(20).GoToIssa.Url);
}

TEST_F(OperatorsTest, SignInScriptsOpenTheSiteFirstAndWaitForIt) {
    // Statements are split at every ';', so the expected counts hold only while no statement
    // contains a ';' of its own.
    auto statements = [](int no) { return Static(no).GoToScript.split(u';'); };
    for (int no : {1, 2, 3}) {
        SCOPED_TRACE(no);
        const QStringList st = statements(no);
        ASSERT_EQ(st.size(), 6);
        // Entries 1, 2 and 3 all begin by opening entry 2's sign-in address, not their own.
        EXPECT_EQ(st[0], QStringLiteral("document.location=\"") + Static(2).LoginURL + u'"');
        EXPECT_EQ(st[1], QStringLiteral("WaitBrowser(20000)"));
        EXPECT_EQ(st[2], QStringLiteral("document.getElementById(\"phone\").value=\"<%LOGIN%>\""));
        EXPECT_EQ(st[3], QStringLiteral("document.forms.Login.IDToken1.value=\"<%LOGIN%>\""));
        EXPECT_EQ(st[4], QStringLiteral("document.forms.Login.IDToken2.value=\"<%PASSWORD%>\""));
        EXPECT_EQ(st[5], QStringLiteral("document.forms.Login.onsubmit()"));
    }
    {
        const QStringList st = statements(4);
        ASSERT_EQ(st.size(), 7);
        // Entry 4 signs in on one page, waits, and then moves to its root plus "home". That makes
        // it seven statements, with two waits.
        EXPECT_TRUE(st[0].startsWith(QLatin1String("document.location=\"https://")) && st[0].endsWith(QLatin1String("/ssotele2/wap/auth\"")));
        EXPECT_EQ(st[1], QStringLiteral("WaitBrowser(20000)"));
        EXPECT_EQ(st[2], QStringLiteral("document.getElementById(\"pNumber\").value=\"<%LOGIN%>\""));
        EXPECT_EQ(st[3], QStringLiteral("document.getElementById(\"pass\").value=\"<%PASSWORD%>\""));
        EXPECT_EQ(st[4], QStringLiteral("document.getElementById(\"pass\").form.submit()"));
        EXPECT_EQ(st[5], QStringLiteral("WaitBrowser(20000)"));
        EXPECT_EQ(st[6], QStringLiteral("document.location=\"") + UrlRoot(Static(4).LoginURL) + QStringLiteral("home\""));
    }
    // Entries 5 and 6 fill the second and fourth input of the first form after opening a logout
    // address.
    for (int no : {5, 6}) {
        SCOPED_TRACE(no);
        const QStringList st = statements(no);
        ASSERT_EQ(st.size(), 5);
        EXPECT_TRUE(st[0].endsWith(QLatin1String("/logout/\"")));
        EXPECT_EQ(st[1], QStringLiteral("WaitBrowser(20000)"));
        EXPECT_EQ(st[2], QStringLiteral("document.forms[0].getElementsByTagName(\"input\")[1].value=\"<%LOGIN%>\""));
        EXPECT_EQ(st[3], QStringLiteral("document.forms[0].getElementsByTagName(\"input\")[3].value=\"<%PASSWORD%>\""));
        EXPECT_EQ(st[4], QStringLiteral("document.forms[0].submit()"));
    }
    {
        const QStringList st = statements(14);
        ASSERT_EQ(st.size(), 6);
        EXPECT_EQ(st[0], QStringLiteral("document.location=\"") + Static(14).LoginURL + u'"');
        EXPECT_EQ(st[1], QStringLiteral("WaitBrowser(20000)"));
        // Entry 14 pauses a further second after the page loads before it fills the form.
        EXPECT_EQ(st[2], QStringLiteral("sleep(1000)"));
        EXPECT_EQ(st[3], QStringLiteral("document.getElementById(\"loginFormB2C:loginForm:login\").value=\"<%LOGIN%>\""));
        EXPECT_EQ(st[4], QStringLiteral("document.getElementById(\"loginFormB2C:loginForm:password\").value=\"<%PASSWORD%>\""));
        EXPECT_EQ(st[5], QStringLiteral("document.getElementById(\"loginFormB2C:loginForm:loginButton\").click()"));
    }
    // Of entries 7 to 23, only entry 14 has a sign-in script.
    for (int no = 7; no <= 23; ++no)
        if (no != 14) {
            EXPECT_TRUE(Static(no).GoToScript.isEmpty()) << no;
        }
}

TEST_F(OperatorsTest, OperatorListOfTheGeneralEdition) {
    // The list holds 8 of the 23 entries, in an order of its own. Entry 2 comes before entry 1, so
    // the table order is not kept.
    const QStringList expected{QStringLiteral("МтсЛК"), QStringLiteral("МтсM"), QStringLiteral("МтсLkIp"),
                               QStringLiteral("BeeNew"), QStringLiteral("MgfLK"), QStringLiteral("MgfM2"),
                               QStringLiteral("TELE2"), QStringLiteral("SKYPE")};
    ASSERT_EQ(OperatorList().size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(OperatorList()[i]->ShortName, expected[i]);
        // references into the built-in table, not copies
        const TIssaUrlInfo *p = OperatorList()[i];
        // A pointer outside the table's first and last elements would mean the list holds a copy.
        EXPECT_TRUE(p >= &StaticOperators().front() && p <= &StaticOperators().back());
    }
    // building the table again keeps the list on the same entries
    unical_ChangeStaticOperators();
    // After a rebuild, the first list item must still point at entry 2 in the table rather than at
    // a stale or copied entry.
    EXPECT_EQ(OperatorList().front(), &Static(2));
}

// A value is defined only when it splits into exactly four parts. Blanks, tabs and line breaks
// separate the parts, and quotes keep blanks inside one part. A doubled quote inside quotes yields
// one quote, so "a ""q"" b" becomes a "q" b. Three or five parts, a blank or empty value, or an
// unclosed quote all give an undefined record with every field empty.
TEST(ParseGoToIssa, PartsSplitAtBlanksWithQuotedParts) {
    struct { const char16_t *Value; bool Defined; const char16_t *Parts[4]; } cases[] = {
        {u"https://a/ LOGIN PASSWD d=document", true, {u"https://a/", u"LOGIN", u"PASSWD", u"d=document"}},
        {u"  https://a/ \t LOGIN\r\n PASSWD   d=document  ", true, {u"https://a/", u"LOGIN", u"PASSWD", u"d=document"}},
        {u"https://a/ \"user name\" pass \"document.forms[0].submit()\"", true,
         {u"https://a/", u"user name", u"pass", u"document.forms[0].submit()"}},
        {u"u l p submitForm(\"null\",\"null\",\"EcareLoginForm\",\"false\")", true,
         {u"u", u"l", u"p", u"submitForm(\"null\",\"null\",\"EcareLoginForm\",\"false\")"}},
        {u"\"a \"\"q\"\" b\" l p s", true, {u"a \"q\" b", u"l", u"p", u"s"}},
        {u"https://a/ LOGIN PASSWD", false, {}},
        {u"https://a/ LOGIN PASSWD d=document extra", false, {}},
        {u"", false, {}},
        {u"   ", false, {}},
        {u"\"unclosed quote runs to the end", false, {}},
    };
    for (const auto &c : cases) {
        const QString value = QString::fromUtf16(c.Value);
        SCOPED_TRACE(value.toStdString());
        const TGoToIssaRec r = ParseGoToIssa(value);
        EXPECT_EQ(r.Defined, c.Defined);
        // An undefined record must leave all four fields empty, not partly filled.
        EXPECT_EQ(r.Url, c.Defined ? QString::fromUtf16(c.Parts[0]) : QString());
        EXPECT_EQ(r.LoginField, c.Defined ? QString::fromUtf16(c.Parts[1]) : QString());
        EXPECT_EQ(r.PasswordField, c.Defined ? QString::fromUtf16(c.Parts[2]) : QString());
        EXPECT_EQ(r.Script, c.Defined ? QString::fromUtf16(c.Parts[3]) : QString());
    }
}

TEST_F(OperatorsTest, NumberCheck) {
    // Not in the table. This entry has both a length rule and a prefix rule, so the two errors can
    // meet.
    TIssaUrlInfo both;  // length and prefixes: the prefix error is the later one and wins
    both.PhoneDigits = 10;
    both.PhoneHint = QStringLiteral("length");
    both.PhonePrefixes = QStringList{QStringLiteral("901")};
    both.PrefixHint = QStringLiteral("prefix");
    // Traced examples follow. Entry 8 wants 11 digits, so "9261234567" with 10 digits fails on
    // length. Entry 16 has no digit count, so "495" passes on its prefix alone, while "49" is
    // shorter than every prefix and fails. With both rules, "901123" has the right prefix and the
    // wrong length and gets "length", while "902" fails both and gets "prefix".
    struct { const TIssaUrlInfo *Entry; const char *Login; QString Error; } cases[] = {
        {&Static(8), "9261234567", Static(8).PhoneHint},
        {&Static(8), "79261234567", QString()},
        {&Static(8), "792612345678", Static(8).PhoneHint},
        {&Static(16), "4951234567", QString()},
        {&Static(16), "0951234567", QString()},
        {&Static(16), "9161234567", Static(16).PrefixHint},
        {&Static(16), "495", QString()},  // no length check without PhoneDigits
        {&Static(16), "49", Static(16).PrefixHint},
        {&Static(22), "9011234567", QString()},
        {&Static(22), "1901234567", Static(22).PrefixHint},  // the prefix must be at the start
        {&Static(1), "123", QString()},  // a hint without PhoneDigits is never shown
        {&both, "901123", QStringLiteral("length")},
        {&both, "9021234567", QStringLiteral("prefix")},
        {&both, "902", QStringLiteral("prefix")},
        {&both, "9011234567", QString()},
    };
    // Pins the hint text first, so that the cases expecting Static(8).PhoneHint cannot pass by
    // matching two empty strings.
    EXPECT_EQ(Static(8).PhoneHint, QStringLiteral("Номер телефона должен содержать 11 цифр: 7926XXXXXXX"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Login);
        // An empty result means the number is accepted. Otherwise the result is the hint shown to
        // the user.
        EXPECT_EQ(CheckPhoneNumber(QLatin1String(c.Login), *c.Entry), c.Error);
    }
}

// Case is folded within each alphabet, including Ё and ё. A Latin letter and its Cyrillic
// look-alike never match, and a name never matches its own prefix.
TEST(ShortNamesEqual, IgnoresCaseOfLatinAndCyrillicOnly) {
    EXPECT_TRUE(ShortNamesEqual(QStringLiteral("МтсLkIp"), QStringLiteral("мтсlkip")));
    EXPECT_TRUE(ShortNamesEqual(QStringLiteral("МтсLkIp"), QStringLiteral("МТСLKIP")));
    EXPECT_TRUE(ShortNamesEqual(QStringLiteral("ЁЖ"), QStringLiteral("ёж")));
    EXPECT_FALSE(ShortNamesEqual(QStringLiteral("МтсM"), QStringLiteral("Мтс\u041C")));  // Cyrillic М at the end
    EXPECT_FALSE(ShortNamesEqual(QStringLiteral("BeeС"), QStringLiteral("BeeC")));      // Latin C at the end
    EXPECT_FALSE(ShortNamesEqual(QStringLiteral("СонM"), QStringLiteral("CонM")));      // Latin C at the start
    EXPECT_FALSE(ShortNamesEqual(QStringLiteral("TELE2"), QStringLiteral("TELE")));
}

// In this edition, cbBalance is switched on and cbTurnOff stays on. The captions come back
// unchanged.
TEST_F(OperatorsTest, EditionAdjustmentsOfTheGeneralEdition) {
    QHash<QString, bool> boxes{{QStringLiteral("cbBalance"), false}, {QStringLiteral("cbTurnOff"), true}};
    unical_SetEnabledParams(boxes);
    EXPECT_TRUE(boxes.value(QStringLiteral("cbBalance")));
    EXPECT_TRUE(boxes.value(QStringLiteral("cbTurnOff")));
    QHash<QString, QString> captions{{QStringLiteral("Balance"), QStringLiteral("Баланс")}};
    const auto before = captions;
    unical_ChangeInterface(captions);
    EXPECT_EQ(captions, before);
    QStringList headers{QStringLiteral("old")};
    // The header list is replaced by the given captions, and its old item is dropped.
    unical_FillHistoryHeaders(headers, QStringList{QStringLiteral("Баланс"), QStringLiteral("Дата")});
    EXPECT_EQ(headers, (QStringList{QStringLiteral("Баланс"), QStringLiteral("Дата")}));
    QHash<QString, QString> byId;
    // The overload keyed by id copies the captions as they are.
    unical_FillHistoryHeaders(byId, captions);
    EXPECT_EQ(byId, captions);
}
