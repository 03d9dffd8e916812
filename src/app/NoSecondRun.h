#pragma once
// One running instance per user: the first instance listens on a local socket that only its
// user can reach; a second start sends its remote signals there and exits.
#include "Modes.h"
#include <QLocalServer>
#include <QObject>

class TInstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit TInstanceChannel(QObject *parent = nullptr);
    ~TInstanceChannel() override;

    // The socket path for this user ($XDG_RUNTIME_DIR/vellora.sock, else a per-uid name in
    // the temporary folder). Tests may choose another one.
    static QString DefaultName();
    void SetName(const QString &name) { m_name = name; }

    // True when another instance answers on the channel.
    bool OtherInstanceRunning() const;
    // Starts listening (after removing a stale socket left by a crashed instance).
    bool Listen();
    void Close();
    // Sends the signals to the running instance; false when none answers.
    bool Send(const QList<TRemoteSignal> &signals_, int timeoutMs = 3000) const;

signals:
    void RemoteSignal(int code, int argument);

private:
    void OnNewConnection();
    QString m_name;
    QLocalServer m_server;
};
