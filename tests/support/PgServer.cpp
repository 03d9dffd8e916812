/*
 * Gives tests a PostgreSQL server to work against. Plain helpers read the host, port and user from
 * libpq's environment variables, and AdminRun opens a short-lived QPSQL connection under a unique
 * name to run statements as that user. TPgDatabase uses AdminRun to create a uniquely named
 * database when constructed, drop it when destroyed, and read single values from it. TTcpRelay
 * forwards loopback TCP connections to a target host and port: its worker thread copies bytes
 * between each accepted client and a fresh server connection. Cut and Restore hand the thread a
 * command through an atomic and a self-pipe, then wait until the thread has carried it out.
 */
#include "PgServer.h"
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstring>

QString PgHost() { return qEnvironmentVariable("PGHOST", QStringLiteral("localhost")); }
// qEnvironmentVariableIntValue gives 0 when PGPORT is unset or not a number, so those cases, and
// zero or negative values, all fall back to 5432.
int PgPort() { return qEnvironmentVariableIntValue("PGPORT") > 0 ? qEnvironmentVariableIntValue("PGPORT") : 5432; }
QString PgUser() { return qEnvironmentVariable("PGUSER", QStringLiteral("postgres")); }
// Only the exact text "1" counts; an absent variable or any other value means not required.
bool PgServerRequired() { return qEnvironmentVariable("VELLORA_PG_REQUIRED") == QLatin1String("1"); }

namespace {
// Runs statements on the given database as the administrator; the first value of the last.
QString AdminRun(const QString &database, const QStringList &statements, QString *error) {
    // A fresh UUID in the connection name keeps each call's connection apart in Qt's registry of
    // named connections.
    const QString name = QStringLiteral("pg_admin_") + QUuid::createUuid().toString(QUuid::Id128);
    QString result;
    {
        // The handle lives only inside this block, so no QSqlDatabase object still refers to the
        // connection when removeDatabase runs below.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(PgHost());
        db.setPort(PgPort());
        db.setUserName(PgUser());
        db.setDatabaseName(database);
        // Limits how long an unreachable server can hold up the availability check.
        db.setConnectOptions(QStringLiteral("connect_timeout=5"));
        if (!db.open()) {
            if (error) *error = db.lastError().text();
        } else {
            QSqlQuery q(db);
            for (const QString &s : statements) {
                if (!q.exec(s)) {
                    if (error) *error = q.lastError().text();
                    break;
                }
                // Statements that return no row leave result alone, so result ends up as the first
                // value of the last statement that returned a row.
                if (q.next()) result = q.value(0).toString();
            }
            // Releases the query's result set before the connection is closed.
            q = QSqlQuery();
            db.close();
        }
    }
    // On failure result is still empty; callers tell failure apart from an empty value through
    // error.
    QSqlDatabase::removeDatabase(name);
    return result;
}
}  // namespace

bool PgServerAvailable(QString *why) {
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        if (why) *why = QStringLiteral("Qt driver QPSQL missing");
        return false;
    }
    QString error;
    // The server counts as available when its "postgres" database opens and answers a trivial
    // query; error stays empty only then.
    AdminRun(QStringLiteral("postgres"), {QStringLiteral("select 1")}, &error);
    if (why) *why = error;
    return error.isEmpty();
}

// The letter prefix keeps the name a valid unquoted identifier even when the UUID's hex starts
// with a digit.
TPgDatabase::TPgDatabase() : Name(QStringLiteral("vl_t_") + QUuid::createUuid().toString(QUuid::Id128)) {
    // Error stays empty when creation succeeded, so tests can check it.
    AdminRun(QStringLiteral("postgres"), {QStringLiteral("create database %1").arg(Name)}, &Error);
}

TPgDatabase::~TPgDatabase() {
    // "with (force)" ends sessions still connected to the database, so the drop is not blocked by
    // them; a failure here is ignored.
    AdminRun(QStringLiteral("postgres"), {QStringLiteral("drop database if exists %1 with (force)").arg(Name)}, nullptr);
}

QString TPgDatabase::ConnectionString(const QString &host, int port) const {
    return QStringLiteral("Driver=QPSQL;Host=%1;Port=%2;Database=%3;User=%4")
        .arg(host.isEmpty() ? PgHost() : host)
        .arg(port > 0 ? port : PgPort())
        .arg(Name, PgUser());
}

QString TPgDatabase::Scalar(const QString &sql) const {
    QString error;
    const QString v = AdminRun(Name, {sql}, &error);
    // The "error: " prefix makes a test that compares against an expected value fail with the
    // server's reason visible.
    return error.isEmpty() ? v : QStringLiteral("error: ") + error;
}

// ---------------------------------------------------------------- relay

TTcpRelay::TTcpRelay(const QString &targetHost, int targetPort) : m_host(targetHost), m_targetPort(targetPort) {
    // Both ends set to -1 mark the wake pipe as unusable.
    if (::pipe(m_wake) != 0) m_wake[0] = m_wake[1] = -1;
    // Listening starts before the thread does, so Port() already holds the kernel-chosen port when
    // the constructor returns.
    Listen();
    m_thread = std::thread([this] { Loop(); });
}

