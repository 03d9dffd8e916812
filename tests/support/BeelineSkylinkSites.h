/*
 * Seven fake sites are built and routed once in the constructor, and each route answers from a
 * fixture page, a page edited from one, or a page generated on the spot. The route lambdas capture
 * this, so the public fields are read when each request arrives: a test can change EcareCustomers,
 * Subscribers, CabinetSignIn and the rest after construction, and later answers follow. The
 * password given to the constructor is the one every route compares against. Listening reports
 * whether all seven sites came up.
 */
#pragma once
// Fake Beeline and Skylink sites on 127.0.0.1 that answer as the operators' sites do, with the
// fixture pages of tests/data/parsers: the Beeline personal cabinet, the e-care service of
// prepaid, corporate and postpaid customers, the corporate service's own request, the Skylink
// regional sign-in (also on the Yekaterinburg site), the Skylink cabinet and the Krasnodar
// statistics service. Every site checks the login and password it is sent.
#include "FakeSite.h"
#include "TestSupport.h"
#include "Win1251.h"
#include <QMap>
#include <QString>

// Owns the seven sites, the knobs that shape their answers, and the shared password; it must
// outlive any request, since every route calls back into it.
class TBeelineSkylinkSites {
public:
    // The customers of the e-care service by login: "prepaid", "corporate" or "postpaid".
    QMap<QString, QString> EcareCustomers;
    // The corporate contract's subscribers: so many numbers, the given login among them (the
    // 173rd when there are that many).
    int Subscribers = 3;
    // Placed in the subscriber list only as the sole row (Subscribers == 1) or at index 172; when
    // empty, the profile request always gets the "none" page.
    QString Subscriber;
    // Subscribers on the corporate service's own charges page.
    int ChargedSubscribers = 3;
    // The Skylink cabinet's sign-in page ("skylink_lk_login.html" or "skylink_lk_login_new.html").
    QString CabinetSignIn = QStringLiteral("skylink_lk_login.html");
    // The personal cabinet draws its balance this many milliseconds after loading.
    int CabinetDrawsAfterMs = 150;

    // Regions and Ekb are configured identically by ServeRegions; the others each have their own
    // Serve method.
    FakeSite Cabinet, Ecare, Corporate, Regions, Ekb, SkylinkCabinet, Kuban;

    TBeelineSkylinkSites(const QString &password) : m_password(password) {
        ServeCabinet();
        ServeEcare();
        ServeCorporate();
        ServeRegions(Regions);
        ServeRegions(Ekb);
        ServeSkylinkCabinet();
        ServeKuban();
    }
    // Returns false at the first site that is not listening.
    bool Listening() const {
        for (const FakeSite *s : {&Cabinet, &Ecare, &Corporate, &Regions, &Ekb, &SkylinkCabinet, &Kuban})
            if (!s->Listening()) return false;
        return true;
    }
    // Fixtures are looked up under the "parsers/" folder of the test data.
    static QByteArray Data(const QString &file) { return ReadTestData(QStringLiteral("parsers/") + file); }

private:
    // Html takes the body as bytes, so pages built from QString go through ToCp1251 before being
    // passed here.
    static FakeSite::Response Cp1251(const QByteArray &body) { return FakeSite::Html(body, "windows-1251"); }
    static FakeSite::Response Utf8(const QByteArray &body) { return FakeSite::Html(body, "utf-8"); }
    // Splits kopecks into roubles and a two-digit remainder with a comma: 1037 gives "10,37", 1000
    // gives "10,00", 5 gives "0,05"; callers here pass only non-negative sums.
    static QString Amount(qint64 kopecks) {
        return QStringLiteral("%1,%2").arg(kopecks / 100).arg(kopecks % 100, 2, 10, QLatin1Char('0'));
    }

