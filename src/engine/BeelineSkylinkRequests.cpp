#include "BeelineSkylinkRequests.h"
#include "Errors.h"
#include "Globals.h"
#include "OperatorAddresses.h"
#include "PhoneRecords.h"
#include "common.h"

using namespace Qt::StringLiterals;

namespace {

bool Stopped(TRequestSession &s) {
    return RunFlags().StopRequest || RunFlags().Terminating || !s.TimeOutTimer.isActive();
}

// The document-complete behaviour is "recording only" while a routine drives the site, and
// classifying again when it ends, whatever happens.
class TRecordingOnly {
public:
    explicit TRecordingOnly(TRequestSession &s) : m_s(s) { m_s.ClassifyDocuments = false; }
    ~TRecordingOnly() { End(); }
    void End() { m_s.ClassifyDocuments = true; }

private:
    TRequestSession &m_s;
};

// Starts what loads the next document and waits for it; false when the request was stopped
// or timed out meanwhile.
template <typename F>
bool Await(TRequestSession &s, F &&start) {
    s.DocumentDone = false;
    start();
    s.WaitForDocument();
    return !Stopped(s);
}

bool Open(TRequestSession &s, const QString &address) {
    return Await(s, [&] { s.NavigateNoCache(address, false); });
}

// One of the routine's fixed waits; it ends early on stop and time-out.
bool Pause(TRequestSession &s, int ms) {
    const quint64 until = Clock().TickMs() + quint64(qint64(ms) * s.WaitPercent / 100);
    while (Clock().TickMs() < until && !Stopped(s)) Wait(20);
    return !Stopped(s);
}

// The page as loaded goes into the phone's page list.
void Store(TRequestSession &s) { TRequestSession::AddLoadedPage(IssaArray(s.CurrentPhone).Pages, s.PageSource); }
// The page as its scripts have drawn it by now (a page that fills itself in after loading):
// the engine's outer HTML of the document at this moment.
void StoreNow(TRequestSession &s) {
    s.PageSource = s.Browser().OuterHtml();
    Store(s);
}
// The corporate service's pages are read with markers written the way the service writes
// its pages (a no-break space as "&nbsp;"): they are kept in the engine's outer HTML, which
// writes a no-break space that way whatever the service sent.
void StoreOuterHtml(TRequestSession &s) { TRequestSession::AddLoadedPage(IssaArray(s.CurrentPhone).Pages, s.Browser().OuterHtml()); }

TElementRef ById(const QString &id) {
    return TElementRef{u"document.getElementById("_s + JsLiteral(id) + u')', u"с id \""_s + id + u'"'};
}

// The login as the forms take it (without the duplicate-login suffix); the password as typed.
QString Login(const TRequestSession &s) { return CleanLogin(s.CurrentEntry.Login); }
const QString &Password(const TRequestSession &s) { return s.CurrentEntry.Password; }

void HandOver(TRequestSession &s, TRecordingOnly &recording, const QString &tag) {
    recording.End();
    s.ProcessReceiveDocument(QString(), QString(), QString(), tag);
}

}  // namespace

QString SkyPoint2SignInAddress(const QString &loginUrl) {
    const bool web = loginUrl.startsWith(u"http://"_s, Qt::CaseInsensitive) ||
                     loginUrl.startsWith(u"https://"_s, Qt::CaseInsensitive);
    return (web ? UrlRoot(loginUrl) : OperatorSiteRoot(u"SkylinkRegions"_s)) + u"login_form.aspx"_s;
}

void RequestBeeNewLK(TRequestSession &s) {
    TRecordingOnly recording(s);
    TWebBrowser &b = s.Browser();
    const QString site = OperatorSiteRoot(u"BeelineCabinet"_s);
    s.AddLogLine(u"Сначала выходим из ЛК"_s);
    if (!Open(s, site + u"logout/"_s)) return;
    Store(s);
    s.AddLogLine(u"Теперь выходим на страницу ввода логина и пароля"_s);
    if (!Pause(s, 1000)) return;
    if (!Open(s, site + u"login/"_s)) return;
    Store(s);
    if (!Pause(s, 15000)) return;
    s.AddLogLine(u"Вводим номер телефона и пароль"_s);
    b.SetElementValue(ById(u"login"_s), Login(s));
    b.SetElementValue(ById(u"password-lk"_s), Password(s));
    if (!Await(s, [&] { b.ClickElement(TElementRef::ByKey(u"submitLabel"_s)); })) return;
    s.AddLogLine(u"Ждем всю динамику"_s);
    if (!Pause(s, 30000)) return;
    s.AddLogLine(u"Закончили ждать"_s);
    s.AddLogLine(u"Сейчас буду забирать контент страницы"_s);
    StoreNow(s);
    s.AddLogLine(u"Контент забран"_s);
    s.AddLogLine(u"Выходим из личного кабинета"_s);
    if (!Open(s, site + u"logout/"_s)) return;
    s.AddLogLine(u"Уходим на парсинг"_s);
    HandOver(s, recording, s.CurrentEntry.ShortName);
}

