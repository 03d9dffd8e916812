// The operators with request routines of their own (Tele2, Skype, the Megafon cabinet, robot
// services, widget and service guides, Motiv, Utel, Kyivstar, Velcom, T-Mobile, LANBilling)
// and the generic-flow operators whose replies the other-operator parsers read (Alterphone,
// Sonet, the SMARTS services, MGTS, Santel, MTS Alania and the "dwarf" service), asked from
// their settings files through the real engine on fake sites, several phones per run.
//
// - The sites fixed in the program are pointed at fake ones in this process: the phones file
//   and the custom operators file are loaded by the program's own loaders, the scheduler asks
//   every phone through the real engine (its fixed waits shortened), and the batch export's
//   information table is read back.
// - The operators whose addresses stand in the settings files are asked by the program run as
//   a process, with the batch export.
#include "CustomOperators.h"
#include "Errors.h"
#include "Globals.h"
#include "Modes.h"
#include "OperatorAddresses.h"
#include "OtherOperatorRequests.h"
#include "OtherOperatorSites.h"
#include "Passw.h"
#include "PhoneRecords.h"
#include "PhonesIni.h"
#include "ProcessSupport.h"
#include "RequestSession.h"
#include "Scheduler.h"
#include "SetupModel.h"
#include "SettingsFiles.h"
#include "TLogger.h"
#include "UnicalNames.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;
using namespace other_sites;

