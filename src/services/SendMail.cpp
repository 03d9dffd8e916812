/*
 * Builds the balance report and sends it by SMTP. SendBalanceInfoToMail builds the report bodies,
 * parses the sender, recipient and server settings, and passes a TSmtpSession and TMailMessage to
 * SendSmtp. SendSmtp composes the message text and hands a self-contained TTransfer to libcurl on
 * a worker thread. The calling thread waits in 10 ms steps, serving events when it is the
 * application thread. It also raises an atomic flag when the program closes, which the transfer's
 * progress callback reads. g_sending keeps a second report from starting while one is still being
 * sent.
 */
#include "SendMail.h"
#include "Errors.h"
#include "Globals.h"
#include "InfoPage.h"
#include "PhoneRecords.h"
#include "SettingsFiles.h"
#include "SetupModel.h"
#include "TLogger.h"
#include "Win1251.h"
#include "common.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>
#include <QUuid>
#include <curl/curl.h>
#include <atomic>
#include <memory>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace {

// Sent as X-Mailer, and used as the sender's display name when the From setting has no angle
// brackets.
const QString kProduct = u"Vellora"_s;
const QString kNoMarked = u"\"Подсвеченных\" телефонов нет !"_s;

// Printable ASCII only (0x20 to 0x7E). Any control character, tab included, or any non-ASCII
// character makes text that must be encoded or converted.
bool IsPlainAscii(const QString &text) {
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
    return true;
}

// Characters a mailbox of this program may hold: printable ASCII without blanks, brackets,
// quotes and separators (no quoted local parts, no comments).
bool MailboxChar(QChar c) {
    const ushort u = c.unicode();
    if (u <= 0x20 || u > 0x7E) return false;
    return !QStringView(u"<>()[]\\,;:\"").contains(c);
}

// Inside brackets a host may hold only hex digits, colons and dots. Any other host may hold only
// ASCII letters, digits, dots, hyphens and underscores, and may not start with a dot or hyphen.
bool ValidHostName(const QString &host) {
    if (host.startsWith(u'[') && host.endsWith(u']')) {
        const QString inner = host.mid(1, host.size() - 2);
        if (inner.isEmpty()) return false;
        for (QChar c : inner) {
            const ushort u = c.toLower().unicode();
            if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || u == ':' || u == '.')) return false;
        }
        return true;
    }
    if (host.isEmpty() || host.startsWith(u'.') || host.startsWith(u'-')) return false;
    for (QChar c : host) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
                        u == '-' || u == '_';
        if (!ok) return false;
    }
    return true;
}

// A display name as a header phrase: plain ASCII as it is (quoted when it holds specials),
// anything else as encoded words.
QByteArray HeaderPhrase(const QString &name) {
    // Non-ASCII names become encoded words. An ASCII name is quoted only when it holds a special,
    // with backslashes and quotes escaped, so "Office, main" goes out in double quotes.
    if (!IsPlainAscii(name)) return EncodeHeaderText(name);
    static const QString specials = u"()<>[]:;@\\,.\""_s;
    bool quote = false;
    for (QChar c : name)
        if (specials.contains(c)) quote = true;
    if (!quote) return name.toLatin1();
    QString q = name;
    q.replace(u"\\"_s, u"\\\\"_s).replace(u"\""_s, u"\\\""_s);
    return '"' + q.toLatin1() + '"';
}

QByteArray MailboxHeader(const TMailAddress &a) {
    if (a.Name.isEmpty()) return a.Address.toLatin1();
    return HeaderPhrase(a.Name) + " <" + a.Address.toLatin1() + '>';
}

// The text after the last @; an address without @ is returned whole.
QString DomainOf(const QString &address) { return address.mid(address.lastIndexOf(u'@') + 1); }

// --- the transfer (runs on a worker thread: no Qt objects, only its own copies) ----------

struct TUpload {
    // Offset of the next byte of Data to hand to libcurl.
    QByteArray Data;
    qsizetype Pos = 0;
};

