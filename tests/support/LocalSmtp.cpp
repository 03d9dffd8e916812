/*
 * Drives an external Python SMTP server through QProcess and reads back what it stored. The
 * constructor builds the command line from Options, first making a certificate with openssl when
 * TLS is asked for. It then waits for the script to print its port, and Listening() depends on
 * that port being found. Each accepted message is read from the temporary folder as a numbered
 * .eml file with a .json sidecar holding its envelope. TReceivedMail parses headers, body and
 * encoded words from the raw bytes on every call.
 */
#include "LocalSmtp.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>
#include <algorithm>

namespace {

QByteArray ReadAll(const QString &path) {
    QFile f(path);
    // A missing or unreadable file reads as empty, which Messages and AuthLog treat as no data.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The header block's lines with folded continuation lines joined.
QList<QByteArray> HeaderLines(const QByteArray &raw) {
    // Only the part before the first blank line holds headers; with no blank line the whole
    // message is taken as headers.
    const qsizetype end = raw.indexOf("\r\n\r\n");
    const QByteArray block = end < 0 ? raw : raw.left(end);
    QList<QByteArray> out;
    for (const QByteArray &line : block.split('\n')) {
        QByteArray l = line;
        if (l.endsWith('\r')) l.chop(1);
        // A line starting with a blank or tab continues the previous header. It is appended with
        // its CRLF kept, so the joined value still contains the line break.
        if ((l.startsWith(' ') || l.startsWith('\t')) && !out.isEmpty()) out.last() += "\r\n" + l;
        else out << l;
    }
    return out;
}

QString DecodeWords(const QByteArray &value) {
    static const QRegularExpression word(QStringLiteral("=\\?([^?]+)\\?([BbQq])\\?([^?]*)\\?="));
    QString text = QString::fromLatin1(value);
    // Blanks and line breaks between two encoded words are not part of the text.
    text.replace(QRegularExpression(QStringLiteral("\\?=\\s+=\\?")), QStringLiteral("?==?"));
    QString out;
    qsizetype pos = 0;
    auto it = word.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(pos, m.capturedStart() - pos);
        QByteArray bytes;
        if (m.captured(2).toUpper() == u"B") bytes = QByteArray::fromBase64(m.captured(3).toLatin1());
        else bytes = QByteArray::fromPercentEncoding(m.captured(3).toLatin1().replace('_', ' '), '=');
        QStringDecoder dec(m.captured(1).toLatin1().constData());
        // An unknown charset name falls back to Latin-1 instead of failing.
        out += dec.isValid() ? QString(dec(bytes)) : QString::fromLatin1(bytes);
        pos = m.capturedEnd();
    }
    out += text.mid(pos);
    return out;
}

}  // namespace

QByteArray TReceivedMail::Header(const QByteArray &name) const {
    for (const QByteArray &l : HeaderLines(Raw)) {
        const qsizetype colon = l.indexOf(':');
        // Names compare without case, and the first header of that name wins when it repeats.
        if (colon > 0 && l.left(colon).trimmed().toLower() == name.toLower()) return l.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

QList<QByteArray> TReceivedMail::HeaderNames() const {
    QList<QByteArray> out;
    for (const QByteArray &l : HeaderLines(Raw)) {
        const qsizetype colon = l.indexOf(':');
        if (colon > 0) out << l.left(colon).trimmed();
    }
    return out;
}

QByteArray TReceivedMail::Body() const {
    const qsizetype end = Raw.indexOf("\r\n\r\n");
    // The four bytes of the blank line are skipped; a message without a blank line has no body.
    return end < 0 ? QByteArray() : Raw.mid(end + 4);
}

QString TReceivedMail::DecodedHeader(const QByteArray &name) const { return DecodeWords(Header(name)); }

bool MakeThrowAwayCertificate(const QString &folder, QString &certFile, QString &keyFile) {
    certFile = folder + QStringLiteral("/cert.pem");
    keyFile = folder + QStringLiteral("/key.pem");
    QProcess p;
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
             QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
             QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"), QStringLiteral("-keyout"), keyFile,
             QStringLiteral("-out"), certFile});
    // Waits up to 60 s. A time-out or a non-zero exit counts as failure, and both files must exist
    // afterwards.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return false;
    return QFile::exists(certFile) && QFile::exists(keyFile);
}

