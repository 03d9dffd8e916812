#include "WwwServer.h"
#include "Errors.h"
#include "InfoPage.h"
#include "Win1251.h"
#include <QTcpSocket>

// One client connection. Requests on it are answered one at a time; bytes that arrive
// meanwhile stay in the socket, whose buffer is bounded, so the client is held back.
class TWwwConnection : public QObject {
public:
    TWwwConnection(TWwwServer *server, QTcpSocket *socket) : QObject(server), m_server(server), m_socket(socket) {
        m_socket->setParent(this);
        m_socket->setReadBufferSize(m_server->Limits().MaxHeaderBytes + m_server->Limits().MaxBodyBytes);
        // The head and the body of an answer leave in separate writes: without this the
        // body would wait for the client's delayed acknowledgement of the head.
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Room for a whole page in the kernel (which doubles the size asked for): one write
        // per answer, fewer wake-ups.
        m_socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 1024 * 1024);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { GuardEntry([this] { OnTimeout(); }); });
        connect(m_socket, &QTcpSocket::readyRead, this, [this] { GuardEntry([this] { Process(); }); });
        connect(m_socket, &QTcpSocket::bytesWritten, this, [this] { GuardEntry([this] { OnBytesWritten(); }); });
        connect(m_socket, &QTcpSocket::disconnected, this, [this] { Close(); });
        connect(m_socket, &QTcpSocket::errorOccurred, this, [this] { Close(); });
        ArmIdle();
    }

    // The information page is ready (body in Windows-1251), or its build failed (status).
    void PageDone(const QByteArray *body, int errorStatus) {
        if (m_state != State::WaitingPage) return;
        if (!body) {
            SendError(errorStatus);
            return;
        }
        Send(200, m_contentType, *body);
    }

    void Close() {
        if (m_closed) return;
        m_closed = true;
        m_timer.stop();
        m_socket->abort();
        m_server->ConnectionClosed(this);
        deleteLater();
    }

private:
    enum class State { Reading, WaitingPage, Writing };

    void ArmIdle() { m_timer.start(m_server->Timeouts().IdleMs); }

    void Process() {
        if (m_closed || m_state != State::Reading) return;
        const THttpLimits &lim = m_server->Limits();
        const qsizetype cap = lim.MaxHeaderBytes + lim.MaxBodyBytes + 4;
        if (m_socket->bytesAvailable() > 0 && m_buffer.size() < cap) {
            if (m_buffer.isEmpty()) m_timer.start(m_server->Timeouts().RequestMs);  // deadline for this request
            m_buffer += m_socket->read(cap - m_buffer.size());
        }
        if (m_buffer.isEmpty()) return;
        TWwwRequest req;
        const TParseResult r = ParseHttpRequest(m_buffer, lim, req);
        if (r.Status == TParseStatus::Failed) {
            SendError(r.HttpStatus);
            return;
        }
        if (r.Status == TParseStatus::NeedMore) {
            if (r.HeadersComplete && req.ExpectContinue && !m_continueSent) {
                m_continueSent = true;
                m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            return;
        }
        m_buffer.remove(0, r.Consumed);
        m_continueSent = false;
        m_timer.stop();
        m_keepAlive = req.KeepAlive;
        m_headOnly = req.Method == "HEAD";
        const TWwwAnswer answer = DecideAnswer(req, m_server->PasswordCheck());
        m_contentType = answer.ContentType;
        if (answer.InfoPage) {
            m_state = State::WaitingPage;
            m_server->RequestPage(this);
            return;
        }
        Send(200, answer.ContentType, ToCp1251(BuildSignInPage(HostOf(req), answer.Message)));
    }

    QString HostOf(const TWwwRequest &req) const {
        const QByteArray host = req.Header("host");
        if (!host.isEmpty()) return FromCp1251(host);
        QHostAddress a = m_socket->localAddress();
        bool ok = false;
        const quint32 v4 = a.toIPv4Address(&ok);
        if (ok) a = QHostAddress(v4);
        const QString addr = a.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + a.toString() + u']' : a.toString();
        return addr + u':' + QString::number(m_socket->localPort());
    }

    void Send(int status, const QByteArray &contentType, const QByteArray &body) {
        m_state = State::Writing;
        m_socket->write(HttpResponseHead(status, contentType, body.size(), m_server->ServerName(), m_keepAlive));
        if (!m_headOnly) m_socket->write(body);
        m_socket->flush();  // hand it to the kernel now rather than on the next loop turn
        m_timer.start(m_server->Timeouts().WriteMs);
        if (m_socket->bytesToWrite() == 0) OnBytesWritten();
    }

    void SendError(int status) {
        m_keepAlive = false;
        m_headOnly = false;
        Send(status, "text/plain", QByteArray::number(status) + ' ' + HttpReason(status) + "\r\n");
    }

    void OnBytesWritten() {
        if (m_closed || m_state != State::Writing || m_socket->bytesToWrite() > 0) return;
        m_timer.stop();
        if (!m_keepAlive) {
            m_closed = true;
            m_socket->disconnectFromHost();
            m_server->ConnectionClosed(this);
            // The socket finishes sending and closes; the connection goes with it.
            connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
            if (m_socket->state() == QAbstractSocket::UnconnectedState) deleteLater();
            return;
        }
        m_state = State::Reading;
        ArmIdle();
        if (!m_buffer.isEmpty()) m_timer.start(m_server->Timeouts().RequestMs);
        Process();
    }

    void OnTimeout() {
        if (m_state == State::Reading && !m_buffer.isEmpty()) {
            SendError(408);
            return;
        }
        Close();
    }

    TWwwServer *m_server;
    QTcpSocket *m_socket;
    QTimer m_timer;
    QByteArray m_buffer;
    State m_state = State::Reading;
    bool m_keepAlive = true;
    bool m_headOnly = false;
    bool m_continueSent = false;
    bool m_closed = false;
    QByteArray m_contentType;
};

