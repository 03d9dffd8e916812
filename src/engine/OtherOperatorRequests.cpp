/*
 * Runs the sign-in and page-reading routines for a set of operator sites and billing systems, and
 * finds them by name. Each routine makes a TSteps object on the session. Its constructor turns
 * document classification off and keeps replies as sent; its destructor turns classification back
 * on and restores the old KeepReplies value on every return path. Each step clears DocumentDone,
 * acts, waits for the document and reports whether the run may go on, so a routine returns at its
 * first failed step. Pages are stored in the current phone's page list and handed to
 * ProcessReceiveDocument under a tag or address. The Routines table maps each name to its function
 * for OtherOperatorRoutine and OtherOperatorRoutineNames.
 */
#include "OtherOperatorRequests.h"
#include "Errors.h"
#include "Globals.h"
#include "IssaFlow.h"
#include "OperatorAddresses.h"
#include "PhoneRecords.h"
#include "SettingsFiles.h"
#include "common.h"

using namespace Qt::StringLiterals;

// --- addresses and bodies ---------------------------------------------------------------------

QString Tele2Address(const QString &path) { return OperatorSiteUrl(u"Tele2Cabinet"_s, path); }
QString Tele2SignInAddress() { return OperatorSiteUrl(u"Tele2Sso"_s, u"ssotele2/wap/auth"_s); }
QString MegafonCabinetAddress(const QString &path) { return OperatorSiteUrl(u"MegafonLk"_s, path); }
QString MegafonMoscowBalanceAddress() {
    return OperatorSiteUrl(u"MegafonMoscowSg"_s, u"MEGAFON_BALANCE/MGFSTF_GET_BALANCE"_s);
}
QString MegafonWidgetAddress() { return OperatorSiteUrl(u"MegafonWidget"_s, u"widget/megafon/balance.html"_s); }

// The robot path is appended directly to what UrlRoot returns, so no separator is added here.
QString MegafonRobotAddress(const QString &loginUrl) { return UrlRoot(loginUrl) + u"ROBOTS/SC_TRAY_INFO"_s; }

// The result is loginUrl followed by "?X_Username=…&X_Password=…", with both values form-encoded,
// so the credentials travel in the address itself.
QString MegafonRobotQueryAddress(const QString &loginUrl, const QString &login, const QString &password) {
    return loginUrl + u"?X_Username="_s + FormEncode(login) + u"&X_Password="_s + FormEncode(password);
}

// The placeholders <%PhoneNumber%> and <%Password%> are replaced by the encoded login and password
// through SubstituteLoginPasswordEncoded.
QString MegafonRobotBody(const QString &login, const QString &password) {
    return SubstituteLoginPasswordEncoded(u"X_Username=<%PhoneNumber%>&X_Password=<%Password%>"_s, login, password);
}

// The robot body is extended with a fixed tail of channel, language and position parameters. Only
// the login and password vary between calls.
QString MegafonWidgetServiceBody(const QString &login, const QString &password) {
    return MegafonRobotBody(login, password) +
           u"&CHANNEL=WYANDEX&LANG_ID=1&P_RATE_PLAN_POS=1&P_PAYMENT_POS=2&P_ADD_SERV_POS=4&P_DISCOUNT_POS=3"_s;
}

// Same substitution as the robot body, under the field names MSISDN and PASSWORD.
QString MegafonMoscowBody(const QString &login, const QString &password) {
    return SubstituteLoginPasswordEncoded(u"MSISDN=<%PhoneNumber%>&PASSWORD=<%Password%>"_s, login, password);
}

// %2 appears twice, so the encoded password fills both "password" and "passwd". The two-argument
// arg replaces in one pass, so a "%1" typed inside the login is not expanded again.
QString LanBillingBody(const QString &login, const QString &password) {
    return u"login=%1&password=%2&passwd=%2&format=1&async_call=1&xmlinfo=1"_s.arg(FormEncode(login),
                                                                                   FormEncode(password));
}

