#include "EngineRoutines.h"
#include "Errors.h"
#include "PhoneRecords.h"
#include "ResultCompletion.h"
#include "SettingsFiles.h"
#include "UnicalNames.h"
#include "WhatKindOfFile.h"
#include "common.h"

using namespace Qt::StringLiterals;

TEngineRoutine BuiltInEngineRoutine(const QString &name) {
    if (name == u"CustomOperatorQuery"_s) return [](TRequestSession &s, const QStringList &) { CustomOperatorQuery(s); };
    if (name == u"ProcessReceiveDocument"_s)
        return [](TRequestSession &s, const QStringList &a) {
            ProcessReceiveDocumentGeneric(s, a.value(0), a.value(1), a.value(2), a.value(3));
        };
    return {};
}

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

void ProcessReceiveDocumentGeneric(TRequestSession &s, const QString &pageIn, const QString &secondIn,
                                   const QString &, const QString &address) {
    Guarded(u"TfrmWB.ProcessReceiveDocument"_s, [&] {
        const int slot = s.CurrentPhone;
        TIssa &r = IssaArray(slot);
        QString page = pageIn;
        const QString second = secondIn;
        // 1. the kind, and what the classification asks of the engine
        TKindContext context;
        context.TimeOutActive = s.TimeOutTimer.isActive();
        context.PageSource = s.PageSource;
        const TKindResult k = WhatKindOfFile(page, address, context);
        if (k.SetPendingError) s.PendingError = k.PendingError;
        if (k.SetServicesVariant) s.ServicesVariant = true;
        if (!k.NavigateTo.isEmpty()) {
            s.EngineWait(k.WaitBeforeNavigateMs);
            s.NavigateNoCache(k.NavigateTo, false);
        }
        int kind = k.Kind;
        s.AddLogLine(u"Вид страницы: %1"_s.arg(kind));
        // 3. a permanent refusal reported by a routine
        if (page == PermanentErrorPage) {
            r.Status = StatusRefused;
            s.PendingError = second;
            kind = 88;
        }
        // 4. kind adjustments (the services list is treated as due)
        kind = AdjustKind(kind, KindAdjustFlagsFromSettings(true));
        // 6.–9. the parse text and the stored page
        const QString parseText = ParseTextFor(kind, page, second);
        const QString logText = LoadedPageText(kind, parseText, OptionsIni().ReadBool(u"Debug"_s, u"SaveUrlAndCookies"_s, false),
                                               s.PageUrl, s.PageCookies);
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
        auto action = [&] {
            if (ApplyErrorKind(kind, s.PendingError, r)) {
                s.RequestDone = true;
                return;
            }
            switch (kind) {
            case 19: s.RequestDone = true; return;
            case 25:
            case 26:
            case 33:
            case 59:
            case 68: SubmitForKind(s, kind); return;
            default: break;
            }
            if (IsFinishingKind(kind) && FindKindParser(kind)) {
                TParseInputs in;
                in.ParseText = parseText;
                in.PageUrl = s.PageUrl;
                in.SourceText = s.PageSource;
                in.SecondText = second;
                in.Alias = Alias(slot);
                in.CustomOperator = PhonePointer(slot).CustomOperator;
                RunKindParser(kind, in, r);
                s.RequestDone = true;
            }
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
