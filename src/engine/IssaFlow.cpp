/*
 * Helpers of the generic sign-in flow that turn page addresses, page text, settings or credentials
 * into a value the engine then carries out on the browser; none of them touches the browser
 * itself. The form planners return TFormPlan lists built from the local Set and Act helpers, and
 * the engine runs these in list order. The kind adjustments read two settings check boxes through
 * KindAdjustFlagsFromSettings and take the services decision from ServicesListDue. The services
 * bookkeeping writes to the services store and reports a failed write in the log and the errors
 * file. No state is kept between calls.
 */
#include "IssaFlow.h"
#include "Columns.h"
#include "Errors.h"
#include "Globals.h"
#include "ServicesStore.h"
#include "TLogger.h"
#include "OperatorAddresses.h"
#include "SetupModel.h"
#include "WhatKindOfFile.h"
#include "Win1251.h"
#include "common.h"
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// The text before the first occurrence of marker (found ignoring case); the whole text
// when it is not there.
QString CutBefore(const QString &text, const QString &marker) {
    const int p = text.indexOf(marker, 0, Qt::CaseInsensitive);
    return p < 0 ? text : text.left(p);
}

// Scheme, host and port of an address, without the trailing "/".
QString SiteOf(const QString &address) {
    QString root = UrlRoot(address);
    while (root.endsWith(u'/')) root.chop(1);
    return root;
}

// Builds a SetValue step; Act below builds the steps that need only an element, leaving Value
// empty and Ms at 0.
TFormStep Set(const QString &element, const QString &value) {
    TFormStep s;
    s.Do = TFormStep::SetValue;
    s.Element = element;
    s.Value = value;
    return s;
}

TFormStep Act(TFormStep::Action action, const QString &element) {
    TFormStep s;
    s.Do = action;
    s.Element = element;
    return s;
}

}  // namespace

// --- credentials -------------------------------------------------------------------------------

QString FormEncode(const QString &value) { return QString::fromLatin1(ToCp1251(value).toPercentEncoding()); }

// Both placeholders match only in exact case, so "<%password%>" stays in the text. Each value is
// form-encoded before insertion, so a password holding "&" cannot split the body into another
// field.
QString SubstituteLoginPasswordEncoded(const QString &text, const QString &login, const QString &password) {
    QString r = text;
    r.replace(u"<%PhoneNumber%>"_s, FormEncode(login), Qt::CaseSensitive);
    r.replace(u"<%Password%>"_s, FormEncode(password), Qt::CaseSensitive);
    return r;
}

QString AltPhLoginBody(const QString &login, const QString &password) {
    // Both values are encoded, so a password "a&b" is sent as "a%26b".
    return u"user=%1&pswd=%2"_s.arg(FormEncode(login), FormEncode(password));
}

// --- kind adjustments ------------------------------------------------------------------------------

TKindAdjustFlags KindAdjustFlagsFromSettings(bool servicesListDue) {
    // The two check boxes are read on every call, so a changed setting counts from the next call
    // on.
    TKindAdjustFlags f;
    f.MtsBalanceFromFirstPage = Setup().Checked(TSetting::cbMTSGetBalanceFromFirstPage);
    f.BeelineOnlyBalance = Setup().Checked(TSetting::cbBeelineOnlyBalance);
    f.ServicesListDue = servicesListDue;
    return f;
}

// At most one rule applies: 27 becomes 65 when the balance comes from the first page, 28 becomes
// 65 when the services list is not due, 79 becomes 78 for balance only, 80 becomes 78 when the
// list is not due. Any other kind, and these kinds when their condition fails, come back
// unchanged.
int AdjustKind(int kind, const TKindAdjustFlags &f) {
    if (kind == 27 && f.MtsBalanceFromFirstPage) return 65;
    if (kind == 28 && !f.ServicesListDue) return 65;
    if (kind == 79 && f.BeelineOnlyBalance) return 78;
    if (kind == 80 && !f.ServicesListDue) return 78;
    return kind;
}

// The times are compared as day counts: with the last request at 10.25 and now at 11.0 the gap is
// 0.75, under 1.0, so the list is not due. A last request of zero or below means it was never
// read.
bool ServicesListDue(bool uslugiOnShown, TDateTime lastRequest, TDateTime now) {
    if (!uslugiOnShown) return false;
    if (lastRequest <= 0) return true;
    return now - lastRequest >= 1.0;
}

bool ServicesListDue(const QString &login) {
    // A column in any state other than ColumnHidden counts as shown.
    const bool shown = ColumnState(u"UslugiOn"_s) != ColumnHidden;
    if (!shown) return false;  // the services page is never loaded; the store is not even read
    return ServicesListDue(shown, ServicesListLastRequest(login), Now());
}

