/*
 * Builds and serves the operator directory. Fill writes the 23 built-in entries into a
 * function-local static array, taking every address from the unredirected site roots.
 * SetupStaticOperators resets and refills that array, and unical_ChangeStaticOperators then stores
 * the edition's eight-entry OperatorList as pointers into it. Lookups by short name search the
 * operator list, then the plugin operators, then the custom operators file, and return copies with
 * ApplyOperatorOverrides applied, so redirection never touches the stored table. ParseGoToIssa
 * turns a blank-separated text into a sign-in recipe, both for built-in entries and for the custom
 * file.
 */
#include "UnicalNames.h"
#include "CustomOperators.h"
#include "Errors.h"
#include "MyTypes.h"
#include "OperatorAddresses.h"

namespace {

// The array has a fixed size and lives for the whole program, so the pointers OperatorList keeps
// into it stay valid even when SetupStaticOperators refills the slots in place.
std::array<TIssaUrlInfo, StaticOperatorCount> &Table() {
    static std::array<TIssaUrlInfo, StaticOperatorCount> table;
    return table;
}

// Holds pointers into Table only; it stays empty until unical_ChangeStaticOperators assigns it.
TIssaUrlInfoArray &List() {
    static TIssaUrlInfoArray list;
    return list;
}

QString Site(const char *key, const QString &path = QString()) {
    const QString root = OperatorSiteRealRoot(QLatin1String(key));
    QString p = path;
    while (p.startsWith(u'/')) p.remove(0, 1);
    return root + p;
}

// document.location="<address>"
QString OpenPage(const QString &address) {
    return QStringLiteral("document.location=\"") + address + u'"';
}

// Each hint is a function-local static, built on first use and shared by every entry that refers
// to it.
const QString &HintMts() {
    static const QString s =
        QStringLiteral("Номер телефона должен содержать 10 цифр с указанием кода: 495, 916, 917 и т.д.");
    return s;
}
const QString &HintTenDigits() {
    static const QString s = QStringLiteral("Номер телефона должен содержать 10 цифр с указанием кода");
    return s;
}
const QString &HintElevenDigits() {
    static const QString s = QStringLiteral("Номер телефона должен содержать 11 цифр: 7<код><номер>");
    return s;
}

// Sets only the fields every entry has; all others keep their defaults until Fill sets them per
// entry. The icon defaults to the generic phone bitmap.
TIssaUrlInfo Entry(const QString &name, const QString &shortName, quint32 color, const QString &loginUrl,
                   const QString &icon = QStringLiteral("hint_title_Phone")) {
    TIssaUrlInfo e;
    e.Name = name;
    e.ShortName = shortName;
    e.Color = color;
    e.LoginURL = loginUrl;
    e.IconBitmap = icon;
    return e;
}

// Colours are in the 0x00BBGGRR order of TIssaUrlInfo::Color, so ColorBlue 0xFF8800 has blue FF,
// green 88 and red 00, and ColorOrange 0x4080FF has red FF.
constexpr quint32 ColorMagenta = 0xFF00FF;
constexpr quint32 ColorGreen = 0x339900;
constexpr quint32 ColorOrange = 0x4080FF;
constexpr quint32 ColorNorthWest = 0x00A3D9;
constexpr quint32 ColorBlue = 0xFF8800;

// Expects every slot to be reset beforehand, so fields it does not set stay empty or zero. Where a
// later statement reads an entry's own field, the order matters: t[13] and t[22] build their
// scripts from their LoginURL.
void Fill() {
    auto &t = Table();
    const QString megafonIcon = QStringLiteral("hint_title_Megafon");
    const QString skyIcon = QStringLiteral("hint_title_SkyLink");
    const QString mgfLoginStr = QStringLiteral("X_Username=<%PhoneNumber%>&X_Password=<%Password%>");

    // The SSO sign-in address with the cabinet root appended after goto=; t[1] and t[2] use it as
    // LoginURL, and mtsScript opens it.
    const QString mtsSso = Site("MtsSso", QStringLiteral("amserver/UI/Login?service=lk&goto=")) + Site("MtsLk");
    const QString mtsScript =
        OpenPage(mtsSso) +
        QStringLiteral(";WaitBrowser(20000)"
                       ";document.getElementById(\"phone\").value=\"<%LOGIN%>\""
                       ";document.forms.Login.IDToken1.value=\"<%LOGIN%>\""
                       ";document.forms.Login.IDToken2.value=\"<%PASSWORD%>\""
                       ";document.forms.Login.onsubmit()");
    // Shared by t[4] and t[5]. It opens the cabinet's logout page and waits, then fills the second
    // and fourth input of the first form and submits it.
    const QString megafonScript =
        OpenPage(Site("MegafonLk", QStringLiteral("logout/"))) +
        QStringLiteral(";WaitBrowser(20000)"
                       ";document.forms[0].getElementsByTagName(\"input\")[1].value=\"<%LOGIN%>\""
                       ";document.forms[0].getElementsByTagName(\"input\")[3].value=\"<%PASSWORD%>\""
                       ";document.forms[0].submit()");

    // 1–3: MTS
    t[0] = Entry(QStringLiteral("МТС: Все регионы (Интернет-помощник)"), QStringLiteral("МтсM"), ColorMagenta,
                 Site("MtsAssistant", QStringLiteral("selfcare/")));
    t[0].LoginName = QStringLiteral("phoneNumberEdit");
    t[0].PasswName = QStringLiteral("passwordEdit");
    t[1] = Entry(QStringLiteral("МТС: Все регионы (Личный кабинет)"), QStringLiteral("МтсЛК"), ColorMagenta, mtsSso);
    t[2] = Entry(QStringLiteral("МТС: Все регионы (ЛК + ИП): самая полная информация"), QStringLiteral("МтсLkIp"),
                 ColorMagenta, mtsSso);
    // t[0] keeps the field names set above, so only t[1] and t[2] get IDToken1 and IDToken2. All
    // three share the hint, the SMS page and the script.
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            t[i].LoginName = QStringLiteral("IDToken1");
            t[i].PasswName = QStringLiteral("IDToken2");
        }
        t[i].PhoneHint = HintMts();
        t[i].SMS_URL = Site("MtsSms");
        t[i].GoToScript = mtsScript;
    }

    // 4: Tele2
    t[3] = Entry(QStringLiteral("TELE-2"), QStringLiteral("TELE2"), ColorOrange,
                 Site("Tele2Cabinet", QStringLiteral("public/security/logout?logoutSSO=true")));
    // Signs in on the SSO page and waits again, then opens the cabinet's home page; LoginURL
    // itself points at the logout address.
    t[3].GoToScript = OpenPage(Site("Tele2Sso", QStringLiteral("ssotele2/wap/auth"))) +
                      QStringLiteral(";WaitBrowser(20000)"
                                     ";document.getElementById(\"pNumber\").value=\"<%LOGIN%>\""
                                     ";document.getElementById(\"pass\").value=\"<%PASSWORD%>\""
                                     ";document.getElementById(\"pass\").form.submit()"
                                     ";WaitBrowser(20000);") +
                      OpenPage(Site("Tele2Cabinet", QStringLiteral("home")));

    // 5–8: Megafon
    t[4] = Entry(QStringLiteral("Мегафон: Все регионы (Личный кабинет)"), QStringLiteral("MgfLK"), ColorGreen,
                 QStringLiteral("XXXXXXXXX"), megafonIcon);
    // LoginURL "XXXXXXXXX" is a tag, not an address; this entry signs in through megafonScript.
    t[4].GoToScript = megafonScript;
    t[5] = Entry(QStringLiteral("Мегафон: Москва (быстрее, чем Личный кабинет)"), QStringLiteral("MgfM2"), ColorGreen,
                 QStringLiteral("XXXXXXXXX"), megafonIcon);
    t[5].GoToScript = megafonScript;
    t[6] = Entry(QStringLiteral("Мегафон: Все регионы"), QStringLiteral("MgfAll"), ColorGreen,
                 Site("MegafonMoscowSg", QStringLiteral("ROBOTS/SC_TRAY_INFO")), megafonIcon);
    t[6].LoginStr = mgfLoginStr;
    t[6].PhoneHint = HintTenDigits();
    t[6].SMS_URL = Site("MegafonSms");
    // ParseGoToIssa splits this into four parts: the site root as Url, LOGIN and PASSWD as field
    // names, and the click statement as Script, since that statement holds no blanks.
    t[6].GoToIssa = ParseGoToIssa(Site("MegafonMoscowSg") +
                                  QStringLiteral(" LOGIN PASSWD document.all.PASSWD.form[11].click()"));
    t[7] = Entry(QStringLiteral("Мегафон-Москва: Лайт "), QStringLiteral("MgfML"), ColorGreen,
                 Site("MegafonLight", QStringLiteral("work.html")), megafonIcon);
    // With PhoneDigits 11, CheckPhoneNumber returns PhoneHint for any login whose length is not
    // 11.
    t[7].PhoneDigits = 11;
    t[7].PhoneHint = QStringLiteral("Номер телефона должен содержать 11 цифр: 7926XXXXXXX");
    t[7].SMS_URL = Site("MegafonSms");

    // 9: LANBilling (the address is a per-phone setting)
    t[8] = Entry(QStringLiteral("LANBilling"), QStringLiteral("LanB"), ColorBlue, QStringLiteral("http://"),
                 QStringLiteral("hint_title_LANBilling"));

    // 10: Alterfon
    t[9] = Entry(QStringLiteral("Альтерфон"), QStringLiteral("AltPh"), ColorMagenta,
                 Site("Alterfon", QStringLiteral("public/mbalance.php")));
    t[9].LoginName = QStringLiteral("user");
    t[9].PasswName = QStringLiteral("pswd");

    // 11–13: Megafon Caucasus and North-West
    t[10] = Entry(QStringLiteral("Мегафон-Кавказ"), QStringLiteral("MgfKV"), ColorGreen, Site("MegafonKavkazSg"),
                  megafonIcon);
    t[10].LoginStr = mgfLoginStr;
    t[10].SMS_URL = Site("MegafonSms");
    // Built once and copied into t[11] and t[12]; t[10] gets the login form body instead of a
    // recipe.
    const TGoToIssaRec nwGoTo = ParseGoToIssa(Site("MegafonNwSg") + QStringLiteral(" LOGIN PASSWD d=document"));
    t[11] = Entry(QStringLiteral("Мегафон: Северо-Запад (вариант 1)"), QStringLiteral("iFon"), ColorNorthWest,
                  Site("MegafonNwSg", QStringLiteral("ROBOTS/SC_TRAY_INFO")), megafonIcon);
    t[12] = Entry(QStringLiteral("Мегафон: Северо-Запад (вариант 2)"), QStringLiteral("iFon2"), ColorGreen,
                  Site("MegafonNwSg", QStringLiteral("WIDGET_INFO/GET_INFO")), megafonIcon);
    // Both North-West variants share field names and recipe, and differ only in LoginURL and
    // colour.
    for (int i = 11; i <= 12; ++i) {
        t[i].LoginName = QStringLiteral("X_Username");
        t[i].PasswName = QStringLiteral("X_Password");
        t[i].GoToIssa = nwGoTo;
    }

    // 14–15: Beeline
    t[13] = Entry(QStringLiteral("Билайн"), QStringLiteral("BeeNew"), ColorOrange,
                  Site("BeelineCabinet", QStringLiteral("c/logout.xhtml")));
    t[13].SMS_URL = Site("BeelineSms");
    // Reads t[13].LoginURL, so it must follow the assignment above. The script opens the logout
    // page, waits, pauses another second, then fills the login form and clicks its button.
    t[13].GoToScript =
        OpenPage(t[13].LoginURL) +
        QStringLiteral(";WaitBrowser(20000);sleep(1000)"
                       ";document.getElementById(\"loginFormB2C:loginForm:login\").value=\"<%LOGIN%>\""
                       ";document.getElementById(\"loginFormB2C:loginForm:password\").value=\"<%PASSWORD%>\""
                       ";document.getElementById(\"loginFormB2C:loginForm:loginButton\").click()");
    t[14] = Entry(QStringLiteral("Билайн: Корпоративный"), QStringLiteral("BeeС"), ColorOrange,
                  Site("BeelineCorporate"));
    t[14].SMS_URL = Site("BeelineSms");
    // The script part begins with a letter, not a quote, and holds no blanks. Its inner double
    // quotes are therefore kept as written, and the whole text parses into exactly four parts.
    t[14].GoToIssa = ParseGoToIssa(Site("BeelineCorporate") +
                                   QStringLiteral(" userName password submitForm(\"null\",\"null\",\"EcareLoginForm\",\"false\")"));

    // 16–18: Sonet and SMARTS
    t[15] = Entry(QStringLiteral("Сонет: Москва"), QStringLiteral("СонM"), ColorMagenta,
                  Site("Sonet", QStringLiteral("Quilmorantex/Balance.asmx/GetBalance")), QStringLiteral("hint_title_Sonet"));
    t[15].LoginStr = QStringLiteral("phone=<%PhoneNumber%>&password=<%Password%>");
    t[15].PhoneHint = HintTenDigits();
    // CheckPhoneNumber accepts a login that starts with any of these, e.g. "4951234567" matches
    // "495". PhoneDigits stays 0, so the length is not checked.
    t[15].PhonePrefixes = QStringList{QStringLiteral("095"), QStringLiteral("501"), QStringLiteral("092"),
                                      QStringLiteral("082"), QStringLiteral("085"), QStringLiteral("087"),
                                      QStringLiteral("495")};
    t[15].PrefixHint = QStringLiteral("Номер телефона должен начинаться с префикса 495, 501, 092, 082, 085 или 087");
    t[15].SMS_URL = Site("SonetSms", QStringLiteral("sms/"));
    t[16] = Entry(QStringLiteral("СМАРТС: Шупашкар-GSM"), QStringLiteral("ШГСМ"), ColorMagenta,
                  Site("ShGsm", QStringLiteral("issa/vellora.html")), QStringLiteral("hint_title_ShGSM"));
    t[16].PhoneDigits = 11;
    t[16].PhoneHint = HintElevenDigits();
    t[16].LoginName = QStringLiteral("mobnum");
    t[16].PasswName = QStringLiteral("password");
    t[16].SMS_URL = Site("ShGsm", QStringLiteral("send_sms/"));
    t[17] = Entry(QStringLiteral("СМАРТС: Ярославль-GSM"), QStringLiteral("ЯрGSM"), ColorMagenta,
                  Site("YrGsm", QStringLiteral("cgi-bin/balance.cgi?login=<%PhoneNumber%>&pass=<%Password%>")),
                  QStringLiteral("hint_title_YrGSM"));
    t[17].PhoneDigits = 11;
    t[17].PhoneHint = HintElevenDigits();
    t[17].SMS_URL = Site("YrGsm", QStringLiteral("send_sms/"));

    // 19–22: Skylink
    const QStringList skyMoscow{QStringLiteral("095"), QStringLiteral("901"), QStringLiteral("495")};
    const QString skyMoscowHint = QStringLiteral("Номер телефона должен начинаться с префикса 095(495) или 901");
    // For the Skylink entries LoginURL repeats the short name as a tag; the sign-in address is
    // held in GoToIssa.
    t[18] = Entry(QStringLiteral("Скайлинк: Москва (вариант 1)"), QStringLiteral("SkyM"), ColorBlue,
                  QStringLiteral("SkyM"), skyIcon);
    t[18].GoToIssa = ParseGoToIssa(Site("Skylink") +
                                   QStringLiteral(" ctl00$MainContent$txtUserName ctl00$MainContent$txtPassword aaa=0"));
    t[19] = Entry(QStringLiteral("Скайлинк: Москва (вариант 2)"), QStringLiteral("SkyM2"), ColorBlue,
                  QStringLiteral("SkyM2"), skyIcon);
    t[19].GoToIssa = ParseGoToIssa(Site("Skylink") + QStringLiteral(" TextBox1 TextBox2 document.all.ImageButton1.click()"));
    for (int i = 18; i <= 19; ++i) {
        t[i].PhonePrefixes = skyMoscow;
        t[i].PrefixHint = skyMoscowHint;
    }
    t[20] = Entry(QStringLiteral("Скайлинк: Другие регионы"), QStringLiteral("SkyP2"), ColorBlue,
                  QStringLiteral("SkyP2"), skyIcon);
    // The two adjacent literals join with a blank between TextBox2 and the script, which gives
    // four parts.
    t[20].GoToIssa = ParseGoToIssa(Site("SkylinkRegions", QStringLiteral("login_form.aspx")) +
                                   QStringLiteral(" ctl00$pageContent$TextBox1 ctl00$pageContent$TextBox2"
                                                  " document.all.ctl00$pageContent$ImageButton1.click()"));
    t[21] = Entry(QStringLiteral("Скайлинк: Екатеринбург"), QStringLiteral("SkyE"), ColorBlue,
                  Site("SkylinkEkb", QStringLiteral("issa/cgi-bin/cgi.exe?function=is_newlog")), skyIcon);
    t[21].LoginName = QStringLiteral("mobnum");
    t[21].PasswName = QStringLiteral("Password");
    t[21].PhoneHint = HintTenDigits();
    t[21].PhonePrefixes = QStringList{QStringLiteral("901")};
    t[21].PrefixHint = QStringLiteral("Номер телефона должен начинаться с префикса 901");

    // 23: Skype
    t[22] = Entry(QStringLiteral("Skype"), QStringLiteral("SKYPE"), ColorGreen,
                  Site("Skype", QStringLiteral("account/login-form")));
    t[22].Description = QStringLiteral("Оператор IP-телефонии Skype");
    // Builds on t[22].LoginURL, so it has to come after the Entry assignment.
    t[22].GoToIssa = ParseGoToIssa(t[22].LoginURL + QStringLiteral(" username password document.all.password.form.submit()"));
}

