/*
 * Runs one balance request per phone through an embedded browser. SelectRoutine maps the operator
 * entry to a named routine and its arguments, RequestIssa clears the session and starts that
 * routine, and RequestInfoForPhoneID then waits until RequestDone is set, the time-out timer
 * stops, or a stop or termination is flagged. Routine names are looked up first in a table that
 * RegisterEngineRoutine fills, then among the engine's built-in routines. Each loaded page reaches
 * OnDocumentComplete, which records its source, URL and cookies and hands it to the
 * "ProcessReceiveDocument" routine; the record IssaArray(CurrentPhone) carries the outcome. Log
 * text has the passwords masked before it is written.
 */
#include "RequestSession.h"
#include "EngineRoutines.h"
#include "IssaFlow.h"
#include "Errors.h"
#include "Globals.h"
#include "OperatorAddresses.h"
#include "PhoneRecords.h"
#include "ProxySettings.h"
#include "SettingsFiles.h"
#include "SetupModel.h"
#include "TLogger.h"
#include "Win1251.h"
#include "common.h"
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

using namespace Qt::StringLiterals;

// --- routine table --------------------------------------------------------------------------

static QHash<QString, TEngineRoutine> &Routines() {
    // Function-local static, so the table exists on first use whatever the order of other static
    // initialisers.
    static QHash<QString, TEngineRoutine> table;
    return table;
}

// Inserting under a name already present replaces the earlier routine.
void RegisterEngineRoutine(const QString &name, TEngineRoutine routine) { Routines().insert(name, std::move(routine)); }
void UnregisterEngineRoutine(const QString &name) { Routines().remove(name); }
// True for a registered name, or for a name that has a non-empty built-in routine.
bool EngineRoutineExists(const QString &name) { return Routines().contains(name) || bool(BuiltInEngineRoutine(name)); }

QString RoutineMissingText(const QString &name) {
    return u"Способ запроса \"%1\" в этой версии программы ещё не реализован"_s.arg(name);
}

TEngineHooks &EngineHooks() {
    // The hooks start empty; every caller in this file checks each one before calling it.
    static TEngineHooks hooks;
    return hooks;
}

// The presence of this file, not its content, switches on SaveDebugPages.
QString DebugFlagFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + ProgramName() +
           u"/debug.flg"_s;
}

// --- routine selection ----------------------------------------------------------------------

QString SubstituteLoginPassword(const QString &text, const QString &login, const QString &password) {
    // Replaces the placeholders with the values as given, with no encoding and case-sensitive tag
    // matching; SelectRoutine uses the encoded variant for addresses and bodies.
    QString r = text;
    r.replace(u"<%PhoneNumber%>"_s, login, Qt::CaseSensitive);
    r.replace(u"<%Password%>"_s, password, Qt::CaseSensitive);
    return r;
}

QString AddNoCacheParameter(const QString &address, quint32 number) {
    return address + (address.contains(u'?') ? u'&' : u'?') + u"vl_no_cache="_s + QString::number(number % 1000000);
}

static bool Ci(const QString &text, const QString &part) {
    // QString::contains of an empty text is true, so an empty host or address from the operator
    // tables would match every address; here it matches none.
    return !part.isEmpty() && text.contains(part, Qt::CaseInsensitive);
}

bool NeedsFormContentType(const TIssaUrlInfo &e) {
    // The address is lower-cased once for the plain contains checks; the Ci checks ignore case in
    // any event.
    const QString a = e.LoginURL.toLower();
    return a.contains(u"quilmorantex"_s) || Ci(a, OperatorSiteHost(u"Santel"_s)) ||
           e.ShortName.toLower().contains(u"ifon"_s) || a.contains(u"mobifon/userdata/personal"_s) ||
           Ci(a, OperatorSiteHost(u"Kuban"_s)) || Ci(a, OperatorSiteHost(u"MegafonNwSg"_s));
}

