#pragma once
// The decisions of the generic sign-in flow that need no browser: what goes into sign-in
// bodies and addresses, the kind adjustments, the stored text of a page, the error pages'
// messages and statuses, which form fields receive which values, and the addresses and
// statements of the next steps. The engine carries them out on the browser.
#include "MyTypes.h"
#include <QList>
#include <QString>
#include <QStringList>

// --- credentials in bodies and addresses ----------------------------------------------------
// A value form-encoded for an application/x-www-form-urlencoded body or a query string:
// the Windows-1251 bytes (the program's text encoding, the one its sites read), every byte
// other than A–Z a–z 0–9 "-" "." "_" "~" as %XX, so "&", "=", "+", "%", "#" and blanks in
// a password reach the site as typed.
QString FormEncode(const QString &value);
// "<%PhoneNumber%>" → the encoded login, "<%Password%>" → the encoded password (exact case).
QString SubstituteLoginPasswordEncoded(const QString &text, const QString &login, const QString &password);
// The Alterfon sign-in body "user=<login>&pswd=<password>", values encoded.
QString AltPhLoginBody(const QString &login, const QString &password);

// --- kind adjustments (step 4 of the processing) ----------------------------------------------
struct TKindAdjustFlags {
    bool MtsBalanceFromFirstPage = false;  // cbMTSGetBalanceFromFirstPage
    bool BeelineOnlyBalance = false;       // cbBeelineOnlyBalance
    bool ServicesListDue = true;           // ServicesListDue(login)
};
// The two check boxes from the settings model, with the given services decision.
TKindAdjustFlags KindAdjustFlagsFromSettings(bool servicesListDue);
int AdjustKind(int kind, const TKindAdjustFlags &flags);

// ServicesListDue: false when cbUslugiOn is neither checked nor greyed; otherwise true
// when there is no last request of the list (lastRequest 0 or less) or a whole day (24 h)
// has passed since it.
bool ServicesListDue(bool uslugiOnShown, TDateTime lastRequest, TDateTime now);
// The same for a phone's login: the column setting "cbUslugiOn" of the settings model (off:
// the services page is never loaded) and the login's last reading in the connected-services
// store, against the program's clock.
bool ServicesListDue(const QString &login);
// Whether the services list of the record is written to the services store after the
// parser (kinds 6, 7, 65, 66 with a products page, kind 78 with the services page);
// otherwise UslugiOn and UslugiOnText are cleared.
bool ServicesListFromPage(int kind, const QString &pageUrl);
// The kinds whose parser is followed by the services bookkeeping (6, 7, 65, 66, 78).
bool IsServicesBookkeepingKind(int kind);
// The services bookkeeping after a kind's parser: on a services page the record's list goes
// to the store under the login (stamp, list, file saved) and leaves the record, whose
// summary UslugiOn stays; on any other page both are cleared. A store that cannot be
// written is reported in the log and the error journal; the request's figures stand.
void ServicesBookkeeping(int kind, const QString &pageUrl, const QString &login, TIssa &record);

// --- the page as it is stored (steps 6, 7 and 9) -----------------------------------------------
// The text given to the parser: XmlViewToText(second) for plain-text kinds, else the page.
QString ParseTextFor(int kind, const QString &page, const QString &second);
// "<pre>\r\n" + escaped text + "\r\n</pre>" for preformatted kinds, else the text; with
// withUrlAndCookies the address and cookie comments are appended.
QString LoadedPageText(int kind, const QString &parseText, bool withUrlAndCookies, const QString &pageUrl,
                       const QString &pageCookies);
// Whether a kind's page goes into the page list (all but 20 and 59, and not when empty).
bool StoresLoadedPage(int kind, const QString &logText);
constexpr int MaxLoadedPages = 15;
QString TooManyPagesText();
// The text of a page that an operator routine reports as a permanent refusal.
inline const QString PermanentErrorPage = QStringLiteral("PermanentError");

// --- error pages (kinds 84..93) ---------------------------------------------------------------------
struct TErrorOutcome {
    QString ErrorMsg;
    quint8 Status = StatusFailed;
};
// The message and status of an error kind (kind 88 takes pendingError); false for any
// other kind.
bool ErrorKindOutcome(int kind, const QString &pendingError, TErrorOutcome &out);
// Puts an error kind's outcome into the record; true when the kind is an error kind (the
// request has then ended; the figures and LastQueryTime are untouched).
bool ApplyErrorKind(int kind, const QString &pendingError, TIssa &record);

// --- form steps ---------------------------------------------------------------------------------------
// One step on the current document's elements. Values are set on the elements themselves,
// never through script text.
struct TFormStep {
    enum Action { SetValue, SetChecked, Click, SubmitFormOf, ClickFirstExisting, WaitMs };
    Action Do = SetValue;
    QString Element;        // name or id
    QString Value;          // SetValue
    QStringList Candidates; // ClickFirstExisting: tried in order
    int Ms = 0;             // WaitMs
    friend bool operator==(const TFormStep &, const TFormStep &) = default;
};
using TFormPlan = QList<TFormStep>;

// login: CleanLogin of the entry's Login; password: the entry's Password unchanged.
TFormPlan PlanSubmitIssa(const QString &loginName, const QString &passwName, const QString &pageSource,
                         const QString &login, const QString &password);
TFormPlan PlanSubmitSMARTofficeLoginForm(const QString &loginName, const QString &passwName, const QString &login,
                                         const QString &password);
TFormPlan PlanSubmitBashLoginForm(const QString &passwName, const QString &login, const QString &password);
TFormPlan PlanBeelineSubmitForm(const QString &login, const QString &password);
// Light site, input page (step 17): the login and password as stored (no CleanLogin).
TFormPlan PlanLightInput(const QString &rawLogin, const QString &password);

// --- the next addresses and statements ----------------------------------------------------------
// Kind 27: PageUrl cut before "welcome.aspx" (found ignoring case) + "account-status.aspx".
QString WelcomeNextAddress(const QString &pageUrl);
// Kind 28: PageUrl cut before "account-status.aspx" + "product-2-view.aspx" (services
// variant) or "product-view.aspx".
QString AccountStatusNextAddress(const QString &pageUrl, bool servicesVariant);
// Kind 69: the re-check timer's interval and the address it loads.
int RecheckIntervalMs(const QString &address);
QString RecheckAddress(const QString &savedAddress, int random0to9999);
// Kind 70: the Beeline sign-out address.
QString BeelineExitAddress(const QString &savedAddress);
// Kinds 77, 79, 80: the Beeline service's next page on the site root of pageUrl.
QString BeelineNextAddress(int kind, const QString &pageUrl);
// Kind 73: the three statements of the Beeline corporate sign-in (login as CleanLogin
// gives it, the password escaped for a script string).
QStringList BeelineCorporateLoginStatements(const QString &login, const QString &password);
// Kind 75: the two statements of the corporate subscriber filter.
QStringList BeelineCorporateFilterStatements(const QString &login);
// The light-site timer's statement for a step (16: the address to navigate to; 15 and 17
// are element steps, see PlanLightInput); empty for a step without one.
QString LightStepStatement(int step);

// --- the MTS Internet assistant still loading (step 5) --------------------------------------------
// Kind 65 with the billing-status button and without "Баланс".
bool MtsAssistantStillLoading(int kind, const QString &page);
bool MtsAssistantBalanceShown(const QString &page);
QString MtsScriptsOffText();
QString MtsAssistantUnavailableText();
// The MTS Belarus assistant: whether the address is its account page, and its tariffs page.
bool IsMtsBelarusAccountPage(const QString &address);
QString MtsBelarusTariffsAddress(const QString &address);