// Line ends are first reduced to "\n", then the first two characters of every line are cut and the
// lines rejoined with "\r\n". For example, "- <a>\r\n  <b/>" becomes "<a>\r\n<b/>". A line shorter
// than two characters becomes empty.
QString DropTreeMarks(const QString &text) {
    QStringList lines = QString(text).replace(u"\r\n"_s, u"\n"_s).split(u'\n');
    for (QString &l : lines) l = l.mid(2);
    return lines.join(u"\r\n"_s);
}

QString LanBillingNoAddressText() {
    return u"Не задан адрес системы статистики LANBilling: укажите его в настройках телефона"_s;
}

// --- the steps every routine is made of ---------------------------------------------------------

namespace {

// The expression is wrapped in parentheses, so conditional expressions like the ones passed in
// stay one operand. Text is the short label, such as "#pass" or "forms[0] input[1]".
TElementRef Ref(const QString &expr, const QString &text) {
    TElementRef e;
    e.Expr = u'(' + expr + u')';
    e.Text = text;
    return e;
}

// The id goes through JsLiteral so it is quoted as a script literal. The label is "#" plus the id:
// "pNumber" gives "#pNumber".
TElementRef ById(const QString &id) {
    return Ref(u"document.getElementById(%1)"_s.arg(JsLiteral(id)), u"#"_s + id);
}

// One routine's run: the document-complete handling records only while it lasts, and the
// pages the routine keeps are the replies as the sites sent them.
class TSteps {
public:
    // The KeepReplies value in force before the run is saved in m_keep so the destructor can put
    // it back.
    explicit TSteps(TRequestSession &session) : s(session), m_keep(session.Browser().KeepReplies) {
        s.ClassifyDocuments = false;
        s.Browser().KeepReplies = true;
    }
    // Classification is set to true here rather than to its earlier value. This runs after early
    // returns and exceptions alike.
    ~TSteps() {
        s.ClassifyDocuments = true;
        s.Browser().KeepReplies = m_keep;
    }
    // Copying is deleted because a copy's destructor would restore the session's flags while the
    // original is still running.
    TSteps(const TSteps &) = delete;
    TSteps &operator=(const TSteps &) = delete;

    // Besides the stop, terminate and time-out checks, RequestDone also ends a run. This covers a
    // request already finished, for example through FinishWithError.
    bool Stopped() const {
        return RunFlags().StopRequest || RunFlags().Terminating || !s.TimeOutTimer.isActive() || s.RequestDone;
    }
    // Opens a page (with the no-cache parameter unless told otherwise) and waits for it.
    bool Open(const QString &address, bool noCache = true) {
        // With noCache false the address is opened exactly as given.
        return Act([&] { s.NavigateNoCache(address, noCache); });
    }
    // Posts a form body (with the form content type) and waits for the reply.
    bool Post(const QString &body, const QString &address) {
        return Act([&] { s.PostWithWebBrowser(body, address, true); });
    }
    // Does something that loads a page, and waits for it.
    template <typename F>
    bool Act(F &&action) {
        // DocumentDone is cleared before the action, so WaitForDocument waits for the page this
        // action loads and not for an earlier one. The stop check follows the wait.
        s.DocumentDone = false;
        action();
        s.WaitForDocument();
        return !Stopped();
    }
    // A statement of the page's own (no value of the phone in it), then the page it loads.
    bool Run(const QString &statement) {
        return Act([&] { s.JS(statement); });
    }

    void Log(const QString &text) { s.AddLogLine(text); }
    // The current document's source text, or another text, into the phone's page list.
    void Store() { Store(s.PageSource); }
    // The text is added to the current phone's page list through AddLoadedPage. The no-argument
    // form stores the session's PageSource.
    void Store(const QString &text) { TRequestSession::AddLoadedPage(IssaArray(s.CurrentPhone).Pages, text); }

    // The login without its duplicate-login suffix, and the password, as the fields take them.
    QString Login() const { return LoginWithoutSuffix(s.CurrentEntry.Login); }
    QString Password() const { return s.CurrentEntry.Password; }

