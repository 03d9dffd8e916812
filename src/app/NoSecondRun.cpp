#include "NoSecondRun.h"
#include "Errors.h"
#include "TLogger.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSocketName = QStringLiteral("vellora.sock");

// A folder that holds the channel: a real folder (not a link) of this user that nobody else
// can enter. `fixMode`: a folder of this user that others may enter is closed to them.
bool FolderIsOurs(const QString &folder, bool fixMode, QString *why) {
    struct stat st {};
    const QByteArray path = QFile::encodeName(folder);
    if (::lstat(path.constData(), &st) != 0) {
        if (why) *why = QStringLiteral("папка \"%1\" недоступна").arg(folder);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (why) *why = QStringLiteral("\"%1\" не папка").arg(folder);
        return false;
    }
    if (st.st_uid != ::getuid()) {
        if (why) *why = QStringLiteral("папка \"%1\" принадлежит другому пользователю").arg(folder);
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        if (!fixMode || ::chmod(path.constData(), 0700) != 0) {
            if (why) *why = QStringLiteral("папка \"%1\" открыта другим пользователям").arg(folder);
            return false;
        }
    }
    return true;
}

// The peer at the other end of a connected local socket runs as this user.
bool PeerIsSameUser(QLocalSocket *s) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == ::getuid();
}

}  // namespace

TInstanceChannel::TInstanceChannel(QObject *parent) : QObject(parent), m_name(DefaultName()) {
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &TInstanceChannel::OnNewConnection);
}

TInstanceChannel::~TInstanceChannel() { Close(); }

QString TInstanceChannel::DefaultName() {
    // The user's runtime folder when the session has one; otherwise a folder of the user's own
    // in the user's cache folder, never a name others can guess in a shared folder.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && FolderIsOurs(runtime, false, nullptr)) return runtime + u'/' + kSocketName;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache + QStringLiteral("/vellora/") + kSocketName;
}

bool TInstanceChannel::FolderReady(bool create, QString *why) const {
    const QString folder = QFileInfo(m_name).absolutePath();
    if (create && !QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder)) {
            if (why) *why = QStringLiteral("не удалось создать папку \"%1\"").arg(folder);
            return false;
        }
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    }
    // A folder of our own that others may enter is closed to them; the runtime folder of
    // the session is not ours to change.
    const bool ownFolder = QFileInfo(folder).fileName() == QStringLiteral("vellora");
    return FolderIsOurs(folder, create && ownFolder, why);
}

QLocalSocket *TInstanceChannel::ConnectToOther(int timeoutMs) const {
    QString why;
    if (!FolderReady(false, &why)) return nullptr;
    auto *s = new QLocalSocket;
    s->connectToServer(m_name);
    if (!s->waitForConnected(timeoutMs)) {
        delete s;
        return nullptr;
    }
    if (!PeerIsSameUser(s)) {
        // Only this user's own instance is driven.
        Log(QStringLiteral("Канал управления \"%1\" открыт другим пользователем: сигнал не отправлен").arg(m_name), true);
        s->abort();
        delete s;
        return nullptr;
    }
    return s;
}

bool TInstanceChannel::OtherInstanceRunning() const {
    QLocalSocket *s = ConnectToOther(1000);
    if (!s) return false;
    s->disconnectFromServer();
    delete s;
    return true;
}

bool TInstanceChannel::Listen() {
    if (m_server.isListening()) return true;
    QString why;
    if (!FolderReady(true, &why)) {
        m_error = QStringLiteral("Не удалось открыть канал управления \"%1\": %2").arg(m_name, why);
        return false;
    }
    if (m_server.listen(m_name)) return true;
    if (m_server.serverError() == QAbstractSocket::AddressInUseError && !OtherInstanceRunning()) {
        QLocalServer::removeServer(m_name);  // stale socket of a crashed instance
        if (m_server.listen(m_name)) return true;
    }
    m_error = QStringLiteral("Не удалось открыть канал управления \"%1\": %2").arg(m_name, m_server.errorString());
    return false;
}

void TInstanceChannel::Close() {
    if (m_server.isListening()) m_server.close();
}

bool TInstanceChannel::Send(const QList<TRemoteSignal> &signals_, int timeoutMs) const {
    std::unique_ptr<QLocalSocket> s(ConnectToOther(timeoutMs));
    if (!s) return false;
    QByteArray data;
    for (const TRemoteSignal &sig : signals_) data += QByteArray::number(sig.first) + ' ' + QByteArray::number(sig.second) + '\n';
    s->write(data);
    const bool ok = s->waitForBytesWritten(timeoutMs);
    s->disconnectFromServer();
    if (s->state() != QLocalSocket::UnconnectedState) s->waitForDisconnected(timeoutMs);
    return ok;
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
