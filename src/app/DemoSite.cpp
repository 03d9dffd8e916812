#include "DemoSite.h"
#include "Globals.h"
#include "Win1251.h"
#include "WwwHttp.h"
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

// Registers the "demo" resource collection so that the ":/demo/" names Resource reads can be
// found; the TDemoSite constructor calls it before the server answers anything.
static void InitDemoResources() { Q_INIT_RESOURCE(demo); }

const QList<TDemoAccount> &DemoAccounts() {
    // Built once, on the first call, by the lambda. The account pointers that TDemoSiteServer
    // hands around point into this static list, so they stay valid for the whole run.
    static const QList<TDemoAccount> accounts = [] {
        using K = TDemoSiteKind;
        QList<TDemoAccount> a;
        // Returns the element just appended so the caller can set more fields on it. Each such
        // reference is used up before the next add, because appending may move the list's
        // elements.
        auto add = [&](K kind, const QString &alias, const QString &login, const QString &password, qint64 start,
                       qint64 spend) -> TDemoAccount & {
            TDemoAccount x;
            x.Kind = kind;
            x.Alias = alias;
            x.Login = login;
            x.SitePassword = password;
            x.ListPassword = password;
            x.StartKopecks = start;
            x.SpendKopecks = spend;
            a << x;
            return a.last();
        };
        add(K::Custom, u"Домашний интернет"_s, u"inet-1047"_s, u"demo-inet"_s, 84520, 1435).Tariff = u"Домашний 100"_s;
        TDemoAccount &dacha = add(K::Custom, u"Дача"_s, u"dacha-2210"_s, u"demo-dacha"_s, 12060, 980);
        dacha.Tariff = u"Сезонный"_s;
        // A TopUpAt of 1 means the 50000 kopecks count from the second sign-in on.
        dacha.TopUpAt = 1;
        dacha.TopUpKopecks = 50000;
        TDemoAccount &granny = add(K::Custom, u"Бабушка"_s, u"9035550123"_s, u"demo-granny"_s, 4870, 235);
        granny.Tariff = u"Пенсионный"_s;
        granny.Threshold = 50;
        add(K::Issa, u"Офис"_s, u"4232000101"_s, u"demo-office"_s, 102450, 2170);
        // The list password differs from the site's password, so this phone's every request gets
        // the wrong-password page.
        add(K::Issa, u"Старый номер"_s, u"4232000102"_s, u"demo-old"_s, 3000, 0).ListPassword = u"old-password"_s;
        add(K::MtsCabinet, u"Мама"_s, u"9160000101"_s, u"demo-mama"_s, 31240, 515);
        add(K::MtsAssistant, u"Папа"_s, u"9160000102"_s, u"demo-papa"_s, 18790, 360);
        TDemoAccount &son = add(K::MtsCabinetAndAssistant, u"Сын"_s, u"9160000103"_s, u"demo-son"_s, 7625, 840);
        son.TopUpAt = 2;
        son.TopUpKopecks = 30000;
        return a;
    }();
    return accounts;
}

// For the "Дача" account (12060 start, 980 spend, 50000 top-up at 1): n=0 gives 12060, n=1 gives
// 12060-980+50000=61080, and n=2 gives 60100. A negative n spends nothing and never reaches the
// top-up.
qint64 DemoBalanceKopecks(const TDemoAccount &a, int n) {
    qint64 k = a.StartKopecks - a.SpendKopecks * qMax(0, n);
    if (a.TopUpAt >= 0 && n >= a.TopUpAt) k += a.TopUpKopecks;
    return k;
}

// The sign is split off so that the remainder is never negative. For example, -1435 gives "-14"
// and then the separator and "35", and 5 gives "0.05".
QString DemoMoneyText(qint64 kopecks, QChar separator) {
    const bool negative = kopecks < 0;
    const qint64 abs = negative ? -kopecks : kopecks;
    return (negative ? u"-"_s : QString()) + QString::number(abs / 100) + separator +
           QStringLiteral("%1").arg(abs % 100, 2, 10, QLatin1Char('0'));
}