namespace {

// A password no statement may be changed by: quotes, a backslash, the end of a script
// element and a line break. An input field drops the line break (the browser's rule for
// one-line fields); a form body or an address the engine sends carries it whole.
const QString kHostile = u"q\"'\\</script><b>x\r\n;y"_s;
// Returns a copy with every carriage return and line feed removed. For kHostile, dropping "\r\n"
// leaves q"'\</script><b>x;y. This is the value a one-line input field submits, so it is also what
// the accounts of field-filled sites expect.
QString OneLine(const QString &p) { return QString(p).remove(u'\r').remove(u'\n'); }

// One phone as PhonesIniText writes it. Alias and AddUrl are optional: the tests build entries
// with either three or five fields, and empty ones are left out of the file.
struct TPhoneLine {
    QString Region;
    QString Login;
    QString Password;
    QString Alias;
    QString AddUrl;
};

// Builds the phones file text with one "[Phone] #n" section per entry, numbered from 1. The n-th
// list entry therefore lands in slot n, and the slot numbers in the expectations and in Cell's NN
// lookup depend on that. Lines end in CRLF and every phone is monitored.
QString PhonesIniText(const QList<TPhoneLine> &phones) {
    QString t;
    for (int i = 0; i < phones.size(); ++i) {
        const TPhoneLine &p = phones[i];
        // The section number is filled first by the int arg. The three strings then replace %2, %3
        // and %4 in one pass, so a login or encoded password that contains "%" text is not
        // substituted again. The password goes through EncodePass because the program's loader
        // decodes it.
        t += u"[Phone] #%1\r\nRegion=%2\r\nMonitor=TRUE\r\nNumber=%3\r\nPassword=%4\r\n"_s.arg(i + 1).arg(
            p.Region, p.Login, EncodePass(p.Password));
        // Alias and AddUrl are written only when set, so the loader finds the keys absent rather
        // than empty.
        if (!p.Alias.isEmpty()) t += u"Alias=%1\r\n"_s.arg(p.Alias);
        if (!p.AddUrl.isEmpty()) t += u"AddUrl=%1\r\n"_s.arg(p.AddUrl);
    }
    return t;
}

// Writes the text in Cp1251, the encoding the program's own loaders read. The ASSERT returns only
// from this helper, so a failed open shows as a test failure and the caller carries on.
void WriteFile(const QString &path, const QString &text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    // QFile's destructor closes the file when the helper returns, so the bytes are on disk before
    // the loader opens it.
    f.write(ToCp1251(text));
}

// The information table of the batch export: one map per phone row, by column.
QList<QMap<QString, QString>> ReadTable(const QString &text) {
    // The export uses CRLF line ends, so splitting on "\r\n" gives one element per line, with an
    // empty last element when the text ends in a line break.
    const QStringList lines = text.split(u"\r\n"_s);
    QList<QMap<QString, QString>> rows;
    // Text of fewer than four lines yields no rows. The fourth line (index 3) holds the column
    // names, and the three lines before it are skipped.
    if (lines.size() < 4) return rows;
    const QStringList head = lines[3].split(u'\t');
    for (int i = 4; i < lines.size(); ++i) {
        // Blank lines, such as the one produced by a trailing CRLF, are skipped instead of
        // becoming empty rows.
        if (lines[i].isEmpty()) continue;
        const QStringList cells = lines[i].split(u'\t');
        QMap<QString, QString> row;
        // Cells are paired with names by position, up to the shorter of the two lists. Extra cells
        // are dropped, and a short row simply lacks the later columns, which value() then reports
        // as empty.
        for (int c = 0; c < head.size() && c < cells.size(); ++c) row.insert(head[c], cells[c]);
        rows << row;
    }
    return rows;
}

// The requests a site got on a path by a method.
QList<FakeSite::Request> Sent(const FakeSite &site, const QString &path, const QByteArray &method) {
    // Keeps only the requests made with the given method. The tests use this to count sign-in
    // posts apart from the form-page GETs on the same path.
    QList<FakeSite::Request> out;
    for (const FakeSite::Request &r : site.RequestsTo(path))
        if (r.Method == method) out << r;
    return out;
}

// --- the fake sites of the operators with routines ------------------------------------------------

const QByteArray kUtf8Html = "text/html; charset=utf-8";

// The session cookie is "t2sid". Every page route answers with Nothing() until a successful post
// to the auth route has set it, so the figures can only be read after sign-in.
void ServeTele2(FakeSite &site, const TAccounts &accounts) {
    // The sign-out route clears the session cookie with Max-Age=0. The test expects two hits here:
    // one before the sign-in and one after the pages.
    site.Route(u"/sso/logout"_s, [](const FakeSite::Request &) {
        FakeSite::Response r = HtmlUtf8(u"<!DOCTYPE html><html><body><p>Вы вышли</p></body></html>"_s);
        r.SetCookie("t2sid=", "Path=/; Max-Age=0");
        return r;
    });
    // A GET returns the form with the msisdn and secret fields; a POST is checked against the
    // accounts. This account is stored with OneLine because a browser field drops the line break.
    site.Route(u"/ssotele2/wap/auth"_s, [&accounts](const FakeSite::Request &r) {
        if (r.Method != "POST")
            return HtmlUtf8(u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                            u"<form method=\"post\" action=\"/ssotele2/wap/auth\"><input id=\"pNumber\" name=\"msisdn\">"
                            u"<input id=\"pass\" type=\"password\" name=\"secret\"><button>Войти</button></form>"
                            u"</body></html>"_s);
        const QString login = Body(r, u"msisdn"_s, true);
        // A wrong password gets an error page and no cookie, so the later page routes stay empty.
        if (!accounts.Pass(login, Body(r, u"secret"_s, true)))
            return HtmlUtf8(u"<!DOCTYPE html><html><body><p>Неверный номер или пароль</p></body></html>"_s);
        FakeSite::Response resp = HtmlUtf8(u"<!DOCTYPE html><html><body><p>Вход выполнен</p></body></html>"_s);
        // WithSession sets t2sid to the login, and SessionLogin reads it back on the page routes.
        return WithSession(resp, "t2sid", login);
    });
    // Wraps a page body in a UTF-8 document with CRLF breaks around it. The value-carrying
    // elements therefore sit on lines of their own, as on the real pages.
    auto page = [](const QString &body) {
        return HtmlUtf8(u"<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"></head><body>\r\n"_s + body +
                        u"\r\n</body></html>"_s);
    };
    // The balance is carried only in an image's alt attribute: "256.40" here becomes 256.4000 in
    // the table for slot 1.
    site.Route(u"/getFreshBalance"_s, [page](const FakeSite::Request &r) {
        if (SessionLogin(r, "t2sid").isEmpty()) return Nothing();
        return page(u"<div class=\"balance\"><img src=\"/d.png\" alt=\"256.40\"></div>"_s);
    });
    // The total and the remaining counters follow "payment-name" labels. "250 из 500 мин" must
    // yield Min 250 and "45 из 100 штук" SMS 45; the first number is the one kept.
    site.Route(u"/expenses/reports"_s, [page](const FakeSite::Request &r) {
        if (SessionLogin(r, "t2sid").isEmpty()) return Nothing();
        return page(u"<div>Итого: <span class=\"js-total-amount\">123,45</span> руб.</div>\r\n"
                    u"<div class=\"payment-name\">Звонки</div><div class=\"rest\">250 из 500 мин</div>\r\n"
                    u"<div class=\"payment-name\">SMS</div><div class=\"rest\">45 из 100 штук</div>\r\n"
                    u"<div class=\"payment-name\">Интернет</div><div class=\"rest\">1 536,5 из 3072 Мб</div>"_s);
    });
    // The user name is split across three image alts that must be joined with spaces into "Иван
    // Петрович Сидоров". The tariff is the second "tariff-name" element, after a heading with the
    // same class.
    site.Route(u"/"_s, [page](const FakeSite::Request &r) {
        if (SessionLogin(r, "t2sid").isEmpty()) return Nothing();
        return page(u"<div class=\"user-name\"><img alt=\"Иван\"><img alt=\"Петрович\"><img alt=\"Сидоров\"></div>\r\n"
                    u"<div class=\"tariff-name\">Ваш тариф</div>\r\n<span class=\"tariff-name\">Классический</span>"_s);
    });
}

// When Down is set, the sign-in route answers every method with a maintenance page. The refusals
// test relies on this: the routine stops with status 3 and no POST reaches the site.
struct TSkypeSite {
    bool Down = false;
    void Serve(FakeSite &site, const TAccounts &accounts) {
        // The lambda captures this, so the TSkypeSite must outlive the FakeSite's use of its
        // routes. TSites keeps both as members for that reason.
        site.Route(u"/account/login-form"_s, [this, &accounts](const FakeSite::Request &r) {
            if (Down) return HtmlUtf8(u"<!DOCTYPE html><html><body><p>Сайт на обслуживании</p></body></html>"_s);
            if (r.Method != "POST")
                return HtmlUtf8(u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                                u"<form method=\"post\" action=\"/account/login-form\"><input name=\"username\">"
                                u"<input type=\"password\" name=\"password\"></form></body></html>"_s);
            const QString login = Body(r, u"username"_s, true);
            if (!accounts.Pass(login, Body(r, u"password"_s, true)))
                return HtmlUtf8(u"<!DOCTYPE html><html><body><p>Неверный пароль</p></body></html>"_s);
            FakeSite::Response resp = HtmlUtf8(u"<!DOCTYPE html><html><body><p>Добро пожаловать</p></body></html>"_s);
            return WithSession(resp, "skysid", login);
        });
        site.Route(u"/portal/overview"_s, [](const FakeSite::Request &r) {
            if (SessionLogin(r, "skysid").isEmpty()) return Nothing();
            // The overview comes from a fixture and is served only with the skysid session. Slot 2
            // expects balance 12.3400 and the name "Иван Скайпов" from it.
            return Fixture("skype_overview.html", kUtf8Html);
        });
        // The sign-out is counted: one hit is expected per run.
        site.Route(u"/store/member/logout"_s, [](const FakeSite::Request &) {
            return HtmlUtf8(u"<!DOCTYPE html><html><body><p>До свидания</p></body></html>"_s);
        });
    }
};

// When Captcha is set, the sign-out page that the routine loads first shows a picture-code form
// instead of the sign-in form. The routine then refuses before posting, so no POST reaches /login/
// in the refusals test.
struct TMegafonCabinet {
    bool Captcha = false;
    void Serve(FakeSite &site, const TAccounts &accounts) {
        // This is a function-level static, so the lambdas below use it without capturing it. It is
        // shared by every instance and built once.
        static const QString form =
            u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><form method=\"post\" action=\"/login/\">"
            u"<input type=\"hidden\" name=\"CSRF\" value=\"t1\"><input name=\"j_username\">"
            u"<input type=\"hidden\" name=\"remember\" value=\"1\"><input type=\"password\" name=\"j_password\">"
            u"</form></body></html>"_s;
        // The sign-out route doubles as the sign-in page. It hands out the form, with its hidden
        // CSRF value, and clears any mgsid cookie.
        site.Route(u"/logout/"_s, [this](const FakeSite::Request &) {
            if (Captcha)
                return HtmlUtf8(u"<!DOCTYPE html><html><body><form><img src=\"/c.png\">Код с картинки: <input "
                                u"name=\"captcha\"></form></body></html>"_s);
            FakeSite::Response r = HtmlUtf8(form);
            r.SetCookie("mgsid=", "Path=/; Max-Age=0");
            return r;
        });
        site.Route(u"/login/"_s, [&accounts](const FakeSite::Request &r) {
            const QString login = Body(r, u"j_username"_s, true);
            // A post is accepted only if it carries back the hidden CSRF value "t1" and the right
            // password; otherwise the form is served again. Slot 4's wrong password therefore gets
            // the same page each time, and the test counts four posts for it.
            if (Body(r, u"CSRF"_s) != u"t1" || !accounts.Pass(login, Body(r, u"j_password"_s, true))) return HtmlUtf8(form);
            FakeSite::Response resp = HtmlUtf8(u"<!DOCTYPE html><html><body><p>Добро пожаловать</p></body></html>"_s);
            return WithSession(resp, "mgsid", login);
        });
        // The balance "150,25 ₽" must be read with a comma decimal and the rouble sign as
        // 150.2500. "Осталось: 75 / 300 мин" must give Min 75.
        site.Route(u"/remainders/"_s, [](const FakeSite::Request &r) {
            if (SessionLogin(r, "mgsid").isEmpty()) return Nothing();
            return HtmlUtf8(u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>\r\n"
                            u"<div class=\"private-office-info\"><p>Тариф: <b>Включайся! Общайся</b></p></div>\r\n"
                            u"<div class=\"ui-avatar-field\"><h4>Мегафонова Мария</h4></div>\r\n"
                            u"<p>Баланс</p><h4><span>150,25 ₽</span></h4>\r\n"
                            u"<p>Осталось: <span>75</span> / 300 мин</p>\r\n</body></html>"_s);
        });
    }
};

// Megafon robot services: the reply of an account, or the service's error.
FakeSite::Response RobotReply(const TAccounts &accounts, const QString &login, const QString &password,
                              const char *fixture) {
    // A failed check yields an ERROR element inside SC_TRAY_INFO, which the robot parsers report
    // as the service's error. A good check returns the named fixture.
    if (!accounts.Pass(login, password)) return Xml(u"<?xml version=\"1.0\"?><SC_TRAY_INFO><ERROR>Неверный пароль</ERROR></SC_TRAY_INFO>"_s);
    return XmlFixture(fixture);
}

// The login and password are taken from the form body. The test checks that PASSWORD arrives equal
// to kHostile, line break included.
void ServeMegafonMoscow(FakeSite &site, const TAccounts &accounts) {
    site.Route(u"/MEGAFON_BALANCE/MGFSTF_GET_BALANCE"_s, [&accounts](const FakeSite::Request &r) {
        return RobotReply(accounts, Body(r, u"MSISDN"_s), Body(r, u"PASSWORD"_s), "megafon_xml_moscow.xml");
    });
}

// A GET returns a form with the short field names l and p, which the routine must fill; only a
// POST is checked against the accounts.
void ServeMegafonWidget(FakeSite &site, const TAccounts &accounts) {
    site.Route(u"/widget/megafon/balance.html"_s, [&accounts](const FakeSite::Request &r) {
        if (r.Method != "POST")
            return Html(u"<HTML><BODY><FORM method=post action=\"/widget/megafon/balance.html\"><INPUT id=login name=l>"
                        u"<INPUT id=password type=password name=p><INPUT type=submit name=submit value=OK></FORM>"
                        u"</BODY></HTML>"_s);
        if (!accounts.Pass(Body(r, u"l"_s), Body(r, u"p"_s))) return Html(u"<HTML><BODY>Неверный пароль</BODY></HTML>"_s);
        return Fixture("megafon_xml2.html");
    });
}

// Volga and the Urals: the robot, and the service guide's sign-in form and account page.
struct TServiceGuide {
    // Checked before the password, so this login gets the closed-session page even with the right
    // password.
    QString ClosedLogin;  // this login's session is reported closed
    // On its first post this login gets the system error page together with a session and a link
    // to the accounts page.
    QString FaultLogin;   // this login first gets the system's error page (Volga)
    // One routine set serves both regions. The volga flag picks the form and account paths and the
    // password field name: PASSWD for the volga site, PASSWORD otherwise.
    void Serve(FakeSite &site, const TAccounts &accounts, const char *robotFixture, bool volga) {
        // robotFixture is a string literal pointer, so capturing it by value stays valid for the
        // life of the routes.
        site.Route(u"/ROBOTS/SC_TRAY_INFO"_s, [&accounts, robotFixture](const FakeSite::Request &r) {
            return RobotReply(accounts, Body(r, u"X_Username"_s), Body(r, u"X_Password"_s), robotFixture);
        });
        const QString formPath = volga ? u"/"_s : u"/MGFEKT/WWW/"_s;
        const QString accountPath = volga ? u"/WWW/ACCOUNT_INFO"_s : u"/MGFEKT/WWW/ACCOUNT_INFO"_s;
        // The form carries nine hidden inputs, h0=0 through h8=8, that the routine must post along
        // with LOGIN and the password. It posts to accountPath.
        site.Route(formPath, [volga, accountPath](const FakeSite::Request &) {
            QString hidden;
            for (int i = 0; i < 9; ++i) hidden += u"<INPUT type=hidden name=h%1 value=%1>"_s.arg(i);
            const QString password = volga ? u"PASSWD"_s : u"PASSWORD"_s;
            return Html(u"<HTML><BODY><FORM id=LOGIN_FORM method=post action=\"%1\"><INPUT name=LOGIN>"
                        u"<INPUT type=password name=%2>%3<INPUT type=submit value=\"Войти\"></FORM></BODY></HTML>"_s.arg(
                            accountPath, password, hidden));
        });
        // Signed-in account pages come from this route, whether reached by the form's post or by a
        // GET with the session cookie.
        site.Route(accountPath, [this, &accounts, volga](const FakeSite::Request &r) {
            const QString login = Body(r, u"LOGIN"_s);
            if (!login.isEmpty() && login == ClosedLogin) return Html(u"<HTML><BODY><P>Сессия закрыта. Войдите снова.</P></BODY></HTML>"_s);
            // A GET with an sgsid session skips the password check. This is the second request
            // after the error page, made by following its menu link.
            const bool again = r.Method == "GET" && !SessionLogin(r, "sgsid").isEmpty();
            if (!again && !accounts.Pass(login, Body(r, volga ? u"PASSWD"_s : u"PASSWORD"_s)))
                return Html(u"<HTML><BODY><P>Неверный пароль</P></BODY></HTML>"_s);
            // The error page's link points at the request's own path, or is empty when the path is
            // "/". On the volga site that is /WWW/ACCOUNT_INFO, which the test expects to be
            // fetched by exactly one GET.
            if (!again && login == FaultLogin) {
                FakeSite::Response resp = Html(u"<HTML><BODY><P>Произошла ошибка при работе с системой.</P>"
                                               u"<A id=menu_oper_id_BILLS_ORDER_FORM href=\"%1\">Счета</A></BODY></HTML>"_s.arg(
                                                   r.Path == "/" ? QString() : QString::fromLatin1(r.Path)));
                return WithSession(resp, "sgsid", login);
            }
            // For slot 9 the balance "1 005,20 руб." has a space as thousands separator and must
            // become 1005.2000. The tariff is inside a link within NOBR.
            if (volga)
                return Html(u"<HTML><BODY>\r\n<DIV class=inside-tbl>Смирнова Анна</DIV>\r\n<DIV class=td_def>40012345</DIV>\r\n"
                            u"<P>Баланс:</P><DIV class=\"balance good\">1 005,20 руб.</DIV>\r\n"
                            u"Текущий тарифный план: <NOBR><A href=\"/tp\">Волга Лайт</A></NOBR>\r\n</BODY></HTML>"_s);
            // The negative balance "-20.50" sits in a class list "balance_good td_def" and must
            // become -20.5000 for slot 11.
            return Html(u"<HTML><BODY>\r\n<DIV class=inside-tbl>Уральский Урал</DIV>\r\n<DIV class=td_def>U-12</DIV>\r\n"
                        u"<P>Баланс:</P><DIV class=\"balance_good td_def\">-20.50 руб.</DIV>\r\n"
                        u"Кредитный лимит: <DIV class=td_def>150 руб.</DIV>\r\n</BODY></HTML>"_s);
        });
    }
};

// The robots asked with the login and password in the address.
void ServeRobotQuery(FakeSite &site, const TAccounts &accounts, const char *fixture) {
    // These robots read the login and password from the query string. The test checks that
    // X_Password arrives as kHostile whole, so the address must carry the line break encoded.
    site.Route(u"/ROBOTS/SC_TRAY_INFO"_s, [&accounts, fixture](const FakeSite::Request &r) {
        return RobotReply(accounts, Query(r, u"X_Username"_s), Query(r, u"X_Password"_s), fixture);
    });
}

// The root form posts abnum and pass, plus a hidden lang. The post itself returns the cabinet page
// with a session, and one sign-out hit is expected.
void ServeMotiv(FakeSite &site, const TAccounts &accounts) {
    site.Route(u"/"_s, [](const FakeSite::Request &) {
        return Html(u"<HTML><BODY><FORM name=formlogin method=post action=\"/login\"><INPUT name=abnum>"
                    u"<INPUT type=password name=pass><INPUT type=hidden name=lang value=ru>"
                    u"<INPUT type=submit value=\"Вход\"></FORM></BODY></HTML>"_s);
    });
    site.Route(u"/login"_s, [&accounts](const FakeSite::Request &r) {
        const QString login = Body(r, u"abnum"_s);
        if (!accounts.Pass(login, Body(r, u"pass"_s))) return Html(u"<HTML><BODY>Неверный пароль</BODY></HTML>"_s);
        FakeSite::Response resp = Fixture("motiv_cabinet.html");
        return WithSession(resp, "mvsid", login);
    });
    site.Route(u"/logout/"_s, [](const FakeSite::Request &) { return Html(u"<HTML><BODY>Выход</BODY></HTML>"_s); });
}

void ServeUtel(FakeSite &site, const TAccounts &accounts) {
    // The same root path serves the sign-out when the query has a=logout, and the sign-in form
    // otherwise.
    site.Route(u"/"_s, [](const FakeSite::Request &r) {
        if (Query(r, u"a"_s) == u"logout") return Html(u"<HTML><BODY>Вы вышли</BODY></HTML>"_s);
        return Html(u"<HTML><BODY><FORM method=post action=\"/cabinet/\"><INPUT name=LOGIN>"
                    u"<INPUT type=password name=PASSWORD></FORM></BODY></HTML>"_s);
    });
    // The sign-in answers with the account page's address (post, then get).
    site.Route(u"/cabinet/"_s, [&accounts](const FakeSite::Request &r) {
        // A good post answers with a 302 to /cabinet/account and sets utsid. The follow-up GET
        // must carry that cookie or the account route returns nothing.
        if (r.Method == "POST") {
            const QString login = Body(r, u"LOGIN"_s);
            if (!accounts.Pass(login, Body(r, u"PASSWORD"_s))) return Html(u"<HTML><BODY>Неверный пароль</BODY></HTML>"_s);
            FakeSite::Response resp = FakeSite::RedirectTo(u"/cabinet/account"_s, 302);
            return WithSession(resp, "utsid", login);
        }
        return Html(u"<HTML><BODY>Выход выполнен</BODY></HTML>"_s);  // "?a=_exit" of the page's own sign-out
    });
    // Slot 17 expects LicSchet 5512345 and tariff "Универсальный" from this fixture.
    site.Route(u"/cabinet/account"_s, [](const FakeSite::Request &r) {
        if (SessionLogin(r, "utsid").isEmpty()) return Nothing();
        return Fixture("utel_account.html");
    });
}

// The sign-in post returns the cabinet directly, with no session cookie and no further page. The
// sign-out post is counted once.
void ServeKyivstar(FakeSite &site, const TAccounts &accounts) {
    site.Route(u"/tbmb/login/show.do"_s, [](const FakeSite::Request &) {
        return Html(u"<HTML><BODY><FORM method=post action=\"/tbmb/login/perform.do\"><INPUT name=user>"
                    u"<INPUT type=password name=password></FORM></BODY></HTML>"_s);
    });
    site.Route(u"/tbmb/login/perform.do"_s, [&accounts](const FakeSite::Request &r) {
        if (!accounts.Pass(Body(r, u"user"_s), Body(r, u"password"_s))) return Html(u"<HTML><BODY>Помилка входу</BODY></HTML>"_s);
        return Fixture("kyivstar_cabinet.html");
    });
    site.Route(u"/tbmb/logout/perform.do"_s, [](const FakeSite::Request &) { return Html(u"<HTML><BODY>До побачення</BODY></HTML>"_s); });
}

// Velcom's assistant moves from step to step with jumpTo(), which sends its form.
void ServeVelcom(FakeSite &site, const TAccounts &accounts) {
    // jumpTo puts its argument in the hidden "step" field and submits the GET form. Every step
    // therefore arrives as query parameters, which the routes read with Query.
    const QString head = u"<HTML><HEAD><SCRIPT>function jumpTo(t){ document.mainForm.step.value = t; "
                         u"document.mainForm.submit(); }</SCRIPT></HEAD><BODY>"_s;
    // Wraps fields in a form named mainForm that submits to /step, always with the hidden step
    // field first.
    auto form = [head](const QString &fields) {
        return head + u"<FORM name=mainForm method=get action=\"/step\"><INPUT type=hidden name=step>"_s + fields +
               u"</FORM>"_s;
    };
    // The first page holds an empty hidden user_input_1. The routine must set it to AUTH and jump
    // to "_next" to reach the number and password step.
    site.Route(u"/"_s, [form](const FakeSite::Request &) {
        return Html(form(u"<INPUT type=hidden name=user_input_1>"_s) + u"Интернет-помощник</BODY></HTML>"_s);
    });
    site.Route(u"/step"_s, [form, &accounts](const FakeSite::Request &r) {
        const QString step = Query(r, u"step"_s);
        if (step == u"_next" && Query(r, u"user_input_1"_s) == u"AUTH")
            return Html(form(u"<INPUT name=user_input_1><INPUT name=user_input_2><INPUT type=password name=user_input_3>"_s) +
                        u"Введите номер и пароль</BODY></HTML>"_s);
        // The number is split across two fields and joined here: "37529" + "1234567" gives slot
        // 19's login "375291234567". The password field is a one-line input, so the account holds
        // kHostile without its line break.
        if (step == u"_next") {
            const QString login = Query(r, u"user_input_1"_s) + Query(r, u"user_input_2"_s);
            if (!accounts.Pass(login, Query(r, u"user_input_3"_s))) return Html(u"<HTML><BODY>Неверный пароль</BODY></HTML>"_s);
            FakeSite::Response resp = Html(form(QString()) + u"Добро пожаловать</BODY></HTML>"_s);
            return WithSession(resp, "vcsid", login);
        }
        // The user-info step answers only with the vcsid session. Its fixture gets a jumpTo that
        // navigates by address instead of submitting a form, so the page's own step links still
        // arrive as "/step?step=…".
        if (step == u"_root/USER_INFO" && !SessionLogin(r, "vcsid").isEmpty())
            return Html(Filled("velcom_userinfo.html", {}).replace(u"<BODY>"_s, u"<BODY><SCRIPT>function jumpTo(t){ "
                                                                                u"location.href = '/step?step=' + t; }"
                                                                                u"</SCRIPT>"_s));
        // Any other step, including the sign-out, gets the goodbye page.
        return Html(u"<HTML><BODY>До свидания</BODY></HTML>"_s);
    });
}

// Santel's self-service answers the sign-in post with the account page.
void ServeSantel(FakeSite &site, const TAccounts &accounts) {
    // The post's field names come from slot 20's LoginStr in the custom operators file
    // ("login=…&password=…"). The reply is the account page itself.
    site.Route(u"/login"_s, [&accounts](const FakeSite::Request &r) {
        if (!accounts.Pass(Body(r, u"login"_s), Body(r, u"password"_s))) return Html(u"<HTML><BODY>Неверный пароль</BODY></HTML>"_s);
        return Fixture("tatarstan.html");
    });
}

// --- the phones' files ----------------------------------------------------------------------------

// Custom operator sections that name the built-in entries the edition does not list (the
// routine selection serves them like those entries) and the operators selected by their sites.
QString ServersIniForRoutines() {
    // Each address is the operator's real root as the program knows it, plus a path. The file thus
    // reads as written for the real sites, and requests reach the fake ones through the overrides
    // that TSites::Serve sets.
    auto sg = [](const char *key, const QString &path) { return OperatorSiteRealRoot(QLatin1String(key)) + path; };
    // The second half is filled by its own arg call after the first is complete, so its
    // placeholders %1 to %6 are separate from the first nine. The LANBilling entry has a LoginURL
    // with no host, which the refusals test uses for a phone without its statistics address.
    return u"; операторы теста\r\n"
           u"[Мегафон: Все регионы]\r\nShortName=MgfAll\r\nLoginURL=%1\r\n"
           u"[Мегафон: Северо-Запад (вариант 1)]\r\nShortName=iFon\r\nLoginURL=%2\r\n"
           u"[Мегафон: Поволжье (робот)]\r\nShortName=МгфВР\r\nLoginURL=%3\r\n"
           u"[Мегафон: Поволжье]\r\nShortName=МгфВ\r\nLoginURL=%4\r\n"
           u"[Мегафон: Урал (робот)]\r\nShortName=МгфУР\r\nLoginURL=%5\r\n"
           u"[Мегафон: Урал]\r\nShortName=МгфУ\r\nLoginURL=%6\r\n"
           u"[Мегафон: Центр]\r\nShortName=МгфЦ\r\nLoginURL=%7\r\n"
           u"[Мегафон: Сибирь]\r\nShortName=МгфС\r\nLoginURL=%8\r\n"
           u"[Мегафон: Дальний Восток (робот)]\r\nShortName=МгфДР\r\nLoginURL=%9\r\n"_s
               .arg(sg("MegafonMoscowSg", u"ROBOTS/SC_TRAY_INFO"_s), sg("MegafonNwSg", u"ROBOTS/SC_TRAY_INFO"_s),
                    sg("MegafonVolgaSg", u"ROBOTS/SC_TRAY_INFO"_s), sg("MegafonVolgaSg", QString()),
                    sg("MegafonUralSg", u"ROBOTS/SC_TRAY_INFO"_s), sg("MegafonUralSg", u"MGFEKT/WWW/"_s),
                    sg("MegafonCentrSg", u"ROBOTS/SC_TRAY_INFO"_s), sg("MegafonSibSg", u"ROBOTS/SC_TRAY_INFO"_s),
                    sg("MegafonDvSg", u"ROBOTS/SC_TRAY_INFO"_s)) +
           u"[Мегафон: Дальний Восток]\r\nShortName=МгфД\r\nLoginURL=%1\r\n"
           u"[Мотив]\r\nShortName=Мотив\r\nLoginURL=%2\r\n"
           u"[UTEL Уралсвязьинформ]\r\nShortName=UTEL\r\nLoginURL=%3\r\n"
           u"[Киевстар]\r\nShortName=KS\r\nLoginURL=%4\r\n"
           u"[Velcom]\r\nShortName=VELC\r\nLoginURL=%5\r\n"
           u"[LANBilling]\r\nShortName=LanB\r\nLoginURL=http://\r\n"
           u"[Сантел]\r\nShortName=Сантел\r\nLoginURL=%6\r\nLoginStr=login=<%PhoneNumber%>&password=<%Password%>\r\n"_s
               .arg(sg("MegafonDvSg", QString()), sg("Motiv", QString()), sg("UtelCabinet", QString()),
                    sg("Kyivstar", u"tbmb/login/show.do"_s), sg("Velcom", QString()), sg("Santel", u"login"_s));
}

// The work folder's settings: its own "servers.ini", kept as it is (the configuration
// folder's "debug.flg"), and the options.
class TRoutineRun : public ::testing::Test {
protected:
    // Points XDG_CONFIG_HOME into the temporary work folder and sets the application name, so the
    // configuration paths (debug.flg, the servers file, the options) resolve there. It creates an
    // empty debug.flg, which the work folder's servers.ini is kept as it is by. It clears the site
    // overrides and custom operators left by other tests, sets the request timeout to 3 minutes,
    // and opens the run log.
    void SetUp() override {
        // Saved so TearDown can put back the previous configuration folder.
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", (work.Path() + u"config"_s).toLocal8Bit());
        QCoreApplication::setApplicationName(ProgramName());
        // DebugFlagPath depends on the variable and name set above, so its folder can only be
        // created after them.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(DebugFlagPath()).path()));
        WriteFile(DebugFlagPath(), QString());
        ClearOperatorOverrides();
        unical_ChangeStaticOperators();
        ResetCustomOperators();
        ::Setup().SetText(TSetting::edTimeOutMinutes, u"3"_s);
        CreateLogger(work.File(u"run.log.txt"_s), true, true);
    }
    // Undoes SetUp in reverse order: the logger closes first, then the overrides, custom operators
    // and run flags are reset for the next test. The configuration variable is restored last.
    void TearDown() override {
        DestroyLogger();
        ClearOperatorOverrides();
        ResetCustomOperators();
        RunFlags() = TRunFlags();
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
    }