    void ServeCabinet() {
        Cabinet.Page(QStringLiteral("/logout/"), "<!DOCTYPE html><html><body>bye</body></html>", "text/html; charset=utf-8");
        // Only a POST with a non-empty login and the right password redirects to the cabinet; a
        // GET or a wrong password gets the sign-in page again.
        Cabinet.Route(QStringLiteral("/login/"), [this](const FakeSite::Request &r) {
            if (r.Method == "POST" && !r.FormValue(QStringLiteral("login")).isEmpty() &&
                r.FormValue(QStringLiteral("password")) == m_password)
                return FakeSite::RedirectTo(QStringLiteral("/cabinet/"));
            return Utf8(Data(QStringLiteral("beenew_login.html")));
        });
        // The cabinet draws its balance with its scripts after it has loaded.
        Cabinet.Route(QStringLiteral("/cabinet/"), [this](const FakeSite::Request &) {
            // Every "1 250,75" in the fixture is removed, so the balance exists only once the
            // injected script has run; a client reading the page sooner than CabinetDrawsAfterMs
            // sees no balance.
            QString page = QString::fromUtf8(Data(QStringLiteral("beenew_cabinet.html")));
            page.replace(QStringLiteral("1 250,75"), QString());
            page.replace(QStringLiteral("</body>"),
                         QStringLiteral("<script>setTimeout(function () {"
                                        " document.querySelector('.balance-info__value').textContent = '1 250,75'; }, %1);"
                                        "</script></body>")
                             .arg(CabinetDrawsAfterMs));
            return Utf8(page.toUtf8());
        });
    }

    // Builds Subscribers rows; other numbers are "9" followed by 30000000 + i padded to nine
    // digits, so i = 0 gives "9030000000" and i = 5 gives "9030000005". Each link's script
    // argument carries "viewLinkStr=<number> ", which the page's CCUtility stub URL-encodes into
    // the sel parameter of the switching request.
    QByteArray SubscriberList() const {
        QString rows;
        for (int i = 0; i < Subscribers; ++i) {
            const QString number = (Subscribers == 1 || i == 172) ? Subscriber
                                                                   : QStringLiteral("9%1").arg(30000000 + i, 9, 10, QLatin1Char('0'));
            rows += QStringLiteral("<TR><TD><A href=\"javascript:CCUtility.crtCtrla('null', "
                                   "'subscriberListExt=CellClick=viewLinkStr=%1 ', 'VIPSubscriberFilterForm')\">%1</A></TD>"
                                   "<TD>Сотрудник %2</TD></TR>\r\n")
                        .arg(number)
                        .arg(i + 1);
        }
        // The whole page, header and rows, is encoded to windows-1251 in one go.
        return ToCp1251(QStringLiteral("<HTML><HEAD><TITLE>Билайн: Абоненты</TITLE>\r\n"
                                       "<SCRIPT>function resetHiddenFields(f) { }\r\n"
                                       "var CCUtility = { crtCtrla: function (a, b, c) {"
                                       " location.href = '/SubscriberProfileFilterSwitchingAction.do?sel=' + encodeURIComponent(b); } };\r\n"
                                       "</SCRIPT></HEAD>\r\n<BODY>\r\n"
                                       "<FORM name=VIPSubscriberFilterForm method=post action=/x.do></FORM>\r\n"
                                       "<TABLE class=subscribers>\r\n") +
                        rows + QStringLiteral("</TABLE>\r\n</BODY></HTML>\r\n"));
    }