    TWebBrowser &Browser() { return s.Browser(); }
    void Set(const TElementRef &e, const QString &value) { s.Browser().SetElementValue(e, value); }
    bool Click(const TElementRef &e) {
        return Act([&] { s.Browser().ClickElement(e); });
    }
    bool Submit(const TElementRef &e) {
        return Act([&] { s.Browser().SubmitForm(e); });
    }

    // The document's texts: the outer HTML of the document element and its inner text.
    void DocumentTexts(QString &page, QString &second) {
        page = s.Browser().OuterHtml();
        second = s.Browser().InnerText();
    }
    // The body's: its outer HTML and inner text. An XML reply has no body; its texts are the
    // document's (its XML text and the lines of its tree view).
    void BodyTexts(QString &page, QString &second) {
        // For an XML document both texts come from the document element, because there is no body
        // to read.
        if (s.Browser().IsXmlDocument()) {
            DocumentTexts(page, second);
            return;
        }
        page = s.Browser().BodyOuterHtml();
        second = s.Browser().BodyText();
    }

    // Hands the pages over to the document processing; the engine classifies again.
    void HandOver(const QString &page, const QString &second, const QString &cookies, const QString &address) {
        // Classification is switched back on before the processing call rather than left to the
        // destructor.
        s.ClassifyDocuments = true;
        s.ProcessReceiveDocument(page, second, cookies, address);
    }
    // Only the tag is passed, as the address argument, with empty page, text and cookie arguments.
    void HandOver(const QString &tag) {
        Log(u"Уходим на парсинг"_s);
        HandOver(QString(), QString(), QString(), tag);
    }

    // The session is public so routines can use its own calls, such as EngineWait, FinishWithError
    // and JS, next to the steps.
    TRequestSession &s;

private:
    // The KeepReplies value from before the run, restored by the destructor.
    bool m_keep;
};

}  // namespace

// --- Tele2 ----------------------------------------------------------------------------------------

void RequestTele2(TRequestSession &s) {
    TSteps r(s);
    r.Log(u"Загружаем первую страницу статистики"_s);
    // Opening the sign-out address first starts the run from a signed-out session. Its page is
    // stored too.
    if (!r.Open(Tele2Address(u"sso/logout"_s))) return;
    r.Store();
    if (!r.Open(Tele2SignInAddress())) return;
    r.Log(u"Вводим номер телефона и пароль"_s);
    r.Set(ById(u"pNumber"_s), r.Login());
    r.Set(ById(u"pass"_s), r.Password());
    // The form is submitted through the password field. A failed or stopped wait ends the routine
    // before anything is handed over.
    if (!r.Submit(ById(u"pass"_s))) return;
    r.Store();
    s.EngineWait(2000);
    r.Log(u"Грузим баланса"_s);
    if (!r.Open(Tele2Address(u"getFreshBalance"_s))) return;
    r.Log(u"Ждем подгрузку динамической информации"_s);
    // EngineWait reports nothing, so the stop check on the next line is needed before the balance
    // page is stored.
    s.EngineWait(7000);
    if (r.Stopped()) return;
    r.Store();
    r.Log(u"Грузим страницу со сводной информацией"_s);
    if (!r.Open(Tele2Address(u"expenses/reports"_s))) return;
    r.Store();
    r.Log(u"Забираем название тарифного плана"_s);
    // An empty path opens the cabinet's root page.
    if (!r.Open(Tele2Address(QString()))) return;
    r.Store();
    r.Log(u"Выходим"_s);
    // The final sign-out page is not stored; the handover follows only if it loaded without a
    // stop.
    if (!r.Open(Tele2Address(u"sso/logout"_s))) return;
    r.HandOver(u"Tele2"_s);
}

// --- Skype ------------------------------------------------------------------------------------------