// Read callback of the upload: copies as much of the rest as fits into the buffer, and returns 0
// once all of Data is sent, which ends the body.
size_t ReadBody(char *buffer, size_t size, size_t count, void *user) {
    auto *u = static_cast<TUpload *>(user);
    const qsizetype room = qsizetype(size * count);
    const qsizetype n = qMin(room, u->Data.size() - u->Pos);
    if (n <= 0) return 0;
    memcpy(buffer, u->Data.constData() + u->Pos, size_t(n));
    u->Pos += n;
    return size_t(n);
}

// Held by value in the worker's lambda; the transfer reads only this copy and the shared abort
// flag.
struct TTransfer {
    QByteArray Url;
    bool RequireTls = false;
    bool Auth = false;
    QByteArray Login;
    QByteArray Password;
    QByteArray MailFrom;
    QByteArray Rcpt;
    QByteArray Message;
    long TimeoutSeconds = 30;
    QByteArray CaFile;
};

// Set by the program's thread when the program closes: the transfer ends at its next
// progress call (about once a second, also while the server is silent).
int TransferProgress(void *abort, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK.
    return static_cast<std::atomic<bool> *>(abort)->load() ? 1 : 0;
}

QString RunTransfer(const TTransfer &t, std::atomic<bool> *abort) {
    CURL *curl = curl_easy_init();
    // The result is an error text; it is empty when the transfer ended without error.
    if (!curl) return u"SMTP-клиент не создан"_s;
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    TUpload upload{t.Message, 0};
    // A single-recipient list, freed after the transfer together with the handle.
    curl_slist *rcpt = curl_slist_append(nullptr, t.Rcpt.constData());

    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // Keeps libcurl from using signals, as a worker thread requires.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_URL, t.Url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_PROXY, "");  // no proxy from the environment
    // CURLUSESSL_ALL fails unless TLS is set up; CURLUSESSL_TRY uses TLS when the server offers it
    // and goes on in the clear otherwise.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(t.RequireTls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    if (!t.CaFile.isEmpty()) curl_easy_setopt(curl, CURLOPT_CAINFO, t.CaFile.constData());
    if (t.Auth) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, t.Login.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, t.Password.constData());
        curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, t.MailFrom.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadBody);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(t.Message.size()));
    // A server that stays silent, or a transfer that stalls, ends the send in bounded time.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, t.TimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, t.TimeoutSeconds);
    // A transfer slower than 1 byte per second for the whole timeout is ended.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, t.TimeoutSeconds);
    // The whole send is capped at ten times the timeout: 30 seconds give 300.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, t.TimeoutSeconds * 10);
    // Enables the progress callback, which carries the abort check.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, TransferProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, abort);

    const CURLcode rc = curl_easy_perform(curl);
    QString error;
    if (rc == CURLE_ABORTED_BY_CALLBACK) {
        error = u"отправка прервана: программа закрывается"_s;
    } else if (rc != CURLE_OK) {
        error = QString::fromUtf8(curl_easy_strerror(rc));
        const QString detail = QString::fromUtf8(errorBuffer).trimmed();
        // libcurl's detail text is added in brackets only when it says more than the generic text
        // of the code.
        if (!detail.isEmpty() && detail != error) error += u" ("_s + detail + u')';
    }
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    return error;
}

// libcurl's global setup runs once, on the first send.
std::once_flag g_curlInit;
// Set while a report is being sent. Events served during the wait may call SendBalanceInfoToMail
// again, which then reports an error instead of sending twice.
bool g_sending = false;

}  // namespace

// --- the report -------------------------------------------------------------------------