    void ServeEcare() {
        Ecare.Page(QStringLiteral("/"), Data(QStringLiteral("bee_ecare_login.html")));
        // The login is looked up in EcareCustomers; an unknown login yields an empty kind and is
        // refused like a wrong password. Any kind other than "prepaid" or "corporate" is sent to
        // the billing menu.
        Ecare.Route(QStringLiteral("/ecareLogin.do"), [this](const FakeSite::Request &r) {
            const QString kind = EcareCustomers.value(r.FormValue(QStringLiteral("userName")));
            if (kind.isEmpty() || r.FormValue(QStringLiteral("password")) != m_password) {
                QByteArray page = Data(QStringLiteral("bee_ecare_login.html"));
                // The error paragraph is inserted after each literal "<BODY>"; a fixture without
                // that exact tag would come back unchanged.
                page.replace("<BODY>", ToCp1251(QStringLiteral("<BODY>\r\n<P class=error>Ошибка аутентификации</P>")));
                return Cp1251(page);
            }
            if (kind == QLatin1String("prepaid")) return FakeSite::RedirectTo(QStringLiteral("/vip/prepaid/balance.jsp"));
            if (kind == QLatin1String("corporate"))
                return FakeSite::RedirectTo(QStringLiteral("/navigateMenu.do?_navigation_primaryMenu=services"));
            return FakeSite::RedirectTo(QStringLiteral("/navigateMenu.do?_navigation_primaryMenu=billing"));
        });
        Ecare.Page(QStringLiteral("/vip/prepaid/balance.jsp"), Data(QStringLiteral("bee_vip_balance.html")));
        Ecare.Page(QStringLiteral("/vip/prepaid/refreshedPrepaidBalance.jsp"), Data(QStringLiteral("bee_vip_refreshed.html")));
        Ecare.Page(QStringLiteral("/VIPLoadPrepaidCtnFinancialInfoAction.do"), Data(QStringLiteral("bee_vip_financial.html")));
        Ecare.Page(QStringLiteral("/VIPLoadPrepaidCtnServiceManagementAction.do"), Data(QStringLiteral("bee_vip_services.html")));
        // The secondary menu is tested first, so billing.payment wins whatever the primary menu
        // says; any other query gets the services menu.
        Ecare.Route(QStringLiteral("/navigateMenu.do"), [](const FakeSite::Request &r) {
            if (r.QueryValue(QStringLiteral("_navigation_secondaryMenu")) == QLatin1String("billing.payment"))
                return Cp1251(Data(QStringLiteral("bee_corp_finance.html")));
            if (r.QueryValue(QStringLiteral("_navigation_primaryMenu")) == QLatin1String("billing"))
                return Cp1251(Data(QStringLiteral("bee_corp_billing_menu.html")));
            return Cp1251(Data(QStringLiteral("bee_corp_menu.html")));
        });
        Ecare.Route(QStringLiteral("/OnLoadSubscriberProfileFilterAction.do"),
                    [this](const FakeSite::Request &) { return Cp1251(SubscriberList()); });
        // The sel value must contain "viewLinkStr=" plus Subscriber, as the list's links produce;
        // with zero subscribers or no Subscriber the "none" profile is served.
        Ecare.Route(QStringLiteral("/SubscriberProfileFilterSwitchingAction.do"), [this](const FakeSite::Request &r) {
            const bool listed = Subscribers > 0 && !Subscriber.isEmpty() &&
                                r.QueryValue(QStringLiteral("sel")).contains(QStringLiteral("viewLinkStr=") + Subscriber);
            return Cp1251(Data(listed ? QStringLiteral("bee_corp_profile_rub.html") : QStringLiteral("bee_corp_profile_none.html")));
        });
        Ecare.Page(QStringLiteral("/loadUnbilledAction.do"), Data(QStringLiteral("bee_corp_unbilled_filter.html")));
        Ecare.Page(QStringLiteral("/unbilledCalls.do"), Data(QStringLiteral("bee_corp_unbilled_calls.html")));
        Ecare.Page(QStringLiteral("/logout.do"), ToCp1251(QStringLiteral("<HTML><BODY>Вы вышли из системы</BODY></HTML>")));
    }

