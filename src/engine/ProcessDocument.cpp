/*
 * Resolves routine names to callbacks and handles each loaded document from classification to
 * completion. `ProcessReceiveDocumentGeneric` classifies the page and adjusts its kind, stores and
 * logs the page, then runs the kind's action: errors, form submits, navigations, timer steps or
 * parsing. After that it completes finishing kinds. State is shared through the session.
 * `LightStep` and `SavedAddress` are set by actions and read later by the timer handlers.
 * `DocumentDone` and `ClassifyDocuments` are switched around nested page loads, and `RequestDone`
 * marks the request's end. Each entry point runs its work inside `Guarded` under an engine-style
 * name.
 */
#include "EngineRoutines.h"
#include "BalanceParser_NewBee.h"
#include "BeelineSkylinkRequests.h"
#include "Errors.h"
#include "PhoneRecords.h"
#include "ResultCompletion.h"
#include "SettingsFiles.h"
#include "UnicalNames.h"
#include "WhatKindOfFile.h"
#include "common.h"
#include "Globals.h"
#include "MtsRequests.h"
#include "OtherOperatorRequests.h"
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

// The first matching name wins, with the built-in names checked before the operator tables. An
// empty `TEngineRoutine` means the name is unknown, which is how the two table lookups below are
// tested.
TEngineRoutine BuiltInEngineRoutine(const QString &name) {
    if (name == u"CustomOperatorQuery"_s) return [](TRequestSession &s, const QStringList &) { CustomOperatorQuery(s); };
    if (name == u"ProcessReceiveDocument"_s)
        return [](TRequestSession &s, const QStringList &a) {
            // `a.value(i)` gives an empty string for a missing argument, so fewer than four
            // arguments are accepted. The third one is passed on to a parameter the function
            // leaves unnamed.
            ProcessReceiveDocumentGeneric(s, a.value(0), a.value(1), a.value(2), a.value(3));
        };
    if (name == u"RecheckTimer"_s) return [](TRequestSession &s, const QStringList &) { RecheckTimerFired(s); };
    if (name == u"LightTimer"_s) return [](TRequestSession &s, const QStringList &) { LightTimerFired(s); };
    if (name == u"RequestMtsLK"_s) return [](TRequestSession &s, const QStringList &) { RequestMtsLK(s); };
    if (name == u"RequestMtsIP"_s) return [](TRequestSession &s, const QStringList &) { RequestMtsIP(s, true); };
    if (name == u"RequestMtsLkAndIp"_s) return [](TRequestSession &s, const QStringList &) { RequestMtsLkAndIp(s); };
    // Beeline and Skylink names are tried before the other operators, so a name known to both
    // tables resolves to the former.
    if (TEngineRoutine beelineSkylink = BeelineSkylinkRoutine(name)) return beelineSkylink;
    if (TEngineRoutine other = OtherOperatorRoutine(name)) return other;
    return {};
}

// Stopping first makes each arming fire once; kind 69 re-arms the timer whenever the waiting page
// comes back. The address is rebuilt from `SavedAddress` and a random number from 0 to 9999.
void RecheckTimerFired(TRequestSession &s) {
    Guarded(u"TfrmWB.RecheckTimer"_s, [&] {
        s.RecheckTimer.stop();
        if (s.RequestDone) return;
        s.NavigateNoCache(RecheckAddress(s.SavedAddress, int(QRandomGenerator::global()->bounded(10000u))), true);
    });
}

// Runs the step the action recorded in `LightStep`: 15 clicks `menu_AUTH`, 16 runs the menu link,
// 17 fills the form and runs its statement, and 18 runs its statement. Other values do nothing.
void LightTimerFired(TRequestSession &s) {
    Guarded(u"TfrmWB.LightTimer"_s, [&] {
        s.LightTimer.stop();
        if (s.RequestDone) return;
        TWebBrowser &b = s.Browser();
        switch (s.LightStep) {
        case 15: b.ClickElement(TElementRef::ByKey(u"menu_AUTH"_s)); break;
        case 16: {
            // The balance menu's link: a "javascript:" address runs as a statement of the page.
            QString statement = LightStepStatement(16);
            // "javascript:" is 11 characters, so "javascript:go()" becomes "go()"; a statement
            // without that prefix runs as it is.
            if (statement.startsWith(u"javascript:"_s)) statement = statement.mid(11);
            s.JS(statement);
            break;
        }
        case 17:
            // The login and password are set on the elements by the plan before the step's
            // statement runs, so they are never part of the statement text.
            RunFormPlan(s, PlanLightInput(s.CurrentEntry.Login, s.CurrentEntry.Password));
            s.JS(LightStepStatement(17));
            break;
        case 18: s.JS(LightStepStatement(18)); break;
        default: break;
        }
    });
}