void RequestBeeCorporative(TRequestSession &s) {
    TRecordingOnly recording(s);
    TWebBrowser &b = s.Browser();
    if (!Open(s, s.CurrentEntry.LoginURL)) return;
    StoreOuterHtml(s);
    b.SetElementValue(TElementRef::ByKey(u"userName"_s), Login(s));
    b.SetElementValue(TElementRef::ByKey(u"password"_s), Password(s));
    if (!Await(s, [&] { s.JS(u"submitForm(\"null\", \"null\", \"EcareLoginForm\", \"false\")"_s); })) return;
    if (!Await(s, [&] { s.JS(u"doEcareLinkSubmit(\"navigateMenu.do\", \"_navigation_primaryMenu=billing\",\"true\")"_s); }))
        return;
    StoreOuterHtml(s);
    if (!Await(s, [&] {
            s.JS(u"doEcareLinkSubmit(\"/loadUnbilledAction.do\",\"_navigation_secondaryMenu=billing.unbilledCalls\",\"true\")"_s);
        }))
        return;
    StoreOuterHtml(s);
    if (!Await(s, [&] { s.JS(u"submitForm(this, \"unbilledCharge\",\"SubscriberFilterForm\",\"null\")"_s); })) return;
    StoreOuterHtml(s);
    HandOver(s, recording, s.CurrentEntry.ShortName);
}

void SkyPoint2(TRequestSession &s) {
    TRecordingOnly recording(s);
    TWebBrowser &b = s.Browser();
    const QString signIn = SkyPoint2SignInAddress(s.CurrentEntry.LoginURL);
    if (!Open(s, signIn)) return;
    Store(s);
    b.SetElementValue(TElementRef::ByKey(u"ctl00$pageContent$TextBox1"_s), Login(s));
    b.SetElementValue(TElementRef::ByKey(u"ctl00$pageContent$TextBox2"_s), Password(s));
    if (!Await(s, [&] { b.ClickElement(TElementRef::ByKey(u"ctl00$pageContent$ImageButton1"_s)); })) return;
    Store(s);
    if (!Open(s, UrlRoot(signIn) + u"abandon.aspx"_s)) return;
    Store(s);
    HandOver(s, recording, u"SkyP2"_s);
}

void RequestSkylinkLK(TRequestSession &s) {
    TRecordingOnly recording(s);
    TWebBrowser &b = s.Browser();
    if (!Open(s, OperatorSiteRoot(u"Skylink"_s))) return;
    Store(s);
    if (!Pause(s, 5000)) return;
    b.SetElementValue(TElementRef::ByTag(u"input"_s, 8), Login(s));
    b.SetElementValue(TElementRef::ByTag(u"input"_s, 9), Password(s));
    if (!Await(s, [&] { b.ClickElement(TElementRef::ByTag(u"input"_s, 11)); })) return;
    Store(s);
    HandOver(s, recording, u"SkyP3"_s);
}

void RequestSkylinkNew(TRequestSession &s) {
    TRecordingOnly recording(s);
    TWebBrowser &b = s.Browser();
    if (!Open(s, OperatorSiteRoot(u"Skylink"_s))) return;
    Store(s);
    if (!Pause(s, 1000)) return;
    b.SetElementValue(ById(u"context-help-modal-phone-control"_s), Login(s));
    b.SetElementValue(ById(u"context-help-modal-password-control"_s), Password(s));
    if (!Await(s, [&] { b.ClickElement(TElementRef::ByTag(u"input"_s, 21)); })) return;
    if (!Pause(s, 5000)) return;
    StoreNow(s);
    // The cabinet is the one RequestSkylinkLK reads; its pages go to the cabinet's reader.
    HandOver(s, recording, u"SkyP3"_s);
}

TEngineRoutine BeelineSkylinkRoutine(const QString &name) {
    using F = void (*)(TRequestSession &);
    static const QList<QPair<QString, F>> routines{
        {u"RequestBeeNewLK"_s, &RequestBeeNewLK},     {u"RequestBeeCorporative"_s, &RequestBeeCorporative},
        {u"SkyPoint2"_s, &SkyPoint2},                 {u"RequestSkylinkLK"_s, &RequestSkylinkLK},
        {u"RequestSkylinkNew"_s, &RequestSkylinkNew},
    };
    for (const auto &[n, f] : routines)
        if (n == name) return [f](TRequestSession &s, const QStringList &) { f(s); };
    return {};
}
