/*
 * Sorts a loaded page into a numbered kind from its address and its text, and adds follow-up data:
 * an address to go to after a wait, a pending error text, a services flag, and the number or
 * letter of the rule that decided. WhatKindOfFile wraps the page and address in TTexts, which
 * lowers each once. FirstPart then tries its ordered address and page rules until one matches, and
 * ErrorChecks may replace that kind with an error kind. The site hosts the rules look for come
 * from a TKindSites, built from the operator directory by DefaultKindSites when the caller gives
 * none. The last four functions group the resulting kind numbers for the caller.
 */
#include "WhatKindOfFile.h"
#include "BalanceParser_Common.h"
#include "Errors.h"
#include "OperatorAddresses.h"
#include "common.h"
#include <QUrl>
#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// The host of a site of the operator directory when the site is redirected (tests), else
// the given real domain or host.
QString SiteHostOr(const QString &key, const QString &real) {
    if (OperatorSiteRoot(key) != OperatorSiteRealRoot(key)) return OperatorSiteHost(key);
    return real;
}

// The texts of one classification: the page and the address as they are (for exact-case
// searches) and in lower case (for the searches that ignore case). The page is lowered
// once, so every rule is one plain search over it.
class TTexts {
public:
    // m_page and m_address are references, so the strings passed in must outlive this object;
    // WhatKindOfFile keeps it on the stack beside its own parameters.
    TTexts(const QString &page, const QString &address)
        : m_page(page), m_address(address), m_pageLower(page.toLower()), m_addressLower(address.toLower()) {}

    // P contains (case ignored), P has (exact case).
    bool PC(const QString &lowerNeedle) const { return Find(m_pageLower, lowerNeedle, Qt::CaseSensitive); }
    bool PH(const QString &needle) const { return Find(m_page, needle, Qt::CaseSensitive); }
    // A contains (case ignored), A has (exact case), A is (exact), A equals ignoring case.
    bool AC(const QString &needle) const { return Find(m_addressLower, needle.toLower(), Qt::CaseSensitive); }
    bool AH(const QString &needle) const { return Find(m_address, needle, Qt::CaseSensitive); }
    bool AIs(const QString &text) const { return m_address == text; }
    // An empty text never matches, so an unset site address in rule 28 or 61 cannot classify an
    // empty address.
    bool AEq(const QString &text) const { return !text.isEmpty() && m_addressLower == text.toLower(); }
    const QString &Page() const { return m_page; }
    const QString &Address() const { return m_address; }

    // The page searches take their needles in lower case already (the rule texts below
    // are written in lower case); site names are lowered on the way in.
    bool PCSite(const QString &needle) const { return PC(needle.toLower()); }

private:
    // An empty needle is reported as absent rather than found, so a site field left empty in
    // TKindSites simply never matches.
    static bool Find(const QString &hay, const QString &needle, Qt::CaseSensitivity cs) {
        return !needle.isEmpty() && hay.contains(needle, cs);
    }
    const QString &m_page;
    const QString &m_address;
    QString m_pageLower;
    QString m_addressLower;
};

// Address checks come before the page checks of the same site. On navigateMenu.do, a page with
// "финансовая информация" gives 82 when it also has "текущий баланс" and 81 without it; any other
// page there gives 74.
int BeelineKind(const TTexts &t) {
    if (t.AC(u"VIPLoadPrepaidCtnServiceManagementAction.do"_s)) return 78;
    if (t.AC(u"FinancialInfoAction.do"_s)) return 80;
    if (t.PC(u"сумма на балансе:"_s)) return 77;
    if (t.AC(u"refreshedPrepaidBalance.jsp"_s)) return 79;
    if (t.PC(u"ecareloginform"_s)) return 73;
    if (t.AC(u"navigateMenu.do"_s)) {
        if (t.PC(u"финансовая информация"_s)) return t.PC(u"текущий баланс"_s) ? 82 : 81;
        return 74;
    }
    if (t.AC(u"OnLoadSubscriberProfileFilterAction.do"_s)) return 75;
    if (t.AC(u"SubscriberProfileFilterSwitchingAction.do"_s)) return 76;
    return 0;
}