    // Loads the files as the program does and asks every phone once through the real engine.
    void Run(const QString &serversIni, const QList<TPhoneLine> &phones) {
        // The servers file must be written before LoadCustomOperators reads it. The phones below
        // name those operators by ShortName and would not resolve otherwise.
        WriteFile(ServersIniPath(), serversIni);
        LoadCustomOperators();
        WriteFile(work.File(u"phones.ini"_s), PhonesIniText(phones));
        // LoadPhonesInfoFromIni fills the slots in section order. An ASSERT failure here returns
        // from Run before anything is requested.
        ASSERT_TRUE(LoadPhonesInfoFromIni(work.File(u"phones.ini"_s), PhoneSlotCount));
        // The scheduler is driven through hooks instead of a window. Each hook works on the one
        // session held here, which is created and destroyed on the scheduler's command.
        TScheduler scheduler;
        std::unique_ptr<TRequestSession> session;
        TSchedulerHooks &h = scheduler.Hooks();
        h.OperatorForSlot = OperatorRefOfPhone;
        // Each creation replaces the session. WaitPercent 2 shortens the engine's fixed waits so
        // that a run of about twenty phones stays quick.
        h.CreateBrowserForm = [&session](int) {
            session = std::make_unique<TRequestSession>();
            session->WaitPercent = 2;
        };
        // Counts each request, runs it on the current session, and keeps that session's log lines
        // under the slot. A repeated slot would overwrite its earlier entry.
        h.RequestInfoForPhoneID = [&session, this](int slot, int pause) {
            ++requested;
            session->RequestInfoForPhoneID(slot, pause);
            logs.insert(slot, session->LogLines());
        };
        // The scheduler asks this to decide whether it must create a browser form before a
        // request.
        h.BrowserFormExists = [&session] { return bool(session); };
        h.DestroyBrowserForm = [&session] { session.reset(); };
        // Asks every phone in one pass; the -1 names no single slot. The table is then read back
        // from the same export text that the batch export writes.
        scheduler.RequestInformation(TRequestMode::AllPhones, -1);
        table = ReadTable(BuildBatchExportText());
    }