QString DemoCustomPath() { return u"/custom/balance"_s; }

namespace {

// A missing resource yields an empty body, not an error, so that page is sent blank.
QByteArray Resource(const QString &name) {
    QFile f(u":/demo/"_s + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct TAnswer {
    int Status = 200;
    QByteArray ContentType = "text/html; charset=windows-1251";
    QByteArray Body;
    QList<QByteArray> Headers;  // extra header lines, without the line end
};

TAnswer Html(const QByteArray &body, const QByteArray &charset = "windows-1251") {
    TAnswer a;
    a.Body = body;
    a.ContentType = "text/html; charset=" + charset;
    return a;
}

TAnswer Text(const QByteArray &body, const QByteArray &contentType) {
    TAnswer a;
    a.Body = body;
    a.ContentType = contentType;
    return a;
}

QString CookieValue(const TWwwRequest &r, const QByteArray &name) {
    // Splits the Cookie header at ';' and compares each trimmed name exactly; the first match
    // wins, and an item without a name before '=' is skipped.
    for (QByteArray item : r.Header("cookie").split(';')) {
        item = item.trimmed();
        const qsizetype eq = item.indexOf('=');
        if (eq > 0 && item.left(eq) == name) return QString::fromUtf8(item.mid(eq + 1));
    }
    return QString();
}

QString Field(const QByteArray &encoded, const char *name) {
    return QString::fromUtf8(FormParameter(encoded, QByteArray(name)));
}

}  // namespace

// Lives on the site's thread: accepts connections, reads requests with the web server's
// parser and answers them from the accounts.
class TDemoSiteServer : public QTcpServer {
public:
    bool StartListening(QString *error) {
        if (listen(QHostAddress::LocalHost, 0)) return true;
        *error = errorString();
        return false;
    }

protected:
    // Each socket is a child of the server, so a socket not yet disconnected is deleted with the
    // server.
    void incomingConnection(qintptr descriptor) override {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Only this computer: the site listens on the loopback address, and anything else is refused.
        if (!socket->peerAddress().isLoopback()) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        // The buffer keeps partial request bytes between readyRead signals; the lambda's copy of
        // the shared pointer keeps it alive for as long as that connection to the socket exists.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] { Read(socket, *buffer); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    // Loops so that several requests arriving in one read are all answered. On NeedMore, the
    // partial bytes stay in the buffer for the next signal. On Failed, an error reply is sent and
    // the buffer is dropped.
    void Read(QTcpSocket *socket, QByteArray &buffer) {
        buffer += socket->readAll();
        while (!buffer.isEmpty()) {
            TWwwRequest request;
            const TParseResult parsed = ParseHttpRequest(buffer, m_limits, request);
            if (parsed.Status == TParseStatus::NeedMore) return;
            if (parsed.Status == TParseStatus::Failed) {
                socket->write(HttpErrorResponse(parsed.HttpStatus, ServerName()));
                socket->disconnectFromHost();
                buffer.clear();
                return;
            }
            buffer.remove(0, parsed.Consumed);
            const TAnswer a = Answer(request);
            QByteArray head = HttpResponseHead(a.Status, a.ContentType, a.Body.size(), ServerName(), request.KeepAlive);
            head.chop(2);  // the extra headers go before the empty line
            for (const QByteArray &h : a.Headers) head += h + "\r\n";
            head += "\r\n";
            socket->write(head);
            // A HEAD reply keeps the body's length in its head but sends no body.
            if (request.Method != "HEAD") socket->write(a.Body);
            if (!request.KeepAlive) {
                socket->disconnectFromHost();
                return;
            }
        }
    }

    static QByteArray ServerName() { return "Vellora demo site"; }

    const TDemoAccount *Account(const QString &login, TDemoSiteKind kind) const {
        for (const TDemoAccount &a : DemoAccounts())
            if (a.Login == login && a.Kind == kind) return &a;
        return nullptr;
    }
    const TDemoAccount *MtsAccount(const QString &login) const {
        for (const TDemoAccount &a : DemoAccounts())
            if (a.Login == login && (a.Kind == TDemoSiteKind::MtsCabinet || a.Kind == TDemoSiteKind::MtsAssistant ||
                                     a.Kind == TDemoSiteKind::MtsCabinetAndAssistant))
                return &a;
        return nullptr;
    }
    // Counts a sign-in: the next page shows the figures of that request.
    void SignedIn(const QString &login) { ++m_signIns[login]; }
    // The balance of the last sign-in.
    QString Balance(const TDemoAccount &a, QChar separator) const {
        // SignedIn runs before this, so the first sign-in (count 1) shows n=0, the starting
        // balance. A login that never signed in has count 0, and qMax turns the -1 into 0.
        return DemoMoneyText(DemoBalanceKopecks(a, qMax(0, m_signIns.value(a.Login) - 1)), separator);
    }
    // Built from the server's own port on the site's thread, for the links written into the pages.
    QString Root() const { return u"http://127.0.0.1:%1"_s.arg(serverPort()); }

    TAnswer Answer(const TWwwRequest &r) {
        const QString path = QString::fromUtf8(r.Path);
        // A custom operator: one page with the account's figures, asked with login and password.
        if (path == DemoCustomPath()) {
            const QUrlQuery q(QString::fromUtf8(r.Query));
            // An unknown login and a wrong password both get the same page, and neither one counts
            // as a sign-in.
            const TDemoAccount *a = Account(q.queryItemValue(u"login"_s, QUrl::FullyDecoded), TDemoSiteKind::Custom);
            if (!a || q.queryItemValue(u"pwd"_s, QUrl::FullyDecoded) != a->SitePassword)
                return Html(ToCp1251(u"<html><body><p>Неверный логин или пароль</p></body></html>"_s));
            SignedIn(a->Login);
            QString page = FromCp1251(Resource(u"demo_account.html"_s));
            page.replace(u"{LOGIN}"_s, a->Login).replace(u"{BALANCE}"_s, Balance(*a, u'.')).replace(u"{TARIFF}"_s, a->Tariff);
            return Html(ToCp1251(page));
        }
        // An ISSA-type site: the sign-in form, then the account page or the wrong-password page.
        if (path == u"/cgi-bin/cgi.exe"_s) {
            // A GET shows the form. The POST carries "mobnum" and "password" as form fields.
            if (r.Method != "POST") return Html(Resource(u"issa_signin.html"_s));
            const TDemoAccount *a = Account(Field(r.Body, "mobnum"), TDemoSiteKind::Issa);
            if (!a || Field(r.Body, "password") != a->SitePassword) return Html(Resource(u"issa_wrong_password.html"_s));
            SignedIn(a->Login);
            QString page = FromCp1251(Resource(u"issa_account.html"_s));
            page.replace(u"{BALANCE}"_s, Balance(*a, u','));
            return Html(ToCp1251(page));
        }
        // MTS: the single sign-on, the personal cabinet and the Internet assistant.
        const QString mtsLogin = [&] {
            // The cookie counts only when it names an MTS account; otherwise the login is empty
            // and the request is treated as signed out.
            const QString login = CookieValue(r, "vl_mts");
            return MtsAccount(login) ? login : QString();
        }();
        if (path == u"/amserver/UI/Logout"_s) {
            TAnswer a = Html(Resource(u"mts_lk_signin.html"_s), "utf-8");
            // Max-Age=0 makes the client drop the cookie, so later pages show the sign-in form
            // again.
            a.Headers << "Set-Cookie: vl_mts=; Max-Age=0; Path=/";
            return a;
        }
        if (path == u"/amserver/UI/Login"_s) {
            const QString login = Field(r.Body, "IDToken1");
            const TDemoAccount *a = MtsAccount(login);
            // A GET, an unknown login or a wrong "IDToken2" all return the sign-in form, without a
            // cookie and without counting a sign-in.
            if (r.Method != "POST" || !a || Field(r.Body, "IDToken2") != a->SitePassword)
                return Html(Resource(u"mts_lk_signin.html"_s), "utf-8");
            SignedIn(login);
            TAnswer ok = Html("<html><body>OK</body></html>", "utf-8");
            ok.Headers << "Set-Cookie: vl_mts=" + login.toUtf8() + "; Path=/";
            return ok;
        }
        if (path == u"/gadgets/ifr"_s) return Text(Resource(u"mts_lk_gadget.xml"_s), "text/xml; charset=utf-8");
        if (path == u"/profile/header"_s) return Html(Resource(u"mts_lk_header.html"_s), "utf-8");
        if (path == u"/"_s) {
            if (mtsLogin.isEmpty()) return Html(Resource(u"mts_lk_signin.html"_s), "utf-8");
            QString page = QString::fromUtf8(Resource(u"mts_lk_cabinet.html"_s));
            // MtsAccount cannot be null here, because mtsLogin is non-empty only when MtsAccount
            // found it. The cabinet's link to the assistant points back at this same site.
            page.replace(u"{BALANCE}"_s, Balance(*MtsAccount(mtsLogin), u'.')).replace(u"{ASSISTANT}"_s, Root() + u'/');
            return Html(page.toUtf8(), "utf-8");
        }
        if (path == u"/api/myInternet/trafficAvailable"_s) {
            if (mtsLogin.isEmpty()) {
                TAnswer denied = Text("{\"error\":\"unauthorized\"}", "application/json");
                denied.Status = 401;
                return denied;
            }
            return Text(Resource(u"mts_lk_traffic.json"_s), "application/json");
        }
        // Accepts the path both with and without the doubled slash.
        if (path == u"/selfcare//account-status.aspx"_s || path == u"/selfcare/account-status.aspx"_s) {
            QString page = FromCp1251(Resource(u"mts_assistant_account.html"_s));
            // Without a signed-in MTS account, the balance placeholder is left empty rather than
            // refused.
            page.replace(u"{BALANCE}"_s, mtsLogin.isEmpty() ? QString() : Balance(*MtsAccount(mtsLogin), u','));
            return Html(ToCp1251(page));
        }
        if (path == u"/selfcare//product-2-view.aspx"_s || path == u"/selfcare/product-2-view.aspx"_s)
            return Html(Resource(u"mts_assistant_services.html"_s));
        TAnswer missing = Text("404 Not Found\r\n", "text/plain");
        missing.Status = 404;
        return missing;
    }

    THttpLimits m_limits;
    // The counts never reset while the server lives, so the figures keep moving for the whole run.
    QHash<QString, int> m_signIns;  // sign-ins so far, by login (the site's thread only)
};

TDemoSite::TDemoSite() {
    InitDemoResources();
    m_thread = new QThread();
    m_thread->setObjectName(u"DemoSite"_s);
    m_server = new TDemoSiteServer();
    m_server->moveToThread(m_thread);
    // The server is deleted through deleteLater when its thread finishes, not from the thread that
    // owns TDemoSite.
    QObject::connect(m_thread, &QThread::finished, m_server, &QObject::deleteLater);
    m_thread->start();
}

TDemoSite::~TDemoSite() {
    // The server is closed on its own thread, and the call blocks until it has stopped listening.
    // The destructor must therefore not run on the site's thread, where a blocking queued call
    // would deadlock.
    QMetaObject::invokeMethod(m_server, [s = m_server] { s->close(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

bool TDemoSite::Start(QString *error) {
    bool ok = false;
    QString why;
    // Blocks until listen has run on the site's thread, so ok, why and m_port are set when the
    // call returns. If listening fails, serverPort gives 0, so m_port is 0.
    QMetaObject::invokeMethod(
        m_server,
        [&] {
            ok = m_server->StartListening(&why);
            m_port = m_server->serverPort();
        },
        Qt::BlockingQueuedConnection);
    if (!ok && error) *error = why;
    return ok;
}

QString TDemoSite::Root() const { return u"http://127.0.0.1:%1"_s.arg(m_port); }