void RequestSKYPE(TRequestSession &s) {
    TSteps r(s);
    // The entry's LoginURL is both the first page and, through UrlRoot, the base of the later
    // addresses.
    const QString login = s.CurrentEntry.LoginURL;
    if (!r.Open(login)) return;
    r.Store();
    // The page is stored before this check, so the page without the sign-in form is kept along
    // with the error.
    if (!s.PageSource.contains(u"username"_s)) {
        s.FinishWithError(QString(), u"Сервис недоступен"_s);
        return;
    }
    // The expression gives null instead of failing when the document has no form. The label reads,
    // for example, "forms[0].username".
    auto field = [](const char *name) {
        return Ref(u"document.forms[0] ? document.forms[0].elements.namedItem(\"%1\") : null"_s.arg(QLatin1String(name)),
                   u"forms[0]."_s + QLatin1String(name));
    };
    r.Set(field("username"), r.Login());
    r.Set(field("password"), r.Password());
    if (!r.Submit(field("password"))) return;
    r.Store();
    if (!r.Open(UrlRoot(login) + u"portal/overview"_s)) return;
    r.Store();
    if (!r.Open(UrlRoot(login) + u"store/member/logout"_s)) return;
    r.Store();
    r.HandOver(u"SKYPE"_s);
}

// --- Megafon ------------------------------------------------------------------------------------------

void RequestMgfNewLK(TRequestSession &s) {
    TSteps r(s);
    r.Log(u"Авторизируемся в Мегафон: Новый личный кабинет"_s);
    s.SetScriptsEnabled(true);
    r.Log(u"Загружаем страницу для ввода логина и пароля"_s);
    // The sign-out address is opened to get the sign-in form. After the 500 ms wait, PageSource is
    // replaced by the outer HTML of the document as it now stands.
    if (!r.Open(MegafonCabinetAddress(u"logout/"_s))) return;
    s.EngineWait(500);
    s.PageSource = r.Browser().OuterHtml();
    r.Store();
    if (s.PageSource.contains(u"Код с картинки"_s)) {
        r.Log(u"Обнаружена капча. Выходим."_s);
        s.FinishWithError(QString(),
                          u"Сервер Мегафона просит ввести капчу (код с картинки). Автоматически это сделать невозможно!"_s);
        return;
    }
    // The index counts input elements in the first form; "|| null" turns a missing index into
    // null. Indices 1 and 3 take the login and the password.
    auto input = [](int index) {
        return Ref(u"document.forms[0] ? document.forms[0].getElementsByTagName(\"input\")[%1] || null : null"_s.arg(index),
                   u"forms[0] input[%1]"_s.arg(index));
    };
    // The loop repeats while the page still contains "j_username", at most four times. After
    // attempt 4 the condition "attempt < 4" fails, so the routine goes on to the remainders page
    // even if the form is still shown.
    int attempt = 0;
    do {
        ++attempt;
        r.Log(u"Вводим логин и пароль. Попытка: %1"_s.arg(attempt));
        r.Set(input(1), r.Login());
        r.Set(input(3), r.Password());
        if (!r.Run(u"document.forms[0].submit();"_s)) return;
        s.EngineWait(500);
        s.PageSource = r.Browser().OuterHtml();
        r.Store();
    } while (s.PageSource.contains(u"j_username"_s) && attempt < 4);
    r.Log(u"Переходим на страницу с остатками минут, Интернета, СМС"_s);
    if (!r.Open(MegafonCabinetAddress(u"remainders/"_s))) return;
    r.Store();
    r.Log(u"Уходим на парсинг"_s);
    r.HandOver(QString(), QString(), s.PageUrl, s.CurrentEntry.ShortName);
}

void RequestMgfMoscow_XML(TRequestSession &s) {
    TSteps r(s);
    // Nothing is stored for this routine. The reply's outer HTML and the session's PageSource go
    // straight to the processing under "MgfM2".
    if (!r.Post(MegafonMoscowBody(r.Login(), r.Password()), MegafonMoscowBalanceAddress())) return;
    // The parser reads the reply as it came.
    r.HandOver(r.Browser().OuterHtml(), s.PageSource, s.PageCookies, u"MgfM2"_s);
}

