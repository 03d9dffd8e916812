#pragma once
// The listening side of the built-in web server. Lives on its own thread: accepts
// connections, reads bounded requests, answers the sign-in page itself and asks the UI
// thread for the information page (PageWanted → PageReady), which is built there from the
// records as they are at that moment. A page whose snapshot is younger than MaxPageAgeMs is
// served again as it is; otherwise the request waits for the next build, and one build
// answers every request waiting for it. Builds are paced (MinBuildIntervalMs), so heavy
// traffic cannot keep the UI thread busy.
//
// Hostile clients: connections are bounded in all and per client address; when a bound is
// reached, the oldest idle connection (one without a request being answered) makes room
// for the new one, so one address cannot shut others out. A new connection has
// FirstRequestMs for its whole first request. Wrong passwords are slowed down per client
// address (TSignInGuard): an address's attempts are checked one after the other, each wrong
// answer held back for the guard's delay.
#include "WwwHttp.h"
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTimer>

class TWwwConnection;
class TWwwListener;

struct TWwwServerTimeouts {
    int FirstRequestMs = 10000;  // from accepting a connection to the end of its first request
    int RequestMs = 10000;       // from the first byte of a later request to its last
    int IdleMs = 30000;          // keep-alive connection without a request
    int WriteMs = 60000;         // for the client to take an answer
    int LingerMs = 2000;         // after the last answer, for the client to close its side
    int PageBuildMs = 30000;     // for the UI thread to build the page
    // Builds start at most this often: under load the UI thread spends at most a part of
    // its time on pages, and one build answers all requests that came in meanwhile.
    int MinBuildIntervalMs = 50;
    // A page whose snapshot is at most this old is served as it is (0: every request
    // waits for a page built after it arrived).
    int MaxPageAgeMs = 100;
};

struct TWwwConnectionLimits {
    int MaxConnections = 256;   // in all
    int MaxPerAddress = 64;     // from one client address (ClientKey)
};

class TWwwServer : public QObject {
    Q_OBJECT
public:
    explicit TWwwServer(QObject *parent = nullptr);
    ~TWwwServer() override;

    // Worker-thread calls (TdmWWW calls them through a blocking invocation).
    bool Start(const QHostAddress &address, quint16 port, QString *error);
    void Stop();
    quint16 Port() const;
    bool IsListening() const;
    void SetPassword(const QString &password) { m_password.SetPassword(password); }
    void SetServerName(const QByteArray &name) { m_serverName = name; }
    void SetLimits(const THttpLimits &limits) { m_limits = limits; }
    void SetTimeouts(const TWwwServerTimeouts &t) { m_timeouts = t; }
    void SetMaxConnections(int n) { m_connectionLimits.MaxConnections = n; }
    int ConnectionCount() const { return int(m_connections.size()); }

    const THttpLimits &Limits() const { return m_limits; }
    const TWwwServerTimeouts &Timeouts() const { return m_timeouts; }
    const TPasswordCheck &PasswordCheck() const { return m_password; }
    const QByteArray &ServerName() const { return m_serverName; }
    qint64 Now() const { return m_clock.elapsed(); }
    quint64 Stamp() { return ++m_stamp; }  // orders the connections' activity

    // Called by the connections.
    void RequestPage(TWwwConnection *connection);
    void RequestSignInCheck(TWwwConnection *connection);
    // The connection checked a password: right or wrong. Returns when to answer.
    qint64 SignInChecked(TWwwConnection *connection, bool right);
    void ConnectionClosed(TWwwConnection *connection);

    // Called by the listener with a freshly accepted socket.
    void Accept(qintptr descriptor);

signals:
    // Build the information page and answer with PageReady(id, …).
    void PageWanted(quint64 id);
    // A line for the program log (written on the UI thread).
    void Note(const QString &text, bool isError);

public slots:
    void PageReady(quint64 id, const QString &page, const QString &error);

private:
    void StartBuild();
    void StartBuildWhenDue();
    void FinishBatch(const QByteArray *body, int errorStatus);
    // Room for one more connection from key; false when there is none to make.
    bool MakeRoom(const QString &key);
    TWwwConnection *OldestOf(const QString &key, bool idleOnly) const;
    bool DropOldestIdle(const QString &key);
    void RunSignInQueues();

    TWwwListener *m_listener = nullptr;
    QSet<TWwwConnection *> m_connections;
    QHash<QString, int> m_perAddress;
    TPasswordCheck m_password;
    QByteArray m_serverName;
    THttpLimits m_limits;
    TWwwServerTimeouts m_timeouts;
    TWwwConnectionLimits m_connectionLimits;
    QElapsedTimer m_clock;
    quint64 m_stamp = 0;

    TSignInGuard m_guard;
    QHash<QString, QList<QPointer<TWwwConnection>>> m_signInQueues;  // per client address
    QTimer *m_signInTimer;

    QList<QPointer<TWwwConnection>> m_waiting;  // wait for the next build
    QList<QPointer<TWwwConnection>> m_batch;    // wait for the build in flight
    bool m_building = false;
    quint64 m_buildId = 0;
    QTimer *m_buildTimer;
    QTimer *m_pacingTimer;
    QElapsedTimer m_sinceBuildStart;
    QElapsedTimer m_lastPageTaken;  // when the snapshot of m_lastBody was taken
    bool m_refreshWanted = false;  // a child, so it moves to the server's thread with it
    QString m_lastPage;
    QByteArray m_lastBody;
};