TWwwServer::TWwwServer(QObject *parent)
    : QObject(parent), m_buildTimer(new QTimer(this)), m_pacingTimer(new QTimer(this)) {
    m_serverName = "Vellora";
    m_pacingTimer->setSingleShot(true);
    connect(m_pacingTimer, &QTimer::timeout, this, [this] { GuardEntry([this] { StartBuildWhenDue(); }); });
    m_buildTimer->setSingleShot(true);
    connect(m_buildTimer, &QTimer::timeout, this, [this] {
        GuardEntry([this] { FinishBatch(nullptr, 503); });
    });
}

TWwwServer::~TWwwServer() { Stop(); }

bool TWwwServer::Start(const QHostAddress &address, quint16 port, QString *error) {
    Stop();
    m_listener = new QTcpServer(this);
    m_listener->setMaxPendingConnections(64);
    connect(m_listener, &QTcpServer::newConnection, this, [this] { GuardEntry([this] { OnNewConnection(); }); });
    if (!m_listener->listen(address, port)) {
        if (error) *error = m_listener->errorString();
        delete m_listener;
        m_listener = nullptr;
        return false;
    }
    return true;
}

void TWwwServer::Stop() {
    if (m_listener) {
        m_listener->close();
        delete m_listener;
        m_listener = nullptr;
    }
    const QSet<TWwwConnection *> all = m_connections;
    m_connections.clear();
    for (TWwwConnection *c : all) delete c;
    m_waiting.clear();
    m_batch.clear();
    m_building = false;
    m_buildTimer->stop();
    m_pacingTimer->stop();
    m_refreshWanted = false;
    m_lastPageTaken.invalidate();
    m_sinceBuildStart.invalidate();
    m_lastPage.clear();
    m_lastBody.clear();
    ++m_buildId;  // a build still running for the old connections is ignored
}

quint16 TWwwServer::Port() const { return m_listener ? m_listener->serverPort() : 0; }
bool TWwwServer::IsListening() const { return m_listener && m_listener->isListening(); }

void TWwwServer::OnNewConnection() {
    while (m_listener && m_listener->hasPendingConnections()) {
        QTcpSocket *s = m_listener->nextPendingConnection();
        if (!s) break;
        if (int(m_connections.size()) >= m_maxConnections) {
            s->abort();
            s->deleteLater();
            continue;
        }
        auto *c = new TWwwConnection(this, s);
        m_connections.insert(c);
    }
}

void TWwwServer::ConnectionClosed(TWwwConnection *connection) { m_connections.remove(connection); }

void TWwwServer::RequestPage(TWwwConnection *connection) {
    // A page built (its snapshot taken) a moment ago is still the records' view: serve it,
    // and refresh it in the background once it is half its allowed age.
    if (m_lastPageTaken.isValid()) {
        const qint64 age = m_lastPageTaken.elapsed();
        if (age < m_timeouts.MaxPageAgeMs) {
            if (age * 2 >= m_timeouts.MaxPageAgeMs) {
                m_refreshWanted = true;
                StartBuildWhenDue();
            }
            const QByteArray body = m_lastBody;
            connection->PageDone(&body, 0);
            return;
        }
    }
    m_waiting.append(connection);
    StartBuildWhenDue();
}

void TWwwServer::StartBuildWhenDue() {
    if (m_building || (m_waiting.isEmpty() && !m_refreshWanted)) return;
    const qint64 since = m_sinceBuildStart.isValid() ? m_sinceBuildStart.elapsed() : qint64(1) << 40;
    if (since >= m_timeouts.MinBuildIntervalMs) {
        m_pacingTimer->stop();
        StartBuild();
    } else if (!m_pacingTimer->isActive()) {
        m_pacingTimer->start(int(m_timeouts.MinBuildIntervalMs - since));
    }
}

void TWwwServer::StartBuild() {
    m_batch = m_waiting;
    m_waiting.clear();
    m_refreshWanted = false;
    m_building = true;
    m_sinceBuildStart.start();
    ++m_buildId;
    m_buildTimer->start(m_timeouts.PageBuildMs);
    emit PageWanted(m_buildId);
}

void TWwwServer::PageReady(quint64 id, const QString &page, const QString &error) {
    GuardEntry([&] {
        if (!m_building || id != m_buildId) return;
        if (!error.isEmpty()) {
            m_lastPageTaken.invalidate();
            FinishBatch(nullptr, 500);
            return;
        }
        // An unchanged page keeps its encoded bytes.
        if (page != m_lastPage) {
            m_lastPage = page;
            m_lastBody = ToCp1251(page);
        }
        m_lastPageTaken = m_sinceBuildStart;  // the snapshot is as old as its build
        const QByteArray body = m_lastBody;
        FinishBatch(&body, 0);
    });
}

void TWwwServer::FinishBatch(const QByteArray *body, int errorStatus) {
    m_buildTimer->stop();
    const QList<QPointer<TWwwConnection>> batch = m_batch;
    m_batch.clear();
    m_building = false;
    for (const QPointer<TWwwConnection> &c : batch)
        if (c) c->PageDone(body, errorStatus);
    StartBuildWhenDue();
}
