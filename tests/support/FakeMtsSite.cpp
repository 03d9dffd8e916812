/*
 * Serves the MTS fixture pages from one FakeSite. All routes are registered in the constructor and
 * read Mode and the account map at request time, so a test may add accounts or switch Mode after
 * construction. A successful POST to the sign-in path sets a vl_mts cookie holding the login.
 * LoginOf turns that cookie back into a known login, and the cabinet, traffic and account routes
 * answer for that account.
 */
#include "FakeMtsSite.h"
#include "TestSupport.h"
#include "Win1251.h"

namespace {
QByteArray Utf8Page(const QString &name) { return ReadTestData(QStringLiteral("parsers/") + name); }
// Assistant fixtures are stored in windows-1251; decoding them here lets placeholders be replaced
// as text before ToCp1251 encodes the page again.
QString Cp1251Page(const QString &name) { return FromCp1251(ReadTestData(QStringLiteral("parsers/") + name)); }
}  // namespace

FakeMtsSite::FakeMtsSite() {
    FakeSite &s = m_site;
    // The sign-on: the sign-out address shows the sign-in form.
    s.Route(SignOutPath, [this](const FakeSite::Request &) {
        if (Mode == TMode::SignInUnavailable) return FakeSite::Html(Utf8Page(QStringLiteral("mts_lk_unavailable.html")), "utf-8");
        FakeSite::Response r = FakeSite::Html(Utf8Page(QStringLiteral("mts_lk_signin.html")), "utf-8");
        // Clears the session cookie with Max-Age=0 and SetCookie's default Path=/, so later
        // cabinet requests see no login.
        r.SetCookie("vl_mts=; Max-Age=0");
        return r;
    });
    s.Route(SignInPath, [this](const FakeSite::Request &r) {
        const QString login = r.FormValue(QStringLiteral("IDToken1"));
        const auto it = m_accounts.constFind(login);
        // Any failure (not a POST, an unknown login or a wrong password) serves the sign-in form
        // again with status 200 and sets no cookie.
        if (r.Method != "POST" || it == m_accounts.cend() || it->Password != r.FormValue(QStringLiteral("IDToken2")))
            return FakeSite::Html(Utf8Page(QStringLiteral("mts_lk_signin.html")), "utf-8");
        FakeSite::Response ok = FakeSite::Html("<html><body>OK</body></html>", "utf-8");
        ok.SetCookie("vl_mts=" + login.toUtf8());
        return ok;
    });
    s.Route(QStringLiteral("/gadgets/ifr"), [](const FakeSite::Request &) {
        return FakeSite::Text(Utf8Page(QStringLiteral("mts_lk_gadget.xml")), "text/xml; charset=utf-8");
    });
    s.Route(QStringLiteral("/profile/header"), [](const FakeSite::Request &) {
        return FakeSite::Html(Utf8Page(QStringLiteral("mts_lk_header.html")), "utf-8");
    });
    // The cabinet.
    s.Route(QStringLiteral("/"), [this](const FakeSite::Request &r) {
        const QString login = LoginOf(r);
        if (login.isEmpty()) return FakeSite::Html(Utf8Page(QStringLiteral("mts_lk_signin.html")), "utf-8");
        if (Mode == TMode::Captcha) return FakeSite::Html(Utf8Page(QStringLiteral("mts_lk_captcha.html")), "utf-8");
        QString page = QString::fromUtf8(Utf8Page(QStringLiteral("mts_lk_cabinet.html")));
        // The cabinet writes a dot, so an account added as "412,50" shows "412.50".
        page.replace(QStringLiteral("{BALANCE}"), QString(m_accounts.value(login).Balance).replace(u',', u'.'));
        page.replace(QStringLiteral("{ASSISTANT}"), m_site.Root() + u'/');
        return FakeSite::Html(page.toUtf8(), "utf-8");
    });
    s.Route(QStringLiteral("/api/myInternet/trafficAvailable"), [this](const FakeSite::Request &r) {
        if (LoginOf(r).isEmpty()) {
            FakeSite::Response denied = FakeSite::Text("{\"error\":\"unauthorized\"}", "application/json");
            denied.Status = 401;
            return denied;
        }
        return FakeSite::Text(Utf8Page(QStringLiteral("mts_lk_traffic.json")), "application/json");
    });
    // The assistant.
    s.Route(AccountPath, [this](const FakeSite::Request &r) {
        QString page = Cp1251Page(QStringLiteral("mts_assistant_account.html"));
        // The assistant writes a comma, the reverse of the cabinet, so "1234.56" shows "1234,56".
        page.replace(QStringLiteral("{BALANCE}"), QString(m_accounts.value(LoginOf(r)).Balance).replace(u'.', u','));
        return FakeSite::Html(ToCp1251(page));
    });
    s.Route(ServicesPath, [](const FakeSite::Request &) {
        // Served as the raw fixture bytes under Html's default windows-1251 charset, with no
        // placeholder replaced.
        return FakeSite::Html(ReadTestData(QStringLiteral("parsers/mts_assistant_services.html")));
    });
}

void FakeMtsSite::AddAccount(const QString &login, const QString &password, const QString &balance) {
    // Adding the same login again replaces its password and balance.
    m_accounts.insert(login, {password, balance});
}

QString FakeMtsSite::LoginOf(const FakeSite::Request &r) const {
    const QString login = QString::fromUtf8(r.CookieValue("vl_mts"));
    // A cookie naming an account that was never added counts as signed out.
    return m_accounts.contains(login) ? login : QString();
}