TMailBodies BuildMailBodies(bool onlyMarked) {
    return Guarded(u"TfrmMain.BuildMailBodies"_s, [&] {
        TMailBodies b;
        const int decimals = DisplayDecimals();
        // Row background colours from the settings: one for a successful query, one for a failed
        // one.
        const QString normal = u'#' + ColorToHexRGB(Setup().Color(TSetting::plInfoColor_Normal));
        const QString failed = u'#' + ColorToHexRGB(Setup().Color(TSetting::plInfoColor_Error));
        b.Html << u"<html>"_s << u"<body>"_s
               << u"<table style=\"font-family: Arial; font-size: 11px; color: #000000;\">"_s;
        for (int n = 1; n <= PhoneSlotCount; ++n) {
            if (!MonitorPhoneEnabled(n)) continue;
            const bool markBalance = NeedMarkBalance(n);
            // With onlyMarked, a phone with neither a balance mark nor a turn-off mark is left
            // out.
            if (onlyMarked && !markBalance && !NeedMarkTurnOff(n)) continue;
            const TIssa &r = IssaArray(n);
            const QString balance = DisplayMoneyText(r.Balance, decimals);
            const QString name = PhoneAliasEx(n);
            // The plain line pads the name to 15 characters: "Home" gets 11 blanks, then ": " and
            // the balance.
            b.Plain << name.leftJustified(15, u' ') + u": "_s + balance;
            // The balance is red when the balance mark is set, black otherwise.
            b.Html << u"<tr bgcolor=%1><td>%2</td><td> - </td><td><strong><font color=%3>%4</font></strong><br></td></tr>"_s
                          .arg(r.Success ? normal : failed, HtmlEscape(name),
                               markBalance ? u"#FF0000"_s : u"#000000"_s, balance);
            // Counts the phones in the report; a count of 0 stops the send.
            ++b.Phones;
        }
        b.Html << u"</table>"_s << u"</body>"_s << u"</html>"_s;
        return b;
    });
}

TSmtpServer ParseSmtpServer(const QString &setting) {
    TSmtpServer s;
    QString text = setting.trimmed();
    bool defaultPort = true;
    if (text.startsWith(u"smtps://"_s, Qt::CaseInsensitive)) {
        s.Smtps = true;
        text = text.mid(8);
    } else if (text.startsWith(u"smtp://"_s, Qt::CaseInsensitive)) {
        text = text.mid(7);
    }
    if (text.endsWith(u'/')) text.chop(1);
    static const QRegularExpression pattern(u"(.*?):(\\d+)"_s);
    // An IPv6 address in brackets holds colons of its own: the port is after the bracket.
    static const QRegularExpression bracketed(u"^(\\[[^\\]]*\\])(?::(\\d+))?$"_s);
    const QRegularExpressionMatch b = bracketed.match(text);
    const QRegularExpressionMatch m = b.hasMatch() ? b : pattern.match(text);
    if (m.hasMatch() && !m.captured(2).isEmpty()) {
        s.Host = m.captured(1).trimmed();
        bool ok = false;
        const int port = m.captured(2).toInt(&ok);
        // toInt fails when the digits overflow an int, and port 25 is taken then.
        s.Port = ok ? port : 25;
        defaultPort = false;
    } else {
        // Without a port, the whole text (or just the bracketed part) is the host, and Port keeps
        // its default.
        s.Host = b.hasMatch() ? b.captured(1) : text;
    }
    if (defaultPort && s.Smtps) s.Port = 465;
    if (s.Port == 465) s.Smtps = true;
    // A non-ASCII host name is converted to its ACE form; when toAce gives nothing, the name stays
    // and fails validation.
    if (!s.Host.startsWith(u'[') && !IsPlainAscii(s.Host)) {
        const QByteArray ace = QUrl::toAce(s.Host);
        if (!ace.isEmpty()) s.Host = QString::fromLatin1(ace);
    }
    // Errors quote the setting as typed; the host is checked before the port.
    if (!ValidHostName(s.Host)) s.Error = u"Неверный адрес SMTP-сервера: \"%1\""_s.arg(setting);
    else if (s.Port < 1 || s.Port > 65535) s.Error = u"Неверный порт SMTP-сервера: \"%1\""_s.arg(setting);
    return s;
}