void RequestMgfMoscowAsGadjet(TRequestSession &s) {
    TSteps r(s);
    if (!r.Open(MegafonWidgetAddress())) return;
    r.Store();
    s.EngineWait(1000);
    r.Set(ById(u"login"_s), r.Login());
    r.Set(ById(u"password"_s), r.Password());
    // The submit control is found by the key "submit" rather than through a script expression.
    if (!r.Click(TElementRef::ByKey(u"submit"_s))) return;
    r.Store();
    // The extra 5000 ms wait happens only when the first reply already shows the balance text. The
    // stop check covers that wait. PageSource is passed as both texts.
    if (s.PageSource.contains(u"Ваш баланс"_s)) s.EngineWait(5000);
    if (r.Stopped()) return;
    r.HandOver(s.PageSource, s.PageSource, s.PageCookies, u"MgfAll"_s);
}

namespace {

// A robot service asked by a form post: the reply's texts go to the processing under `address`.
void RobotPost(TRequestSession &s, const QString &body, const QString &url, const QString &address) {
    // The reply is read as the document's outer HTML and inner text. An empty address makes the
    // processing use the page's own address.
    TSteps r(s);
    if (!r.Post(body, url)) return;
    QString page, second;
    r.DocumentTexts(page, second);
    r.HandOver(page, second, s.PageUrl, address.isEmpty() ? s.PageUrl : address);
}

// A robot service asked with the login and password in the address's query.
void RobotQuery(TRequestSession &s) {
    TSteps r(s);
    // The query address is opened without the no-cache parameter, exactly as
    // MegafonRobotQueryAddress built it.
    if (!r.Open(MegafonRobotQueryAddress(s.CurrentEntry.LoginURL, r.Login(), r.Password()), false)) return;
    QString page, second;
    r.BodyTexts(page, second);
    r.HandOver(page, second, s.PageCookies, s.PageUrl);
}

}  // namespace

void RequestMgfKavkaz_XML(TRequestSession &s) {
    // The suffix is dropped here, as TSteps::Login does, because RobotPost makes its own TSteps
    // later.
    const QString login = LoginWithoutSuffix(s.CurrentEntry.Login);
    RobotPost(s, MegafonRobotBody(login, s.CurrentEntry.Password), MegafonRobotAddress(s.CurrentEntry.LoginURL),
              u"MgfKV"_s);
}

void RequestMgfSZ_Widget(TRequestSession &s) {
    const QString login = LoginWithoutSuffix(s.CurrentEntry.Login);
    // The entry's short name is the handover address.
    RobotPost(s, MegafonWidgetServiceBody(login, s.CurrentEntry.Password), s.CurrentEntry.LoginURL,
              s.CurrentEntry.ShortName);
}

void RequestMgfVolga_XML(TRequestSession &s) {
    const QString login = LoginWithoutSuffix(s.CurrentEntry.Login);
    RobotPost(s, MegafonRobotBody(login, s.CurrentEntry.Password), s.CurrentEntry.LoginURL, u"MgfVolgaXML"_s);
}

void RequestMgfUral_XML(TRequestSession &s) {
    const QString login = LoginWithoutSuffix(s.CurrentEntry.Login);
    // With an empty address, RobotPost hands over under the page's own address.
    RobotPost(s, MegafonRobotBody(login, s.CurrentEntry.Password), s.CurrentEntry.LoginURL, QString());
}

// These four routines differ only in the entry's LoginURL, which RobotQuery reads.
void RequestMgfSZ_XML(TRequestSession &s) { RobotQuery(s); }
void RequestMgfCentr_XML(TRequestSession &s) { RobotQuery(s); }
void RequestMgfSib_XML(TRequestSession &s) { RobotQuery(s); }
void RequestMgfDV_XML(TRequestSession &s) { RobotQuery(s); }

