#include "WwwServer.h"
#include "Errors.h"
#include "InfoPage.h"
#include "Win1251.h"
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

// Hands every accepted socket to the server instead of wrapping it in a QTcpSocket.
class TWwwListener : public QTcpServer {
public:
    explicit TWwwListener(TWwwServer *server) : QTcpServer(server), m_server(server) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        GuardEntry([&] { m_server->Accept(descriptor); });
    }

private:
    TWwwServer *m_server;
};

// One client connection on a plain non-blocking socket. Requests on it are answered one at
// a time; while one is answered nothing more is read, so the kernel's buffers hold the
// client back. A client that closes its sending side after its requests (a half-close)
// still gets the answers to them before the connection ends.
class TWwwConnection : public QObject {
public:
    TWwwConnection(TWwwServer *server, int fd, const QString &key)
        : QObject(server), m_server(server), m_fd(fd), m_key(key), m_read(fd, QSocketNotifier::Read),
          m_write(fd, QSocketNotifier::Write) {
        m_lastActive = server->Stamp();
        m_write.setEnabled(false);
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { GuardEntry([this] { OnTimeout(); }); });
        connect(&m_read, &QSocketNotifier::activated, this, [this] { GuardEntry([this] { OnReadable(); }); });
        connect(&m_write, &QSocketNotifier::activated, this, [this] { GuardEntry([this] { Flush(); }); });
        // The whole first request has to come in this time, however slowly it trickles.
        m_timer.start(server->Timeouts().FirstRequestMs);
    }
    ~TWwwConnection() override { CloseDescriptor(); }

    const QString &Key() const { return m_key; }
    bool IsClosed() const { return m_closed; }
    quint64 LastActive() const { return m_lastActive; }
    bool IsWaitingForCheck() const { return m_state == State::WaitingCheck; }
    // Nothing of ours is under way: waiting for the client, for the sign-in guard, or
    // closing. Such a connection is the first to make room for a new one.
    bool IsIdle() const { return m_state != State::WaitingPage && m_state != State::Writing; }

    // The information page is ready (body in Windows-1251), or its build failed (status).
    void PageDone(const QByteArray *body, int errorStatus) {
        if (m_closed || m_state != State::WaitingPage) return;
        if (!body) {
            SendError(errorStatus);
            return;
        }
        SendResponse(200, m_contentType, *body);
    }

    // The sign-in guard lets this connection's request be checked against the password.
    void CheckNow() {
        if (m_closed || m_state != State::WaitingCheck) return;
        const TWwwAnswer answer = DecideAnswer(m_request, m_server->PasswordCheck());
        m_contentType = answer.ContentType;
        const qint64 answerAt = m_server->SignInChecked(this, answer.InfoPage);
        if (answer.InfoPage) {
            m_state = State::WaitingPage;
            m_server->RequestPage(this);
            return;
        }
        m_message = answer.Message;
        const qint64 wait = answerAt - m_server->Now();
        if (wait > 0) {
            m_state = State::Holding;
            m_timer.start(int(std::min<qint64>(wait, 24 * 3600 * 1000)));
            return;
        }
        SendSignInPage();
    }

    // Takes in what the client has sent meanwhile (a request may be waiting in the kernel);
    // true when the connection is still idle after that and open.
    bool ReadPending() {
        if (!m_closed && (m_state == State::Reading || m_state == State::Lingering)) OnReadable();
        return !m_closed && IsIdle();
    }

    // Ends the connection at once.
    void Close() {
        if (m_closed) return;
        m_closed = true;
        m_timer.stop();
        CloseDescriptor();
        m_server->ConnectionClosed(this);
        deleteLater();
    }