    // Builds the failure message: the slot's error text and status, followed by at most the first
    // 25 log lines of its request.
    std::string Why(int slot) const {
        const TIssa &r = IssaArray(slot);
        return (u"slot %1: %2 (status %3)\n"_s.arg(slot).arg(r.ErrorMsg).arg(r.Status) +
                logs.value(slot).mid(0, 25).join(u'\n'))
            .toStdString();
    }
    // Finds the row by its NN column, not by position. "<no row>" keeps a missing row apart from
    // an empty cell.
    QString Cell(int slot, const QString &column) const {
        for (const auto &row : table)
            if (row.value(u"NN"_s) == QString::number(slot)) return row.value(column);
        return u"<no row>"_s;
    }

    // The temporary work folder holding the files, the log and, through XDG_CONFIG_HOME, the
    // configuration.
    TempWorkDir work;
    // Logins and passwords the fake sites accept; filled by each test before the sites are served.
    TAccounts accounts;
    // Requests made by the scheduler; one per phone is expected.
    int requested = 0;
    // Each slot's request log, kept for Why().
    QHash<int, QStringList> logs;
    // Rows of the export's information table as ReadTable parsed them.
    QList<QMap<QString, QString>> table;

private:
    // Value of XDG_CONFIG_HOME before SetUp changed it.
    QByteArray m_oldConfig;
};

// One fake site per operator (the routine selection and the page classification tell the
// sites apart by their hosts, here their ports).
struct TSites {
    // One FakeSite per operator, each on its own port. The routine selection and the page
    // classification tell them apart by host, so they cannot share one site.
    FakeSite tele2, skype, mgfLk, mgfMoscow, widget, nw, volga, ural, centr, sib, dv, motiv, utel, kyivstar, velcom,
        santel;
    TSkypeSite skypeSite;
    TMegafonCabinet cabinet;
    TServiceGuide volgaGuide, uralGuide;

