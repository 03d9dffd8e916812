#pragma once
// Plain POSIX client sockets for the web server tests, for what QTcpSocket cannot do: close
// only the sending side after a request, and hold hundreds of slow connections from a
// thread of their own while the test thread serves pages.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

inline sockaddr_in RawAddress(const char *ip, quint16 port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

// A socket bound to from (any 127.x.y.z address is this computer), connecting to
// 127.0.0.1:port; non-blocking when asked. -1 on failure.
inline int RawSocket(quint16 port, const char *from, bool nonBlocking) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
    if (fd < 0) return -1;
    const sockaddr_in local = RawAddress(from, 0);
    const sockaddr_in remote = RawAddress("127.0.0.1", port);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0 ||
        (::connect(fd, reinterpret_cast<const sockaddr *>(&remote), sizeof remote) != 0 && errno != EINPROGRESS)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct TRawExchange {
    bool Connected = false;
    bool ClosedByServer = false;  // the server ended the connection within the time
    QByteArray Received;
};

// Sends request on a fresh connection, then closes the sending side (halfClose) or keeps
// it open, and reads until the server closes. Runs the test thread's events meanwhile:
// the information page is built there.
inline TRawExchange RawExchange(quint16 port, const QByteArray &request, bool halfClose,
                                const char *from = "127.0.0.1", int timeoutMs = 10000) {
    TRawExchange r;
    const int fd = RawSocket(port, from, false);
    if (fd < 0) return r;
    r.Connected = true;
    for (qsizetype sent = 0; sent < request.size();) {
        const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += n;
    }
    if (halfClose) ::shutdown(fd, SHUT_WR);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        char buf[65536];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0) {
            r.Received.append(buf, n);
            continue;
        }
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            r.ClosedByServer = true;
            break;
        }
    }
    ::close(fd);
    return r;
}

// Slow clients in the manner of "slowloris": each opens a connection, sends the start of a
// request and then one more header line every second, never ending it. A connection the
// server drops is opened again at once. Runs on its own thread until destroyed.
class TSlowClients {
public:
    TSlowClients(quint16 port, const QList<QByteArray> &fromAddresses, int perAddress) : m_port(port) {
        for (const QByteArray &a : fromAddresses)
            for (int i = 0; i < perAddress; ++i) m_conns.push_back({a, -1, false, 0});
        m_thread = std::thread([this] { Run(); });
    }
    ~TSlowClients() {
        m_stop = true;
        m_thread.join();
        for (Conn &c : m_conns)
            if (c.Fd >= 0) ::close(c.Fd);
    }
    int Open() const { return m_open.load(); }          // connected at the last look
    int MostOpen() const { return m_mostOpen.load(); }  // most connected at one time
    long Opened() const { return m_opened.load(); }     // connections made so far

private:
    struct Conn {
        QByteArray From;
        int Fd;
        bool Connected;
        qint64 NextLine;
    };

    void Drop(Conn &c) {
        ::close(c.Fd);
        c.Fd = -1;
        c.Connected = false;
    }

    void Run() {
        QElapsedTimer clock;
        clock.start();
        static const char kStart[] = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        static const char kLine[] = "X-Wait: a\r\n";
        while (!m_stop) {
            const qint64 now = clock.elapsed();
            std::vector<pollfd> polls;
            polls.reserve(m_conns.size());
            for (Conn &c : m_conns) {
                if (c.Fd < 0) {
                    c.Fd = RawSocket(m_port, c.From.constData(), true);
                    if (c.Fd < 0) continue;
                    ++m_opened;
                }
                polls.push_back({c.Fd, short(c.Connected ? POLLIN : POLLOUT), 0});
            }
            ::poll(polls.data(), nfds_t(polls.size()), 0);
            size_t k = 0;
            int open = 0;
            for (Conn &c : m_conns) {
                if (c.Fd < 0) continue;
                const pollfd &p = polls[k++];
                if (!c.Connected) {
                    if (!(p.revents & (POLLOUT | POLLERR | POLLHUP))) continue;
                    int err = 0;
                    socklen_t len = sizeof err;
                    ::getsockopt(c.Fd, SOL_SOCKET, SO_ERROR, &err, &len);
                    if (err != 0 || ::send(c.Fd, kStart, sizeof kStart - 1, MSG_NOSIGNAL) < 0) {
                        Drop(c);
                        continue;
                    }
                    c.Connected = true;
                    c.NextLine = now + 1000;
                } else if (p.revents & (POLLIN | POLLERR | POLLHUP)) {
                    Drop(c);  // the server answered (408) or closed: open anew next round
                    continue;
                } else if (now >= c.NextLine) {
                    if (::send(c.Fd, kLine, sizeof kLine - 1, MSG_NOSIGNAL) < 0) {
                        Drop(c);
                        continue;
                    }
                    c.NextLine = now + 1000;
                }
                ++open;
            }
            m_open = open;
            if (open > m_mostOpen) m_mostOpen = open;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    quint16 m_port;
    std::vector<Conn> m_conns;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_open{0};
    std::atomic<int> m_mostOpen{0};
    std::atomic<long> m_opened{0};
    std::thread m_thread;
};