namespace {

// The service-guide pages of Volga and the Urals: the sign-in form, then the account page.
void ServiceGuideCommon(TRequestSession &s, bool volga) {
    TSteps r(s);
    s.SetScriptsEnabled(true);
    if (!r.Open(s.CurrentEntry.LoginURL)) return;
    r.Store();
    r.Set(TElementRef::ByKey(u"LOGIN"_s), r.Login());
    if (volga) {
        r.Set(TElementRef::ByKey(u"PASSWD"_s), r.Password());
        // The twelfth element of LOGIN_FORM (index 11) is clicked. The "{elements: []}" fallback
        // makes the expression null when the form is missing.
        if (!r.Click(Ref(u"(document.getElementById(\"LOGIN_FORM\") || {elements: []}).elements[11] || null"_s,
                         u"LOGIN_FORM.elements[11]"_s)))
            return;
    } else {
        r.Set(TElementRef::ByKey(u"PASSWORD"_s), r.Password());
        if (!r.Submit(TElementRef::ByKey(u"PASSWORD"_s))) return;
    }
    r.Store();
    // Without "Баланс:" on the page, a closed session ends the request with the page attached. The
    // Volga error page is left through the bills menu. Any other page is handed over as it is.
    if (!s.PageSource.contains(u"Баланс:"_s)) {
        if (s.PageSource.contains(u"Сессия закрыта"_s)) {
            s.FinishWithError(s.PageSource, u"Ошибка Сервис-Гида: Сессия закрыта"_s);
            return;
        }
        if (volga && s.PageSource.contains(u"Произошла ошибка при работе с системой"_s)) {
            // the system's error page: the account is reached again through the bills menu
            r.Store();
            if (!r.Click(TElementRef::ByKey(u"menu_oper_id_BILLS_ORDER_FORM"_s))) return;
            // EngineWait reports nothing, so the stop is checked again before the page is read.
            s.EngineWait(1000);
            if (r.Stopped()) return;
        }
    }
    QString page, second;
    r.DocumentTexts(page, second);
    r.HandOver(page, second, s.PageCookies, s.PageUrl);
}

}  // namespace

void RequestMgfVolga_Common(TRequestSession &s) { ServiceGuideCommon(s, true); }
void RequestMgfUral_Common(TRequestSession &s) { ServiceGuideCommon(s, false); }

void RequestMgfDV_Common(TRequestSession &s) {
    const TEngineHooks &h = EngineHooks();
    // The hook may be unset; an unset hook counts as a hidden window.
    const bool windowShown = h.PhonesWindowVisible && h.PhonesWindowVisible();
    // Every path ends the request: either with this message, or with the thrown VlError below.
    if (OptionBool(TOption::ShowCaptchaOnlyIfInfoWindowVisible) && !windowShown) {
        s.FinishWithError(QString(), u"Показ капчи запрещен при закрытом информационном окне"_s);
        return;
    }
    // The Far East service guide asks for a picture code the program cannot enter: the
    // request ends as an unrecognised error.
    throw VlError(u"Непредвиденная ошибка: программа не должна быть в этой функции!!!"_s);
}

// --- operators selected by their sites ----------------------------------------------------------------

void RequestMotiv(TRequestSession &s) {
    TSteps r(s);
    const QString login = s.CurrentEntry.LoginURL;
    // The sign-in page is opened without the no-cache parameter.
    if (!r.Open(login, false)) return;
    r.Store();
    r.Set(TElementRef::ByKey(u"abnum"_s), r.Login());
    r.Set(TElementRef::ByKey(u"pass"_s), r.Password());
    // The focus call's result is not used; the function returns true whether or not the field was
    // found.
    r.Browser().EvalHelper(u"(function (e) { if (e && e.focus) e.focus(); return true; })(__vl.find(\"abnum\"))"_s);
    s.EngineWait(200);
    // The fourth input of the "formlogin" form is clicked; a missing form or input gives null.
    if (!r.Click(Ref(u"document.forms.namedItem(\"formlogin\") ? "
                     u"document.forms.namedItem(\"formlogin\").getElementsByTagName(\"input\")[3] || null : null"_s,
                     u"formlogin input[3]"_s)))
        return;
    r.Store();
    QString page, second;
    r.DocumentTexts(page, second);
    // The figures are handed over before the sign-out. Classification is then turned off again, so
    // the sign-out page is not classified, and its result is not checked. The destructor turns
    // classification back on afterwards.
    r.HandOver(page, second, s.PageCookies, s.PageUrl);
    // The cabinet's sign-out once the figures are read.
    s.ClassifyDocuments = false;
    r.Open(UrlRoot(login) + u"logout/"_s);
}