    // Routes are installed first and the overrides set afterwards. The accounts must already be
    // filled, since the routes capture them by reference.
    void Serve(const TAccounts &accounts) {
        ServeTele2(tele2, accounts);
        skypeSite.Serve(skype, accounts);
        cabinet.Serve(mgfLk, accounts);
        ServeMegafonMoscow(mgfMoscow, accounts);
        ServeMegafonWidget(widget, accounts);
        ServeRobotQuery(nw, accounts, "megafon_sz.xml");
        volgaGuide.Serve(volga, accounts, "megafon_volga.xml", true);
        uralGuide.Serve(ural, accounts, "megafon_volga.xml", false);
        ServeRobotQuery(centr, accounts, "megafon_centr.xml");
        ServeRobotQuery(sib, accounts, "megafon_sib.xml");
        ServeRobotQuery(dv, accounts, "megafon_dv.xml");
        ServeMotiv(motiv, accounts);
        ServeUtel(utel, accounts);
        ServeKyivstar(kyivstar, accounts);
        ServeVelcom(velcom, accounts);
        ServeSantel(santel, accounts);
        // Two keys share one site because the cabinet and its sign-in service are answered by the
        // same routes.
        const QList<std::pair<const char *, FakeSite *>> redirect{
            {"Tele2Cabinet", &tele2}, {"Tele2Sso", &tele2},       {"Skype", &skype},         {"MegafonLk", &mgfLk},
            {"MegafonMoscowSg", &mgfMoscow}, {"MegafonWidget", &widget}, {"MegafonNwSg", &nw}, {"MegafonVolgaSg", &volga},
            {"MegafonUralSg", &ural}, {"MegafonCentrSg", &centr}, {"MegafonSibSg", &sib},   {"MegafonDvSg", &dv},
            {"Motiv", &motiv},       {"UtelCabinet", &utel},     {"Kyivstar", &kyivstar},   {"Velcom", &velcom},
            {"Santel", &santel}};
        // Each key is redirected to its site's root with a trailing slash, so paths appended by
        // the program land on the routes above.
        for (const auto &[key, site] : redirect) SetOperatorSiteOverride(QLatin1String(key), site->Root() + u'/');
    }
};

}  // namespace

