#include "FakeSite.h"
#include <QElapsedTimer>
#include <QDateTime>
#include <QHostAddress>
#include <QTimer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrlQuery>
#include <cstdio>

// '+' becomes a blank before percent-decoding, so an encoded plus survives: "a+b%2Bc" gives "a
// b+c".
static QString DecodeFormValue(const QByteArray &raw) {
    QByteArray b = raw;
    b.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(b));
}

static QString FieldOf(const QByteArray &encoded, const QString &name) {
    for (const QByteArray &pair : encoded.split('&')) {
        const int eq = pair.indexOf('=');
        const QByteArray key = eq < 0 ? pair : pair.left(eq);
        // Keys are decoded too, and the first matching pair wins; a bare key with no '=' gives an
        // empty value.
        if (DecodeFormValue(key) == name) return eq < 0 ? QString() : DecodeFormValue(pair.mid(eq + 1));
    }
    return QString();
}

QByteArray FakeSite::Request::CookieValue(const QByteArray &name) const {
    for (QByteArray item : Header("cookie").split(';')) {
        item = item.trimmed();
        const int eq = item.indexOf('=');
        // The name must match exactly, case included; eq > 0 skips pieces with no name, such as
        // "=x".
        if (eq > 0 && item.left(eq) == name) return item.mid(eq + 1);
    }
    return QByteArray();
}

QString FakeSite::Request::FormValue(const QString &name) const { return FieldOf(Body, name); }
// Walks the pairs as FieldOf does, but returns the value as raw bytes with no UTF-8 decoding, so a
// form sent in a single-byte charset can be checked byte for byte.
QByteArray FakeSite::Request::FormBytes(const QString &name) const {
    for (const QByteArray &pair : Body.split('&')) {
        const int eq = pair.indexOf('=');
        const QByteArray key = eq < 0 ? pair : pair.left(eq);
        if (DecodeFormValue(key) != name) continue;
        QByteArray v = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        v.replace('+', ' ');
        return QByteArray::fromPercentEncoding(v);
    }
    return QByteArray();
}

// The reason phrase of a status line, as real servers send it.
static QByteArray ReasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 407: return "Proxy Authentication Required";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}
QString FakeSite::Request::QueryValue(const QString &name) const { return FieldOf(Query, name); }

FakeSite::Response &FakeSite::Response::SetCookie(const QByteArray &nameValue, const QByteArray &attributes) {
    // The default attributes (Path=/) are appended after "; ", while an empty attribute string
    // sends the bare name=value.
    Headers.append({QByteArrayLiteral("Set-Cookie"), attributes.isEmpty() ? nameValue : nameValue + "; " + attributes});
    return *this;
}

FakeSite::Response &FakeSite::Response::Header(const QByteArray &name, const QByteArray &value) {
    Headers.append({name, value});
    return *this;
}

FakeSite::FakeSite(QObject *parent) : QObject(parent) {
    m_server.Site = this;
    connect(&m_server, &QTcpServer::newConnection, this, &FakeSite::OnNewConnection);
    // Port 0 lets the system pick a free port, which Port() and Root() read back.
    m_server.listen(QHostAddress::LocalHost, 0);
}

FakeSite::FakeSite(const QSslCertificate &certificate, const QSslKey &key, QObject *parent)
    : QObject(parent), m_certificate(certificate), m_key(key) {
    m_server.Site = this;
    connect(&m_server, &QTcpServer::newConnection, this, &FakeSite::OnNewConnection);
    // Without both a certificate and a key the site never listens, so Listening() is false and
    // Port() is 0.
    if (!m_certificate.isNull() && !m_key.isNull()) m_server.listen(QHostAddress::LocalHost, 0);
}

void FakeSite::Server::incomingConnection(qintptr descriptor) {
    if (!Site->Secure()) {
        QTcpServer::incomingConnection(descriptor);
        return;
    }
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(Site->m_certificate);
    conf.setPrivateKey(Site->m_key);
    // VerifyNone keeps the server from asking the client for a certificate.
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket->setSslConfiguration(conf);
    // A client that refuses the certificate ends the handshake; the socket then just closes.
    connect(socket, &QSslSocket::sslErrors, socket, [socket](const QList<QSslError> &) { socket->ignoreSslErrors(); });
    // The socket is queued before the handshake starts, so OnNewConnection takes it while it is
    // still encrypting; its readyRead later carries decrypted bytes.
    addPendingConnection(socket);
    socket->startServerEncryption();
}