// Exact, case-sensitive match over all 23 slots, unlike ShortNamesEqual. It returns a pointer into
// the static table, with no redirection applied, or nullptr.
const TIssaUrlInfo *StaticByShortName(const QString &shortName) {
    for (const TIssaUrlInfo &e : Table())
        if (e.ShortName == shortName) return &e;
    return nullptr;
}

}  // namespace

const std::array<TIssaUrlInfo, StaticOperatorCount> &StaticOperators() { return Table(); }

const TIssaUrlInfoArray &OperatorList() { return List(); }

// Copies the entry before ApplyOperatorOverrides, so the table keeps its real addresses; an
// unknown name returns a default record without overrides.
TIssaUrlInfo StaticOperator(const QString &shortName) {
    const TIssaUrlInfo *e = StaticByShortName(shortName);
    if (!e) return TIssaUrlInfo();
    TIssaUrlInfo r = *e;
    ApplyOperatorOverrides(r);
    return r;
}

// Resets every slot before Fill, so no entry carries fields from an earlier fill. The slots keep
// their addresses, so pointers already held in OperatorList stay valid.
void SetupStaticOperators() {
    Guarded(QStringLiteral("UnicalNames.SetupStaticOperators"), [] {
        auto &t = Table();
        for (auto &e : t) e = TIssaUrlInfo();
        Fill();
    });
}