int LightKind(const TTexts &t, TKindResult &r) {
    if (t.AH(u"logout.html"_s)) return 19;
    // Kind 16 needs the page to have no "<!--[" marker at all, so pages carrying any of the
    // markers tested below never take it.
    if (!t.PH(u"<!--["_s) && t.PH(u"jumpTo('_root/BAL')"_s)) return 16;
    if (t.PH(u"<!--[LIGHT_ENTER]-->"_s)) return 15;
    if (t.PH(u"<!--[LIGHT_INPUT]-->"_s)) return 17;
    if (t.PH(u"<!--[Tarif]-->"_s)) return 18;
    if (t.PH(u"<!--[LIGHT_ERROR]-->"_s)) {
        r.SetPendingError = true;
        // The text between the opening and closing LIGHT_ERROR markers is kept as the pending
        // error, and kind 88 is also what ErrorChecks gives its own marked error.
        r.PendingError = GetStringParam(t.Page(), u"<!--[LIGHT_ERROR]-->"_s, u"<!--[/LIGHT_ERROR]-->"_s);
        return 88;
    }
    return 0;
}

// The Kuban service's balance page: the same address with the query "?Action=GetBalance".
QString KubanBalanceAddress(const QString &address) {
    // Everything from the first '?' is dropped. For example, "h/x.aspx?Action=Default&a=1" becomes
    // "h/x.aspx?Action=GetBalance", and an address without a query just gets the query appended.
    const int q = address.indexOf(u'?');
    return (q < 0 ? address : address.left(q)) + u"?Action=GetBalance"_s;
}

