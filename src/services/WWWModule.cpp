/*
 * Runs the web server object on a thread of its own and reaches it only through blocking calls
 * made on that thread, while the pages it asks for are built on this object's thread. A page
 * request arrives as PageWanted with an id; OnPageWanted builds the page or an error text, and
 * PageBuilt carries both back under the same id. Configure reads the settings, stops the server,
 * and starts it again on the loopback address or on all addresses, depending on the password and
 * the loopback flag. The destructor stops the server on its thread before that thread is quit and
 * joined.
 */
#include "WWWModule.h"
#include "Errors.h"
#include "Globals.h"
#include "InfoPage.h"
#include "Passw.h"
#include "SettingsFiles.h"
#include "SetupModel.h"
#include "TLogger.h"
#include "WwwServer.h"
#include <QHostAddress>
#include <QThread>
#include <functional>

// On the server's own thread fn runs directly, because a blocking queued call to an object of the
// calling thread would wait for itself and never return. Otherwise the caller waits until fn has
// run, so fn may capture the caller's locals by reference.
void RunOnServerThread(TWwwServer *server, const std::function<void()> &fn) {
    if (server->thread() == QThread::currentThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(server, fn, Qt::BlockingQueuedConnection);
}

TdmWWW::TdmWWW(QObject *parent) : QObject(parent) {
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("WWW"));
    m_server = new TWwwServer();
    m_server->moveToThread(m_thread);
    // The server has no parent, which is what lets it move to the worker thread; it is deleted
    // through its own thread once that thread has finished.
    connect(m_thread, &QThread::finished, m_server, &QObject::deleteLater);
    // Page requests come from the server's thread and are built here; the answer goes back.
    connect(m_server, &TWwwServer::PageWanted, this, &TdmWWW::OnPageWanted, Qt::QueuedConnection);
    connect(this, &TdmWWW::PageBuilt, m_server, &TWwwServer::PageReady, Qt::QueuedConnection);
    // The log is written here, on the UI thread.
    connect(m_server, &TWwwServer::Note, this, [](const QString &text, bool isError) { Log(text, isError); },
            Qt::QueuedConnection);
    m_thread->start();
}

TdmWWW::~TdmWWW() {
    // The order matters: once quit has been called, the thread's event loop would no longer take
    // the blocking Stop call.
    RunOnServerThread(m_server, [s = m_server] { s->Stop(); });
    m_thread->quit();
    m_thread->wait();
}

QString TdmWWW::SoftwareName() { return ProgramName() + u' ' + VersionText(); }

QString TdmWWW::WWW_InfoPage() { return BuildInfoPage(); }

void TdmWWW::Configure() {
    Guarded(QStringLiteral("TdmWWW.Configure"), [this] {
        const QByteArray name = SoftwareName().toLatin1();
        const bool enabled = Setup().Checked(TSetting::cbWWWEnabled);
        const QString password = Setup().Text(TSetting::edWWWPassword);
        bool ok = false;
        const QString portText = Setup().Text(TSetting::edWWWPort).trimmed();
        // A text that is not a number gives port 0; "70000" or "-1" parse but are rejected further
        // down.
        int port = portText.toInt(&ok);
        if (!ok) port = 0;
        // The server is always stopped here, so a disabled setting or any later throw leaves it
        // closed with the new password already set.
        RunOnServerThread(m_server, [&] {
            m_server->SetServerName(name);
            m_server->Stop();
            m_server->SetPassword(password);
        });
        if (!enabled) return;
        // A stored password that cannot be read would otherwise count as no password at
        // all: the page stays closed until a password is set again.
        if (const auto stored = Setup().UnreadableScramble(TSetting::edWWWPassword)) {
            QString why;
            try {
                // Only the exception text of the failed decode is used, as the reason; the page
                // stays closed whether or not it throws.
                DecodePass(*stored);
            } catch (...) {
                why = ExceptionMessage(std::current_exception());
            }
            throw VlError(QStringLiteral("Пароль веб-страницы ([WWW] Password в Options.ini) не читается, страница "
                                         "закрыта, пока пароль не задан заново в настройках: %1")
                              .arg(why));
        }
        if (port < 0 || port > 65535) throw VlError(QStringLiteral("Неверный номер порта: %1").arg(portText));
        // Without a password the table is served to this computer only.
        const bool localOnly = password.isEmpty() || m_loopbackOnly;
        const QHostAddress address = localOnly ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(QHostAddress::Any);
        bool started = false;
        QString error;
        quint16 listening = 0;
        RunOnServerThread(m_server, [&] {
            // The port read back is the one actually bound, which differs from the requested one
            // when 0 asks for any free port.
            started = m_server->Start(address, quint16(port), &error);
            listening = m_server->Port();
        });
        if (!started) throw VlError(QStringLiteral("Не удалось открыть порт %1: %2").arg(port).arg(error));
        if (localOnly && !password.isEmpty())
            Log(QStringLiteral("Веб-страница открыта только на этом компьютере (http://127.0.0.1:%1/)").arg(listening));
        else if (localOnly)
            Log(QStringLiteral("Веб-страница: пароль не задан, страница открыта только на этом компьютере "
                               "(http://127.0.0.1:%1/), пока пароль не задан в настройках")
                    .arg(listening));
        else
            Log(QStringLiteral("Веб-страница открыта на порту %1 (все адреса компьютера)").arg(listening));
    });
}

void TdmWWW::Stop() {
    RunOnServerThread(m_server, [s = m_server] { s->Stop(); });
}

bool TdmWWW::IsListening() const {
    bool r = false;
    RunOnServerThread(m_server, [&] { r = m_server->IsListening(); });
    return r;
}

quint16 TdmWWW::Port() const {
    quint16 r = 0;
    RunOnServerThread(m_server, [&] { r = m_server->Port(); });
    return r;
}

// Runs on this object's thread through the queued connection. On an exception the page stays
// empty, and the error text becomes "?" when the message is empty, so a failure always arrives
// with a non-empty error. The id goes back unchanged, so the server can match the answer to its
// connection.
void TdmWWW::OnPageWanted(quint64 id) {
    QString page, error;
    try {
        page = WWW_InfoPage();
    } catch (...) {
        error = ExceptionMessage(std::current_exception());
        if (error.isEmpty()) error = QStringLiteral("?");
        Log(error, true);
    }
    emit PageBuilt(id, page, error);
}
