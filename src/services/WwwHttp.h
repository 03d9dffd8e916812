#pragma once
// The HTTP side of the built-in web server: request parsing with fixed bounds, the password
// check and the choice of the answer. No sockets here; the server feeds bytes in.
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

struct THttpLimits {
    qsizetype MaxHeaderBytes = 16 * 1024;  // request line and headers together
    int MaxHeaders = 100;
    qsizetype MaxBodyBytes = 64 * 1024;
    qsizetype MaxTargetBytes = 2048;       // the address in the request line (414 beyond)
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
    int HttpStatus = 0;           // when Failed: 400, 413, 414, 431, 501, 505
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
    // True when path begins with "/" + password + "/". Looks only at the bytes where the
    // password could stand, so the work is the same for every path.
    bool PathMatches(const QByteArray &path) const;

private:
    QByteArray Digest(const QByteArray &data) const;
    QByteArray m_key;
    QByteArray m_digest1251;
    QByteArray m_digestUtf8;
    qsizetype m_length1251 = 0;
    qsizetype m_lengthUtf8 = 0;
};

struct TWwwAnswer {
    bool InfoPage = false;
    QString Message;          // sign-in page message, may be empty
    QByteArray ContentType;   // "text/html; charset=windows-1251" or "text/xml; charset=windows-1251"
};

extern const QString kWrongPassword;  // "Неправильный пароль!"
extern const QString kWrongAddress;   // "Неправильный адрес!"

TWwwAnswer DecideAnswer(const TWwwRequest &request, const TPasswordCheck &password);

// True when the request tries a password: a form post that carries "passw", and a GET of an
// address of the form "/x/…" (other addresses can never match a password, and a post
// without "passw" tries nothing but the empty password, again and again).
bool IsSignInAttempt(const TWwwRequest &request);

// The client address as sign-in attempts and connections are counted: an IPv4 address
// (also when it arrives mapped into IPv6) as it is, an IPv6 address by its /64 network,
// which one host has to itself.
QString ClientKey(const QHostAddress &address);

// Slows down wrong passwords per client address. The first FreeTries wrong ones in a row
// are answered at once; from then on each wrong answer is held back, the wait doubling
// from FirstDelayMs up to MaxDelayMs, and the address's next attempt is not checked before
// that answer has gone. A right password clears the address; so does ForgetMs without a
// wrong one. Times are milliseconds on one monotonic clock given by the caller.
struct TSignInGuardPolicy {
    int FreeTries = 3;
    qint64 FirstDelayMs = 1000;
    qint64 MaxDelayMs = 30000;
    qint64 ForgetMs = 15 * 60 * 1000;
    int MaxAddresses = 4096;  // beyond it the addresses quiet the longest are forgotten first
};

class TSignInGuard {
public:
    void SetPolicy(const TSignInGuardPolicy &policy) { m_policy = policy; }
    const TSignInGuardPolicy &Policy() const { return m_policy; }
    // When the next attempt of the address may be checked (0: at once).
    qint64 NextCheckAt(const QString &key) const;
    struct TFailure {
        qint64 AnswerAt = 0;      // send the wrong-password answer then
        int Failures = 0;         // wrong passwords in a row from the address
        bool BurstStarts = false; // the first held-back answer of a burst: log it
    };
    TFailure Failed(const QString &key, qint64 now);
    void Succeeded(const QString &key);
    int AddressCount() const { return int(m_entries.size()); }

private:
    struct TEntry {
        int Failures = 0;
        qint64 LastFailure = 0;
        qint64 NextCheck = 0;
    };
    void ForgetOld(qint64 now);
    TSignInGuardPolicy m_policy;
    QHash<QString, TEntry> m_entries;
};

// The full response: status line, headers (server name, content type and length,
// no-store, no-referrer, connection) and the body unless headOnly.
QByteArray HttpResponse(int status, const QByteArray &contentType, const QByteArray &body,
                        const QByteArray &serverName, bool keepAlive, bool headOnly = false);
QByteArray HttpResponseHead(int status, const QByteArray &contentType, qsizetype contentLength,
                            const QByteArray &serverName, bool keepAlive);
QByteArray HttpErrorResponse(int status, const QByteArray &serverName);
QByteArray HttpReason(int status);
