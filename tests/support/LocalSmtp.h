#pragma once
// A real mail server for tests: aiosmtpd (tests/support/smtp_server.py under Debian's
// python3) on 127.0.0.1, a port chosen by the system. It keeps every message it accepts;
// tests read them back with their envelope, headers and body. With TLS it uses a
// throw-away certificate made for 127.0.0.1 by openssl when the server starts.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

struct TReceivedMail {
    QString MailFrom;
    QStringList RcptTos;
    bool Tls = false;      // the session was encrypted
    QString Login;         // who signed in, empty without sign-in
    QByteArray Raw;        // the message as received
    // One header's value with folded lines joined (empty when absent); names ignore case.
    QByteArray Header(const QByteArray &name) const;
    QList<QByteArray> HeaderNames() const;
    QByteArray Body() const;  // after the empty line
    // The Subject (or any header) with RFC 2047 encoded words decoded.
    QString DecodedHeader(const QByteArray &name) const;
};

class LocalSmtpServer {
public:
    struct Options {
        bool StartTls = false;   // offer STARTTLS
        bool Smtps = false;      // encrypted from the first byte
        QString Login;           // offer AUTH and accept only this login and password
        QString Password;
        QString RefuseDomain;    // recipients of this domain get 550
        bool StallData = false;  // never answer the end of the message
        bool Silent = false;     // accept connections, never say anything
        quint16 Port = 0;        // listen on this port (0: one the system chooses)
    };
    LocalSmtpServer();
    explicit LocalSmtpServer(const Options &o);
    ~LocalSmtpServer();

    bool Listening() const { return m_port != 0; }
    quint16 Port() const { return m_port; }
    QString Address() const;  // "127.0.0.1:<port>"
    QString CertFile() const { return m_cert; }  // the certificate (PEM), when TLS
    QString StartError() const { return m_error; }

    QList<TReceivedMail> Messages() const;
    QStringList AuthLog() const;  // "<mechanism> <login> ok|refused" per attempt
    // Waits (serving this process's events) until n messages arrived; false on time-out.
    bool WaitForMessages(int n, int timeoutMs);

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_cert;
    QString m_error;
};

// A self-signed certificate and key for 127.0.0.1 in a folder; false when openssl failed.
bool MakeThrowAwayCertificate(const QString &folder, QString &certFile, QString &keyFile);