// The rules are tried in order and the first match wins, so moving one changes which operator gets
// which routine. Scripts is 1 to turn page scripts on, 0 to turn them off, and -1 to leave them as
// they are (see RequestIssa).
TRoutineChoice SelectRoutine(const TIssaUrlInfo &e) {
    const QString a = e.LoginURL;
    const QString sn = e.ShortName;
    const QString login = CleanLogin(e.Login);
    TRoutineChoice c;
    if (!e.PluginFile.isEmpty()) {
        // A library plugin is a shared object (".so"; ".dll" names one too); a script plugin
        // ends with ".jsvl". The plugin gets the login as it is (without the duplicate-login
        // suffix): it encodes the values itself for the script or the request text.
        const QString ext = QFileInfo(e.PluginFile).suffix().toLower();
        // A plugin with any other extension leaves Routine empty, and RequestIssa then logs that
        // no method was chosen and lets the request run into the time-out.
        if (ext == u"dll"_s || ext == u"so"_s) c.Routine = u"RequestIssaPluginDLL"_s;
        else if (ext == u"jsvl"_s) c.Routine = u"RequestIssaPluginJS"_s;
        // This branch sets neither Rule nor Scripts, so both keep TRoutineChoice's defaults.
        c.Args = {AbsolutePath(e.PluginFile), LoginWithoutSuffix(e.Login), e.Password};
        return c;
    }
    // Fills every field of the one choice and returns a copy of it, so each rule below is a single
    // return.
    auto pick = [&](int rule, int scripts, const QString &routine, const QStringList &args = {}) {
        c.Rule = rule;
        c.Scripts = scripts;
        c.Routine = routine;
        c.Args = args;
        return c;
    };
    const QString host = [&](const char *site) { return OperatorSiteHost(QLatin1String(site)); }("Kyivstar");
    // The name check needs a non-empty name, so an entry without a name does not match an empty
    // static name.
    if (e.Name == StaticOperator(u"LanB"_s).Name && !e.Name.isEmpty()) return pick(1, 0, u"RequestLANBilling"_s);
    if (a.contains(u"t-mobile"_s)) return pick(2, 0, u"RequestTMobile"_s);
    if (a == OperatorSiteRoot(u"UtelCabinet"_s)) return pick(3, 1, u"RequestUTEL"_s);
    if (a.contains(host)) return pick(4, 1, u"RequestKyivstar"_s);
    if (a == OperatorSiteRoot(u"Velcom"_s)) return pick(5, 1, u"RequestVelcom"_s);
    // Exact, case-sensitive short names, as (rule, short name, scripts, routine); the static table
    // is built once.
    static const QList<std::tuple<int, QString, int, QString>> byName{
        {6, u"MgfLK"_s, 1, u"RequestMgfNewLK"_s},         {7, u"MgfKV"_s, 1, u"RequestMgfKavkaz_XML"_s},
        {8, u"iFon2"_s, 1, u"RequestMgfSZ_Widget"_s},     {9, u"MgfM2"_s, 1, u"RequestMgfMoscow_XML"_s},
        {10, u"MgfAll"_s, 1, u"RequestMgfMoscowAsGadjet"_s}, {11, u"SkyP2"_s, 1, u"SkyPoint2"_s},
        {12, u"SkyM"_s, 0, u"SkyPoint2"_s},               {13, u"SkyM2"_s, 0, u"RequestSkylinkLK"_s},
        {14, u"МтсЛК"_s, 1, u"RequestMtsLK"_s},           {15, u"МтсM"_s, 1, u"RequestMtsIP"_s},
        {16, u"МтсLkIp"_s, 1, u"RequestMtsLkAndIp"_s},    {17, u"BeeNew"_s, 1, u"RequestBeeNewLK"_s},
        {18, u"TELE2"_s, 1, u"RequestTele2"_s},
    };
    for (const auto &[rule, name, scripts, routine] : byName)
        if (sn == name) return pick(rule, scripts, routine);
    if (a == StaticOperator(u"SKYPE"_s).LoginURL && !a.isEmpty()) return pick(19, 1, u"RequestSKYPE"_s);
    if (sn == u"BeeС"_s) return pick(20, 1, u"RequestBeeCorporative"_s);
    // For RoutineNavigate the second argument "1" asks NavigateNoCache to add the no-cache
    // parameter.
    if (Ci(a, StaticOperator(u"MgfML"_s).LoginURL)) return pick(21, 1, RoutineNavigate, {a, u"1"_s});
    if (Ci(a, u"mts-test.html"_s)) return pick(22, -1, RoutineNavigate, {a, u"1"_s});
    if (sn.compare(u"SkyP"_s, Qt::CaseInsensitive) == 0) return pick(23, -1, u"RequestSkylinkNew"_s);
    if (sn == u"Custom"_s) return pick(24, -1, u"CustomOperatorQuery"_s);
    if (a == StaticOperator(u"SkyE"_s).LoginURL && !a.isEmpty()) return pick(25, -1, u"SkyPoint2"_s);
    // RoutineFirstPage goes to LoadFirstPage, which also rewrites "function=is_login" to
    // "function=is_newlog".
    if (Ci(a, u"=is_newlog"_s)) return pick(26, -1, RoutineFirstPage, {a});
    if (Ci(a, OperatorSiteRoot(u"MtsCompany"_s))) return pick(27, -1, RoutineFirstPage, {a});
    if (Ci(a, OperatorSiteHost(u"BmTelecom"_s))) return pick(28, -1, RoutineFirstPage, {a});
    if (Ci(a, u"vellora.html"_s)) return pick(29, -1, RoutineFirstPage, {a});
    if (sn == u"Kyiv"_s) return pick(30, -1, RoutineFirstPage, {a});
    if (sn == u"BeeU"_s) return pick(31, 1, RoutineFirstPage, {a});
    const bool trayInfo = a.contains(u"TRAY_INFO"_s);
    if (Ci(a, OperatorSiteHost(u"MegafonDvSg"_s)))
        return pick(32, -1, trayInfo ? u"RequestMgfDV_XML"_s : u"RequestMgfDV_Common"_s);
    // Without "TRAY_INFO" the routine name is empty, and RequestIssa logs that no method was
    // chosen and waits for the time-out.
    if (Ci(a, OperatorSiteHost(u"MegafonCentrSg"_s))) return pick(33, -1, trayInfo ? u"RequestMgfCentr_XML"_s : QString());
    if (Ci(a, OperatorSiteHost(u"MegafonUralSg"_s)))
        return pick(34, -1, trayInfo ? u"RequestMgfUral_XML"_s : u"RequestMgfUral_Common"_s);
    if (Ci(a, OperatorSiteHost(u"MegafonVolgaSg"_s)))
        return pick(35, -1, trayInfo ? u"RequestMgfVolga_XML"_s : u"RequestMgfVolga_Common"_s);
    if (Ci(a, OperatorSiteHost(u"MegafonSibSg"_s))) return pick(36, -1, trayInfo ? u"RequestMgfSib_XML"_s : QString());
    if (Ci(a, OperatorSiteHost(u"MegafonNwSg"_s))) return pick(37, -1, u"RequestMgfSZ_XML"_s);
    if (Ci(a, OperatorSiteHost(u"Motiv"_s))) return pick(38, -1, u"RequestMotiv"_s);
    if (Ci(a, u"index.phtml"_s)) return pick(39, -1, RoutineFirstPage, {a});
    // The login and password go into addresses and form bodies form-encoded, so that "&",
    // "=", "+", "%", "#" or a blank in them reach the site as typed.
    if (a.contains(u"<%PhoneNumber%>"_s))
        return pick(40, -1, RoutineNavigate, {SubstituteLoginPasswordEncoded(a, login, e.Password), u"1"_s});
    if (sn == u"AltPh"_s) return pick(41, -1, RoutinePost, {AltPhLoginBody(login, e.Password), a, u"1"_s});
    // Rule 42 covers both cases. When the entry has a login text, its substituted body is posted,
    // with the form content type only for the sites NeedsFormContentType lists. Otherwise the
    // address is navigated without the no-cache parameter.
    const QString body = SubstituteLoginPasswordEncoded(e.LoginStr, login, e.Password);
    if (!body.isEmpty())
        return pick(42, -1, RoutinePost, {body, a, NeedsFormContentType(e) ? u"1"_s : u"0"_s});
    return pick(42, -1, RoutineNavigate, {a, u"0"_s});
}