// A missing name among the eight raises VlError, and List is assigned only after the loop, so a
// failure leaves the previous list in place. The order here is the chooser's order, and its first
// entry, МтсЛК, is the default operator of a new phone.
void unical_ChangeStaticOperators() {
    Guarded(QStringLiteral("UnicalNames.unical_ChangeStaticOperators"), [] {
        SetupStaticOperators();
        TIssaUrlInfoArray list;
        static const char16_t *const order[] = {u"МтсЛК", u"МтсM", u"МтсLkIp", u"BeeNew",
                                                u"MgfLK", u"MgfM2", u"TELE2", u"SKYPE"};
        for (const char16_t *name : order) {
            const TIssaUrlInfo *e = StaticByShortName(QString::fromUtf16(name));
            if (!e) throw VlError(QStringLiteral("Нет оператора ") + QString::fromUtf16(name));
            list << e;
        }
        List() = list;
    });
}

// Only existing keys are changed; none are added or removed, so an empty hash stays empty.
void unical_SetEnabledParams(QHash<QString, bool> &checkboxVisible) {
    Guarded(QStringLiteral("UnicalNames.unical_SetEnabledParams"), [&] {
        for (auto it = checkboxVisible.begin(); it != checkboxVisible.end(); ++it) it.value() = true;
    });
}

