#pragma once
// A fake operator site for tests: a small HTTP/1.1 server on 127.0.0.1 (port 0, chosen by
// the system) that runs in the test's thread and answers while the test pumps events (the
// program's waits do). Routes map a path (without the query) to a handler; the site keeps
// every request it got so tests can check form posts, cookies and headers.
//
//   FakeSite site;                                  // started at once
//   site.Page("/login", ReadTestData("engine/login.html"));
//   site.Route("/auth", [](const FakeSite::Request &r) { ... return FakeSite::Html(...); });
//   browser.Navigate(site.Url("/login"));
//
// The same site answers as an HTTP proxy: a request whose target is an absolute address
// ("GET http://host/path HTTP/1.1") is routed by its path, and Target/Host tell what was
// asked for. Built with a certificate and key it speaks HTTPS (Root() is then "https://…").
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>
#include <functional>

class QTcpSocket;

class FakeSite : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray Method;                   // "GET", "POST", …
        QByteArray Target;                   // as sent: "/path?q", or to a proxy "http://host/path?q"
        QByteArray Path;                     // without the query (and without scheme and host)
        QByteArray Query;                    // after "?", undecoded
        QMap<QByteArray, QByteArray> Headers;  // names in lower case
        QByteArray Body;
        qint64 AtMs = 0;  // when it arrived (milliseconds since the epoch)
        QByteArray Header(const QByteArray &name) const { return Headers.value(name.toLower()); }
        // Whether the target was an absolute address (the request was sent to a proxy).
        bool ViaProxy() const { return !Target.startsWith('/'); }
        // The value of one cookie the browser sent (empty when absent).
        QByteArray CookieValue(const QByteArray &name) const;
        // One field of a form post or of the query (decoded, "+" as blank; empty when absent).
        QString FormValue(const QString &name) const;
        QString QueryValue(const QString &name) const;
        // One field of a form post as the bytes it stands for (percent-decoded, "+" as blank).
        QByteArray FormBytes(const QString &name) const;
    };
    struct Response {
        int Status = 200;
        QByteArray ContentType = "text/html; charset=windows-1251";
        QList<QPair<QByteArray, QByteArray>> Headers;  // extra headers (Set-Cookie, Location, …)
        QByteArray Body;
        bool Hang = false;  // accept the request and never answer
        int DelayMs = 0;    // answer this much later (a slow server)
        // Answer when this holds (looked at every 20 ms; DelayMs, else 30 s, at the latest).
        std::function<bool()> ReleaseWhen;
        Response &SetCookie(const QByteArray &nameValue, const QByteArray &attributes = "Path=/");
        Response &Header(const QByteArray &name, const QByteArray &value);
    };
    using Handler = std::function<Response(const Request &)>;

    explicit FakeSite(QObject *parent = nullptr);  // listens at once; see Listening()
    // An HTTPS site: every connection is encrypted with this certificate and key.
    FakeSite(const QSslCertificate &certificate, const QSslKey &key, QObject *parent = nullptr);
    ~FakeSite() override;

    bool Listening() const { return m_server.isListening(); }
    quint16 Port() const { return m_server.serverPort(); }
    QString Root() const;                      // "http://127.0.0.1:<port>" ("https://…")
    bool Secure() const { return !m_certificate.isNull(); }
    QString Url(const QString &path) const;    // Root() + path

    // --- routes (a later route for the same path replaces the earlier one) --------------
    void Route(const QString &path, Handler handler);
    void Page(const QString &path, const QByteArray &body,
              const QByteArray &contentType = "text/html; charset=windows-1251");
    // A page that answers 302 (or the given status) to `location`.
    void Redirect(const QString &path, const QString &location, int status = 302);
    // A page that never answers.
    void Hang(const QString &path);
    // A file sent as an attachment (the browser's download path).
    void Download(const QString &path, const QByteArray &bytes, const QString &fileName);
    // Unknown paths answer 404 with a small page.

    // --- ready-made answers -------------------------------------------------------------
    static Response Html(const QByteArray &body, const QByteArray &charset = "windows-1251");
    static Response Text(const QByteArray &body, const QByteArray &contentType);
    static Response RedirectTo(const QString &location, int status = 302);

    // --- what the site saw --------------------------------------------------------------
    QList<Request> Requests() const { return m_requests; }
    QList<Request> RequestsTo(const QString &path) const;
    int Hits(const QString &path) const { return RequestsTo(path).size(); }
    void ClearRequests() { m_requests.clear(); }
    int OpenConnections() const;

signals:
    void RequestReceived(const QByteArray &method, const QByteArray &path);

private:
    void OnNewConnection();
    void OnReadyRead(QTcpSocket *socket);
    void Answer(QTcpSocket *socket, const Request &request);

    // Hands out plain sockets, or sockets that start the server side of TLS.
    class Server : public QTcpServer {
    public:
        FakeSite *Site = nullptr;
    protected:
        void incomingConnection(qintptr descriptor) override;
    };

    Server m_server;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QMap<QString, Handler> m_routes;
    QList<Request> m_requests;
    QMap<QTcpSocket *, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_sockets;
};