private:
    enum class State { Reading, WaitingCheck, Holding, WaitingPage, Writing, Lingering };

    void CloseDescriptor() {
        if (m_fd < 0) return;
        m_read.setEnabled(false);
        m_write.setEnabled(false);
        ::close(m_fd);
        m_fd = -1;
    }

    void OnReadable() {
        if (m_closed) return;
        if (m_state == State::Lingering) {
            Drain();
            return;
        }
        if (m_state != State::Reading) {
            m_read.setEnabled(false);
            return;
        }
        const bool wasEmpty = m_buffer.isEmpty();
        if (!ReadAvailable()) {
            Close();
            return;
        }
        // A later request on a kept-alive connection has its own time from its first byte.
        if (wasEmpty && !m_buffer.isEmpty() && m_answered > 0) m_timer.start(m_server->Timeouts().RequestMs);
        Process();
    }

    // Reads what the kernel holds, up to the bound of one request; false on a socket error.
    bool ReadAvailable() {
        const THttpLimits &lim = m_server->Limits();
        const qsizetype cap = lim.MaxHeaderBytes + lim.MaxBodyBytes + 4;
        char chunk[16 * 1024];
        while (!m_peerClosed && m_buffer.size() < cap) {
            const qsizetype want = std::min<qsizetype>(cap - m_buffer.size(), qsizetype(sizeof chunk));
            const ssize_t n = ::recv(m_fd, chunk, size_t(want), 0);
            if (n > 0) {
                m_buffer.append(chunk, n);
                continue;
            }
            if (n == 0) {
                m_peerClosed = true;  // the client sends no more; it may still read
                break;
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            return false;
        }
        return true;
    }

    // Answers the complete requests in the buffer, one after the other.
    void Process() {
        if (m_closed || m_inProcess) return;
        m_inProcess = true;
        while (!m_closed && m_state == State::Reading && TakeRequest()) {
        }
        m_inProcess = false;
        if (m_closed || m_state != State::Reading) return;
        if (m_peerClosed) {
            // Nothing more will come: an unfinished request is dropped.
            if (m_buffer.isEmpty()) StartLinger();
            else Close();
            return;
        }
        const THttpLimits &lim = m_server->Limits();
        m_read.setEnabled(m_buffer.size() < lim.MaxHeaderBytes + lim.MaxBodyBytes + 4);
    }

    // Takes one request off the buffer and starts its answer; false when none is complete.
    bool TakeRequest() {
        if (m_buffer.isEmpty()) return false;
        TWwwRequest req;
        const TParseResult r = ParseHttpRequest(m_buffer, m_server->Limits(), req);
        if (r.Status == TParseStatus::Failed) {
            SendError(r.HttpStatus);
            return true;
        }
        if (r.Status == TParseStatus::NeedMore) {
            if (r.HeadersComplete && req.ExpectContinue && !m_continueSent) {
                m_continueSent = true;
                static const QByteArray kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
                ::send(m_fd, kContinue.constData(), size_t(kContinue.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            return false;
        }
        m_buffer.remove(0, r.Consumed);
        m_continueSent = false;
        m_timer.stop();
        m_keepAlive = req.KeepAlive;
        m_headOnly = req.Method == "HEAD";
        m_request = req;
        if (IsSignInAttempt(m_request)) {
            m_state = State::WaitingCheck;
            m_server->RequestSignInCheck(this);
            return true;
        }
        const TWwwAnswer answer = DecideAnswer(m_request, m_server->PasswordCheck());
        m_contentType = answer.ContentType;
        m_message = answer.Message;
        if (answer.InfoPage) {
            m_state = State::WaitingPage;
            m_server->RequestPage(this);
            return true;
        }
        SendSignInPage();
        return true;
    }

    void SendSignInPage() { SendResponse(200, m_contentType, ToCp1251(BuildSignInPage(m_message))); }

    void SendError(int status) {
        m_keepAlive = false;
        m_headOnly = false;
        SendResponse(status, "text/plain", QByteArray::number(status) + ' ' + HttpReason(status) + "\r\n");
    }

    void SendResponse(int status, const QByteArray &contentType, const QByteArray &body) {
        m_state = State::Writing;
        m_outHead = HttpResponseHead(status, contentType, body.size(), m_server->ServerName(), m_keepAlive);
        m_outBody = m_headOnly ? QByteArray() : body;  // shared, not copied
        m_outPos = 0;
        m_timer.start(m_server->Timeouts().WriteMs);
        Flush();
    }

    // Hands the answer to the kernel, head and body in one call where they fit.
    void Flush() {
        if (m_closed || m_state != State::Writing) {
            m_write.setEnabled(false);
            return;
        }
        const qsizetype total = m_outHead.size() + m_outBody.size();
        while (m_outPos < total) {
            iovec iov[2];
            int count = 0;
            if (m_outPos < m_outHead.size()) {
                iov[count++] = {const_cast<char *>(m_outHead.constData()) + m_outPos, size_t(m_outHead.size() - m_outPos)};
                if (!m_outBody.isEmpty())
                    iov[count++] = {const_cast<char *>(m_outBody.constData()), size_t(m_outBody.size())};
            } else {
                const qsizetype at = m_outPos - m_outHead.size();
                iov[count++] = {const_cast<char *>(m_outBody.constData()) + at, size_t(m_outBody.size() - at)};
            }
            msghdr msg{};
            msg.msg_iov = iov;
            msg.msg_iovlen = size_t(count);
            const ssize_t n = ::sendmsg(m_fd, &msg, MSG_NOSIGNAL);
            if (n >= 0) {
                m_outPos += n;
                continue;
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                m_write.setEnabled(true);
                return;
            }
            Close();
            return;
        }
        m_write.setEnabled(false);
        OnWritten();
    }

    void OnWritten() {
        m_timer.stop();
        m_outHead.clear();
        m_outBody.clear();
        m_lastActive = m_server->Stamp();
        ++m_answered;
        if (!m_keepAlive) {
            StartLinger();
            return;
        }
        m_state = State::Reading;
        if (m_buffer.isEmpty()) {
            if (m_peerClosed) {
                StartLinger();
                return;
            }
            m_timer.start(m_server->Timeouts().IdleMs);
        } else {
            m_timer.start(m_server->Timeouts().RequestMs);
        }
        Process();  // pipelined requests; inside Process its loop takes them
    }

    // The answers are out: close our side and wait briefly for the client to close its
    // own, reading what it still sends, so that closing never cuts off the last answer.
    void StartLinger() {
        m_state = State::Lingering;
        m_buffer.clear();
        m_write.setEnabled(false);
        ::shutdown(m_fd, SHUT_WR);
        if (m_peerClosed) {
            Close();
            return;
        }
        m_timer.start(m_server->Timeouts().LingerMs);
        m_read.setEnabled(true);
    }

    void Drain() {
        char chunk[16 * 1024];
        for (;;) {
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n > 0) continue;
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            Close();  // the client closed too, or the socket failed
            return;
        }
    }

    void OnTimeout() {
        switch (m_state) {
        case State::Reading:
            if (!m_buffer.isEmpty()) SendError(408);
            else Close();
            return;
        case State::Holding: SendSignInPage(); return;
        case State::Writing:
        case State::Lingering: Close(); return;
        case State::WaitingCheck:
        case State::WaitingPage: return;  // the server answers these
        }
    }

    TWwwServer *m_server;
    int m_fd;
    QString m_key;
    QSocketNotifier m_read;
    QSocketNotifier m_write;
    QTimer m_timer;
    QByteArray m_buffer;
    State m_state = State::Reading;
    TWwwRequest m_request;
    QString m_message;
    QByteArray m_contentType;
    QByteArray m_outHead;
    QByteArray m_outBody;
    qsizetype m_outPos = 0;
    quint64 m_lastActive = 0;  // order of the last activity among all connections
    int m_answered = 0;
    bool m_keepAlive = true;
    bool m_headOnly = false;
    bool m_continueSent = false;
    bool m_peerClosed = false;
    bool m_inProcess = false;
    bool m_closed = false;
};

TWwwServer::TWwwServer(QObject *parent)
    : QObject(parent), m_signInTimer(new QTimer(this)), m_buildTimer(new QTimer(this)),
      m_pacingTimer(new QTimer(this)) {
    m_serverName = "Vellora";
    m_clock.start();
    m_pacingTimer->setSingleShot(true);
    connect(m_pacingTimer, &QTimer::timeout, this, [this] { GuardEntry([this] { StartBuildWhenDue(); }); });
    m_buildTimer->setSingleShot(true);
    connect(m_buildTimer, &QTimer::timeout, this, [this] {
        GuardEntry([this] { FinishBatch(nullptr, 503); });
    });
    m_signInTimer->setSingleShot(true);
    m_signInTimer->setTimerType(Qt::PreciseTimer);
    connect(m_signInTimer, &QTimer::timeout, this, [this] { GuardEntry([this] { RunSignInQueues(); }); });
}

TWwwServer::~TWwwServer() { Stop(); }

bool TWwwServer::Start(const QHostAddress &address, quint16 port, QString *error) {
    Stop();
    m_listener = new TWwwListener(this);
    // Room in the kernel for a burst of new connections while old ones are dropped.
    m_listener->setListenBacklogSize(256);
    // Accepting pauses when a connection cannot be taken (the process is out of file
    // handles): it resumes shortly, when dropped connections have given some back.
    connect(m_listener, &QTcpServer::acceptError, m_listener, [l = m_listener] {
        QTimer::singleShot(200, l, [l] { l->resumeAccepting(); });
    });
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
    m_perAddress.clear();
    m_signInQueues.clear();
    m_signInTimer->stop();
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

void TWwwServer::Accept(qintptr descriptor) {
    const int fd = int(descriptor);
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0) {
        ::close(fd);
        return;
    }
    const QString key = ClientKey(QHostAddress(reinterpret_cast<const sockaddr *>(&peer)));
    if (!MakeRoom(key)) {
        ::close(fd);
        return;
    }
    const int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, (flags < 0 ? 0 : flags) | O_NONBLOCK);
    // The head and the body of an answer leave at once, without waiting for the client's
    // delayed acknowledgement; room for a whole page in the kernel (which doubles the size
    // asked for): one write per answer, fewer wake-ups.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const int sendBuffer = 1024 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    auto *c = new TWwwConnection(this, fd, key);
    m_connections.insert(c);
    ++m_perAddress[key];
}

TWwwConnection *TWwwServer::OldestOf(const QString &key, bool idleOnly) const {
    TWwwConnection *oldest = nullptr;
    for (TWwwConnection *c : m_connections) {
        if (c->IsClosed() || c->Key() != key || (idleOnly && !c->IsIdle())) continue;
        if (!oldest || c->LastActive() < oldest->LastActive()) oldest = c;
    }
    return oldest;
}

bool TWwwServer::DropOldestIdle(const QString &key) {
    for (;;) {
        TWwwConnection *victim = OldestOf(key, true);
        if (!victim) return false;
        // A request that has just come in makes it busy: then the next one in age goes.
        if (victim->ReadPending()) {
            victim->Close();
            return true;
        }
        if (victim->IsClosed()) return true;
    }
}

bool TWwwServer::MakeRoom(const QString &key) {
    // An address at its bound makes room from its own idle connections.
    if (m_perAddress.value(key) >= m_connectionLimits.MaxPerAddress && !DropOldestIdle(key)) return false;
    if (int(m_connections.size()) < m_connectionLimits.MaxConnections) return true;
    // All are taken: the address that holds the most gives one up, an idle one if it can.
    QString busiest = key;
    int most = m_perAddress.value(key);
    for (auto it = m_perAddress.cbegin(); it != m_perAddress.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            busiest = it.key();
        }
    }
    if (DropOldestIdle(busiest)) return true;
    if (busiest == key) return false;
    TWwwConnection *victim = OldestOf(busiest, false);
    if (!victim) return false;
    victim->Close();
    return true;
}