void RequestTMobile(TRequestSession &s) {
    TSteps r(s);
    const QString login = s.CurrentEntry.LoginURL;
    s.SetScriptsEnabled(true);
    if (!r.Open(UrlRoot(login) + u"login/"_s)) return;
    r.Set(TElementRef::ByKey(u"Login1:txtMSISDN"_s), r.Login());
    r.Set(TElementRef::ByKey(u"Login1:txtPassword"_s), r.Password());
    // The page's postback function submits the sign-in; Run waits for the page it loads.
    if (!r.Run(u"__doPostBack(\"Login1$btnLogin\",\"\")"_s)) return;
    if (!r.Open(UrlRoot(login) + u"Account/"_s)) return;
    QString page, second;
    r.BodyTexts(page, second);
    // Only the account page's body HTML is stored. The handover address is the entry's LoginURL,
    // not the page address.
    r.Store(page);
    r.HandOver(page, second, s.PageCookies, login);
}

void RequestUTEL(TRequestSession &s) {
    TSteps r(s);
    const QString login = s.CurrentEntry.LoginURL;
    if (!r.Open(login)) return;
    r.Store();
    r.Set(TElementRef::ByKey(u"LOGIN"_s), r.Login());
    r.Set(TElementRef::ByKey(u"PASSWORD"_s), r.Password());
    if (!r.Submit(TElementRef::ByKey(u"PASSWORD"_s))) return;
    r.Store();
    // Only when both the tariff text and the exit link are present does the routine wait, store
    // the page again and call the site's exit. That call goes through s.JS without waiting, unlike
    // Run.
    if (s.PageSource.contains(u"Тарифный план:"_s) && s.PageSource.contains(u"jumpTo('_exit')"_s)) {
        s.EngineWait(1000);
        if (r.Stopped()) return;
        r.Store();
        // The site's own sign-out; the sign-out address below follows at once.
        s.JS(u"jumpTo(\"_exit\")"_s);
    }
    if (!r.Open(UrlRoot(login) + u"?a=logout"_s)) return;
    r.Store();
    r.HandOver(u"UTEL"_s);
}

void RequestKyivstar(TRequestSession &s) {
    TSteps r(s);
    const QString login = s.CurrentEntry.LoginURL;
    if (!r.Open(login)) return;
    r.Store();
    r.Set(TElementRef::ByKey(u"user"_s), r.Login());
    r.Set(TElementRef::ByKey(u"password"_s), r.Password());
    // The form is submitted through the "user" field.
    if (!r.Submit(TElementRef::ByKey(u"user"_s))) return;
    r.Store();
    if (!r.Open(UrlRoot(login) + u"tbmb/logout/perform.do"_s)) return;
    r.Store();
    r.HandOver(u"kyivstar"_s);
}

void RequestVelcom(TRequestSession &s) {
    TSteps r(s);
    if (!r.Open(s.CurrentEntry.LoginURL)) return;
    r.Store();
    // This statement fills user_input_1 with "AUTH" on the first form and moves on; the fields are
    // then filled on the next page.
    if (!r.Run(u"document.mainForm.user_input_1.value=\"AUTH\"; jumpTo(\"_next\");"_s)) return;
    r.Store();
    const QString login = r.Login();
    // The login is split after its fifth character: "123456789" gives "12345" and "6789". A login
    // of five characters or fewer leaves the second field empty.
    r.Set(TElementRef::ByKey(u"user_input_1"_s), login.left(5));
    r.Set(TElementRef::ByKey(u"user_input_2"_s), login.mid(5));
    r.Set(TElementRef::ByKey(u"user_input_3"_s), r.Password());
    if (!r.Run(u"jumpTo(\"_next\")"_s)) return;
    r.Store();
    if (!r.Run(u"jumpTo(\"_root/USER_INFO\")"_s)) return;
    r.Store();
    if (!r.Run(u"jumpTo(\"_exit\")"_s)) return;
    r.Store();
    r.HandOver(u"Velcom"_s);
}