FakeSite::~FakeSite() {
    m_server.close();
    // A QPointer entry is null once its socket was deleted after a disconnect; abort drops the
    // others without waiting for pending writes.
    for (const QPointer<QTcpSocket> &s : m_sockets)
        if (s) s->abort();
}

QString FakeSite::Root() const {
    return (Secure() ? QStringLiteral("https://127.0.0.1:%1") : QStringLiteral("http://127.0.0.1:%1")).arg(Port());
}
QString FakeSite::Url(const QString &path) const { return Root() + path; }

void FakeSite::Route(const QString &path, Handler handler) { m_routes.insert(path, std::move(handler)); }

void FakeSite::Page(const QString &path, const QByteArray &body, const QByteArray &contentType) {
    // body and contentType are captured by value, so the caller's buffers may go away.
    Route(path, [body, contentType](const Request &) { return Text(body, contentType); });
}

void FakeSite::Redirect(const QString &path, const QString &location, int status) {
    Route(path, [location, status](const Request &) { return RedirectTo(location, status); });
}

void FakeSite::Hang(const QString &path) {
    Route(path, [](const Request &) {
        Response r;
        r.Hang = true;
        return r;
    });
}

void FakeSite::Download(const QString &path, const QByteArray &bytes, const QString &fileName) {
    Route(path, [bytes, fileName](const Request &) {
        Response r = Text(bytes, "application/octet-stream");
        r.Header("Content-Disposition", "attachment; filename=\"" + fileName.toUtf8() + "\"");
        return r;
    });
}

FakeSite::Response FakeSite::Html(const QByteArray &body, const QByteArray &charset) {
    return Text(body, "text/html; charset=" + charset);
}

FakeSite::Response FakeSite::Text(const QByteArray &body, const QByteArray &contentType) {
    Response r;
    r.Body = body;
    r.ContentType = contentType;
    return r;
}

FakeSite::Response FakeSite::RedirectTo(const QString &location, int status) {
    Response r;
    r.Status = status;
    r.Body = "<html><body>moved</body></html>";
    r.Header("Location", location.toUtf8());
    return r;
}

QList<FakeSite::Request> FakeSite::RequestsTo(const QString &path) const {
    QList<Request> list;
    for (const Request &r : m_requests)
        if (QString::fromUtf8(r.Path) == path) list.append(r);
    return list;
}

int FakeSite::OpenConnections() const {
    int n = 0;
    for (const QPointer<QTcpSocket> &s : m_sockets)
        if (s && s->state() == QAbstractSocket::ConnectedState) ++n;
    return n;
}

static bool Trace() {
    static const bool on = qEnvironmentVariableIsSet("VL_FAKESITE_TRACE");
    return on;
}

void FakeSite::OnNewConnection() {
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        if (Trace()) std::fprintf(stderr, "fakesite: connection %p\n", static_cast<void *>(socket));
        // Reparenting makes the site own the socket, so the socket is freed with the site if no
        // disconnect comes first.
        socket->setParent(this);
        m_sockets.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            // The buffer goes with the socket, and deleteLater keeps the object alive until the
            // signal has returned.
            socket->deleteLater();
        });
        // Bytes that arrived before readyRead was connected would otherwise wait for the next
        // packet.
        if (socket->bytesAvailable() > 0) OnReadyRead(socket);
    }
}