TTcpRelay::~TTcpRelay() {
    // Command 3 makes Loop return; the sockets are closed only after join, once the thread no
    // longer uses them.
    m_command = 3;
    if (m_wake[1] >= 0) (void)::write(m_wake[1], "x", 1);
    m_thread.join();
    CloseAll();
    if (m_listen >= 0) ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void TTcpRelay::Listen() {
    // On the first call m_port is 0 and the kernel picks a free port; after a Cut, Restore rebinds
    // to the same port number, which SO_REUSEADDR permits.
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(m_port));
    // On failure m_listen is left at -1 and m_port keeps its old value.
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listen, 16) != 0) {
        ::close(m_listen);
        m_listen = -1;
        return;
    }
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
    // Reads back the port the kernel actually assigned.
    m_port = ntohs(a.sin_port);
}

void TTcpRelay::CloseAll() {
    // Must run on the relay thread or after it has stopped, since Loop reads m_pairs without a
    // lock.
    for (auto &[a, b] : m_pairs) {
        ::close(a);
        ::close(b);
    }
    m_pairs.clear();
}

// Both wait until the relay's thread has done it.
void TTcpRelay::Cut() {
    // m_done is cleared before the command is set, so the wait below cannot be satisfied by a done
    // flag left over from an earlier command.
    m_done = 0;
    m_command = 1;
    (void)::write(m_wake[1], "x", 1);
    while (!m_done) QThread::msleep(5);
}

void TTcpRelay::Restore() {
    m_done = 0;
    m_command = 2;
    (void)::write(m_wake[1], "x", 1);
    while (!m_done) QThread::msleep(5);
}

// Tries each resolved address in turn; returns the first socket that connects, or -1 when none do.
static int ConnectTo(const QString &host, int port) {
    addrinfo hints{}, *res = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    if (::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &res) != 0) return -1;
    int fd = -1;
    for (addrinfo *p = res; p; p = p->ai_next) {
        fd = ::socket(p->ai_family, p->ai_socktype, p->ai_protocol);
        if (fd >= 0 && ::connect(fd, p->ai_addr, p->ai_addrlen) == 0) break;
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    ::freeaddrinfo(res);
    return fd;
}

void TTcpRelay::Loop() {
    char buf[65536];
    for (;;) {
        // Rebuilt on every pass because the listening socket and the pairs change: index 0 is the
        // wake pipe, index 1 is the listener when it is open, then two entries per pair starting
        // at first.
        std::vector<pollfd> fds;
        fds.push_back({m_wake[0], POLLIN, 0});
        if (m_listen >= 0) fds.push_back({m_listen, POLLIN, 0});
        const size_t first = fds.size();
        for (auto &[a, b] : m_pairs) {
            fds.push_back({a, POLLIN, 0});
            fds.push_back({b, POLLIN, 0});
        }
        // Times out after one second; a failed poll, such as one interrupted by a signal, simply
        // starts another pass.
        if (::poll(fds.data(), fds.size(), 1000) < 0) continue;
        if (fds[0].revents & POLLIN) {
            (void)::read(m_wake[0], buf, sizeof buf);
            // exchange takes the command and clears it in one step, so each command is handled
            // once.
            const int c = m_command.exchange(0);
            if (c == 3) return;
            if (c == 1) {
                // Closing the listener as well means new connections are refused, not just cut.
                CloseAll();
                if (m_listen >= 0) ::close(m_listen);
                m_listen = -1;
                m_done = 1;
                // Skips the rest of the pass, because fds still names the sockets just closed.
                continue;
            }
            if (c == 2) {
                if (m_listen < 0) Listen();
                m_done = 1;
                continue;
            }
        }
        // first == 2 confirms that fds[1] was the listener polled on this pass; a listener
        // reopened by Restore is picked up on the next pass.
        if (m_listen >= 0 && first == 2 && (fds[1].revents & POLLIN)) {
            const int client = ::accept(m_listen, nullptr, nullptr);
            if (client >= 0) {
                // The server connection is made synchronously for each accept; when the target
                // cannot be reached, the client is closed at once.
                const int server = ConnectTo(m_host, m_targetPort);
                if (server < 0) ::close(client);
                else m_pairs.push_back({client, server});
            }
        }
        std::vector<size_t> dead;
        for (size_t i = 0; i < m_pairs.size(); ++i) {
            for (int side = 0; side < 2; ++side) {
                // For pair i, the client's entry is at first + 2i and the server's at first + 2i +
                // 1.
                const pollfd &p = fds[first + 2 * i + size_t(side)];
                // Hang-up and error also lead to a read, which then returns 0 or -1 and marks the
                // pair dead.
                if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const int from = side ? m_pairs[i].second : m_pairs[i].first;
                const int to = side ? m_pairs[i].first : m_pairs[i].second;
                const ssize_t n = ::read(from, buf, sizeof buf);
                // A short send counts as a failure too; MSG_NOSIGNAL turns a closed peer into an
                // error instead of SIGPIPE. The break keeps a pair from being listed twice.
                if (n <= 0 || ::send(to, buf, size_t(n), MSG_NOSIGNAL) != n) {
                    dead.push_back(i);
                    break;
                }
            }
        }
        // dead holds indices in ascending order, so erasing from the back keeps the remaining
        // indices valid.
        for (auto it = dead.rbegin(); it != dead.rend(); ++it) {
            ::close(m_pairs[*it].first);
            ::close(m_pairs[*it].second);
            m_pairs.erase(m_pairs.begin() + long(*it));
        }
    }
}