// Steps run strictly in plan order, so a `WaitMs` step delays every later step. For
// `ClickFirstExisting` with candidates A, B, C where only B exists, `tried` becomes "A", B is
// clicked, and `tried` is cleared. If none exist, the error lists "A, B, C". An empty candidate
// list clicks nothing and raises nothing.
void RunFormPlan(TRequestSession &s, const TFormPlan &plan) {
    TWebBrowser &b = s.Browser();
    for (const TFormStep &step : plan) {
        const TElementRef e = TElementRef::ByKey(step.Element);
        switch (step.Do) {
        case TFormStep::SetValue: b.SetElementValue(e, step.Value); break;
        case TFormStep::SetChecked: b.SetElementChecked(e, true); break;
        case TFormStep::Click: b.ClickElement(e); break;
        case TFormStep::SubmitFormOf: b.SubmitForm(e); break;
        case TFormStep::WaitMs: s.EngineWait(step.Ms); break;
        case TFormStep::ClickFirstExisting: {
            QString tried;
            for (const QString &c : step.Candidates) {
                const TElementRef ce = TElementRef::ByKey(c);
                if (b.ElementExists(ce)) {
                    b.ClickElement(ce);
                    tried.clear();
                    break;
                }
                tried += (tried.isEmpty() ? QString() : u", "_s) + c;
            }
            if (!tried.isEmpty()) throw VlError(u"Не найден ни один из элементов "_s + tried);
            break;
        }
        }
    }
}

// The form steps of the sign-in pages; each waits a little first.
static void SubmitForKind(TRequestSession &s, int kind) {
    const TIssaUrlInfo &e = s.CurrentEntry;
    // Only the login is cleaned; the password goes to the plan unchanged.
    const QString login = CleanLogin(e.Login);
    QString name;
    TFormPlan plan;
    switch (kind) {
    case 25:
        name = u"SubmitSMARTofficeLoginForm"_s;
        plan = PlanSubmitSMARTofficeLoginForm(e.LoginName, e.PasswName, login, e.Password);
        break;
    case 33:
        name = u"SubmitBashLoginForm"_s;
        plan = PlanSubmitBashLoginForm(e.PasswName, login, e.Password);
        break;
    case 68:
        name = u"BeelineSubmitForm"_s;
        plan = PlanBeelineSubmitForm(login, e.Password);
        break;
    // Kinds 26 and 59, which the action also sends here, use this Issa plan. It also receives the
    // page source.
    default:
        name = u"SubmitIssa"_s;
        plan = PlanSubmitIssa(e.LoginName, e.PasswName, s.PageSource, login, e.Password);
        break;
    }
    Guarded(u"TfrmWB."_s + name, [&] {
        s.EngineWait(300);
        RunFormPlan(s, plan);
    });
}

// The outer HTML of the current document's body (empty without a body), in the engine's
// own serialization, the form the parsers' patterns expect.
static QString BodyOuterHtml(TRequestSession &s) { return s.Browser().BodyOuterHtml(); }

// Kind 71: the Beeline session starts afresh with a new identifier in both its cookies.
static void NewBeelineSessionCookies(TRequestSession &s) {
    const QString id = BeeCreateSessionID(24);
    s.SetCookieValue(u"ASP.NET_SessionId"_s, id, u"/"_s);
    s.SetCookieValue(u"beeofficeV"_s, id, u"/"_s);
    s.EngineWait(300);
}