bool IsServicesBookkeepingKind(int kind) { return kind == 6 || kind == 7 || kind == 65 || kind == 66 || kind == 78; }

// The list is stored only from the page that carries it, and the summary UslugiOn is kept on that
// path; UslugiOnText is cleared on both paths, so it never stays in the record.
void ServicesBookkeeping(int kind, const QString &pageUrl, const QString &login, TIssa &record) {
    if (!ServicesListFromPage(kind, pageUrl)) {
        record.UslugiOn.clear();
        record.UslugiOnText.clear();
        return;
    }
    // A failed store is caught here, so the request's own figures are still kept; the message goes
    // to the log and to the errors file.
    try {
        ServicesStore().StoreList(login, record.UslugiOnText, Now());
    } catch (...) {
        const QString message = ExceptionMessage(std::current_exception());
        Log(u"Список услуг не сохранён: "_s + message, true);
        AppendStringToFile(u"Список услуг не сохранён: "_s + message, ErrorsFilePath());
    }
    record.UslugiOnText.clear();
}

bool ServicesListFromPage(int kind, const QString &pageUrl) {
    // Kinds 6, 7, 65 and 66 accept either products page; the URL tests are case-sensitive
    // substring matches.
    if (kind == 6 || kind == 7 || kind == 65 || kind == 66)
        return pageUrl.contains(u"product-view.aspx"_s) || pageUrl.contains(u"product-2-view.aspx"_s);
    if (kind == 78) return pageUrl.contains(u"VIPLoadPrepaidCtnServiceManagementAction.do"_s);
    return false;
}

// --- stored pages ------------------------------------------------------------------------------------

QString ParseTextFor(int kind, const QString &page, const QString &second) {
    // Plain-text kinds parse the second text after XmlViewToText; every other kind parses page as
    // given, and second is then unused.
    return IsPlainTextKind(kind) ? XmlViewToText(second) : page;
}

QString LoadedPageText(int kind, const QString &parseText, bool withUrlAndCookies, const QString &pageUrl,
                       const QString &pageCookies) {
    // Escaping comes before wrapping, so the text shows literally inside the pre block. The URL
    // and cookie comments follow the block, with blank lines between them.
    QString t = IsPreformattedKind(kind) ? u"<pre>\r\n"_s + HtmlEscape(parseText) + u"\r\n</pre>"_s : parseText;
    if (withUrlAndCookies)
        t += u"\r\n\r\n<!-- URL: "_s + pageUrl + u" -->"_s + u"\r\n\r\n<!-- Cookies: "_s + pageCookies + u" -->"_s;
    return t;
}

// Kinds 20 and 59 are never stored, and an empty log text is skipped for any kind.
bool StoresLoadedPage(int kind, const QString &logText) { return kind != 20 && kind != 59 && !logText.isEmpty(); }

QString TooManyPagesText() {
    return u"Загружено слишком много страниц (>15). Возможно, Интернет-сервис некорректно работает!"_s;
}

// --- error pages -----------------------------------------------------------------------------------------

bool ErrorKindOutcome(int kind, const QString &pendingError, TErrorOutcome &out) {
    // Kinds 87, 88, 92 and 93 end as StatusRefused and the rest as StatusFailed. Only 88 carries
    // pendingError, which may be empty; 89 and 90 share one message.
    switch (kind) {
    case 84: out = {u"Internal Server Error"_s, StatusFailed}; return true;
    case 85: out = {u"система временно недоступна"_s, StatusFailed}; return true;
    case 86: out = {u"Неопознанная ошибка. Просмотрите загруженные страницы."_s, StatusFailed}; return true;
    case 87: out = {u"Ошибка аутентификации"_s, StatusRefused}; return true;
    case 88: out = {pendingError, StatusRefused}; return true;
    case 89:
    case 90: out = {u"Время сеанса истекло"_s, StatusFailed}; return true;
    case 91: out = {u"Ошибка в XML ответе."_s, StatusFailed}; return true;
    case 92: out = {u"Пароль неверен!"_s, StatusRefused}; return true;
    case 93: out = {u"Пользователь заблокирован!"_s, StatusRefused}; return true;
    default: return false;
    }
}

// Only ErrorMsg, Status and Success change; for a non-error kind the record is left as it was and
// false is returned.
bool ApplyErrorKind(int kind, const QString &pendingError, TIssa &record) {
    TErrorOutcome o;
    if (!ErrorKindOutcome(kind, pendingError, o)) return false;
    record.ErrorMsg = o.ErrorMsg;
    record.Status = o.Status;
    record.Success = false;
    return true;
}