// The first part: the rules in order; the first that matches decides.
int FirstPart(const TTexts &t, const TKindContext &c, const TKindSites &s, TKindResult &r) {
    // Records which rule decided, so a caller can tell rules apart even when they give the same
    // kind (for example 12, 30 and 32 all give 65).
    auto rule = [&](int n, int kind) {
        r.Rule = n;
        return kind;
    };
    if (t.AC(u"t-mobile"_s)) return rule(1, 1);
    if (t.AC(s.MotivDomain)) return rule(2, 2);
    if (t.PCSite(s.MobillDomain)) return rule(3, 3);
    if (t.PC(u">alterphone<"_s)) return rule(4, 32);
    if (t.PC(u"<!--[skye"_s)) return rule(5, 31);
    if (t.PC(u"<iurl>"_s)) return rule(6, 23);
    if (t.AEq(u"LanB"_s)) return rule(7, 21);
    if (t.AEq(u"SkyM"_s) || t.AEq(u"SkyM2"_s)) return rule(8, 20);
    if (t.AC(u"MGTS"_s)) return rule(9, 4);
    if (t.AC(u"SKYPE"_s)) return rule(10, 5);
    if (t.AIs(u"MtsLK"_s)) return rule(11, 6);
    if (t.AIs(u"MtsIP"_s)) return rule(12, 65);
    if (t.AIs(u"MtsLkAndIp"_s)) return rule(13, 7);
    if (t.AIs(u"BeeС"_s)) return rule(14, 8);  // "С" is the Cyrillic letter
    if (t.AIs(u"BeeNew"_s)) return rule(15, 9);
    if (t.AC(u"Tele2"_s)) return rule(16, 10);
    if (t.AC(u"UTEL"_s)) return rule(17, 11);
    if (t.AC(u"Velcom"_s)) return rule(18, 12);
    if (t.AC(u"SkyP2"_s)) return rule(19, 13);
    if (t.AC(u"MgfAll"_s)) return rule(20, 34);
    // These substring rules depend on their order: "mgfm2" contains "mgfm", so rule 21 must stay
    // before rule 23, or MgfM2 addresses would get kind 36.
    if (t.AC(u"MgfM2"_s)) return rule(21, 35);
    if (t.AC(u"MgfLK"_s)) return rule(22, 38);
    if (t.AC(u"MgfM"_s)) return rule(23, 36);
    if (t.AC(u"MgfKV"_s)) return rule(24, 30);
    if (t.AC(u"SkyP3"_s)) return rule(25, 14);
    if (t.AIs(u"Custom"_s)) return rule(26, 22);
    if (t.AC(u"IssaPlugin"_s)) return rule(27, 24);
    if (t.AEq(s.MegafonNwRobotUrl)) return rule(28, 54);
    if (t.AIs(u"iFon2"_s)) return rule(29, 55);
    if (t.PC(u"person.gif"_s)) return rule(30, 65);
    if (t.AC(s.MtsTatarstanHost) || t.AC(s.SantelHost)) return rule(31, 67);
    if (t.PC(u"туальный баланс"_s)) return rule(32, 65);
    // The emptiness test is needed because the needle would otherwise be "/login.php", which is
    // not empty and would match any such address.
    if (!s.BmTelecomDomain.isEmpty() && t.AC(s.BmTelecomDomain + u"/login.php"_s)) return rule(33, 66);
    if (t.PC(u"dwarf"_s)) return rule(34, 57);
    if (t.PC(u"skyspb"_s)) return rule(35, 58);
    if (t.AC(s.KubanHost)) {
        // The default page of this site is not classified. Instead the caller is asked to wait
        // 1000 ms and open the balance page, and the kind stays 0.
        if (t.AC(u"Action=Default"_s)) {
            r.WaitBeforeNavigateMs = 1000;
            r.NavigateTo = KubanBalanceAddress(t.Address());
            return rule(36, 0);
        }
        return rule(36, 64);
    }
    if (t.PC(u"balance_rec"_s)) return rule(37, 56);
    if (t.AC(u"mobifon/userdata/personal"_s) || t.AC(u"mobifon/personal"_s))
        return rule(38, t.PH(u"go2Page()"_s) ? 52 : 51);
    if (t.PC(u"name=balance"_s) && t.AC(u"WWW/ACCOUNT_INFO"_s)) return rule(39, 39);
    if (t.AC(s.MegafonUralAccount)) return rule(40, 45);
    // TRAY_INFO is searched in exact case and chooses between each regional site's tray kind and
    // its other kind.
    const bool tray = t.AH(u"TRAY_INFO"_s);
    if (t.AC(s.MegafonDvHost)) return rule(41, tray ? 41 : 40);
    // Without TRAY_INFO, this site and the two in rules 46 and 47 give kind 0 but still end the
    // rule search.
    if (t.AC(s.MegafonSibHost)) return rule(42, tray ? 47 : 0);
    if (t.AC(s.MegafonVolgaHost)) return rule(43, tray ? 42 : 43);
    if (t.AIs(u"MgfVolgaXML"_s)) return rule(44, 42);
    if (t.AC(s.MegafonUralHost)) return rule(45, tray ? 44 : 45);
    if (t.AC(s.MegafonNwHost)) return rule(46, tray ? 46 : 0);
    if (t.AC(s.MegafonCentrHost)) return rule(47, tray ? 48 : 0);
    if (t.AC(s.MegafonMoscowHost)) return rule(48, 49);
    if (t.AC(s.MegafonCentrShopHost)) return rule(49, 53);
    if (t.AC(s.MegafonCentrDomain)) return rule(50, 50);
    if (t.AC(u"product-view.aspx"_s) || t.AC(u"product-2-view.aspx"_s)) return rule(51, 65);
    if (t.AC(u"account-status.aspx"_s)) return rule(52, 28);
    // Kind 0 with rule 53 stops the search, so the Beeline and page-text rules below are never
    // tried for such addresses.
    if (t.AC(u"is_login"_s)) return rule(53, 0);
    // BeelineKind may also answer 0, which still counts as rule 54 and ends the search.
    if (t.AC(s.BeelineRuHost) || t.AC(s.BeelineUaHost) || t.AC(s.BeelineKzHost)) return rule(54, BeelineKind(t));
    if (t.PC(u"произошла ошибка"_s)) return rule(55, 72);
    if (t.PC(u"ожидание входа в систему"_s) || (t.PC(u"ожидание входа в"_s) && t.AC(u"main.aspx"_s)) ||
        t.PC(u"получение информации. подождите пожалуйста"_s) || t.PC(u"идет проверка пароля"_s))
        return rule(56, 69);
    if (t.PC(u"сеанс работы с системой завершен"_s)) return rule(57, 71);
    if (t.PC(u"name=_ctl0:tblogin"_s) && t.AC(u"main.aspx"_s)) return rule(58, 68);
    if (t.PC(u"сотовый номер"_s) && t.AC(u"main.aspx"_s)) return rule(59, 70);
    if (t.PC(u"quilmorantex"_s)) return rule(60, 83);
    if (t.AEq(s.SmartsAstrakhanUrl) || t.AC(s.SmartsIvanovoHost)) return rule(61, 25);
    if (t.PC(u"mobnum"_s) || t.PC(u"phonenumberedit"_s) || t.PC(u"ctl00$phcontent$tbphonenumber"_s) ||
        t.PC(u"ctl00$maincontent$tbphonenumber"_s))
        return rule(62, 26);
    if (t.AC(u"welcome.aspx"_s)) {
        // The services flag is tested against the context's page source in exact case, not against
        // the page text that was classified.
        if (c.PageSource.contains(u"product-2-view.aspx"_s, Qt::CaseSensitive)) r.SetServicesVariant = true;
        return rule(63, 27);
    }
    if (t.PC(u"login.php"_s)) return rule(64, 33);
    if (t.PC(u"submit form for vellora"_s)) return rule(65, 59);
    if (t.AC(u"kyivstar"_s)) return rule(66, 63);
    if (t.PC(u"shgsm"_s)) return rule(67, 60);
    if (t.PC(u"yaroslavl_gsm"_s)) return rule(68, 61);
    // The emptiness test keeps an address whose root is also empty from matching when the
    // directory has no such site.
    if (!s.MegafonLightRoot.isEmpty() && UrlRoot(t.Address()) == s.MegafonLightRoot) return rule(69, LightKind(t, r));
    return 0;
}