    // The corporate service's own request: sign-in, billing menu, unbilled calls, charges.
    void ServeCorporate() {
        Corporate.Page(QStringLiteral("/corp/"), Data(QStringLiteral("bee_ecare_login.html")));
        // The method is not checked here; success lands on the main menu under /corp/, failure
        // returns to the sign-in page at /corp/.
        Corporate.Route(QStringLiteral("/ecareLogin.do"), [this](const FakeSite::Request &r) {
            const bool ok = !r.FormValue(QStringLiteral("userName")).isEmpty() &&
                            r.FormValue(QStringLiteral("password")) == m_password;
            return FakeSite::RedirectTo(ok ? QStringLiteral("/corp/navigateMenu.do?_navigation_primaryMenu=main")
                                           : QStringLiteral("/corp/"));
        });
        // Only primary menu "billing" gets the billing page; every other value, or none, gets the
        // services menu.
        Corporate.Route(QStringLiteral("/corp/navigateMenu.do"), [](const FakeSite::Request &r) {
            const bool billing = r.QueryValue(QStringLiteral("_navigation_primaryMenu")) == QLatin1String("billing");
            return Cp1251(Data(billing ? QStringLiteral("beecorp_billing.html") : QStringLiteral("bee_corp_menu.html")));
        });
        Corporate.Page(QStringLiteral("/loadUnbilledAction.do"), Data(QStringLiteral("bee_corp_unbilled_filter.html")));
        // Only a form with filterType "unbilledCharge" gets generated charges; anything else gets
        // the calls fixture.
        Corporate.Route(QStringLiteral("/unbilledCalls.do"), [this](const FakeSite::Request &r) {
            if (r.FormValue(QStringLiteral("filterType")) != QLatin1String("unbilledCharge"))
                return Cp1251(Data(QStringLiteral("bee_corp_unbilled_calls.html")));
            QString rows;
            qint64 total = 0;
            // Subscriber i is charged 1000 + 37·i kopecks: with three subscribers 1000, 1037 and
            // 1074, total 3111, shown as "31,11".
            for (int i = 0; i < ChargedSubscribers; ++i) {
                total += 1000 + i * 37;
                rows += QStringLiteral("<tr><td>Абонент %1</td><td>%2</td></tr>\r\n").arg(i + 1).arg(Amount(1000 + i * 37));
            }
            // With no charged subscribers the total table is replaced by a "no data" paragraph,
            // and the row table is left empty.
            const QString tail =
                ChargedSubscribers == 0
                    ? QStringLiteral("<p>Нет данных о начислениях</p>")
                    : QStringLiteral("<table><tr><td>Общая сумма начислений</td><td>%1</td></tr></table>").arg(Amount(total));
            return Cp1251(ToCp1251(QStringLiteral("<html><body>\r\n<p class=tree>Содержимое дерева:&nbsp;<b>ООО Ромашка</b></p>\r\n"
                                                  "<table>\r\n") +
                                   rows + QStringLiteral("</table>\r\n") + tail + QStringLiteral("\r\n</body></html>")));
        });
    }

    // The form field names follow ASP.NET naming, with TextBox1 for the login and TextBox2 for the
    // password.
    void ServeRegions(FakeSite &site) {
        site.Route(QStringLiteral("/login_form.aspx"), [this](const FakeSite::Request &r) {
            if (r.Method == "POST" && !r.FormValue(QStringLiteral("ctl00$pageContent$TextBox1")).isEmpty() &&
                r.FormValue(QStringLiteral("ctl00$pageContent$TextBox2")) == m_password)
                return FakeSite::RedirectTo(QStringLiteral("/account.aspx"));
            return Utf8(Data(QStringLiteral("skyp2_login.html")));
        });
        site.Page(QStringLiteral("/account.aspx"), Data(QStringLiteral("skyp2_account.html")), "text/html; charset=utf-8");
        site.Page(QStringLiteral("/abandon.aspx"), "<!DOCTYPE html><html><body>bye</body></html>", "text/html; charset=utf-8");
    }

    // Either field pair is accepted whichever sign-in page CabinetSignIn names, and only on POST;
    // any other request gets that page, read afresh each time.
    void ServeSkylinkCabinet() {
        SkylinkCabinet.Route(QStringLiteral("/"), [this](const FakeSite::Request &r) {
            const bool variant2 = !r.FormValue(QStringLiteral("TextBox1")).isEmpty() &&
                                  r.FormValue(QStringLiteral("TextBox2")) == m_password;
            const bool newForm = !r.FormValue(QStringLiteral("phone")).isEmpty() &&
                                 r.FormValue(QStringLiteral("pass")) == m_password;
            if (r.Method == "POST" && (variant2 || newForm)) return FakeSite::RedirectTo(QStringLiteral("/cabinet.aspx"));
            return Utf8(Data(CabinetSignIn));
        });
        SkylinkCabinet.Page(QStringLiteral("/cabinet.aspx"), Data(QStringLiteral("skyp3_cabinet.html")),
                            "text/html; charset=utf-8");
    }

    void ServeKuban() {
        // A POST is judged on PinCode alone and is answered with a page either way, welcome or
        // refusal, rather than a redirect; anything else gets the sign-in fixture.
        Kuban.Route(QStringLiteral("/"), [this](const FakeSite::Request &r) {
            if (r.Method == "POST")
                return Cp1251(ToCp1251(r.FormValue(QStringLiteral("PinCode")) == m_password
                                           ? QStringLiteral("<HTML><BODY>Добро пожаловать</BODY></HTML>")
                                           : QStringLiteral("<HTML><BODY>Неправильный логин</BODY></HTML>")));
            return Cp1251(Data(QStringLiteral("skykr.html")));
        });
    }

    // The one password every route compares against, set once by the constructor.
    QString m_password;
};