// --- form steps ------------------------------------------------------------------------------------------

TFormPlan PlanSubmitIssa(const QString &loginName, const QString &passwName, const QString &pageSource,
                         const QString &login, const QString &password) {
    // The three assistant layouts are told apart by which field name the page source contains,
    // tested in this order, and the first match wins. When none matches, or the login field is not
    // phoneNumberEdit, the generic plan below uses the given names.
    const bool assistant = loginName == u"phoneNumberEdit"_s;
    if (assistant && pageSource.contains(u"ctl00$placer$phoneNumberEdit"_s))
        return {Set(u"ctl00$placer$phoneNumberEdit"_s, login), Set(u"ctl00$placer$passwordEdit"_s, password),
                Act(TFormStep::Click, u"ctl00$placer$btnEnter"_s)};
    if (assistant && pageSource.contains(u"ctl00$phContent$tbPhoneNumber"_s)) {
        TFormPlan plan;
        // The agreement box is ticked only when the page has one, and before the fields are
        // filled, so the click stays last.
        if (pageSource.contains(u"ctl00$phContent$cbAgreement"_s))
            plan << Act(TFormStep::SetChecked, u"ctl00$phContent$cbAgreement"_s);
        plan << Set(u"ctl00$phContent$tbPhoneNumber"_s, login) << Set(u"ctl00$phContent$tbPassword"_s, password)
             << Act(TFormStep::Click, u"ctl00$phContent$btnEnter"_s);
        return plan;
    }
    if (assistant && pageSource.contains(u"ctl00$MainContent$tbPhoneNumber"_s))
        return {Set(u"ctl00$MainContent$tbPhoneNumber"_s, login), Set(u"ctl00$MainContent$tbPassword"_s, password),
                Act(TFormStep::Click, u"ctl00$MainContent$btnEnter"_s)};
    TFormPlan plan{Set(loginName, login), Set(passwName, password)};
    // For a password field other than passwordEdit the password's own form is submitted; for
    // passwordEdit the first candidate button that exists on the page is clicked, tried in the
    // listed order.
    if (passwName != u"passwordEdit"_s) {
        plan << Act(TFormStep::SubmitFormOf, passwName);
    } else {
        TFormStep s;
        s.Do = TFormStep::ClickFirstExisting;
        s.Candidates = {u"newLoginLinkButton"_s, u"loginLinkButton"_s, u"loginButton"_s, u"btnEnter"_s};
        plan << s;
    }
    return plan;
}

TFormPlan PlanSubmitSMARTofficeLoginForm(const QString &loginName, const QString &passwName, const QString &login,
                                         const QString &password) {
    // The button is always btnRegister, whatever field names are given.
    return {Set(loginName, login), Set(passwName, password), Act(TFormStep::Click, u"btnRegister"_s)};
}

TFormPlan PlanSubmitBashLoginForm(const QString &passwName, const QString &login, const QString &password) {
    // The login is split after its third character: "9171234567" gives prefix "917" and login
    // "1234567". A login shorter than three characters goes wholly into prefix and leaves login
    // empty.
    return {Set(u"prefix"_s, login.left(3)), Set(u"login"_s, login.mid(3)), Set(passwName, password),
            Act(TFormStep::SubmitFormOf, passwName)};
}

TFormPlan PlanBeelineSubmitForm(const QString &login, const QString &password) {
    // Same split as the Bash form, with a 100 ms wait between filling the fields and clicking the
    // logon button.
    TFormStep wait;
    wait.Do = TFormStep::WaitMs;
    wait.Ms = 100;
    return {Set(u"_ctl0:ddCode"_s, login.left(3)), Set(u"_ctl0:tbLogin"_s, login.mid(3)),
            Set(u"_ctl0:tbPassword"_s, password), wait, Act(TFormStep::Click, u"_ctl0:ibLogon"_s)};
}

TFormPlan PlanLightInput(const QString &rawLogin, const QString &password) {
    // Only the two values are set; the plan adds no click or submit step.
    return {Set(u"user_input_1"_s, rawLogin), Set(u"user_input_2"_s, password)};
}

// --- next addresses and statements ---------------------------------------------------------------------

QString WelcomeNextAddress(const QString &pageUrl) {
    // When "welcome.aspx" is absent, "account-status.aspx" is appended to the whole address.
    return CutBefore(pageUrl, u"welcome.aspx"_s) + u"account-status.aspx"_s;
}