// The error checks: the first that matches replaces the kind.
int ErrorChecks(const TTexts &t, const TKindContext &c, int kind, TKindResult &r) {
    // The letter of the check that replaced the kind is stored, and it stays unset when the kind
    // from FirstPart is kept.
    auto check = [&](char id, int k) {
        r.ErrorCheck = QLatin1Char(id);
        return k;
    };
    auto any = [&](std::initializer_list<const char16_t *> lowerTexts) {
        return std::any_of(lowerTexts.begin(), lowerTexts.end(),
                           [&](const char16_t *s) { return t.PC(QString::fromUtf16(s)); });
    };
    // The checks run in order, and only the first one that matches applies, whatever kind
    // FirstPart found.
    if (t.PC(u"internal server error"_s)) return check('a', 84);
    if (any({u"информация недоступна", u"омощник временно недоступен", u"произошла неустранимая ошибка",
             u"too many connections,please try later", u"server is too busy", u"технический сбой", u"pagerror.gif"}))
        return check('b', 85);
    if (any({u"login error", u"ошибка аутентификации", u"введен неверный пароль", u"пароль не действителен или не задан",
             u"данная услуга для вас не доступна", u"неправильный логин", u"error 401"}))
        return check('c', 87);
    if (t.PC(u"<!--[error]-->"_s)) {
        r.SetPendingError = true;
        r.PendingError = GetStringParam(t.Page(), u"<!--[error]-->"_s, u"<!--[/error]-->"_s);
        return check('d', 88);
    }
    if (t.PC(u"введён не 7-мизначный номер"_s)) return check('e', 87);
    if (t.PC(u"время сеанса истекло"_s) && t.AC(u"function="_s)) return check('f', 89);
    // While no time-out is active, every page reaching this check becomes kind 90, so the checks
    // below it run only when a time-out is active.
    if (!c.TimeOutActive) return check('g', 90);
    if (t.PC(u"the xml page cannot be displayed"_s)) return check('h', 91);
    if (t.PC(u"пароль неверен"_s) || t.PC(u"еправильный пароль"_s)) return check('i', 92);
    if (t.PC(u"пользователь заблокирован"_s)) return check('j', 93);
    if (t.PC(u"баланс не доступен"_s)) {
        r.SetPendingError = true;
        r.PendingError = u"Баланс не доступен"_s;
        return check('k', 88);
    }
    if (t.PC(u"database stopped"_s)) {
        r.SetPendingError = true;
        r.PendingError = u"База данных недоступна"_s;
        return check('l', 88);
    }
    // This is the only check that looks at the earlier kind: it replaces only a page that no rule
    // could classify.
    if (kind == 0 && t.AC(u"is_account"_s)) return check('m', 86);
    return kind;
}

// A linear search; the sets are short constant arrays.
template <size_t N>
bool InSet(const std::array<int, N> &set, int kind) {
    return std::find(set.begin(), set.end(), kind) != set.end();
}

}  // namespace

