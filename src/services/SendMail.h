#pragma once
// The mail report: the balances of the monitored phones mailed to one address, as plain
// text, a small HTML table or the full information page, through an SMTP server (libcurl).
//
// Transport: "smtps://host[:port]" or port 465 is encrypted from the first byte; any other
// server is asked for STARTTLS, which is required whenever a password is sent; without a
// password an unencrypted session is used only when the server offers no STARTTLS. The
// server's certificate is checked against the system's list, or against the file named by
// [Send Mail] "CaFile". The password never reaches the log or an error text.
#include <QByteArray>
#include <QString>
#include <QStringList>

enum class TMailFormat { PlainText, Html, HtmlFull };

// The bodies of one report, built from the phone records and the settings.
struct TMailBodies {
    QStringList Plain;  // "%-15s: %s" lines
    QStringList Html;   // "<html>" … "</html>"
    int Phones = 0;     // phones in the report
};
TMailBodies BuildMailBodies(bool onlyMarked);

// The server setting split into host and port ("(.*?):(\d+)"; otherwise the whole text
// and 25). A leading "smtps://" (or port 465) means encrypted from the first byte; "smtp://"
// is taken off. Error is set when the host cannot be a server name.
struct TSmtpServer {
    QString Host;
    int Port = 25;
    bool Smtps = false;
    QString Error;
};
TSmtpServer ParseSmtpServer(const QString &setting);

// An address setting: "name <addr@host>" or a bare "addr@host". Error is set when the
// address is not a plain mailbox (one "@", printable ASCII, no blanks or brackets).
struct TMailAddress {
    QString Name;     // display name, may be empty
    QString Address;  // addr@host
    QString Error;
};
TMailAddress ParseMailAddress(const QString &text);

// A header value with non-ASCII text as RFC 2047 encoded words (UTF-8, base64).
QByteArray EncodeHeaderText(const QString &text);

// The message (headers and body) as sent.
struct TMailMessage {
    TMailAddress From;
    TMailAddress To;
    QString Subject;
    QByteArray ContentType;       // "text/plain; charset=Windows-1251", …
    QByteArray TransferEncoding;  // "8bit"
    QByteArray Body;              // lines ending in CR LF
};
QByteArray ComposeMessage(const TMailMessage &m);

// What a send needs besides the message.
struct TSmtpSession {
    TSmtpServer Server;
    bool Auth = false;
    QString Login;
    QString Password;
    int TimeoutSeconds = 30;  // connect, silence of the server, stalled transfer
    QString CaFile;           // certificates to check the server against; empty: the system's
};
// Sends the message; the error text, empty when the server took it. Runs the transfer on a
// worker thread and keeps serving the program's events meanwhile; when the program closes,
// the transfer ends within about a second.
QString SendSmtp(const TSmtpSession &session, const TMailMessage &message);

// Builds and sends the report ("Balance dd-mm-yy hh-nn") with the settings of the model.
// Returns true when a mail was sent. error: empty when sent or when no phone was in the
// report; the reason otherwise. With onlyMarked and no marked phone the error says
// "\"Подсвеченных\" телефонов нет !" and nothing is sent. A failed send is written to the
// log and the error journal. Other failures raise "TfrmMain.SendBalanceInfoToMail -- > …".
bool SendBalanceInfoToMail(bool onlyMarked, QString &error);

// The settings dialog's test button: the same report at once; the error text to show,
// empty when the mail was sent (a report without phones is an error here).
QString SendTestMail(bool onlyMarked);