// Every routine of its own reaches its site, signs in with the phone's login and password as
// typed (the hostile password included: a field gets it, an address or a form body carries
// it whole), reads the figures and signs out; one run asks all the phones.
TEST_F(TRoutineRun, EveryRoutineReadsItsSiteInOneRun) {
    TSites sites;
    // Twenty-one phones in one run. Passwords mix quotes, backslashes, "&", "=", "+", "%", "#" and
    // spaces, so a password that is not encoded right fails its site's check.
    const QList<TPhoneLine> phones{
        {u"TELE2"_s, u"9001000001"_s, kHostile},               // 1
        {u"SKYPE"_s, u"ivan.skype"_s, u"sk&y=p\"e"_s},         // 2
        {u"MgfLK"_s, u"9202000001"_s, u"mgf'pass\\"_s},        // 3
        {u"MgfLK"_s, u"9202000002"_s, u"wrong"_s},             // 4: four attempts, then no figures
        {u"MgfM2"_s, u"9203000001"_s, kHostile},               // 5
        {u"MgfAll"_s, u"9204000001"_s, u"w1"_s},               // 6
        {u"iFon"_s, u"9205000001"_s, kHostile},                // 7
        {u"МгфВР"_s, u"9206000001"_s, u"v1+"_s},               // 8
        {u"МгфВ"_s, u"9206000002"_s, u"v2#"_s},                // 9
        {u"МгфУР"_s, u"9207000001"_s, u"u1%"_s},               // 10
        {u"МгфУ"_s, u"9207000002"_s, u"u2 2"_s},               // 11
        {u"МгфЦ"_s, u"9208000001"_s, u"c1"_s},                 // 12
        {u"МгфС"_s, u"9209000001"_s, u"s1"_s},                 // 13
        {u"МгфДР"_s, u"9210000001"_s, u"d1"_s},                // 14
        {u"МгфД"_s, u"9210000002"_s, u"d2"_s},                 // 15: the Far East service guide
        {u"Мотив"_s, u"9211000001"_s, u"m&1"_s},               // 16
        {u"UTEL"_s, u"9212000001"_s, u"ut\"1"_s},              // 17
        {u"KS"_s, u"380501112233"_s, u"ks1"_s},                // 18
        {u"VELC"_s, u"375291234567"_s, kHostile},              // 19
        {u"Сантел"_s, u"9213000001"_s, u"st=1&"_s},            // 20
        {u"МгфВ"_s, u"9206000003"_s, u"v3"_s},                 // 21: the system's error page first
    };
    // The sites whose sign-in fields the routines fill get the password without its line break.
    const QStringList byFields{u"9001000001"_s, u"375291234567"_s};
    // Every account gets the phone's password, except that the two field-filled logins get it
    // without the line break. Slot 4's login is skipped here.
    for (const TPhoneLine &p : phones)
        if (p.Login != u"9202000002") accounts.Add(p.Login, byFields.contains(p.Login) ? OneLine(p.Password) : p.Password);
    // Slot 4's account holds "right" while its phone sends "wrong", so each of its posts is
    // refused.
    accounts.Add(u"9202000002"_s, u"right"_s);
    // Slot 21 shares the Volga service guide with slot 9 but gets the system error page first.
    sites.volgaGuide.FaultLogin = u"9206000003"_s;
    sites.Serve(accounts);
    Run(ServersIniForRoutines(), phones);
    // Exactly one request per phone: the count is 21, with no retries by the scheduler.
    EXPECT_EQ(requested, phones.size());

    struct TExpect {
        int Slot;
        const char16_t *Column;
        const char16_t *Value;
    };
    // Balances appear with four decimals, so "256.40" on the page reads 256.4000 in the table.
    const TExpect expected[] = {
        {1, u"Balance", u"256.4000"}, {1, u"UserName", u"Иван Петрович Сидоров"}, {1, u"TarifPlan", u"Классический"},
        {1, u"Min", u"250"}, {1, u"SMS", u"45"},
        {2, u"Balance", u"12.3400"}, {2, u"UserName", u"Иван Скайпов"},
        {3, u"Balance", u"150.2500"}, {3, u"UserName", u"Мегафонова Мария"}, {3, u"TarifPlan", u"Включайся! Общайся"},
        {3, u"Min", u"75"},
        {5, u"Balance", u"150.2500"}, {5, u"LicSchet", u"123456789"}, {5, u"BlockStatus", u"Не активный"},
        {6, u"Balance", u"345.6700"}, {6, u"TarifPlan", u"Мобильный"},
        {7, u"Balance", u"120.7500"}, {7, u"LicSchet", u"SZ-42"}, {7, u"SMS", u"25"},
        {8, u"Balance", u"88.8000"}, {8, u"UserName", u"Волгина Ольга"}, {8, u"Min", u"200"},
        {9, u"Balance", u"1005.2000"}, {9, u"UserName", u"Смирнова Анна"}, {9, u"TarifPlan", u"Волга Лайт"},
        {10, u"Balance", u"88.8000"}, {10, u"LicSchet", u"5551"},
        {11, u"Balance", u"-20.5000"}, {11, u"UserName", u"Уральский Урал"},
        {12, u"Balance", u"12.3400"}, {12, u"TarifPlan", u"Центр"},
        {13, u"Balance", u"64.1000"}, {13, u"TarifPlan", u"Сибирь"},
        {14, u"Balance", u"55.5000"}, {14, u"TarifPlan", u"ДВ Базовый"},
        {16, u"Balance", u"-12.7500"}, {16, u"TarifPlan", u"Мотив Универсальный, посекундная"},
        {17, u"Balance", u"-45.8000"}, {17, u"LicSchet", u"5512345"}, {17, u"TarifPlan", u"Универсальный"},
        {18, u"Balance", u"57.3000"}, {18, u"TarifPlan", u"Київстар Базовий"}, {18, u"BalExpired", u"31.12.2030"},
        {19, u"Balance", u"15230.5000"}, {19, u"UserName", u"Белорусов Андрей"}, {19, u"TarifPlan", u"Velcom Привет"},
        {20, u"Balance", u"158.4000"}, {20, u"LicSchet", u"1600234567"}, {20, u"UserName", u"Татаров Ильдар Маратович"},
        {21, u"Balance", u"1005.2000"}, {21, u"UserName", u"Смирнова Анна"},
    };
    // Slots 4 (wrong password) and 15 (picture code) are left out and checked on their own further
    // down.
    for (int slot : {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20, 21}) {
        EXPECT_EQ(IssaArray(slot).Status, StatusParsed) << Why(slot);
        EXPECT_TRUE(IssaArray(slot).Success) << Why(slot);
    }
    for (const TExpect &e : expected)
        EXPECT_EQ(Cell(e.Slot, QString::fromUtf16(e.Column)), QString::fromUtf16(e.Value))
            << QString::fromUtf16(e.Column).toStdString() << "\n" << Why(e.Slot);

    // what reached the sites
    const QList<FakeSite::Request> t2 = Sent(sites.tele2, u"/ssotele2/wap/auth"_s, "POST");
    // One sign-in post: the routine posts only once, and the secret equals kHostile without its
    // line break, as a field submits it.
    ASSERT_EQ(t2.size(), 1);
    EXPECT_EQ(Body(t2[0], u"secret"_s, true), OneLine(kHostile));
    EXPECT_EQ(sites.tele2.Hits(u"/sso/logout"_s), 2);  // before the sign-in and after the pages
    // The cabinet's sign-in posts come from two phones. Four are slot 4's attempts and one is slot
    // 3's, five in all.
    const QList<FakeSite::Request> mgfPosts = Sent(sites.mgfLk, u"/login/"_s, "POST");
    int wrongAttempts = 0;
    for (const FakeSite::Request &r : mgfPosts)
        if (Body(r, u"j_username"_s, true) == u"9202000002") ++wrongAttempts;
    EXPECT_EQ(wrongAttempts, 4);
    EXPECT_EQ(mgfPosts.size(), 5);
    // After its four refused attempts, slot 4 ends with this message rather than a sign-in error.
    EXPECT_EQ(IssaArray(4).ErrorMsg, u"Баланс равен нулю."_s) << Why(4);
    // A single post carries the password whole, line break included, in the form body.
    const QList<FakeSite::Request> moscow = Sent(sites.mgfMoscow, u"/MEGAFON_BALANCE/MGFSTF_GET_BALANCE"_s, "POST");
    ASSERT_EQ(moscow.size(), 1);
    EXPECT_EQ(Body(moscow[0], u"PASSWORD"_s), kHostile);
    const QList<FakeSite::Request> nw = sites.nw.RequestsTo(u"/ROBOTS/SC_TRAY_INFO"_s);
    ASSERT_EQ(nw.size(), 1);
    EXPECT_EQ(Query(nw[0], u"X_Password"_s), kHostile);
    // The last request carrying slot 19's number in both fields decides. Its password field must
    // equal kHostile without the line break.
    const QList<FakeSite::Request> velcom = sites.velcom.RequestsTo(u"/step"_s);
    bool velcomSignIn = false;
    for (const FakeSite::Request &r : velcom)
        if (Query(r, u"user_input_1"_s) == u"37529" && Query(r, u"user_input_2"_s) == u"1234567")
            velcomSignIn = Query(r, u"user_input_3"_s) == OneLine(kHostile);
    EXPECT_TRUE(velcomSignIn);
    EXPECT_EQ(sites.motiv.Hits(u"/logout/"_s), 1);
    EXPECT_EQ(sites.kyivstar.Hits(u"/tbmb/logout/perform.do"_s), 1);
    EXPECT_EQ(sites.skype.Hits(u"/store/member/logout"_s), 1);
    // the Volga system's error page: the account through the bills menu, both pages kept
    EXPECT_EQ(Sent(sites.volga, u"/WWW/ACCOUNT_INFO"_s, "GET").size(), 1);
    // Both the error page and the account page are kept among slot 21's pages.
    EXPECT_TRUE(IssaArray(21).Pages.join(QString()).contains(u"Произошла ошибка при работе с системой"_s));
    // the Far East service guide asks for a picture code: an unrecognised error, nothing loaded
    EXPECT_EQ(IssaArray(15).Status, StatusFailed) << Why(15);
    EXPECT_EQ(IssaArray(15).ErrorMsg, u"Произошла нераспознанная ошибка. Подробности см. в Errors.txt"_s);
    QString journal;
    ReadCp1251File(ErrorsFilePath(), journal);
    EXPECT_TRUE(journal.contains(u"Непредвиденная ошибка: программа не должна быть в этой функции!!!"_s)) << journal.toStdString();
    // No request reached that site's root, so the failure comes before any page load.
    EXPECT_EQ(sites.dv.Hits(u"/"_s), 0);
    // no password went into the log
    QString log;
    // The log is read in Cp1251 and must not contain the distinctive middle of kHostile.
    ReadCp1251File(work.File(u"run.log.txt"_s), log);
    EXPECT_FALSE(log.contains(u"</script><b>x"_s));
    // every routine ran: none of them is missing from this build
    EXPECT_FALSE(log.contains(u"ещё не реализован"_s));
}

// The refusals a routine recognises end the request at once with their message and status 3;
// the Far East service guide refuses when captchas are shown only with the phones window, and
// a LANBilling phone without the address of its statistics service is not asked.
TEST_F(TRoutineRun, RefusalsEndTheRequestWithTheirMessage) {
    // Each site is set up to refuse: the first site is down, the cabinet shows a picture code, and
    // the third login's session is reported closed.
    TSites sites;
    sites.skypeSite.Down = true;
    sites.cabinet.Captcha = true;
    sites.volgaGuide.ClosedLogin = u"9206000009"_s;
    // The option is written and opened before the run, so picture codes may be shown only while
    // the phones window is visible. No window exists here, which makes slot 4 refuse.
    WriteFile(OptionsFilePath(), u"[Captcha]\r\nShowCaptchaOnlyIfInfoWindowVisible=1\r\n"_s);
    OpenOptionsIni(OptionsFilePath());
    // Five phones, one per kind of refusal, in the slot order of the cases below.
    const QList<TPhoneLine> phones{
        {u"SKYPE"_s, u"ivan.skype"_s, u"p"_s},
        {u"MgfLK"_s, u"9202000001"_s, u"p"_s},
        {u"МгфВ"_s, u"9206000009"_s, u"p"_s},
        {u"МгфД"_s, u"9210000002"_s, u"p"_s},
        {u"LanB"_s, u"lan"_s, u"p"_s},  // without the address of its statistics service
    };
    // The right passwords are stored, so each refusal comes from the site's state and not from a
    // failed check.
    for (const TPhoneLine &p : phones) accounts.Add(p.Login, p.Password);
    sites.Serve(accounts);
    // Slot 1 gets a balance before the run; the test checks the refusal leaves it as it was.
    IssaArray(1).Balance = Money::FromUnits(9);  // figures from before stay
    Run(ServersIniForRoutines(), phones);
    const struct {
        int Slot;
        QString Message;
    } cases[] = {
        {1, u"Сервис недоступен"_s},
        {2, u"Сервер Мегафона просит ввести капчу (код с картинки). Автоматически это сделать невозможно!"_s},
        {3, u"Ошибка Сервис-Гида: Сессия закрыта"_s},
        {4, u"Показ капчи запрещен при закрытом информационном окне"_s},
        {5, LanBillingNoAddressText()},
    };
    // Each refusal must set its own message, status StatusRefused and no success.
    for (const auto &c : cases) {
        EXPECT_EQ(IssaArray(c.Slot).ErrorMsg, c.Message) << Why(c.Slot);
        EXPECT_EQ(IssaArray(c.Slot).Status, StatusRefused) << Why(c.Slot);
        EXPECT_FALSE(IssaArray(c.Slot).Success);
    }
    EXPECT_EQ(IssaArray(1).Balance, Money::FromUnits(9));
    // No sign-in post reached either site: both refusals are found on the first page.
    EXPECT_EQ(Sent(sites.skype, u"/account/login-form"_s, "POST").size(), 0);
    EXPECT_EQ(Sent(sites.mgfLk, u"/login/"_s, "POST").size(), 0);
    // the closed session's page is kept for the loaded-pages viewer
    EXPECT_TRUE(IssaArray(3).Pages.join(QString()).contains(u"Сессия закрыта"_s));
}