void TWwwServer::ConnectionClosed(TWwwConnection *connection) {
    if (!m_connections.remove(connection)) return;
    const auto it = m_perAddress.find(connection->Key());
    if (it != m_perAddress.end() && --it.value() <= 0) m_perAddress.erase(it);
    if (connection->IsWaitingForCheck()) {
        const auto q = m_signInQueues.find(connection->Key());
        if (q != m_signInQueues.end()) {
            q->removeIf([connection](const QPointer<TWwwConnection> &c) { return !c || c == connection; });
            if (q->isEmpty()) m_signInQueues.erase(q);
        }
    }
}

void TWwwServer::RequestSignInCheck(TWwwConnection *connection) {
    const QString &key = connection->Key();
    const auto q = m_signInQueues.find(key);
    if ((q == m_signInQueues.end() || q->isEmpty()) && m_guard.NextCheckAt(key) <= Now()) {
        connection->CheckNow();
        return;
    }
    m_signInQueues[key].append(connection);
    RunSignInQueues();
}

qint64 TWwwServer::SignInChecked(TWwwConnection *connection, bool right) {
    const QString &key = connection->Key();
    if (right) {
        m_guard.Succeeded(key);
        if (m_signInQueues.contains(key)) m_signInTimer->start(0);  // the others of the address may go on
        return Now();
    }
    const TSignInGuard::TFailure f = m_guard.Failed(key, Now());
    if (f.BurstStarts)
        emit Note(QStringLiteral("Веб-страница: неверный пароль с адреса %1 (%2 раза подряд); "
                                 "ответы на вход с этого адреса замедлены")
                      .arg(key)
                      .arg(f.Failures),
                  true);
    return f.AnswerAt;
}

// Checks the waiting attempts whose address may be checked again, one per address and
// turn; then waits for the next address to be due.
void TWwwServer::RunSignInQueues() {
    const QStringList keys = m_signInQueues.keys();
    for (const QString &key : keys) {
        for (;;) {
            const auto q = m_signInQueues.find(key);
            if (q == m_signInQueues.end()) break;
            if (q->isEmpty()) {
                m_signInQueues.erase(q);
                break;
            }
            if (m_guard.NextCheckAt(key) > Now()) break;
            const QPointer<TWwwConnection> c = q->takeFirst();
            if (c && !c->IsClosed()) c->CheckNow();  // may queue the next request of the address
        }
    }
    qint64 next = -1;
    for (auto it = m_signInQueues.cbegin(); it != m_signInQueues.cend(); ++it) {
        const qint64 at = m_guard.NextCheckAt(it.key());
        if (next < 0 || at < next) next = at;
    }
    if (next < 0) m_signInTimer->stop();
    else m_signInTimer->start(int(std::clamp<qint64>(next - Now(), 0, 24 * 3600 * 1000)));
}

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