void FakeSite::OnReadyRead(QTcpSocket *socket) {
    // Bytes build up per socket across calls, since one request may arrive in several reads.
    QByteArray &buf = m_buffers[socket];
    buf += socket->readAll();
    for (;;) {
        const int headEnd = buf.indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        // Splitting on '\n' leaves a '\r' on each line; trimmed() on the first line and on each
        // header name and value removes it.
        const QList<QByteArray> lines = buf.left(headEnd).split('\n');
        Request req;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        req.Method = first.value(0);
        req.Target = first.value(1);
        QByteArray target = req.Target;
        if (!target.startsWith('/')) {
            // An absolute address (a proxy request): the path starts after the host.
            const int scheme = target.indexOf("://");
            const int slash = scheme < 0 ? -1 : target.indexOf('/', scheme + 3);
            target = slash < 0 ? QByteArray("/") : target.mid(slash);
        }
        const int q = target.indexOf('?');
        req.Path = q < 0 ? target : target.left(q);
        req.Query = q < 0 ? QByteArray() : target.mid(q + 1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            // Names are lower-cased to match Header(). A repeated header keeps its last value, and
            // lines with no colon are dropped.
            if (colon > 0) req.Headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const int length = req.Header("content-length").toInt();
        // Example: a 40-byte head, plus the 4-byte blank line and Content-Length 10, needs 54
        // bytes. A missing or unreadable length counts as 0, so the request is taken with no body.
        if (buf.size() < headEnd + 4 + length) return;  // the body is still coming
        req.Body = buf.mid(headEnd + 4, length);
        buf.remove(0, headEnd + 4 + length);
        Answer(socket, req);
        // An answered request closes the connection, which ends the loop. After a Hang or a
        // delayed answer the socket stays connected, so a further request already in the buffer is
        // parsed.
        if (socket->state() != QAbstractSocket::ConnectedState) return;
    }
}

void FakeSite::Answer(QTcpSocket *socket, const Request &request) {
    Request req = request;
    // The copy is stamped and stored before the handler runs, so a request is recorded even when
    // its route hangs.
    req.AtMs = QDateTime::currentMSecsSinceEpoch();
    m_requests.append(req);
    if (Trace())
        std::fprintf(stderr, "fakesite: %p %s %s cookie=[%s]\n", static_cast<void *>(socket), req.Method.constData(),
                     req.Path.constData(), req.Header("cookie").constData());
    // Emitted before the handler runs, so a slot sees the request before any answer is sent.
    emit RequestReceived(req.Method, req.Path);
    Response r;
    const auto it = m_routes.constFind(QString::fromUtf8(req.Path));
    if (it != m_routes.constEnd()) {
        r = (*it)(req);
    } else {
        r.Status = 404;
        // The 404 keeps the Response default content type, windows-1251 HTML.
        r.Body = "<html><head><title>404</title></head><body>Not found</body></html>";
    }
    if (r.Hang) return;  // the connection stays open without an answer
    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.Status) + ' ' + ReasonPhrase(r.Status) + "\r\n";
    out += "Content-Type: " + r.ContentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(r.Body.size()) + "\r\n";
    // Every response closes its connection, so clients need a new connection per request.
    out += "Cache-Control: no-store\r\nConnection: close\r\n";
    // Extra headers follow the fixed ones in the order they were added, repeated Set-Cookie
    // headers included.
    for (const auto &h : r.Headers) out += h.first + ": " + h.second + "\r\n";
    out += "\r\n";
    out += r.Body;
    if (r.ReleaseWhen) {
        // Answered once the condition holds (looked at every 20 ms), DelayMs at the latest.
        QPointer<QTcpSocket> later = socket;
        auto *poll = new QTimer(this);
        QElapsedTimer since;
        since.start();
        // With DelayMs 500 the answer goes out when the condition first holds or after about 500
        // ms, whichever comes first; without DelayMs the cap is 30 s.
        const int limit = r.DelayMs > 0 ? r.DelayMs : 30000;
        const auto release = r.ReleaseWhen;
        connect(poll, &QTimer::timeout, this, [poll, later, out, since, limit, release] {
            // Runs on each 20 ms tick until the condition holds or the limit passes; since is a
            // copy taken when the timer was set up.
            if (!release() && since.elapsed() < limit) return;
            poll->deleteLater();
            // If the socket was deleted meanwhile the answer is dropped, but the timer is still
            // freed.
            if (!later) return;
            later->write(out);
            later->disconnectFromHost();
        });
        poll->start(20);
        return;
    }
    if (r.DelayMs > 0) {
        QPointer<QTcpSocket> later = socket;
        // The response bytes are already built, so only the sending waits; a socket deleted
        // meanwhile gets nothing.
        QTimer::singleShot(r.DelayMs, this, [later, out] {
            if (!later) return;
            later->write(out);
            later->disconnectFromHost();
        });
        return;
    }
    socket->write(out);
    // disconnectFromHost closes the connection only after the buffered bytes have been written.
    socket->disconnectFromHost();
}