// --- the program as a process -----------------------------------------------------------------------

namespace {

// An ISSA-type sign-in form that posts to `action`.
FakeSite::Response IssaSignIn(const QString &action) {
    // A sign-in page of the ISSA kind. Its form posts mobnum and password to the given action, and
    // several operators below share it.
    return Html(u"<HTML><HEAD><TITLE>Система самообслуживания</TITLE></HEAD><BODY>\r\n"
                u"<FORM name=logon method=post action=\"%1\">\r\nНомер телефона: <INPUT name=mobnum size=10>\r\n"
                u"Пароль: <INPUT type=password name=password size=10>\r\n<INPUT type=submit value=\"Войти\">\r\n"
                u"</FORM>\r\n</BODY></HTML>"_s.arg(action));
}

// The operators whose addresses stand in the custom operators file or in the phone's own
// settings, all on one site.
void ServeFileAddressed(FakeSite &site, const TAccounts &accounts) {
    // The statistics service accepts only the right password, a passwd field equal to password,
    // and xmlinfo=1. Anything else gets an auth 0 reply.
    site.Route(u"/lanb/client.php"_s, [&accounts](const FakeSite::Request &r) {
        const bool ok = accounts.Pass(Body(r, u"login"_s), Body(r, u"password"_s)) &&
                        Body(r, u"passwd"_s) == Body(r, u"password"_s) && Body(r, u"xmlinfo"_s) == u"1";
        // The auth 0 reply is plain XML with no account data, which the LANBilling parser sees as
        // a refused sign-in.
        if (!ok) return FakeSite::Text("<?xml version=\"1.0\"?><data><auth>0</auth></data>", "text/xml");
        return Fixture("lanbilling_reply.xml", "text/xml; charset=utf-8");
    });
    site.Route(u"/public/mbalance.php"_s, [&accounts](const FakeSite::Request &r) {
        if (!accounts.Pass(Body(r, u"user"_s), Body(r, u"pswd"_s))) return XmlFixture("alterphone_error.xml");
        return XmlFixture("alterphone_reply.xml");
    });
    // A GET returns a page whose form is sent by __doPostBack. A post is accepted only when
    // __EVENTTARGET equals "Login1$btnLogin" and the colon-named fields hold the right login and
    // password.
    site.Route(u"/login/"_s, [&accounts](const FakeSite::Request &r) {
        if (r.Method != "POST")
            return Html(u"<HTML><HEAD><SCRIPT>function __doPostBack(t, a) { document.forms[0].__EVENTTARGET.value = t; "
                        u"document.forms[0].submit(); }</SCRIPT></HEAD><BODY><FORM method=post action=\"/login/\">"
                        u"<INPUT type=hidden name=__EVENTTARGET><INPUT id=Login1_txtMSISDN name=Login1:txtMSISDN>"
                        u"<INPUT type=password id=Login1_txtPassword name=Login1:txtPassword></FORM></BODY></HTML>"_s);
        const QString login = Body(r, u"Login1:txtMSISDN"_s);
        if (Body(r, u"__EVENTTARGET"_s) != u"Login1$btnLogin" || !accounts.Pass(login, Body(r, u"Login1:txtPassword"_s)))
            return Html(u"<HTML><BODY>Invalid login</BODY></HTML>"_s);
        FakeSite::Response resp = Html(u"<HTML><BODY>Welcome</BODY></HTML>"_s);
        return WithSession(resp, "tmsid", login);
    });
    site.Route(u"/Account/"_s, [](const FakeSite::Request &r) {
        if (SessionLogin(r, "tmsid").isEmpty()) return Nothing();
        return Fixture("tmobile_account.html");
    });
    site.Route(u"/ROBOTS/SC_TRAY_INFO"_s, [&accounts](const FakeSite::Request &r) {
        return RobotReply(accounts, Body(r, u"X_Username"_s), Body(r, u"X_Password"_s), "megafon_kv.xml");
    });
    // Accepted only when CHANNEL is "WYANDEX" and the password matches; otherwise an error page.
    site.Route(u"/WIDGET_INFO/GET_INFO"_s, [&accounts](const FakeSite::Request &r) {
        if (Body(r, u"CHANNEL"_s) != u"WYANDEX" || !accounts.Pass(Body(r, u"X_Username"_s), Body(r, u"X_Password"_s)))
            return HtmlUtf8(u"<html><body>Ошибка</body></html>"_s);
        return Fixture("megafon_ifon2.html", kUtf8Html);
    });
    // Accepted only when the body is sent form-urlencoded and the phone and password match;
    // otherwise the error fixture.
    site.Route(u"/Quilmorantex/Balance.asmx/GetBalance"_s, [&accounts](const FakeSite::Request &r) {
        if (r.Header("content-type") != "application/x-www-form-urlencoded" ||
            !accounts.Pass(Body(r, u"phone"_s), Body(r, u"password"_s)))
            return XmlFixture("sonet_error.xml");
        return XmlFixture("sonet_reply.xml");
    });
    site.Route(u"/issa/vellora.html"_s, [](const FakeSite::Request &) { return IssaSignIn(u"/issa/balance"_s); });
    site.Route(u"/issa/balance"_s, [&accounts](const FakeSite::Request &r) {
        if (!accounts.Pass(Body(r, u"mobnum"_s), Body(r, u"password"_s))) return XmlFixture("shgsm_error.xml");
        return XmlFixture("shgsm_reply.xml");
    });
    // The login and password come from the address, built from the LoginURL template with the
    // phone's number and password.
    site.Route(u"/cgi-bin/balance.cgi"_s, [&accounts](const FakeSite::Request &r) {
        if (!accounts.Pass(Query(r, u"login"_s), Query(r, u"pass"_s)))
            return Xml(u"<YAROSLAVL_GSM><ERROR>Неверный пароль</ERROR></YAROSLAVL_GSM>"_s);
        return XmlFixture("yargsm_reply.xml");
    });
    // ISSA-type sign-ins whose replies are the MGTS account, the "dwarf" balance and the MTS
    // Alania page
    site.Route(u"/city/cgi-bin/cgi.exe"_s, [](const FakeSite::Request &) { return IssaSignIn(u"/MGTS/balance.aspx"_s); });
    site.Route(u"/MGTS/balance.aspx"_s, [&accounts](const FakeSite::Request &r) {
        if (!accounts.Pass(Body(r, u"mobnum"_s), Body(r, u"password"_s))) return Nothing();
        // The fixture's amount, with a raw no-break space, is swapped for "1&nbsp;734,56". The
        // expected 1734.5600 therefore comes only from reading the entity.
        return Html(Filled("mgts_balance.html", {}).replace(u"1\u00a0234,56"_s, u"1&nbsp;734,56"_s));
    });
    site.Route(u"/emk/cgi-bin/cgi.exe"_s, [](const FakeSite::Request &) { return IssaSignIn(u"/emk/balance.xml"_s); });
    site.Route(u"/emk/balance.xml"_s, [&accounts](const FakeSite::Request &r) {
        if (!accounts.Pass(Body(r, u"mobnum"_s), Body(r, u"password"_s))) return XmlFixture("emkah_error.xml");
        return XmlFixture("emkah_reply.xml");
    });
    site.Route(u"/alania/cgi-bin/cgi.exe"_s, [](const FakeSite::Request &) { return IssaSignIn(u"/alania/account"_s); });
    site.Route(u"/alania/account"_s, [&accounts](const FakeSite::Request &r) {
        if (!accounts.Pass(Body(r, u"mobnum"_s), Body(r, u"password"_s))) return Nothing();
        return Fixture("mts_alania.html");
    });
}

// The issa suffix completes three entries. It adds the sign-in path with its query, then the
// LoginName and PasswName lines, and ends each with CRLF. Every %1 is the one fake site's root,
// since arg replaces all instances of the same placeholder.
QString ServersIniForFiles(const QString &root) {
    const QString issa = u"/cgi-bin/cgi.exe?function=is_newlog\r\nLoginName=mobnum\r\nPasswName=password\r\n"_s;
    return u"[LANBilling]\r\nShortName=LanB\r\nLoginURL=http://\r\n"
           u"[Альтерфон]\r\nShortName=AltPh\r\nLoginURL=%1/public/mbalance.php\r\n"
           u"[T-MOBILE]\r\nShortName=T-MOB\r\nLoginURL=%1/t-mobile/Account/\r\n"
           u"LoginStr=txtMSISDN=<%PhoneNumber%>&txtPasswordText=<%Password%>\r\n"
           u"[Мегафон-Кавказ]\r\nShortName=MgfKV\r\nLoginURL=%1/\r\n"
           u"[Мегафон: Северо-Запад (вариант 2)]\r\nShortName=iFon2\r\nLoginURL=%1/WIDGET_INFO/GET_INFO\r\n"
           u"[Сонет: Москва]\r\nShortName=СонM\r\nLoginURL=%1/Quilmorantex/Balance.asmx/GetBalance\r\n"
           u"LoginStr=phone=<%PhoneNumber%>&password=<%Password%>\r\n"
           u"[СМАРТС: Шупашкар-GSM]\r\nShortName=ШГСМ\r\nLoginURL=%1/issa/vellora.html\r\nLoginName=mobnum\r\n"
           u"PasswName=password\r\n"
           u"[СМАРТС: Ярославль-GSM]\r\nShortName=ЯрGSM\r\nLoginURL=%1/cgi-bin/balance.cgi?login=<%PhoneNumber%>"
           u"&pass=<%Password%>\r\n"
           u"[МГТС]\r\nShortName=МГТС\r\nLoginURL=%1/city%2"
           u"[Эмках]\r\nShortName=EMK\r\nLoginURL=%1/emk%2"
           u"[МТС: Алания]\r\nShortName=ALAN\r\nLoginURL=%1/alania%2"_s.arg(root, issa);
}

}  // namespace

