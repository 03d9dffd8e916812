#include "NoSecondRun.h"
#include "Errors.h"
#include "TLogger.h"
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <sys/socket.h>
#include <unistd.h>

TInstanceChannel::TInstanceChannel(QObject *parent) : QObject(parent), m_name(DefaultName()) {
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &TInstanceChannel::OnNewConnection);
}

TInstanceChannel::~TInstanceChannel() { Close(); }

QString TInstanceChannel::DefaultName() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists()) return runtime + QStringLiteral("/vellora.sock");
    return QDir::tempPath() + QStringLiteral("/vellora-%1.sock").arg(::getuid());
}

bool TInstanceChannel::OtherInstanceRunning() const {
    QLocalSocket s;
    s.connectToServer(m_name);
    const bool ok = s.waitForConnected(1000);
    if (ok) s.disconnectFromServer();
    return ok;
}

bool TInstanceChannel::Listen() {
    if (m_server.isListening()) return true;
    if (m_server.listen(m_name)) return true;
    if (m_server.serverError() == QAbstractSocket::AddressInUseError && !OtherInstanceRunning()) {
        QLocalServer::removeServer(m_name);  // stale socket of a crashed instance
        if (m_server.listen(m_name)) return true;
    }
    Log(QStringLiteral("Не удалось открыть канал управления \"%1\": %2").arg(m_name, m_server.errorString()), true);
    return false;
}

void TInstanceChannel::Close() {
    if (m_server.isListening()) m_server.close();
}

bool TInstanceChannel::Send(const QList<TRemoteSignal> &signals_, int timeoutMs) const {
    QLocalSocket s;
    s.connectToServer(m_name);
    if (!s.waitForConnected(timeoutMs)) return false;
    QByteArray data;
    for (const TRemoteSignal &sig : signals_) data += QByteArray::number(sig.first) + ' ' + QByteArray::number(sig.second) + '\n';
    s.write(data);
    const bool ok = s.waitForBytesWritten(timeoutMs);
    s.disconnectFromServer();
    if (s.state() != QLocalSocket::UnconnectedState) s.waitForDisconnected(timeoutMs);
    return ok;
}

// Only a peer of the same user may drive the program.
static bool PeerIsSameUser(QLocalSocket *s) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == ::getuid();
}

void TInstanceChannel::OnNewConnection() {
    while (QLocalSocket *s = m_server.nextPendingConnection()) {
        if (!PeerIsSameUser(s)) {
            Log(QStringLiteral("Отклонено управляющее соединение другого пользователя"), true);
            s->abort();
            s->deleteLater();
            continue;
        }
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QLocalSocket::readyRead, this, [this, s] {
            GuardEntry([&] {
                QList<TRemoteSignal> received;
                while (s->canReadLine()) {
                    const QList<QByteArray> parts = s->readLine(64).trimmed().split(' ');
                    if (parts.size() != 2) continue;
                    bool ok1 = false, ok2 = false;
                    const int code = parts[0].toInt(&ok1), arg = parts[1].toInt(&ok2);
                    if (ok1 && ok2 && code >= RemoteClose && code <= RemoteShowHide) received.append({code, arg});
                }
                if (s->bytesAvailable() > 4096) s->abort();  // not our protocol
                // Handled from the event loop, not inside the socket's notification: a handler
                // may wait for pages for minutes while the socket goes away.
                for (const TRemoteSignal &sig : received)
                    QMetaObject::invokeMethod(this, [this, sig] { emit RemoteSignal(sig.first, sig.second); },
                                              Qt::QueuedConnection);
            });
        });
    }
}