// Kind 73: the corporate sign-in form. The login and password are set on the form's
// elements; only the site's own submit call runs as a statement.
static void BeelineCorporateSignIn(TRequestSession &s) {
    // Only the third statement (index 2) is run. `value()` gives an empty string when the list
    // holds fewer than three.
    const QStringList statements =
        BeelineCorporateLoginStatements(CleanLogin(s.CurrentEntry.Login), s.CurrentEntry.Password);
    TWebBrowser &b = s.Browser();
    b.SetElementValue(TElementRef::ByKey(u"userName"_s), CleanLogin(s.CurrentEntry.Login));
    b.SetElementValue(TElementRef::ByKey(u"password"_s), s.CurrentEntry.Password);
    s.JS(statements.value(2));
}

// Kind 82, after the financial page's parser: the unbilled-calls page is opened through
// the site's own menu and filter, read, and kept in the page list; then the sign-out.
static void BeelineCorporateUnbilledCalls(TRequestSession &s, TIssa &r) {
    // A stop request, program termination, or a request timer that is no longer active all end the
    // steps.
    auto stopped = [&] { return RunFlags().StopRequest || RunFlags().Terminating || !s.TimeOutTimer.isActive(); };
    // The two pages opened below are only recorded, not classified and acted on as new documents.
    // Every exit path switches this back on.
    s.ClassifyDocuments = false;
    try {
        // Cleared before each script so that `WaitForDocument` waits for the page that script
        // opens rather than the one already complete.
        s.DocumentDone = false;
        s.JS(u"doEcareLinkSubmit(\"/loadUnbilledAction.do\",\"_navigation_secondaryMenu=billing.unbilledCalls\",\"true\")"_s);
        s.WaitForDocument();
        // Each wait is checked, so a stop after the first navigation skips the filter. The
        // sign-out below still runs in that case.
        if (!stopped()) {
            s.DocumentDone = false;
            s.JS(u"submitForm(document.SubscriberFilterForm, \"unusedInclusive\",\"SubscriberFilterForm\",\"null\")"_s);
            s.WaitForDocument();
            if (!stopped()) {
                const QString calls = BodyOuterHtml(s);
                TRequestSession::AddLoadedPage(r.Pages, calls);
                ParseMinutes_BeeNew2(calls, r);
            }
        }
    } catch (...) {
        // Classification is restored before the exception leaves, so a failure here does not leave
        // later documents unhandled.
        s.ClassifyDocuments = true;
        throw;
    }
    s.ClassifyDocuments = true;
    // The sign-out runs with classification back on. `RequestDone` is set only after a 2 s pause
    // for it.
    s.JS(u"doEcareLinkSubmit( \"/logout.do\" , \"\" );"_s);
    s.EngineWait(2000);
    s.RequestDone = true;
}