// The batch export run as a process over operators whose addresses the settings files give:
// LANBilling cabinets (the phone's own address, the alias naming the contract), Alterphone,
// T-Mobile, Megafon Caucasus and North-West (variant 2), Sonet, the SMARTS services of
// Shupashkar and Yaroslavl, and ISSA-type sites whose replies are an MGTS account, a "dwarf"
// balance and an MTS Alania page.
TEST(OtherOperatorsBatchExport, OperatorsAddressedByTheSettingsFiles) {
    // Runs the program as its own process in a prepared work folder, with a single fake site
    // serving every operator below.
    ProcessWorkDir wd;
    FakeSite site;
    ASSERT_TRUE(site.Listening());
    TAccounts accounts;
    // The two LANBilling phones carry the service's address in AddUrl and a contract in Alias.
    // Slot 2's alias "B.200" names no contract, and it is expected to read A-100 instead.
    const QList<TPhoneLine> phones{
        {u"LanB"_s, u"lanuser1"_s, kHostile, u"B-200"_s, site.Url(u"/lanb/client.php"_s)},  // 1
        {u"LanB"_s, u"lanuser2"_s, u"l2"_s, u"B.200"_s, site.Url(u"/lanb/client.php"_s)},    // 2: no such contract
        {u"AltPh"_s, u"alt1"_s, u"a&1="_s},                                                  // 3
        {u"T-MOB"_s, u"2065551234"_s, u"t1'\\"_s},                                           // 4
        {u"MgfKV"_s, u"9281000001"_s, u"kv 1+"_s},                                           // 5
        {u"iFon2"_s, u"9211000002"_s, u"if2%"_s},                                            // 6
        {u"СонM"_s, u"4951234567"_s, u"so n"_s},                                             // 7
        {u"ШГСМ"_s, u"79031234567"_s, u"sh#"_s},                                             // 8
        {u"ЯрGSM"_s, u"79101234567"_s, u"y&r=1"_s},                                          // 9
        {u"МГТС"_s, u"4957654321"_s, u"mg"_s},                                               // 10
        {u"EMK"_s, u"9001112233"_s, u"em"_s},                                                // 11
        {u"ALAN"_s, u"9187654321"_s, u"al"_s},                                               // 12
    };
    // Every phone gets its own password, so the replies in the table come from accepted sign-ins.
    for (const TPhoneLine &p : phones) accounts.Add(p.Login, p.Password);
    ServeFileAddressed(site, accounts);
    // Turns off running anything after the program starts.
    wd.Write(u"Options.ini"_s, u"[Connection]\r\ncbExecAfterRun=0\r\n"_s);
    wd.Write(u"phones.ini"_s, PhonesIniText(phones));
    wd.Write(u"servers.ini"_s, ServersIniForFiles(site.Root()));
    // the work folder's own "servers.ini" is kept as it is
    ASSERT_TRUE(QDir().mkpath(wd.File(u"config/"_s) + ProgramName()));
    wd.Write(u"config/"_s + ProgramName() + u"/debug.flg"_s, QString());

    const QString out = wd.File(u"info.txt"_s);
    // The work folder and output file are passed as arguments and history is turned off. The run
    // must exit with code 0 within 400000, the limit RunServing takes.
    ASSERT_EQ(RunServing(wd, {u"WorkDir="_s + wd.dir.path(), u"/OutFile="_s + out, u"/UseHistory=No"_s}, 400000), 0);
    QString text;
    ASSERT_TRUE(ReadCp1251File(out, text));
    const QList<QMap<QString, QString>> rows = ReadTable(text);
    // One row per phone is expected; the text is attached to the failure for reading.
    ASSERT_EQ(rows.size(), phones.size()) << text.toStdString();
    // Looks rows up by position, slot minus one, so this test relies on the export listing phones
    // in slot order.
    auto cell = [&](int slot, const char *column) { return rows[slot - 1].value(QLatin1String(column)); };
    const QString log = wd.Log();
    const struct {
        int Slot;
        const char *Column;
        QString Value;
    } expected[] = {
        {1, "Balance", u"2500.7500"_s},  {1, "LicSchet", u"B-200"_s},     {1, "UserName", u"ООО Ромашка"_s},
        {1, "Internet", u"2048.5000"_s}, {1, "Min", u"90:15"_s},         {1, "Currenc", u"руб."_s},
        {2, "Balance", u"-10.5000"_s},   {2, "LicSchet", u"A-100"_s},
        {3, "Balance", u"153.2000"_s},   {3, "Min", u"47"_s},            {3, "Recomend", u"300.5000"_s},
        {4, "Balance", u"25.5000"_s},    {4, "UserName", u"John Smith"_s}, {4, "BalExpired", u"12/31/2030"_s},
        {4, "Min", u"120"_s},
        {5, "Balance", u"250.5000"_s},   {5, "LicSchet", u"KV-7"_s},     {5, "TarifPlan", u"Кавказ Плюс"_s},
        {6, "Balance", u"245.8000"_s},   {6, "TarifPlan", u"Тариф «Всё»"_s},
        {7, "Balance", u"270.4500"_s},   {7, "UserName", u"Сонетов Семён"_s}, {7, "Min", u"75:20"_s},
        {8, "Balance", u"412.3500"_s},   {8, "UserName", u"Чебоксаров Николай"_s}, {8, "Min", u"95:30"_s},
        {9, "Balance", u"88.4000"_s},    {9, "SMS", u"12"_s},            {9, "TarifPlan", u"Ярославль Оптима"_s},
        {10, "Balance", u"1734.5600"_s}, {10, "UserName", u"Московский Абонент"_s}, {10, "LicSchet", u"0123456789"_s},
        {11, "Balance", u"-15.7500"_s},
        {12, "Balance", u"345.6000"_s},  {12, "UserName", u"Алания Тамерлан Батразович"_s},
    };
    for (const auto &e : expected)
        EXPECT_EQ(cell(e.Slot, e.Column), e.Value) << "slot " << e.Slot << " " << e.Column;
    // the hostile password reached the statistics service whole
    bool lanbWhole = false;
    // The last post for lanuser1 decides: its password must arrive equal to kHostile, line break
    // included.
    for (const FakeSite::Request &r : Sent(site, u"/lanb/client.php"_s, "POST"))
        if (Body(r, u"login"_s) == u"lanuser1") lanbWhole = Body(r, u"password"_s) == kHostile;
    EXPECT_TRUE(lanbWhole);
    // Neither the password's fragment nor the text for an unimplemented routine may appear in the
    // process's log.
    EXPECT_FALSE(log.contains(u"</script><b>x"_s));
    EXPECT_FALSE(log.contains(u"ещё не реализован"_s)) << log.toStdString();
}
