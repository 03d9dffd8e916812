#pragma once
// The listening side of the built-in web server. Lives on its own thread: accepts
// connections, reads bounded requests, answers the sign-in page itself and asks the UI
// thread for the information page (PageWanted → PageReady). Requests that arrive while a
// page is being built wait for the next build, so every answer is built after its request
// arrived, and one build serves all requests waiting for it.
#include "WwwHttp.h"
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTimer>

class TWwwConnection;

struct TWwwServerTimeouts {
    int RequestMs = 10000;    // from the first byte of a request to its last
    int IdleMs = 30000;       // keep-alive connection without a request
    int WriteMs = 60000;      // for the client to take an answer
    int PageBuildMs = 30000;  // for the UI thread to build the page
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
    void SetMaxConnections(int n) { m_maxConnections = n; }
    int ConnectionCount() const { return int(m_connections.size()); }

    const THttpLimits &Limits() const { return m_limits; }
    const TWwwServerTimeouts &Timeouts() const { return m_timeouts; }
    const TPasswordCheck &PasswordCheck() const { return m_password; }
    const QByteArray &ServerName() const { return m_serverName; }

    // A connection wants the information page.
    void RequestPage(TWwwConnection *connection);
    void ConnectionClosed(TWwwConnection *connection);

signals:
    // Build the information page and answer with PageReady(id, …).
    void PageWanted(quint64 id);

public slots:
    void PageReady(quint64 id, const QString &page, const QString &error);

private:
    void OnNewConnection();
    void StartBuild();
    void FinishBatch(const QByteArray *body, int errorStatus);

    QTcpServer *m_listener = nullptr;
    QSet<TWwwConnection *> m_connections;
    TPasswordCheck m_password;
    QByteArray m_serverName;
    THttpLimits m_limits;
    TWwwServerTimeouts m_timeouts;
    int m_maxConnections = 128;

    QList<QPointer<TWwwConnection>> m_waiting;  // wait for the next build
    QList<QPointer<TWwwConnection>> m_batch;    // wait for the build in flight
    bool m_building = false;
    quint64 m_buildId = 0;
    QTimer *m_buildTimer;  // a child, so it moves to the server's thread with it
    QString m_lastPage;
    QByteArray m_lastBody;
};
