#pragma once
// The throw-away PostgreSQL server of a test run. scripts/test.sh starts one (pg_virtualenv)
// and names it through libpq's own variables PGHOST, PGPORT, PGUSER and PGPASSWORD; it also
// sets VELLORA_PG_REQUIRED=1, and then a server that cannot be reached fails the tests that
// need it. Without that variable (ctest run by hand) those tests are skipped with the reason.
#include <QString>
#include <atomic>
#include <thread>
#include <vector>

// True when the server answers; otherwise why not.
bool PgServerAvailable(QString *why);
bool PgServerRequired();
QString PgHost();
int PgPort();
QString PgUser();

// In SetUp or a test body: fails (server required) or skips (not required) without a server.
#define VL_REQUIRE_PG()                                                                          \
    do {                                                                                         \
        QString why_;                                                                            \
        if (!PgServerAvailable(&why_)) {                                                         \
            if (PgServerRequired()) FAIL() << "PostgreSQL server expected: " << why_.toStdString(); \
            GTEST_SKIP() << "no PostgreSQL server (run scripts/test.sh): " << why_.toStdString();  \
        }                                                                                        \
    } while (0)

// A new empty database on the server, dropped (with its connections) when destroyed.
class TPgDatabase {
public:
    TPgDatabase();
    ~TPgDatabase();
    TPgDatabase(const TPgDatabase &) = delete;
    TPgDatabase &operator=(const TPgDatabase &) = delete;
    QString Name;
    QString Error;  // empty when created
    // "Driver=QPSQL;Host=…;Port=…;Database=<Name>;User=…" (the password comes from libpq's
    // sources); host and port may be replaced (a proxy in front of the server).
    QString ConnectionString(const QString &host = {}, int port = 0) const;
    // Runs a statement as the server's administrator on this database; the first column of
    // the first row.
    QString Scalar(const QString &sql) const;
};

// A TCP relay on 127.0.0.1 in front of the server: Cut() drops every relayed connection and
// stops listening (new connections are refused) until Restore(). Its own thread.
class TTcpRelay {
public:
    TTcpRelay(const QString &targetHost, int targetPort);
    ~TTcpRelay();
    int Port() const { return m_port; }
    void Cut();
    void Restore();

private:
    void Listen();
    void Loop();
    void CloseAll();
    QString m_host;
    int m_targetPort;
    int m_port = 0;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<int> m_command{0};  // 1 cut, 2 restore, 3 stop
    std::atomic<int> m_done{0};
    std::vector<std::pair<int, int>> m_pairs;
    std::thread m_thread;
};
