#pragma once
// The HTTP side of the built-in web server: request parsing with fixed bounds, the password
// check and the choice of the answer. No sockets here; the server feeds bytes in.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

struct THttpLimits {
    qsizetype MaxHeaderBytes = 16 * 1024;  // request line and headers together
    int MaxHeaders = 100;
    qsizetype MaxBodyBytes = 64 * 1024;
};

struct TWwwRequest {
    QByteArray Method;                 // as sent ("GET", "POST", …)
    QByteArray Target;                 // the request target as sent
    QByteArray Path;                   // percent-decoded path, without the query
    QByteArray RawPath;                // the path as sent (for the extension test)
    QByteArray Query;                  // after "?", still encoded
    int VersionMinor = 1;              // HTTP/1.x
    QList<QPair<QByteArray, QByteArray>> Headers;  // names in lower case, values trimmed
    QByteArray Body;
    bool KeepAlive = true;
    bool ExpectContinue = false;

    QByteArray Header(const QByteArray &lowerName) const;
};

enum class TParseStatus { NeedMore, Done, Failed };

struct TParseResult {
    TParseStatus Status = TParseStatus::NeedMore;
    int HttpStatus = 0;           // when Failed: 400, 413, 431, 501, 505
    bool HeadersComplete = false; // when NeedMore: the body is still being received
    qsizetype Consumed = 0;       // when Done: bytes of buf that made up the request
};

// Parses one request from the start of buf. Needs no state: call again with more bytes.
TParseResult ParseHttpRequest(const QByteArray &buf, const THttpLimits &limits, TWwwRequest &out);

// "application/x-www-form-urlencoded" value of a parameter (first occurrence), decoded to
// bytes; found tells whether it was there.
QByteArray FormParameter(const QByteArray &encoded, const QByteArray &name, bool *found = nullptr);

// Compares candidates with the password without revealing the password's length or
// content through timing: both sides go through a keyed hash (the key is random per run)
// and the digests are compared in constant time. The password itself is not kept.
// A candidate matches the Windows-1251 or the UTF-8 form of the password (forms post in
// the page's charset, browsers send addresses in UTF-8).
class TPasswordCheck {
public:
    TPasswordCheck();
    void SetPassword(const QString &password);
    bool Matches(const QByteArray &candidate) const;
    // True when path begins with "/" + password + "/".
    bool PathMatches(const QByteArray &path) const;

private:
    QByteArray Digest(const QByteArray &data) const;
    QByteArray m_key;
    QByteArray m_digest1251;
    QByteArray m_digestUtf8;
};

struct TWwwAnswer {
    bool InfoPage = false;
    QString Message;          // sign-in page message, may be empty
    QByteArray ContentType;   // "text/html" or "text/xml"
};

extern const QString kWrongPassword;  // "Неправильный пароль!"
extern const QString kWrongAddress;   // "Неправильный адрес!"

TWwwAnswer DecideAnswer(const TWwwRequest &request, const TPasswordCheck &password);

// The full response: status line, headers (server name, content type and length,
// no-store, no-referrer, connection) and the body unless headOnly.
QByteArray HttpResponse(int status, const QByteArray &contentType, const QByteArray &body,
                        const QByteArray &serverName, bool keepAlive, bool headOnly = false);
QByteArray HttpResponseHead(int status, const QByteArray &contentType, qsizetype contentLength,
                            const QByteArray &serverName, bool keepAlive);
QByteArray HttpErrorResponse(int status, const QByteArray &serverName);
QByteArray HttpReason(int status);
