#pragma once
// A raw HTTP client for the web server tests. It pumps the test thread's event loop while
// it waits, because the server builds its information page on this (the UI) thread.
#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QTcpSocket>
#include <QTimer>

struct THttpReply {
    bool Complete = false;      // a whole response (status, headers and body) arrived
    int Status = 0;
    QList<QPair<QByteArray, QByteArray>> Headers;
    QByteArray Body;
    QByteArray Raw;
    bool Closed = false;        // the server closed the connection

    QByteArray Header(const QByteArray &name) const {
        for (const auto &h : Headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
        return QByteArray();
    }
};

// Splits the first response off the front of raw; false when it is not complete yet.
inline bool TakeHttpReply(QByteArray &raw, THttpReply &r, bool headOnly = false) {
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0) return false;
    const QList<QByteArray> lines = raw.left(end).split('\n');
    const QList<QByteArray> statusParts = lines.first().trimmed().split(' ');
    if (statusParts.size() < 2) return false;
    r.Status = statusParts[1].toInt();
    r.Headers.clear();
    qsizetype length = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray l = lines[i].trimmed();
        const qsizetype c = l.indexOf(':');
        if (c <= 0) continue;
        r.Headers.append({l.left(c), l.mid(c + 1).trimmed()});
        if (l.left(c).compare("Content-Length", Qt::CaseInsensitive) == 0) length = l.mid(c + 1).trimmed().toLongLong();
    }
    if (headOnly || r.Status == 100) length = 0;
    if (raw.size() < end + 4 + length) return false;
    r.Body = raw.mid(end + 4, length);
    r.Raw = raw.left(end + 4 + length);
    r.Complete = true;
    raw.remove(0, end + 4 + length);
    return true;
}

class TWwwTestClient {
public:
    // from: the client's own address (any 127.x.y.z address is this computer).
    explicit TWwwTestClient(quint16 port, const QString &from = QString()) : m_port(port), m_from(from) {}

    bool Connect(int timeoutMs = 5000, const QString &to = QStringLiteral("127.0.0.1")) {
        if (!m_from.isEmpty() && !m_socket.bind(QHostAddress(m_from))) return false;
        m_socket.connectToHost(to, m_port);
        // Refused: over at once.
        WaitFor([this] {
            return m_socket.state() == QAbstractSocket::ConnectedState ||
                   (m_socket.state() == QAbstractSocket::UnconnectedState &&
                    m_socket.error() != QAbstractSocket::UnknownSocketError);
        }, timeoutMs);
        return m_socket.state() == QAbstractSocket::ConnectedState;
    }
    void Send(const QByteArray &bytes) {
        m_socket.write(bytes);
        m_socket.flush();
    }
    // Waits for the next whole response (skipping "100 Continue" unless keepContinue).
    THttpReply Receive(int timeoutMs = 10000, bool headOnly = false, bool keepContinue = false) {
        THttpReply r;
        WaitFor([&] {
            m_raw += m_socket.readAll();
            while (TakeHttpReply(m_raw, r, headOnly)) {
                if (r.Status != 100 || keepContinue) return true;
                r = THttpReply();
            }
            return m_socket.state() == QAbstractSocket::UnconnectedState;
        }, timeoutMs);
        r.Closed = m_socket.state() == QAbstractSocket::UnconnectedState;
        return r;
    }
    // Waits until the server closes the connection; true when it did.
    bool WaitClosed(int timeoutMs = 10000) {
        return WaitFor([this] {
            m_raw += m_socket.readAll();
            return m_socket.state() == QAbstractSocket::UnconnectedState;
        }, timeoutMs);
    }
    QByteArray Leftover() const { return m_raw; }
    QTcpSocket &Socket() { return m_socket; }

    // One request on a fresh connection, sent as soon as it is connected, as browsers do.
    static THttpReply Request(quint16 port, const QByteArray &request, bool headOnly = false,
                              const QString &from = QString(), int timeoutMs = 10000) {
        TWwwTestClient c(port, from);
        if (!from.isEmpty() && !c.m_socket.bind(QHostAddress(from))) return THttpReply();
        c.m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        c.m_socket.write(request);
        return c.Receive(timeoutMs, headOnly);
    }
    static THttpReply Get(quint16 port, const QByteArray &path, const QString &from = QString(),
                          int timeoutMs = 10000) {
        return Request(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                                 "\r\nConnection: close\r\n\r\n", false, from, timeoutMs);
    }
    static THttpReply Post(quint16 port, const QByteArray &path, const QByteArray &body, const QString &from = QString(),
                           int timeoutMs = 10000) {
        return Request(port, PostRequest(path, body, port), false, from, timeoutMs);
    }
    static QByteArray PostRequest(const QByteArray &path, const QByteArray &body, quint16 port) {
        return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
               "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    template <typename Pred>
    bool WaitFor(Pred done, int timeoutMs) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > timeoutMs) return false;
            QEventLoop loop;
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            QObject::connect(&m_socket, &QTcpSocket::readyRead, &loop, &QEventLoop::quit);
            QObject::connect(&m_socket, &QTcpSocket::stateChanged, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return true;
    }
    quint16 m_port;
    QString m_from;
    QTcpSocket m_socket;
    QByteArray m_raw;
};