TMailAddress ParseMailAddress(const QString &text) {
    TMailAddress a;
    const QString t = text.trimmed();
    // With "<", the part before it is the display name and the part inside the brackets is the
    // address; any text after ">" makes the address invalid.
    const qsizetype open = t.indexOf(u'<');
    if (open >= 0) {
        const qsizetype close = t.indexOf(u'>', open);
        if (close < 0 || !t.mid(close + 1).trimmed().isEmpty()) {
            a.Error = u"Неверный адрес: \"%1\""_s.arg(text);
            return a;
        }
        QString name = t.left(open).trimmed();
        // One pair of surrounding double quotes is removed from the name.
        if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"')) name = name.mid(1, name.size() - 2);
        // A name never breaks the header it stands in.
        for (QChar &c : name)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = u' ';
        a.Name = name.trimmed();
        a.Address = t.mid(open + 1, close - open - 1).trimmed();
    } else {
        a.Address = t;
    }
    // A domain in national letters travels in its ASCII form; the mailbox name stays ASCII.
    const qsizetype at = a.Address.indexOf(u'@');
    // The local part is never converted; only a non-ASCII domain is replaced by its ACE form.
    if (at > 0 && !IsPlainAscii(a.Address.mid(at + 1))) {
        const QByteArray ace = QUrl::toAce(a.Address.mid(at + 1));
        if (!ace.isEmpty()) a.Address = a.Address.left(at + 1) + QString::fromLatin1(ace);
    }
    // The address needs exactly one @, neither first nor last, and only mailbox characters.
    // Example: "a@b@c" fails, as does "@b".
    bool ok = at > 0 && at == a.Address.lastIndexOf(u'@') && at < a.Address.size() - 1;
    for (QChar c : a.Address)
        if (!MailboxChar(c)) ok = false;
    if (ok) {
        const QString domain = a.Address.mid(at + 1);
        // The domain may not start or end with a dot, or hold two dots in a row.
        ok = !domain.startsWith(u'.') && !domain.endsWith(u'.') && !domain.contains(u".."_s);
    }
    if (!ok) a.Error = u"Неверный адрес: \"%1\""_s.arg(text);
    return a;
}

QByteArray EncodeHeaderText(const QString &text) {
    if (IsPlainAscii(text)) return text.toLatin1();
    // Encoded words of at most 30 bytes of UTF-8 each (40 characters of base64; a word may
    // take 75), split between characters, folded onto continuation lines, so that a header
    // line with a name and an address stays short.
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair counts as one character, so it is never split between words.
        const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QByteArray bytes = text.mid(i, len).toUtf8();
        // A character whose bytes would push the word past 30 starts a new word. Example: 20
        // Cyrillic letters of 2 bytes each give one word of 15 letters and one of 5.
        if (chunk.size() + bytes.size() > 30) {
            words << chunk;
            chunk.clear();
        }
        chunk += bytes;
        i += len;
    }
    if (!chunk.isEmpty()) words << chunk;
    QByteArray out;
    for (const QByteArray &w : words) {
        // Each word after the first goes on a continuation line that starts with a blank.
        if (!out.isEmpty()) out += "\r\n ";
        out += "=?UTF-8?B?" + w.toBase64() + "?=";
    }
    return out;
}

QByteArray ComposeMessage(const TMailMessage &m) {
    QByteArray h;
    auto header = [&h](const char *name, const QByteArray &value) {
        h += name;
        h += ": ";
        h += value;
        h += "\r\n";
    };
    const QByteArray domain = DomainOf(m.From.Address).toLatin1();
    header("Date", QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1());
    header("From", MailboxHeader(m.From));
    header("To", MailboxHeader(m.To));
    header("Subject", EncodeHeaderText(m.Subject));
    header("Message-ID", '<' + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '@' + domain + '>');
    header("MIME-Version", "1.0");
    header("Content-Type", m.ContentType);
    header("Content-Transfer-Encoding", m.TransferEncoding);
    header("X-Mailer", kProduct.toLatin1());
    QByteArray body = m.Body;
    // The body always ends with CRLF, and a blank line separates it from the headers.
    if (!body.endsWith("\r\n")) body += "\r\n";
    return h + "\r\n" + body;
}