LocalSmtpServer::LocalSmtpServer() : LocalSmtpServer(Options{}) {}

LocalSmtpServer::LocalSmtpServer(const Options &o) {
    QStringList args{QStringLiteral(VELLORA_TEST_SUPPORT_DIR "/smtp_server.py"), QStringLiteral("--dir"),
                     m_dir.path() + QStringLiteral("/mail")};
    QDir().mkpath(m_dir.path() + QStringLiteral("/mail"));
    if (o.StartTls || o.Smtps) {
        QString key;
        // The key path stays local; only the certificate path is kept for CertFile(). On failure
        // the script is never started and m_port stays 0.
        if (!MakeThrowAwayCertificate(m_dir.path(), m_cert, key)) {
            m_error = QStringLiteral("openssl made no certificate");
            return;
        }
        args << (o.Smtps ? QStringLiteral("--smtps") : QStringLiteral("--starttls")) << m_cert << key;
    }
    if (!o.Login.isEmpty()) args << QStringLiteral("--auth") << o.Login << o.Password;
    if (!o.RefuseDomain.isEmpty()) args << QStringLiteral("--refuse-rcpt") << o.RefuseDomain;
    if (o.StallData) args << QStringLiteral("--stall-data");
    if (o.Silent) args << QStringLiteral("--silent");
    if (o.Port != 0) args << QStringLiteral("--port") << QString::number(o.Port);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral("/usr/bin/python3"), args);
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("python3 did not start");
        return;
    }
    QByteArray out;
    QElapsedTimer t;
    t.start();
    static const QRegularExpression portLine(QStringLiteral("PORT (\\d+)"));
    // Reads stdout in 100 ms waits for up to 20 s, stopping early if the process exits; output is
    // gathered because the port line may arrive in pieces.
    while (t.elapsed() < 20000 && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(100);
        out += m_process.readAllStandardOutput();
        const QRegularExpressionMatch m = portLine.match(QString::fromLatin1(out));
        if (m.hasMatch()) {
            m_port = quint16(m.captured(1).toUInt());
            return;
        }
    }
    // Reached only without a port line: stderr becomes the error and Listening() stays false.
    m_error = QString::fromLocal8Bit(m_process.readAllStandardError());
}

LocalSmtpServer::~LocalSmtpServer() {
    if (m_process.state() != QProcess::NotRunning) {
        // The process is killed, not asked to stop, and then given up to 5 s to exit.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString LocalSmtpServer::Address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

QList<TReceivedMail> LocalSmtpServer::Messages() const {
    QList<TReceivedMail> out;
    const QString dir = m_dir.path() + QStringLiteral("/mail/");
    for (int n = 1;; ++n) {
        // Numbering starts at 1 and the first missing number ends the list, so messages come back
        // in the order of their numbers.
        if (!QFile::exists(dir + QString::number(n) + QStringLiteral(".eml"))) break;
        TReceivedMail m;
        m.Raw = ReadAll(dir + QString::number(n) + QStringLiteral(".eml"));
        // A missing or invalid .json gives an empty object, which leaves the envelope fields empty
        // and Tls false.
        const QJsonObject info = QJsonDocument::fromJson(ReadAll(dir + QString::number(n) + QStringLiteral(".json"))).object();
        m.MailFrom = info.value(QStringLiteral("mail_from")).toString();
        for (const QJsonValue &v : info.value(QStringLiteral("rcpt_tos")).toArray()) m.RcptTos << v.toString();
        m.Tls = info.value(QStringLiteral("tls")).toBool();
        m.Login = info.value(QStringLiteral("login")).toString();
        out << m;
    }
    return out;
}

QStringList LocalSmtpServer::AuthLog() const {
    const QString text = QString::fromUtf8(ReadAll(m_dir.path() + QStringLiteral("/mail/auth.log")));
    return text.split(u'\n', Qt::SkipEmptyParts);
}

bool LocalSmtpServer::WaitForMessages(int n, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (Messages().size() >= n) return true;
        // Events are processed between checks, so code in this process that is sending can make
        // progress; each check rereads every stored message.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    // One last check after the time-out catches a message that arrived during the final sleep.
    return Messages().size() >= n;
}