// --- LANBilling -----------------------------------------------------------------------------------------

void RequestLANBilling(TRequestSession &s) {
    TSteps r(s);
    // The address comes from the phone's extra setup, trimmed. A bare scheme counts the same as no
    // address.
    const QString address = PhonePointer(s.CurrentPhone).ExSetup.AddUrl.trimmed();
    if (address.isEmpty() || address == u"http://"_s || address == u"https://"_s) {
        s.FinishWithError(QString(), LanBillingNoAddressText());
        return;
    }
    if (!r.Post(LanBillingBody(r.Login(), r.Password()), address)) return;
    // The reply is shown as an XML tree: its lines without the tree's marks.
    const QString text =
        r.Browser().IsXmlDocument() ? r.Browser().InnerText() : r.Browser().BodyText();
    // An XML reply's inner text is taken, otherwise the body text. Both are stored without their
    // tree marks.
    r.Store(DropTreeMarks(text));
    r.HandOver(u"LanB"_s);
}

// --- the table ---------------------------------------------------------------------------------------------

namespace {

// One table row: the routine's name and the function run for it.
struct TNamed {
    const char16_t *Name;
    void (*Run)(TRequestSession &);
};

// Each name equals its function's name. The row order is the order OtherOperatorRoutineNames
// returns.
const TNamed Routines[] = {
    {u"RequestTele2", RequestTele2},
    {u"RequestSKYPE", RequestSKYPE},
    {u"RequestMgfNewLK", RequestMgfNewLK},
    {u"RequestMgfMoscow_XML", RequestMgfMoscow_XML},
    {u"RequestMgfMoscowAsGadjet", RequestMgfMoscowAsGadjet},
    {u"RequestMgfKavkaz_XML", RequestMgfKavkaz_XML},
    {u"RequestMgfSZ_Widget", RequestMgfSZ_Widget},
    {u"RequestMgfVolga_XML", RequestMgfVolga_XML},
    {u"RequestMgfUral_XML", RequestMgfUral_XML},
    {u"RequestMgfSZ_XML", RequestMgfSZ_XML},
    {u"RequestMgfCentr_XML", RequestMgfCentr_XML},
    {u"RequestMgfSib_XML", RequestMgfSib_XML},
    {u"RequestMgfDV_XML", RequestMgfDV_XML},
    {u"RequestMgfVolga_Common", RequestMgfVolga_Common},
    {u"RequestMgfUral_Common", RequestMgfUral_Common},
    {u"RequestMgfDV_Common", RequestMgfDV_Common},
    {u"RequestMotiv", RequestMotiv},
    {u"RequestTMobile", RequestTMobile},
    {u"RequestUTEL", RequestUTEL},
    {u"RequestKyivstar", RequestKyivstar},
    {u"RequestVelcom", RequestVelcom},
    {u"RequestLANBilling", RequestLANBilling},
};

}  // namespace

// A linear, case-sensitive search of the table. The returned routine ignores its string-list
// argument. An unknown name gives an empty TEngineRoutine.
TEngineRoutine OtherOperatorRoutine(const QString &name) {
    for (const TNamed &r : Routines)
        if (name == QStringView(r.Name)) return [run = r.Run](TRequestSession &s, const QStringList &) { run(s); };
    return {};
}

QStringList OtherOperatorRoutineNames() {
    QStringList names;
    // Names are converted from the table's UTF-16 literals in table order.
    for (const TNamed &r : Routines) names << QString::fromUtf16(r.Name);
    return names;
}