QString SendSmtp(const TSmtpSession &session, const TMailMessage &message) {
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    const TSmtpServer &srv = session.Server;
    TTransfer t;
    const QString host = srv.Host;
    t.Url = (srv.Smtps ? QByteArray("smtps://") : QByteArray("smtp://")) + host.toLatin1() + ':' +
            QByteArray::number(srv.Port);
    // Authentication is used only when it is enabled and a password is set.
    t.Auth = session.Auth && !session.Password.isEmpty();
    // A password never travels in the clear: the session is encrypted first or not made.
    t.RequireTls = t.Auth;
    t.Login = session.Login.toUtf8();
    t.Password = session.Password.toUtf8();
    t.MailFrom = '<' + message.From.Address.toLatin1() + '>';
    t.Rcpt = '<' + message.To.Address.toLatin1() + '>';
    t.Message = ComposeMessage(message);
    // The timeout is clamped to 1 through 600 seconds.
    t.TimeoutSeconds = qBound(1, session.TimeoutSeconds, 600);
    t.CaFile = QFile::encodeName(session.CaFile);

    auto result = std::make_shared<QString>();
    auto abort = std::make_shared<std::atomic<bool>>(false);
    // The lambda holds copies of t and of both shared pointers, so the result and the flag live as
    // long as either side needs them.
    QThread *worker = QThread::create([t, result, abort] { *result = RunTransfer(t, abort.get()); });
    worker->start();
    // The program's events go on while the server answers (as in its other waits); when the
    // program closes meanwhile, the transfer is ended.
    QCoreApplication *app = QCoreApplication::instance();
    // Events are served only when the wait runs on the application's thread.
    const bool serveEvents = app && QThread::currentThread() == app->thread();
    // Each wait lasts at most 10 ms before the abort check and event serving run again.
    while (!worker->wait(QDeadlineTimer(10))) {
        if (RunFlags().Terminating || QCoreApplication::closingDown()) abort->store(true);
        if (serveEvents) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    delete worker;
    QString error = *result;
    if (!error.isEmpty()) {
        // The password is masked in the error text before the text leaves this function.
        if (!session.Password.isEmpty()) error.replace(session.Password, u"***"_s);
        // Example: a failure at relay port 587 reads "relay:587: " followed by libcurl's text.
        error = u"%1:%2: %3"_s.arg(srv.Host).arg(srv.Port).arg(error);
    }
    return error;
}

// --- the program's entry points ----------------------------------------------------------

bool SendBalanceInfoToMail(bool onlyMarked, QString &error) {
    return Guarded(u"TfrmMain.SendBalanceInfoToMail"_s, [&] {
        error.clear();
        // With onlyMarked and no marked phone, the send stops with its own message before any
        // report is built.
        if (onlyMarked && !AnyPhoneMarked()) {
            error = kNoMarked;
            Log(u"Письмо с информацией о балансе не отправлено: "_s + error);
            return false;
        }
        const TMailBodies bodies = BuildMailBodies(onlyMarked);
        // A report without phones returns false and leaves error empty.
        if (bodies.Phones == 0) {
            Log(u"Письмо с информацией о балансе не отправлено: в отчёте нет ни одного телефона"_s);
            return false;
        }
        if (g_sending) {
            error = u"предыдущее письмо ещё отправляется"_s;
        } else {
            g_sending = true;
            try {
                TSetupModel &s = Setup();
                TMailMessage m;
                m.Subject = u"Balance "_s + QDateTime::currentDateTime().toString(u"dd-MM-yy hh-mm"_s);
                const QString fromText = s.Text(TSetting::edFromAddress);
                m.From = ParseMailAddress(fromText);
                // A sender given without angle brackets gets the product name as its display name.
                if (m.From.Error.isEmpty() && !fromText.contains(u'<')) m.From.Name = kProduct;
                m.To = ParseMailAddress(s.Text(TSetting::edMailAddress));
                if (s.Checked(TSetting::rbSendMail_AsHtml_Full)) {
                    m.ContentType = "text/html; charset=windows-1251";
                    QString page = BuildInfoPage();
                    // Drops the first line, the XML declaration, so the body starts at the html
                    // tag.
                    page = page.mid(page.indexOf(u'\n') + 1);  // without the XML declaration line
                    m.Body = ToCp1251(page);
                } else if (s.Checked(TSetting::rbSendMail_AsHtml)) {
                    m.ContentType = "text/html; charset=windows-1251";
                    m.Body = ToCp1251(bodies.Html.join(u"\r\n"_s) + u"\r\n"_s);
                } else {
                    m.ContentType = "text/plain; charset=Windows-1251";
                    m.Body = ToCp1251(bodies.Plain.join(u"\r\n"_s) + u"\r\n"_s);
                }
                // Every body goes as 8-bit windows-1251 text, matching the charset of its
                // Content-Type.
                m.TransferEncoding = "8bit";

                TSmtpSession session;
                session.Server = ParseSmtpServer(s.Text(TSetting::edSmtpServer));
                session.Auth = s.Checked(TSetting::cbMailAuth);
                if (session.Auth) {
                    session.Login = s.Text(TSetting::edSmtpLogin);
                    session.Password = s.Text(TSetting::edSmtpPassword);
                }
                const int timeout = OptionInt(TOption::SmtpTimeout);
                // A zero or negative option falls back to 30 seconds.
                session.TimeoutSeconds = timeout > 0 ? timeout : 30;
                const QString caFile = OptionText(TOption::SmtpCaFile).trimmed();
                if (!caFile.isEmpty())
                    session.CaFile = QFileInfo(caFile).isAbsolute() ? caFile : QDir(WorkDir()).filePath(caFile);

                // The checks run in this order, recipient, sender, server and certificate file,
                // and the first failure is reported without contacting the server.
                if (!m.To.Error.isEmpty()) error = u"получатель: "_s + m.To.Error;
                else if (!m.From.Error.isEmpty()) error = u"отправитель: "_s + m.From.Error;
                else if (!session.Server.Error.isEmpty()) error = session.Server.Error;
                else if (!session.CaFile.isEmpty() && !QFileInfo(session.CaFile).isFile())
                    error = u"файл сертификатов \"%1\" ([Send Mail] CaFile) не найден"_s.arg(session.CaFile);
                else {
                    Log(u"Отправка письма с информацией о балансе на %1 через %2:%3"_s.arg(m.To.Address, session.Server.Host)
                            .arg(session.Server.Port));
                    error = SendSmtp(session, m);
                }
                if (error.isEmpty())
                    Log(u"Письмо с информацией о балансе отправлено на %1 (телефонов: %2)"_s.arg(m.To.Address)
                            .arg(bodies.Phones));
            } catch (...) {
                // The flag is cleared on an exception too, before the exception propagates.
                g_sending = false;
                throw;
            }
            g_sending = false;
        }
        // Any error is written to the journal and makes the result false.
        if (!error.isEmpty()) {
            JournalError(u"Письмо с информацией о балансе не отправлено по причине: "_s + error);
            return false;
        }
        return true;
    });
}

QString SendTestMail(bool onlyMarked) {
    QString error;
    try {
        // Inside SendBalanceInfoToMail, only the report-without-phones path returns false with no
        // error text, and that case gets its message here.
        if (!SendBalanceInfoToMail(onlyMarked, error) && error.isEmpty())
            error = u"В отчёте нет ни одного отслеживаемого телефона: письмо не отправлено"_s;
    } catch (...) {
        // An exception becomes the returned text and is also written to the journal.
        error = ExceptionMessage(std::current_exception());
        JournalError(error);
    }
    return error;
}