void ProcessReceiveDocumentGeneric(TRequestSession &s, const QString &pageIn, const QString &secondIn,
                                   const QString &, const QString &address) {
    Guarded(u"TfrmWB.ProcessReceiveDocument"_s, [&] {
        // The phone slot is read once, so the record, the alias and the operator below all refer
        // to the same phone.
        const int slot = s.CurrentPhone;
        TIssa &r = IssaArray(slot);
        QString page = pageIn;
        // `second` stays as received for the parser's second text; `secondText` may grow with the
        // tariffs page below.
        const QString second = secondIn;
        // 1. the kind, and what the classification asks of the engine
        TKindContext context;
        context.TimeOutActive = s.TimeOutTimer.isActive();
        context.PageSource = s.PageSource;
        const TKindResult k = WhatKindOfFile(page, address, context);
        // Classification may also ask for a pending error, the services variant or a navigation.
        // The navigation is started here, and the page is still handled under its kind.
        if (k.SetPendingError) s.PendingError = k.PendingError;
        if (k.SetServicesVariant) s.ServicesVariant = true;
        if (!k.NavigateTo.isEmpty()) {
            s.EngineWait(k.WaitBeforeNavigateMs);
            s.NavigateNoCache(k.NavigateTo, false);
        }
        int kind = k.Kind;
        s.AddLogLine(u"Вид страницы: %1"_s.arg(kind));
        // The light site's pages are parsed from their source text: from here on its replies
        // are kept as the server sent them.
        if (kind >= 15 && kind <= 19) s.Browser().KeepReplies = true;
        QString secondText = second;
        // 2. the MTS Belarus assistant: its blocking status is on the tariffs page
        if (kind == 65 && IsMtsBelarusAccountPage(address) &&
            OptionBool(TOption::ByBlockStatus)) {
            // Classification is paused and `DocumentDone` cleared so the tariffs page is only
            // recorded and waited for, then read and appended.
            s.EngineWait(1000);
            s.ClassifyDocuments = false;
            s.DocumentDone = false;
            s.NavigateNoCache(MtsBelarusTariffsAddress(address), true);
            s.WaitForDocument();
            const QString body = BodyOuterHtml(s);
            // The tariffs body is appended to both texts, so the parse text and the second text
            // both carry it whichever one the kind uses.
            page += body;
            secondText += body;
            s.ClassifyDocuments = true;
        }
        // 3. a permanent refusal reported by a routine
        if (page == PermanentErrorPage) {
            r.Status = StatusRefused;
            s.PendingError = second;
            kind = 88;
        }
        // 4. kind adjustments (the services page only when the services list is due; the store
        // is asked only for the kinds it decides)
        if (kind == 28 || kind == 80)
            kind = AdjustKind(kind, KindAdjustFlagsFromSettings(ServicesListDue(s.CurrentEntry.Login)));
        else
            kind = AdjustKind(kind, KindAdjustFlagsFromSettings(true));
        // 5. the MTS assistant draws its balance with scripts after the page has loaded
        if (MtsAssistantStillLoading(kind, page)) {
            bool scriptsRun = true;
            try {
                // An empty statement probes whether the page's scripts can run at all; an
                // exception means they are switched off.
                s.Browser().ExecScript(u"void(\"\")"_s);
            } catch (...) {
                scriptsRun = false;
            }
            if (!scriptsRun) {
                s.PendingError = MtsScriptsOffText();
                kind = 88;
            } else {
                // One try per second of the request timeout, at least one: a 30000 ms interval
                // gives 30 tries, a 500 ms interval gives 1.
                const int tries = qMax(1, s.TimeOutTimer.interval() / 1000);
                for (int i = 0; i < tries; ++i) {
                    // The current page is stored only when it differs from the last stored one, so
                    // an unchanged page is not stored again on each try.
                    if (r.Pages.isEmpty() || r.Pages.last() != page) TRequestSession::AddLoadedPage(r.Pages, page);
                    s.EngineWait(1000);
                    // A stop or timeout returns from the whole handler, skipping the action and
                    // `AfterRequest`.
                    if (RunFlags().Terminating || !s.TimeOutTimer.isActive() || RunFlags().StopRequest) return;
                    page = BodyOuterHtml(s);
                    if (MtsAssistantBalanceShown(page)) break;
                }
                if (MtsAssistantBalanceShown(page)) {
                    // The extra 2 s comes after the balance first shows, before the page is
                    // parsed.
                    s.EngineWait(2000);
                } else {
                    s.PendingError = MtsAssistantUnavailableText();
                    kind = 88;
                }
            }
        }
        // 6.–9. the parse text and the stored page
        const QString parseText = ParseTextFor(kind, page, secondText);
        const QString logText = LoadedPageText(kind, parseText, OptionBool(TOption::SaveUrlAndCookies),
                                               s.PageUrl, s.PageCookies);
        // A page is stored only when the kind stores one. The limit is checked after adding, so
        // the page that exceeds `MaxLoadedPages` turns the request into a refusal.
        if (StoresLoadedPage(kind, logText)) TRequestSession::AddLoadedPage(r.Pages, logText);
        if (r.Pages.size() > MaxLoadedPages) {
            r.Status = StatusRefused;
            s.PendingError = TooManyPagesText();
            kind = 88;
        }
        // 10. page logs
        s.SaveHtmlLog(logText);
        s.SaveDebugPages(parseText, r.Pages);
        // 11.–13. the kind's action, then the completion of a finishing kind
        const TIssa saved = r;
        TCompletionContext completion;
        completion.CurrentPhone = slot;
        completion.RequestDone = &s.RequestDone;
        completion.RefreshPhonesWindow = EngineHooks().RefreshPhonesWindow;
        // Each parse uses the texts fixed above and the current kind. It flags a read balance only
        // when the result is non-zero and marks the request done. A parse that sets `ErrorMsg`
        // skips the services bookkeeping.
        auto parse = [&] {
            TParseInputs in;
            in.ParseText = parseText;
            in.PageUrl = s.PageUrl;
            in.SourceText = s.PageSource;
            in.SecondText = second;
            in.Alias = Alias(slot);
            in.CustomOperator = PhonePointer(slot).CustomOperator;
            RunKindParser(kind, in, r);
            if (!r.Balance.IsZero()) s.BalanceReadInRequest = true;
            // a parse that failed leaves the store as it was
            if (IsServicesBookkeepingKind(kind) && r.ErrorMsg.isEmpty())
                ServicesBookkeeping(kind, s.PageUrl, s.CurrentEntry.Login, r);
            s.RequestDone = true;
        };
        auto action = [&] {
            // Error kinds end here with the request done; no kind action or parser runs.
            if (ApplyErrorKind(kind, s.PendingError, r)) {
                s.RequestDone = true;
                return;
            }
            switch (kind) {
            case 15:
            case 16:
            case 17:
                // The step number is the kind itself, so the timer handler knows which light-site
                // action to run later, outside this handler.
                s.LightStep = quint8(kind);
                s.LightTimer.start();
                return;
            case 18:
                parse();
                s.LightStep = 18;
                s.LightTimer.start();
                return;
            case 19: s.RequestDone = true; return;
            case 25:
            case 26:
            case 33:
            case 59:
            // Kinds 26 and 59 fall to the default Issa plan in `SubmitForKind`.
            case 68: SubmitForKind(s, kind); return;
            case 27: s.NavigateNoCache(WelcomeNextAddress(s.PageUrl), false); return;
            case 28:
                s.EngineWait(1000);
                s.NavigateNoCache(AccountStatusNextAddress(s.PageUrl, s.ServicesVariant), false);
                return;
            case 52: s.JS(u"go2Page()"_s); return;
            case 54:
                parse();
                // After the parse, the session cookie is set to the text "null" with an empty
                // path.
                s.SetCookieValue(u"JSESSIONID"_s, u"null"_s, QString());
                return;
            case 69:
                // The waiting page is asked for again until it changes; without an address
                // kept by the routine, the waiting page's own address (without its query).
                if (s.SavedAddress.isEmpty()) s.SavedAddress = address.section(u'?', 0, 0);
                s.RecheckTimer.setInterval(RecheckIntervalMs(address));
                s.RecheckTimer.start();
                return;
            case 70:
                parse();
                s.EngineWait(300);
                s.NavigateNoCache(BeelineExitAddress(s.SavedAddress), true);
                return;
            case 71:
                NewBeelineSessionCookies(s);
                // Only the cookies are renewed; this kind ends the request without a parse.
                s.RequestDone = true;
                return;
            case 73: BeelineCorporateSignIn(s); return;
            case 74:
                s.JS(u"doEcareLinkSubmit(\"/OnLoadSubscriberProfileFilterAction.do\","
                     u"\"_navigation_thirdMenu=services.profileManagement.subscribers\",\"true\")"_s);
                return;
            case 75:
                // The login is cleaned and then escaped with `EscapeJs` before the filter
                // statements are built; the statements run in order.
                for (const QString &statement : BeelineCorporateFilterStatements(EscapeJs(CleanLogin(s.CurrentEntry.Login))))
                    s.JS(statement);
                return;
            case 76:
                parse();
                s.JS(u"doEcareLinkSubmit( \"/logout.do\" , \"\" );"_s);
                s.EngineWait(2000);
                return;
            case 77:
            case 79:
            // Kinds 77, 79 and 80 each get their next address from the kind and the current page
            // address.
            case 80: s.NavigateNoCache(BeelineNextAddress(kind, s.PageUrl), true); return;
            case 81:
                s.JS(u"doEcareLinkSubmit(\"navigateMenu.do\",\"_navigation_secondaryMenu=billing.payment\",\"true\")"_s);
                return;
            case 82:
                parse();
                BeelineCorporateUnbilledCalls(s, r);
                return;
            default: break;
            }
            // Kinds without their own case are parsed only when they finish the request and have a
            // parser; otherwise nothing happens.
            if (IsFinishingKind(kind) && FindKindParser(kind)) parse();
        };
        try {
            RunActionAndFinish(kind, r, saved, completion, action);
        } catch (...) {
            if (IsFinishingKind(kind)) s.AfterRequest();
            throw;
        }
        if (IsFinishingKind(kind)) s.AfterRequest();
    });
}