// Some hosts are fixed literals, while the rest come from the operator directory, which may
// redirect them. Every call builds the whole set anew.
TKindSites DefaultKindSites() {
    return Guarded(u"TfrmWB.DefaultKindSites"_s, [] {
        TKindSites s;
        s.MotivDomain = SiteHostOr(u"Motiv"_s, u"motivtelecom.ru"_s);
        s.MobillDomain = u"mobill.ru"_s;
        s.MegafonNwRobotUrl = OperatorSiteUrl(u"MegafonNwSg"_s, u"ROBOTS/SC_TRAY_INFO"_s);
        s.MtsTatarstanHost = u"ihelper.tatarstan.mts.ru"_s;
        s.SantelHost = OperatorSiteHost(u"Santel"_s);
        s.BmTelecomDomain = SiteHostOr(u"BmTelecom"_s, u"bmtelecom.ru"_s);
        s.KubanHost = OperatorSiteHost(u"Kuban"_s);
        s.MegafonUralAccount = OperatorSiteHost(u"MegafonUralSg"_s) + u"/MGFEKT/WWW/ACCOUNT_INFO"_s;
        s.MegafonDvHost = OperatorSiteHost(u"MegafonDvSg"_s);
        s.MegafonSibHost = OperatorSiteHost(u"MegafonSibSg"_s);
        s.MegafonVolgaHost = OperatorSiteHost(u"MegafonVolgaSg"_s);
        s.MegafonUralHost = OperatorSiteHost(u"MegafonUralSg"_s);
        s.MegafonNwHost = OperatorSiteHost(u"MegafonNwSg"_s);
        s.MegafonCentrHost = OperatorSiteHost(u"MegafonCentrSg"_s);
        s.MegafonMoscowHost = OperatorSiteHost(u"MegafonMoscowSg"_s);
        s.MegafonCentrShopHost = u"serviceshop.megafon-center.ru"_s;
        s.MegafonCentrDomain = u"megafon-center.ru"_s;
        s.BeelineRuHost = OperatorSiteHost(u"BeelineCorporate"_s);
        s.BeelineUaHost = u"uslugi.beeline.ua"_s;
        s.BeelineKzHost = u"uslugi.beeline.kz"_s;
        s.SmartsAstrakhanUrl = OperatorSiteRoot(u"SmartsAstrakhan"_s);
        s.SmartsIvanovoHost = u"issa.ivanovo.smarts.ru"_s;
        s.MegafonLightRoot = UrlRoot(OperatorSiteUrl(u"MegafonLight"_s, u"work.html"_s));
        return s;
    });
}

// When the context has no Sites, each call builds the default set again. Rule results are written
// into r inside FirstPart and ErrorChecks, and the kind is then set from their return values.
TKindResult WhatKindOfFile(const QString &page, const QString &address, const TKindContext &context) {
    return Guarded(u"TfrmWB.WhatKindOfFile"_s, [&] {
        TKindSites defaults;
        const TKindSites *sites = context.Sites;
        if (!sites) {
            defaults = DefaultKindSites();
            sites = &defaults;
        }
        TKindResult r;
        const TTexts t(page, address);
        r.Kind = FirstPart(t, context, *sites, r);
        r.Kind = ErrorChecks(t, context, r.Kind, r);
        return r;
    });
}

bool IsPlainTextKind(int kind) {
    // This set and the preformatted set below differ: 30 is only here, while 24, 34 and 35 are
    // only there.
    static constexpr std::array<int, 15> set{30, 32, 36, 41, 42, 44, 46, 47, 48, 54, 57, 58, 60, 61, 83};
    return InSet(set, kind);
}

bool IsPreformattedKind(int kind) {
    static constexpr std::array<int, 17> set{24, 32, 34, 35, 36, 41, 42, 44, 46, 47, 48, 54, 57, 58, 60, 61, 83};
    return InSet(set, kind);
}

bool IsFinishingKind(int kind) {
    // Ranges first, then single kinds. For example, 52 falls between the 34–51 and 53–58 ranges
    // and is not a single, so it gives false, while 76 gives true from the singles.
    if ((kind >= 1 && kind <= 14) || (kind >= 20 && kind <= 22) || (kind >= 30 && kind <= 32) ||
        (kind >= 34 && kind <= 51) || (kind >= 53 && kind <= 58) || (kind >= 63 && kind <= 67))
        return true;
    static constexpr std::array<int, 9> single{18, 24, 60, 61, 70, 76, 78, 82, 83};
    return InSet(single, kind);
}

// The range covers every kind that ErrorChecks assigns (84 to 93) and the 88 that LightKind gives.
bool IsErrorKind(int kind) { return kind >= 84 && kind <= 93; }