// --- the session ----------------------------------------------------------------------------

static QString CertificateCodeText(int type) {
    // Only these three codes get names; any other code is logged as its number.
    switch (type) {
    case -201: return u"ERROR_INTERNET_SEC_CERT_DATE_INVALID"_s;
    case -200: return u"ERROR_INTERNET_SEC_CERT_CN_INVALID"_s;
    case -202: return u"ERROR_INTERNET_INVALID_CA"_s;
    default: return QString::number(type);
    }
}

// Hosts whose invalid certificate the user accepts knowingly: [Connection]
// "AcceptCertificateHosts", host names separated by ";", "," or blanks.
static bool HostCertificateAccepted(const QString &host) {
    const QString list = OptionText(TOption::AcceptCertificateHosts);
    static const QRegularExpression sep(u"[;,\\s]+"_s);
    for (const QString &h : list.split(sep, Qt::SkipEmptyParts))
        if (h.compare(host, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString CertificateRejectedText(const QString &host, const QString &problem) {
    return u"Сертификат сайта %1 недействителен (%2), страница не загружена. Принять сертификат этого сайта можно, "
           u"указав его в настройке \"AcceptCertificateHosts\" раздела [Connection]"_s.arg(host, problem);
}

// Called once per session object from its constructor: the proxy is applied before the browser
// exists, then certificates accepted earlier are checked again against the current host list.
void PrepareProgramBrowserSession() {
    // The proxy settings hold for the whole browser session; they take effect for the pages
    // loaded from now on.
    ApplyProxySettings();
    TWebBrowser::ReviewAcceptedCertificates(HostCertificateAccepted);
}

void UseProgramBrowserRules(TWebBrowser &b) {
    b.AcceptCertificateFor = HostCertificateAccepted;
    // Returning false when no proxy user name is set offers no credentials; the password is read
    // only when there is a user.
    b.ProxyCredentials = [](QString &user, QString &password) {
        user = Setup().Text(TSetting::edProxy_UserName);
        if (user.isEmpty()) return false;
        password = Setup().Text(TSetting::edProxy_UserPass);
        return true;
    };
}

// The three timers are single-shot. RecheckTimer (10 s) and LightTimer (1 s) each run the routine
// of the same name once per start, and the time-out timer's interval is set per request in
// RequestInfoForPhoneID.
TRequestSession::TRequestSession(QObject *parent) : QObject(parent) {
    PrepareProgramBrowserSession();
    m_browser = new TWebBrowser(this);
    TimeOutTimer.setSingleShot(true);
    RecheckTimer.setSingleShot(true);
    RecheckTimer.setInterval(10000);
    LightTimer.setSingleShot(true);
    LightTimer.setInterval(1000);
    connect(&TimeOutTimer, &QTimer::timeout, this, [this] { GuardEntry([this] { OnTimeOut(); }); });
    connect(&RecheckTimer, &QTimer::timeout, this, [this] { GuardEntry([this] { RunRoutine(u"RecheckTimer"_s, {}); }); });
    connect(&LightTimer, &QTimer::timeout, this, [this] { GuardEntry([this] { RunRoutine(u"LightTimer"_s, {}); }); });

    TWebBrowser &b = *m_browser;
    UseProgramBrowserRules(b);
    SettleDetection = OptionBool(TOption::SettleDetection);
    // Clamps the quiet time to 10..5000 ms; for example 0 becomes 10 and 9000 becomes 5000.
    SettleQuietMs = qBound(10, OptionInt(TOption::SettleQuietMs), 5000);
    if (SettleDetection) b.TrackSettling();
    connect(&b, &TWebBrowser::BeforeNavigate, this, [this](const QString &a) { AddLogLine(u"Ожидается URL: "_s + a); });
    connect(&b, &TWebBrowser::DocumentComplete, this, &TRequestSession::OnDocumentComplete);
    connect(&b, &TWebBrowser::NavigationFailed, this, [this](const QString &a) {
        AddLogLine(u"Не удалось загрузить URL: "_s + a);
        // A page whose certificate was rejected ends the request with the reason; waiting
        // on would only end in the time-out.
        if (m_rejectedHost.isEmpty() || QUrl(a).host().compare(m_rejectedHost, Qt::CaseInsensitive) != 0) return;
        const QString text = m_rejectedText;
        m_rejectedHost.clear();
        // Nothing is recorded once the request has ended, by time-out or by a result already set.
        if (!TimeOutTimer.isActive() || RequestDone) return;
        TIssa &r = IssaArray(CurrentPhone);
        r.Status = StatusFailed;
        r.ErrorMsg = text;
        RequestDone = true;
    });
    connect(&b, &TWebBrowser::NewWindowRefused, this, [this](int method, const QString &) {
        AddLogLine(u"Пресечена попытка открыть новое окно (метод %1)"_s.arg(method));
    });
    connect(&b, &TWebBrowser::DialogSuppressed, this,
            [this](int kind, const QString &) { AddLogLine(u"Пресечена попытка открыть диалог %1"_s.arg(kind)); });
    connect(&b, &TWebBrowser::DownloadRefused, this, [this](const QString &) {
        AddLogLine(u"Была попытка открыть диалоговое окно \"Сохранить файл как...\""_s);
    });
    connect(&b, &TWebBrowser::CertificateProblem, this,
            [this](const QString &address, const QString &description, int code, bool accepted) {
                AddLogLine(u"На сайте предупреждение безопасности (сертификат, редирект и подобное). Код ошибки: %1"_s.arg(
                    CertificateCodeText(code)));
                const QString host = QUrl(address).host();
                AddLogLine((accepted ? u"Сертификат принят по настройке: %1 (%2)"_s : u"Сертификат отклонён: %1 (%2)"_s)
                               .arg(host, description));
                if (accepted) return;
                // Kept for the NavigationFailed handler, which ends the request with this text
                // when the load of that host fails.
                m_rejectedHost = host;
                m_rejectedText = CertificateRejectedText(host, description);
            });
    connect(&b, &TWebBrowser::AuthenticationRefused, this,
            [this](const QString &a) { AddLogLine(u"Запрос авторизации сайта отклонён: "_s + a); });
}

TRequestSession::~TRequestSession() = default;

// WaitPercent scales every engine wait; for example 150 turns 2000 ms into 3000 ms. The 64-bit
// product avoids overflow for large waits.
int TRequestSession::ScaledWaitMs(int ms) const { return int(qint64(ms) * WaitPercent / 100); }

// Without settle detection this is a fixed wait. With it, the wait ends when the page has been
// quiet for min(limit, SettleQuietMs) or when the limit passes; for example, a limit of 3000 with
// quiet time 500 can end after half a second of rest.
void TRequestSession::EngineWait(int ms) {
    const int limit = ScaledWaitMs(ms);
    if (!SettleDetection) {
        Wait(limit);
        return;
    }
    m_browser->WaitSettled(limit, qMin(limit, SettleQuietMs));
}

// Each password (the entry's and the proxy's) is replaced in its plain, JavaScript-escaped, UTF-8
// percent-encoded and Windows-1251 percent-encoded forms. Empty secrets and forms are skipped,
// because replacing an empty text would insert "***" between every character.
QString TRequestSession::MaskSecrets(const QString &text) const {
    QString r = text;
    const QStringList secrets{CurrentEntry.Password, Setup().Text(TSetting::edProxy_UserPass)};
    for (const QString &s : secrets) {
        if (s.isEmpty()) continue;
        const QStringList forms{s, EscapeJs(s), QString::fromLatin1(QUrl::toPercentEncoding(s)),
                                QString::fromLatin1(ToCp1251(s).toPercentEncoding())};
        for (const QString &f : forms)
            if (!f.isEmpty()) r.replace(f, u"***"_s);
    }
    return r;
}

// The masked, time-stamped line is kept newest first in m_logLines, written to the program log and
// sent through LogLineAdded.
void TRequestSession::AddLogLine(const QString &text) {
    const QString line = Clock().Now().toString(u"HH:mm:ss"_s) + u": "_s + MaskSecrets(text);
    m_logLines.prepend(line);
    Log(line);
    emit LogLineAdded(line);
}

// A text that is not a whole number gives 3 minutes and the text "3"; for example " 5 " gives 5
// and "5". A negative number is passed through, and the caller clamps it to 0.
int TRequestSession::TimeOutMinutes(QString *asText) const {
    const QString t = Setup().Text(TSetting::edTimeOutMinutes).trimmed();
    bool ok = false;
    const int m = t.toInt(&ok);
    if (asText) *asText = ok ? t : u"3"_s;
    return ok ? m : 3;
}

// Stopping the timer is the time-out signal itself: every loop and check in this file reads an
// inactive TimeOutTimer as "timed out".
void TRequestSession::OnTimeOut() {
    TimeOutTimer.stop();
    RunFlags().TimedOut = true;
    m_browser->Stop();
}

// --- primitives -----------------------------------------------------------------------------

void TRequestSession::SetScriptsEnabled(bool on) {
    // The wait gives the browser time to apply the script setting before the next navigation.
    m_browser->SetScriptsEnabled(on);
    // Switching scripts starts no load: with settle detection the wait ends as soon as the
    // page is at rest, without a quiet time of its own.
    if (SettleDetection) m_browser->WaitSettled(ScaledWaitMs(100), 0);
    else EngineWait(100);
}

void TRequestSession::NavigateNoCache(const QString &address, bool addNoCache) {
    Guarded(u"TfrmWB.NavigateNoCache"_s, [&] {
        // The random number is below 1000000, so it fits the six-digit no-cache value.
        const QString a = addNoCache ? AddNoCacheParameter(address, QRandomGenerator::global()->bounded(1000000u)) : address;
        m_browser->Navigate(a, TWebBrowser::navNoHistory | TWebBrowser::navNoReadFromCache | TWebBrowser::navNoWriteToCache);
    });
}

// Posting never adds history flags, unlike NavigateNoCache; the header is sent only when
// formContentType is set.
void TRequestSession::PostWithWebBrowser(const QString &postData, const QString &address, bool formContentType) {
    Guarded(u"TfrmWB.PostWithWebBrowser"_s, [&] {
        // The body goes as the program's texts are written: Windows-1251 bytes.
        m_browser->Navigate(address, TWebBrowser::navNoReadFromCache | TWebBrowser::navNoWriteToCache, ToCp1251(postData),
                            formContentType ? u"Content-Type: application/x-www-form-urlencoded\n\r"_s : QString());
    });
}

void TRequestSession::JS(const QString &statement) {
    try {
        m_browser->ExecScript(statement);
    } catch (...) {
        // The statement is masked before it goes into the error text, since scripts often carry
        // the password.
        throw VlError(u"TfrmWB.JS -- > "_s + ExceptionMessage(std::current_exception()) +
                      u"Ошибка при выполнении команды: "_s + MaskSecrets(statement));
    }
}

// For example, format "f('%s',%d)%%" with values {"a","2"} gives "f('a',2)%". A placeholder beyond
// the last value becomes empty text, and any other "%x", or a "%" at the very end, is kept as
// written.
void TRequestSession::JSFormat(const QString &format, const QStringList &values) {
    // "%s" and "%d" take the values in order; "%%" is a percent sign.
    QString out;
    int next = 0;
    for (int i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size()) {
            const QChar k = format[i + 1];
            if (k == u'%') { out += u'%'; ++i; continue; }
            if (k == u's' || k == u'd') { out += values.value(next++); ++i; continue; }
        }
        out += format[i];
    }
    JS(out);
}

// Polls every 50 ms. The caller must clear DocumentDone before it navigates, as RequestIssa does,
// or the wait returns at once.
void TRequestSession::WaitForDocument() {
    while (!DocumentDone && !RunFlags().StopRequest && !RunFlags().Terminating && TimeOutTimer.isActive()) Wait(50);
}

// The cookie string is split at ";" and blanks, and the name matches exactly, case included. A
// missing cookie and an empty value both give an empty text, and items starting with "=" are
// skipped.
QString TRequestSession::GetCookieValue(const QString &name) {
    static const QRegularExpression sep(u"[; ]"_s);
    for (const QString &item : m_browser->Cookie().split(sep, Qt::SkipEmptyParts)) {
        const int eq = item.indexOf(u'=');
        if (eq > 0 && item.left(eq) == name) return item.mid(eq + 1);
    }
    return QString();
}

void TRequestSession::SetCookieValue(const QString &name, const QString &value, const QString &path) {
    // For example ("sid", "42", "/") gives "sid=42; Path=/", and an empty path gives "sid=42;".
    m_browser->SetCookie(u"%1=%2;%3"_s.arg(name, value, path.isEmpty() ? QString() : u" Path="_s + path));
}

void TRequestSession::AddLoadedPage(QStringList &pages, const QString &text) {
    // A page whose body is empty ("<body></body>", in any case) is not kept.
    if (!text.contains(u"<body></body>"_s, Qt::CaseInsensitive)) pages.append(text);
}

// Marks the record as refused by the site rather than failed, and ends the wait in
// RequestInfoForPhoneID through RequestDone.
void TRequestSession::FinishWithError(const QString &page, const QString &message) {
    TIssa &r = IssaArray(CurrentPhone);
    if (!page.isEmpty()) AddLoadedPage(r.Pages, page);
    r.Status = StatusRefused;
    r.ErrorMsg = message;
    RequestDone = true;
}

// Writes a page log. Logs that carry cookies are readable by the user only.
static bool WritePageLog(const QString &path, const QString &text, bool privateFile) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (privateFile) f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(ToCp1251(text));
    return f.commit();
}

// Runs only when SaveLogFiles is on. The millisecond time stamp in the name keeps pages saved
// within the same second apart, and with SaveUrlAndCookies the URL and cookies are appended as
// HTML comments and the file is made owner-only.
void TRequestSession::SaveHtmlLog(const QString &text) {
    Guarded(u"TfrmWB.SaveHtmlLog"_s, [&] {
        if (!OptionBool(TOption::SaveLogFiles)) return;
        const bool withCookies = OptionBool(TOption::SaveUrlAndCookies);
        QString t = text;
        if (withCookies)
            t += u"\r\n\r\n<!-- URL: "_s + PageUrl + u" -->"_s + u"\r\n\r\n<!-- Cookies: "_s + PageCookies + u" -->"_s;
        const QString name = WorkDir() + Clock().Now().toString(u"yy-MM-dd_HH-mm-ss-zzz"_s) + u".html"_s;
        if (!WritePageLog(name, t, withCookies)) Log(u"Не удалось записать файл "_s + name, true);
    });
}

// Each run overwrites the fixed file names and the numbered Page_N files. All are owner-only,
// because they can hold session data.
void TRequestSession::SaveDebugPages(const QString &source, const QStringList &pages) {
    Guarded(u"TfrmWB.SaveDebugPages"_s, [&] {
        if (!QFileInfo::exists(DebugFlagFile())) return;
        WritePageLog(WorkDir() + u"HtmlSource.html"_s, source, true);
        WritePageLog(WorkDir() + u"AllPages.html"_s, pages.join(QString()), true);
        for (int i = 0; i < pages.size(); ++i) WritePageLog(WorkDir() + u"Page_%1.html"_s.arg(i + 1), pages[i], true);
    });
}

// A registered routine shadows a built-in one of the same name. A name found in neither ends the
// request as failed with the "not implemented" text, and that text is also logged.
void TRequestSession::RunRoutine(const QString &name, const QStringList &args) {
    Guarded(u"TfrmWB."_s + name, [&] {
        // A registered routine comes first; then the engine's own.
        const auto it = Routines().constFind(name);
        // The built-in routine is looked up only when no registered one exists.
        const TEngineRoutine builtIn = it == Routines().constEnd() ? BuiltInEngineRoutine(name) : TEngineRoutine();
        if (it == Routines().constEnd() && !builtIn) {
            AddLogLine(RoutineMissingText(name));
            TIssa &r = IssaArray(CurrentPhone);
            r.Status = StatusFailed;
            r.ErrorMsg = RoutineMissingText(name);
            RequestDone = true;
            return;
        }
        const TEngineRoutine routine = builtIn ? builtIn : *it;  // a copy: the routine may change the table
        routine(*this, args);
    });
}

void TRequestSession::ProcessReceiveDocument(const QString &page, const QString &text, const QString &cookies,
                                             const QString &address) {
    // Pages are handed over to a routine of that name, with the page, text, cookies and address as
    // its four arguments.
    RunRoutine(u"ProcessReceiveDocument"_s, {page, text, cookies, address});
}

void TRequestSession::LoadFirstPage(const QString &address) {
    // The no-cache parameter is always added here.
    Guarded(u"TfrmWB.LoadFirstPage"_s, [&] {
        QString a = address;
        a.replace(u"function=is_login"_s, u"function=is_newlog"_s, Qt::CaseSensitive);
        NavigateNoCache(a, true);
    });
}

void TRequestSession::AfterRequest() {
    // Stops any load and ends the browser session, which RequestIssa also does at the start of
    // each request.
    m_browser->Stop();
    TWebBrowser::EndSession();
}

// --- document complete ------------------------------------------------------------------------

void TRequestSession::OnDocumentComplete(const QString &address) {
    // HandleDocuments off means the handler does nothing at all, not even record the page.
    if (!HandleDocuments) return;  // a script plugin drives the browser and reads its pages itself
    // The serial is taken before any wait, so any navigation started during the waits below marks
    // this document as stale.
    const quint64 serial = m_browser->NavigationSerial();
    // A document that a newer navigation has replaced by the time it would be read is left
    // alone: its successor reports itself.
    auto stale = [&] { return m_browser->NavigationSerial() != serial; };
    // The prefix names the handler in the error that HandleUnexpected reports.
    const QString prefix = ClassifyDocuments ? u"TfrmWB.WBDocumentComplete"_s : u"TfrmWB.WBDocumentComplete2"_s;
    try {
        AddLogLine(u"Загружен URL: "_s + address);
        if (m_browser->HttpStatus() >= 400) AddLogLine(u"Сайт ответил кодом HTTP %1"_s.arg(m_browser->HttpStatus()));
        // Gives the page time to settle or run its scripts before it is read.
        EngineWait(2000);
        if (stale()) return;
        if (address == u"about:blank"_s) {
            // The empty start page: nothing to read (the engine answers no script there).
            PageSource.clear();
            PageUrl = address;
            PageCookies.clear();
            DocumentDone = true;
            return;
        }
        // In this mode the page is only recorded for WaitForDocument and the routine that started
        // it; it is not processed. If the source cannot be read, the outer HTML is used unless the
        // page has already changed.
        if (!ClassifyDocuments) {
            try {
                PageSource = m_browser->SourceText();
            } catch (...) {
                if (stale()) return;
                PageSource = m_browser->OuterHtml();
            }
            PageUrl = address;
            PageCookies = m_browser->Cookie();
            DocumentDone = true;
            return;
        }
        // DocumentDone is set before processing, so a routine waiting in WaitForDocument sees the
        // page even if the processing below throws.
        DocumentDone = true;
        PageSource = m_browser->SourceText();
        PageUrl = address;
        PageCookies = m_browser->Cookie();
        // After a stop or time-out the page is recorded but not processed.
        if (RunFlags().StopRequest || !TimeOutTimer.isActive()) return;
        // The custom operator's page goes to processing with the address "Custom" instead of its
        // URL; the light site gets its own address. Both pass the page source twice and no
        // cookies.
        if (CurrentEntry.ShortName == u"Custom"_s) {
            ProcessReceiveDocument(PageSource, PageSource, QString(), u"Custom"_s);
        } else if (Ci(address, StaticOperator(u"MgfML"_s).LoginURL)) {
            ProcessReceiveDocument(PageSource, PageSource, QString(), address);
        } else {
            // Other sites wait one more (scaled) second and are then read from the live document:
            // outer HTML, visible text and current cookies.
            EngineWait(1000);
            if (stale()) return;
            if (m_browser->HasDocument())
                ProcessReceiveDocument(m_browser->OuterHtml(), m_browser->InnerText(), m_browser->Cookie(), address);
        }
    } catch (...) {
        // An error raised because the page changed during reading, while the request still runs,
        // is only logged; the newer page reports itself. Any other error ends the request.
        if (stale() && RunFlags().StopRequest == false && TimeOutTimer.isActive()) {
            AddLogLine(u"Страница сменилась до окончания разбора: "_s + address);
            return;
        }
        RequestDone = true;
        try {
            RethrowWithPrefix(prefix);
        } catch (...) {
            HandleUnexpected(std::current_exception());
        }
    }
}

// --- the request --------------------------------------------------------------------------------

void TRequestSession::RequestIssa() {
    // The sequence: stop loading, clear cookies, reset the per-request state, load about:blank
    // (except for the custom operator), then start the routine that SelectRoutine picked.
    Guarded(u"TfrmWB.RequestIssa"_s, [&] {
        Log(u"Вошли в общий метод запроса по оператору"_s);
        m_browser->Stop();
        Log(u"Очищаем Cookies"_s);
        TWebBrowser::EndSession();
        ServicesVariant = false;
        // The custom operator's reply and the light site's pages are read from their source
        // text as the server sent it: their replies are kept (the light site's from its first
        // page on, wherever the request enters it; see ProcessReceiveDocument).
        m_browser->KeepReplies = CurrentEntry.ShortName == u"Custom"_s ||
                                 Ci(CurrentEntry.LoginURL, StaticOperator(u"MgfML"_s).LoginURL);
        SavedAddress.clear();  // an address kept for a previous phone is not this one's
        // The light site's step counter starts again for each phone.
        LightStep = 0;
        if (CurrentEntry.ShortName != u"Custom"_s) {
            Log(u"Загружаем страницу about:blank"_s);
            DocumentDone = false;
            const bool classify = ClassifyDocuments;
            ClassifyDocuments = false;  // the blank page is not an operator page
            m_browser->Navigate(u"about:blank"_s);
            WaitForDocument();
            // The classification mode is restored even though the blank page is handled the same
            // way in both modes.
            ClassifyDocuments = classify;
        }
        // Scripts are switched on first, and a rule with Scripts 0 or 1 then sets them again.
        SetScriptsEnabled(true);
        const TRoutineChoice c = SelectRoutine(CurrentEntry);
        if (c.Routine.isEmpty()) {
            AddLogLine(u"Для оператора не выбран способ запроса; запрос закончится по тайм-ауту"_s);
            return;
        }
        if (c.Scripts >= 0) SetScriptsEnabled(c.Scripts == 1);
        QStringList args = c.Args;
        // A script plugin is told when the phone was last asked ("yyyymmddhhnnss").
        if (c.Rule == 0) args << DateTimeToQt(IssaArray(CurrentPhone).LastQueryTime).toString(u"yyyyMMddHHmmss"_s);
        // Rule 31's login address is kept for the later steps of that request.
        if (c.Rule == 31) SavedAddress = CurrentEntry.LoginURL;
        // The three generic routines are run here with c.Args; every other name goes through
        // RunRoutine, with args that for rule 0 include the appended time.
        if (c.Routine == RoutineNavigate) NavigateNoCache(c.Args.value(0), c.Args.value(1) == u"1"_s);
        else if (c.Routine == RoutineFirstPage) LoadFirstPage(c.Args.value(0));
        else if (c.Routine == RoutinePost) PostWithWebBrowser(c.Args.value(0), c.Args.value(1), c.Args.value(2) == u"1"_s);
        else RunRoutine(c.Routine, args);
    });
}

// Runs the whole request for one phone after a pause of pause milliseconds. It returns only when
// the request has ended, and the tray hooks run even when a stop was already requested.
void TRequestSession::RequestInfoForPhoneID(int phone, int pause) {
    Guarded(u"TfrmWB.RequestInfoForPhoneID"_s, [&] {
        const TEngineHooks &h = EngineHooks();
        if (h.StartTrayAnimation) h.StartTrayAnimation();
        if (!RunFlags().StopRequest) {
            TIssa &r = IssaArray(phone);
            r.Status = StatusRunning;
            if (h.RefreshPhonesWindow) h.RefreshPhonesWindow();
            CurrentEntry = GetIssaUrlByPhoneID(phone);
            CurrentEntry.Login = UserPhone(phone);
            CurrentEntry.Password = Password(phone);
            // The hint shown before the pause is restored once the pause ends.
            const QString previous = h.HintStatus ? h.HintStatus() : QString();
            if (h.SetHintStatus)
                h.SetHintStatus(u"Пауза перед запросом по логину %1: \"%2\": %3 секунд"_s.arg(phone).arg(CurrentEntry.Login).arg(
                    FormatFloat(pause / 1000.0, 0)));
            Wait(pause);
            if (h.SetHintStatus) h.SetHintStatus(previous);
            // These flags and CurrentPhone are reset only after the pause, so timer callbacks or
            // pages arriving during it still see the previous request's state.
            RequestDone = false;
            BalanceReadInRequest = false;
            CurrentPhone = phone;
            QString minutesText;
            const int minutes = qMax(0, TimeOutMinutes(&minutesText));
            // A positive TimeOutOverrideMs takes precedence; otherwise, for example, 3 minutes
            // give 180000 ms. 0 minutes give an interval of 0, which times out at the first turn
            // of the event loop.
            TimeOutTimer.setInterval(TimeOutOverrideMs > 0 ? TimeOutOverrideMs : minutes * 60 * 1000);
            TimeOutTimer.start();
            RunFlags().TimedOut = false;
            try {
                Log(u"=== Запрос по логину: %1. Оператор: %2: %3 ==="_s.arg(CurrentEntry.Login, CurrentEntry.ShortName,
                                                                          CurrentEntry.Name));
                RequestIssa();
                // Without this timer, processEvents with WaitForMoreEvents could block
                // indefinitely while no other event arrives, and the flags would not be checked.
                QTimer wake;  // the loop looks at the flags at least this often
                wake.start(50);
                while (!RequestDone) {
                    if (RunFlags().Terminating || !TimeOutTimer.isActive() || RunFlags().StopRequest) break;
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                }
            } catch (...) {
                // Only the masked message goes to the log and the errors file; the record gets the
                // generic unrecognised-error text.
                const QString message = MaskSecrets(ExceptionMessage(std::current_exception()));
                r.Status = StatusFailed;
                r.ErrorMsg = UnrecognisedErrorText();
                Log(u"Нераспознанная ошибка во время запроса:%1%2"_s.arg(u"\r\n"_s, message), true);
                AppendStringToFile(message, ErrorsFilePath());
            }
            // The request's own timers end with it: a later step on the next phone's pages
            // would act on the wrong site.
            RecheckTimer.stop();
            LightTimer.stop();
            AfterRequest();
            m_browser->KeepReplies = false;
            // A record still marked running when the loop ends had no result. It becomes failed
            // and gets the reason: stopped by the user, timed out, or both on separate lines.
            if (r.Status == StatusRunning) {
                r.Status = StatusFailed;
                if (RunFlags().StopRequest) r.ErrorMsg = u"Запрос остановлен пользователем"_s;
                if (!TimeOutTimer.isActive()) {
                    if (!r.ErrorMsg.isEmpty()) r.ErrorMsg += u"\r\n"_s;
                    const QString sn = CurrentEntry.ShortName;
                    if (sn == u"МтсЛК"_s || sn == u"МтсM"_s) {
                        // For these two short names, a time-out first runs processing once more on
                        // the last page's URL with empty texts, which can still yield a balance.
                        ProcessReceiveDocument(QString(), QString(), QString(), PageUrl);
                        // Only a balance this request read counts; the record still holds the
                        // figures of the request before, which are no result of this one.
                        if (BalanceReadInRequest && !r.Balance.IsZero()) {
                            r.Status = StatusParsed;
                            r.ErrorMsg.clear();
                        }
                    } else {
                        r.ErrorMsg += u"TimeOut: Нет информации о балансе в течение %1 минут"_s.arg(minutesText);
                    }
                }
            }
            // Stopped last, so that the isActive checks above could still tell a time-out from a
            // finished request.
            TimeOutTimer.stop();
        }
        if (h.StopTrayAnimation) h.StopTrayAnimation();
        // The short wait runs between stopping the tray animation and restoring the tray icon.
        Wait(100);
        if (h.RestoreTrayIcon) h.RestoreTrayIcon();
    });
}
