#pragma once
// One running instance per user: the first instance listens on a local socket that only its
// user can reach; a second start sends its remote signals there and exits. Both sides check
// that the socket's folder belongs to the user and is closed to others, and that the peer at
// the other end runs as the same user.
#include "Modes.h"
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>

class TInstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit TInstanceChannel(QObject *parent = nullptr);
    ~TInstanceChannel() override;

    // The socket path for this user: $XDG_RUNTIME_DIR/vellora.sock, or, without a runtime
    // folder of the user's own, "vellora/vellora.sock" in the user's cache folder
    // (~/.cache), a folder created readable by the user only. Tests may choose another one.
    static QString DefaultName();
    void SetName(const QString &name) { m_name = name; }

    // True when another instance answers on the channel.
    bool OtherInstanceRunning() const;
    // Starts listening (after removing a stale socket left by a crashed instance). False with
    // the reason in ListenError() (the program runs on without the channel).
    bool Listen();
    QString ListenError() const { return m_error; }
    void Close();
    // Sends the signals to the running instance; false when none answers.
    bool Send(const QList<TRemoteSignal> &signals_, int timeoutMs = 3000) const;

signals:
    void RemoteSignal(int code, int argument);

private:
    void OnNewConnection();
    // The socket's folder exists (created when `create`), is the user's and closed to others.
    bool FolderReady(bool create, QString *why) const;
    // A connection to this user's running instance, or nullptr.
    QLocalSocket *ConnectToOther(int timeoutMs) const;
    QString m_name;
    QString m_error;
    QLocalServer m_server;
};