QString AccountStatusNextAddress(const QString &pageUrl, bool servicesVariant) {
    return CutBefore(pageUrl, u"account-status.aspx"_s) +
           (servicesVariant ? u"product-2-view.aspx"_s : u"product-view.aspx"_s);
}

// A local address is re-checked every 500 ms, any other every 10000 ms.
int RecheckIntervalMs(const QString &address) { return address.contains(u"127.0.0.1"_s) ? 500 : 10000; }

QString RecheckAddress(const QString &savedAddress, int random0to9999) {
    // Out-of-range numbers are clamped: 12345 gives "?r=9999", and -3 gives "?r=0".
    return savedAddress + u"?r="_s + QString::number(qBound(0, random0to9999, 9999));
}

QString BeelineExitAddress(const QString &savedAddress) { return savedAddress + u"?part=exit"_s; }

QString BeelineNextAddress(int kind, const QString &pageUrl) {
    switch (kind) {
    case 77: return SiteOf(pageUrl) + u"/vip/prepaid/refreshedPrepaidBalance.jsp"_s;
    case 79: return SiteOf(pageUrl) + u"/VIPLoadPrepaidCtnFinancialInfoAction.do"_s;
    case 80: return SiteOf(pageUrl) + u"/VIPLoadPrepaidCtnServiceManagementAction.do"_s;
    default: return QString();
    }
}

QStringList BeelineCorporateLoginStatements(const QString &login, const QString &password) {
    // The statements are returned in run order, with the submit last; only the password passes
    // through EscapeJs.
    return {u"document.all.userName.value=\"%1\""_s.arg(login),
            u"document.all.password.value=\"%1\""_s.arg(EscapeJs(password)),
            u"submitForm(\"null\", \"null\", \"EcareLoginForm\", \"false\")"_s};
}

QStringList BeelineCorporateFilterStatements(const QString &login) {
    // The hidden fields are reset first, then the subscriber's row is selected with the login
    // placed inside the second argument.
    return {u"resetHiddenFields(VIPSubscriberFilterForm);"_s,
            u"CCUtility.crtCtrla(\"null\", \"subscriberListExt=CellClick=viewLinkStr=%1 \", \"VIPSubscriberFilterForm\")"_s
                .arg(login)};
}

QString LightStepStatement(int step) {
    // Step 15 and any other step without a statement give an empty string.
    switch (step) {
    case 16: return u"javascript:void(jumpTo(\"_root/BAL\"))"_s;
    case 17: return u"jumpTo(\"_next\")"_s;
    case 18: return u"jumpTo(\"_exit\")"_s;
    default: return QString();
    }
}

// --- MTS assistant ------------------------------------------------------------------------------------------

bool MtsAssistantStillLoading(int kind, const QString &page) {
    // The page counts as still loading while the button is present but the capitalised "Баланс" is
    // not.
    return kind == 65 && page.contains(u"ctl00_placer_btnBillingStatus"_s) && !page.contains(u"Баланс"_s);
}

bool MtsAssistantBalanceShown(const QString &page) {
    // contains is case-sensitive, so the two phrases with a lower-case "баланс" need their own
    // tests.
    return page.contains(u"Баланс"_s) || page.contains(u"Актуальный баланс"_s) || page.contains(u"Кредитный баланс"_s);
}

QString MtsScriptsOffText() {
    return u"В настройках браузера Internet Explorer выключена поддержка JavaScript (Активные сценарии)!\r\n"
           u"Сервис->Свойства обозревателя->Безопасность->Другой->Сценарии->Активные сценарии"_s;
}

QString MtsAssistantUnavailableText() {
    return u"Интернет помощник недоступен!\r\nВозможно, в браузере Internet Explorer выключена\r\n"
           u"поддержка JavaScript (Активные сценарии)!"_s;
}

bool IsMtsBelarusAccountPage(const QString &address) {
    // The assistant's host from the operator site table (with its port when it has one).
    const QUrl url(address);
    // QUrl::port gives -1 when the address names no port, so only an explicit port is added, as in
    // "h:8443". The host must match ignoring case, the path must match exactly, and any query
    // rules the address out.
    const QString host = url.port() > 0 ? url.host() + u':' + QString::number(url.port()) : url.host();
    return host.compare(OperatorSiteHost(u"MtsBelarusAssistant"_s), Qt::CaseInsensitive) == 0 &&
           url.path() == u"/account-status.aspx"_s && !url.hasQuery();
}

// Appended to SiteOf, so the path of the given address is dropped.
QString MtsBelarusTariffsAddress(const QString &address) { return SiteOf(address) + u"/tariffs-and-services.aspx"_s; }