void unical_ChangeInterface(QHash<QString, QString> &) {
    // The general edition keeps every caption as it is.
}

// Replaces the headers wholesale with the captions; earlier contents are discarded.
void unical_FillHistoryHeaders(QStringList &headers, const QStringList &columnCaptions) {
    Guarded(QStringLiteral("UnicalNames.unical_FillHistoryHeaders"), [&] { headers = columnCaptions; });
}

void unical_FillHistoryHeaders(QHash<QString, QString> &headers, const QHash<QString, QString> &columnCaptions) {
    Guarded(QStringLiteral("UnicalNames.unical_FillHistoryHeaders"), [&] { headers = columnCaptions; });
}

// QString's case-insensitive comparison folds Cyrillic as well as Latin letters, so "tele2" equals
// "TELE2". Letters of different alphabets never match, even when they look alike.
bool ShortNamesEqual(const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

TGoToIssaRec ParseGoToIssa(const QString &value) {
    // Parts are separated by runs of blanks and control characters; a part that begins with
    // a double quote runs to its closing quote (a doubled quote inside is one quote).
    QStringList parts;
    const qsizetype n = value.size();
    qsizetype i = 0;
    // Any code point up to 0x20 counts as a separator, so tabs and line breaks split parts just as
    // spaces do.
    auto isSeparator = [](QChar c) { return c.unicode() <= 0x20; };
    while (i < n && isSeparator(value[i])) ++i;
    while (i < n) {
        QString part;
        // An unclosed quote takes the rest of the text as the part. A closing quote needs no blank
        // after it; the next part starts right there.
        if (value[i] == u'"') {
            ++i;
            while (i < n) {
                if (value[i] == u'"') {
                    if (i + 1 < n && value[i + 1] == u'"') {
                        part += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                part += value[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && !isSeparator(value[i])) ++i;
            part = value.mid(start, i - start);
        }
        parts << part;
        while (i < n && isSeparator(value[i])) ++i;
    }
    TGoToIssaRec r;
    if (parts.size() == 4) {
        r.Defined = true;
        r.Url = parts[0];
        r.LoginField = parts[1];
        r.PasswordField = parts[2];
        r.Script = parts[3];
    }
    return r;
}

// A function-local static list; this file only reads it.
QList<TPluginOperator> &PluginOperators() {
    static QList<TPluginOperator> list;
    return list;
}

// "Custom" matches only in this exact case, while the other sources are compared ignoring case.
// Only OperatorList is searched, not the whole table, so names such as MgfML or SkyM count only
// when a plugin or the custom file provides them.
bool ShortNameExists(const QString &shortName) {
    if (shortName == QLatin1String("Custom")) return true;
    for (const TIssaUrlInfo *e : OperatorList())
        if (ShortNamesEqual(e->ShortName, shortName)) return true;
    for (const TPluginOperator &p : PluginOperators())
        if (ShortNamesEqual(p.ShortName, shortName)) return true;
    return CustomOperatorsAvailable() && FindCustomOperatorSection(shortName) >= 0;
}

TIssaUrlInfo GetIssaUrlByShortName(const QString &shortName) {
    return Guarded(QStringLiteral("TfrmSetup.GetIssaUrlByShortName"), [&] {
        TIssaUrlInfo r;
        // built-in operators of the edition
        for (const TIssaUrlInfo *e : OperatorList()) {
            if (ShortNamesEqual(e->ShortName, shortName)) {
                r = *e;
                r.PluginFile.clear();
                break;
            }
        }
        // plugin operators
        if (r.Name.isEmpty()) {
            for (const TPluginOperator &p : PluginOperators()) {
                if (ShortNamesEqual(p.ShortName, shortName)) {
                    r.Name = p.Name;
                    r.LoginURL = QStringLiteral("IssaPlugin");
                    r.PluginFile = p.PluginFile;
                    break;
                }
            }
        }
        // the custom operators file
        if (r.Name.isEmpty() && CustomOperatorsAvailable()) {
            // ShortName is set before the section lookup, so a name missing from the file still
            // comes back with ShortName filled.
            r.ShortName = shortName;
            const int section = FindCustomOperatorSection(shortName);
            if (section >= 0) {
                auto value = [section](const char *key) {
                    return CustomOperatorValueAt(section, QLatin1String(key));
                };
                r.Name = CustomOperatorSectionAt(section);
                r.LoginURL = value("LoginURL");
                r.LoginStr = value("LoginStr");
                r.LoginName = value("LoginName");
                r.PasswName = value("PasswName");
                r.SMS_URL = value("SMS_URL");
                r.PhoneRegExpr = value("PhoneRegExpr");
                r.SMS_Number = value("SMS_Number");
                r.DetailMethod = value("DetailMethod");
                r.GoToIssa = ParseGoToIssa(value("GoToIssa"));
                // Internet-assistant sites sign in the same way
                if (!r.GoToIssa.Defined && r.LoginName == QLatin1String("phoneNumberEdit")) {
                    r.GoToIssa.Defined = true;
                    r.GoToIssa.Url = r.LoginURL;
                    r.GoToIssa.LoginField = r.LoginName;
                    r.GoToIssa.PasswordField = r.PasswName;
                    r.GoToIssa.Script = QStringLiteral("document.all.btnEnter.click()");
                    const TIssaUrlInfo *mtsAssistant = StaticByShortName(QStringLiteral("МтсM"));
                    // A /selfcare/ address that differs from the МтсM entry's LoginURL gets the
                    // ctl00$placer$ names instead. The comparison uses the real table address,
                    // because overrides are applied only at the end.
                    if (r.LoginURL.contains(QLatin1String("/selfcare/")) &&
                        (!mtsAssistant || r.LoginURL != mtsAssistant->LoginURL)) {
                        r.GoToIssa.LoginField = QStringLiteral("ctl00$placer$phoneNumberEdit");
                        r.GoToIssa.PasswordField = QStringLiteral("ctl00$placer$passwordEdit");
                        r.GoToIssa.Script = QStringLiteral("document.all.ctl00$placer$btnEnter.click()");
                    }
                }
            }
        }
        // Covers the case where no source matched and the custom file is not in use, so the caller
        // still gets the requested ShortName.
        if (r.Name.isEmpty() && r.ShortName.isEmpty()) r.ShortName = shortName;
        // Redirection is applied to the returned copy whatever the source, including plugin and
        // custom-file entries.
        ApplyOperatorOverrides(r);
        return r;
    });
}

TIssaUrlInfo GetIssaUrlByPhoneID(int phoneId) {
    return Guarded(QStringLiteral("TfrmSetup.GetIssaUrlByPhoneID"), [&] {
        // Slots are 1-based; 0, negatives and anything above PhoneSlotCount raise before the
        // settings are read.
        if (phoneId < 1 || phoneId > PhoneSlotCount)
            throw VlError(QStringLiteral("Неверный номер телефона: ") + QString::number(phoneId));
        return GetIssaUrlByShortName(PhonePointer(phoneId).Region);
    });
}

// Both checks run, and a failed prefix check replaces any length hint. For example, for ШГСМ (11
// digits, no prefixes) "9261234567" gives HintElevenDigits; for СонM, "4991234567" matches no
// prefix and gives PrefixHint.
QString CheckPhoneNumber(const QString &login, const TIssaUrlInfo &entry) {
    QString error;
    if (entry.PhoneDigits != 0 && login.size() != entry.PhoneDigits) error = entry.PhoneHint;
    if (!entry.PhonePrefixes.isEmpty()) {
        bool found = false;
        for (const QString &p : entry.PhonePrefixes)
            if (login.startsWith(p)) found = true;
        if (!found) error = entry.PrefixHint;
    }
    return error;
}

TOperatorRef OperatorRefOfPhone(int phoneId) {
    // The LoginURL returned here has the address overrides applied.
    const TIssaUrlInfo e = GetIssaUrlByPhoneID(phoneId);
    return TOperatorRef{e.ShortName, e.LoginURL};
}
