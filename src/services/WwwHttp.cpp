/*
 * Parses HTTP/1.0 and 1.1 requests from a growing byte buffer, decides whether a request may see
 * the information page, slows down repeated failed sign-ins per client address, and builds the
 * response bytes. ParseHttpRequest is called again each time more bytes arrive; it returns "not
 * yet", a failure carrying an HTTP status, or Done with the number of bytes used. DecideAnswer
 * then checks the parsed request against a TPasswordCheck, which keeps only keyed digests of the
 * password, never the text itself. TSignInGuard counts failures under the keys made by ClientKey
 * and computes when the next attempt from that client may be answered.
 */
#include "WwwHttp.h"
#include "Win1251.h"
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <algorithm>

const QString kWrongPassword = QStringLiteral("Неправильный пароль!");
const QString kWrongAddress = QStringLiteral("Неправильный адрес!");

// Names are stored lower-cased by the parser, so callers must pass lower case. The first match
// wins, and a missing header returns the same empty value as an empty one.
QByteArray TWwwRequest::Header(const QByteArray &lowerName) const {
    for (const auto &h : Headers)
        if (h.first == lowerName) return h.second;
    return QByteArray();
}

namespace {

// The "tchar" set of the HTTP standard, used for methods and header names.
bool IsTokenChar(char c) {
    if (c >= 'a' && c <= 'z') return true;
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= '0' && c <= '9') return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool IsToken(const QByteArray &s) {
    if (s.isEmpty()) return false;
    for (char c : s)
        if (!IsTokenChar(c)) return false;
    return true;
}

// Tab is allowed; bytes from 0x80 up pass, because they are compared as unsigned.
bool HasControlChars(const QByteArray &s) {
    for (char c : s) {
        const uchar u = uchar(c);
        if ((u < 0x20 && u != '\t') || u == 0x7F) return true;
    }
    return false;
}

// For example "Keep-Alive, Close" contains "close": each comma-separated part is trimmed and
// lower-cased, so the token passed in must already be lower case.
bool ContainsToken(const QByteArray &list, const QByteArray &token) {
    for (const QByteArray &part : list.split(','))
        if (part.trimmed().toLower() == token) return true;
    return false;
}

TParseResult Fail(int status) {
    TParseResult r;
    r.Status = TParseStatus::Failed;
    r.HttpStatus = status;
    return r;
}

}  // namespace

// Leading CR LF pairs, then bare LFs, are skipped, and the offsets below start after them. While
// the head is incomplete the result is default-constructed. With a complete head but only part of
// the body, out is already filled and HeadersComplete is set.
TParseResult ParseHttpRequest(const QByteArray &buf, const THttpLimits &limits, TWwwRequest &out) {
    // Blank lines before a request are allowed (robustness).
    qsizetype start = 0;
    while (start + 1 < buf.size() && buf[start] == '\r' && buf[start + 1] == '\n') start += 2;
    while (start < buf.size() && buf[start] == '\n') ++start;

    // A request line longer than any allowed address need not wait for its end.
    const qsizetype lineBound = limits.MaxTargetBytes + 64;  // method, blanks and version
    const qsizetype firstEol = buf.indexOf('\n', start);
    // For example, with MaxTargetBytes 2048, more than 2112 bytes without a newline fail with 414
    // at once instead of waiting for the end of the head.
    if ((firstEol < 0 ? buf.size() : firstEol) - start > lineBound) return Fail(414);
    // The head must end in CR LF CR LF; a head whose lines end in bare LFs never completes here,
    // so it ends in the 400 check below or in 431.
    const qsizetype end = buf.indexOf("\r\n\r\n", start);
    if (end < 0) {
        if (buf.size() - start > limits.MaxHeaderBytes) return Fail(431);
        // A request line that already shows it is not HTTP need not wait for more.
        if (firstEol >= 0 && !buf.mid(start, firstEol - start).trimmed().endsWith("HTTP/1.1") &&
            !buf.mid(start, firstEol - start).trimmed().endsWith("HTTP/1.0"))
            return Fail(400);
        return TParseResult();
    }
    if (end - start > limits.MaxHeaderBytes) return Fail(431);

    // The slice keeps the first CR LF of the terminator, so every line, the last one included,
    // ends in CR; the split leaves one empty element after it.
    QList<QByteArray> lines = buf.mid(start, end + 2 - start).split('\n');
    lines.removeLast();  // after the last CR LF
    TWwwRequest req;
    // Request line: method SP target SP version.
    QByteArray requestLine = lines.first();
    if (!requestLine.endsWith('\r')) return Fail(400);
    requestLine.chop(1);
    // Splitting on single blanks means two blanks in a row give more than three parts, and so 400.
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3 || !IsToken(parts[0]) || parts[1].isEmpty() || HasControlChars(parts[1]))
        return Fail(400);
    if (parts[1].size() > limits.MaxTargetBytes) return Fail(414);
    req.Method = parts[0];
    req.Target = parts[1];
    if (parts[2] == "HTTP/1.1") req.VersionMinor = 1;
    else if (parts[2] == "HTTP/1.0") req.VersionMinor = 0;
    else if (parts[2].startsWith("HTTP/")) return Fail(505);
    else return Fail(400);

    if (lines.size() - 1 > limits.MaxHeaders) return Fail(431);
    for (int i = 1; i < lines.size(); ++i) {
        QByteArray l = lines[i];
        if (!l.endsWith('\r')) return Fail(400);
        l.chop(1);
        const qsizetype colon = l.indexOf(':');
        if (colon <= 0) return Fail(400);  // also rejects obsolete line folding
        const QByteArray name = l.left(colon);
        if (!IsToken(name)) return Fail(400);
        // A blank between the name and the colon makes the name fail the token check; the value is
        // trimmed of surrounding blanks.
        const QByteArray value = l.mid(colon + 1).trimmed();
        if (HasControlChars(value)) return Fail(400);
        // Names are lower-cased, so header lookups do not depend on the case the client used.
        req.Headers.append({name.toLower(), value});
    }

    // Target: origin form "/path?query" or absolute form "http://host/path?query".
    QByteArray target = req.Target;
    if (target.startsWith("http://") || target.startsWith("https://")) {
        const qsizetype slash = target.indexOf('/', target.indexOf("//") + 2);
        target = slash < 0 ? QByteArray("/") : target.mid(slash);
    }
    if (!target.startsWith('/')) return Fail(400);
    const qsizetype q = target.indexOf('?');
    req.RawPath = q < 0 ? target : target.left(q);
    req.Query = q < 0 ? QByteArray() : target.mid(q + 1);
    // The fragment is cut from the path only; a "#" after the "?" stays in Query.
    const qsizetype hash = req.RawPath.indexOf('#');
    if (hash >= 0) req.RawPath.truncate(hash);
    // Path is percent-decoded for the password check, while RawPath stays encoded for the
    // file-extension check in DecideAnswer.
    req.Path = QByteArray::fromPercentEncoding(req.RawPath);

    // Host: at most one.
    int hostCount = 0;
    for (const auto &h : req.Headers)
        if (h.first == "host") ++hostCount;
    if (hostCount > 1) return Fail(400);

    const QByteArray connection = req.Header("connection");
    // HTTP/1.1 keeps the connection unless "close" is given; HTTP/1.0 keeps it only when
    // "keep-alive" is given.
    req.KeepAlive = req.VersionMinor == 1 ? !ContainsToken(connection, "close")
                                          : ContainsToken(connection, "keep-alive");
    req.ExpectContinue = req.VersionMinor == 1 && req.Header("expect").toLower() == "100-continue";

    // Any Transfer-Encoding, chunked included, is refused, so a body is only ever framed by
    // Content-Length.
    if (!req.Header("transfer-encoding").isEmpty()) return Fail(501);
    qsizetype length = 0;
    const QByteArray lengthText = req.Header("content-length");
    int lengthCount = 0;
    for (const auto &h : req.Headers)
        if (h.first == "content-length") ++lengthCount;
    if (lengthCount > 1) return Fail(400);
    if (!lengthText.isEmpty()) {
        for (char c : lengthText)
            if (c < '0' || c > '9') return Fail(400);
        // After the digits-only check, more than 15 digits is refused before conversion, so
        // toLongLong never overflows; 15 digits always fit in a 64-bit length.
        if (lengthText.size() > 15) return Fail(413);
        length = lengthText.toLongLong();
        if (length > limits.MaxBodyBytes) return Fail(413);
    }
    const qsizetype bodyStart = end + 4;
    // The body is not all here: Consumed stays unset and the caller has to call again with more
    // bytes.
    if (buf.size() - bodyStart < length) {
        TParseResult r;
        r.HeadersComplete = true;
        out = req;
        return r;
    }
    req.Body = buf.mid(bodyStart, length);
    out = req;
    TParseResult r;
    r.Status = TParseStatus::Done;
    // Consumed covers the skipped blank lines, the head and the body, so a pipelined next request
    // starts exactly at that offset.
    r.Consumed = bodyStart + length;
    return r;
}

// Returns the value of the first pair whose decoded key equals name. "+" becomes a blank before
// percent-decoding, so "%2B" stays "+". For "a=1&passw", found is true and the value is empty;
// with no such key, found is false.
QByteArray FormParameter(const QByteArray &encoded, const QByteArray &name, bool *found) {
    if (found) *found = false;
    for (const QByteArray &pair : encoded.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        QByteArray key = eq < 0 ? pair : pair.left(eq);
        key.replace('+', ' ');
        if (QByteArray::fromPercentEncoding(key) != name) continue;
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        value.replace('+', ' ');
        if (found) *found = true;
        return QByteArray::fromPercentEncoding(value);
    }
    return QByteArray();
}

// 32 random bytes, written as eight 32-bit words, key the HMAC, so the stored digests differ from
// one object to the next. The empty password is set at once, so Matches works before any password
// is given.
TPasswordCheck::TPasswordCheck() {
    m_key.resize(32);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(m_key.data()), 8);
    SetPassword(QString());
}

QByteArray TPasswordCheck::Digest(const QByteArray &data) const {
    return QMessageAuthenticationCode::hash(data, m_key, QCryptographicHash::Sha256);
}

void TPasswordCheck::SetPassword(const QString &password) {
    // Both the Windows-1251 and the UTF-8 bytes of the password are hashed, since a request may
    // carry either. The byte lengths are kept because PathMatches has to know how much of the path
    // to hash.
    const QByteArray cp = ToCp1251(password), utf8 = password.toUtf8();
    m_digest1251 = Digest(cp);
    m_digestUtf8 = Digest(utf8);
    m_length1251 = cp.size();
    m_lengthUtf8 = utf8.size();
}

static bool SameDigest(const QByteArray &a, const QByteArray &b) {
    // Digests have a fixed length; every byte is looked at.
    if (a.size() != b.size()) return false;
    // The differences are ORed together, so the time taken does not depend on where the first
    // differing byte is.
    uchar diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= uchar(a[i]) ^ uchar(b[i]);
    return diff == 0;
}

bool TPasswordCheck::Matches(const QByteArray &candidate) const {
    const QByteArray d = Digest(candidate);
    // Both comparisons always run.
    const bool a = SameDigest(d, m_digest1251);
    const bool b = SameDigest(d, m_digestUtf8);
    return a | b;
}

// For example, password "abc" and path "/abc/x": mid(1, 3) gives "abc", and closedAfter(3) holds
// because the path is longer than 4 bytes and byte 4 is "/". "/abc" alone fails. With an empty
// password, the path "//" matches.
bool TPasswordCheck::PathMatches(const QByteArray &path) const {
    // The password can stand only right after the first "/", in one of its two forms, and
    // must be followed by "/". Both forms are always hashed, whatever the path holds.
    const auto closedAfter = [&path](qsizetype length) { return path.size() > length + 1 && path[length + 1] == '/'; };
    // A path shorter than the password yields a shorter slice, whose digest does not match.
    const bool cp = SameDigest(Digest(path.mid(1, m_length1251)), m_digest1251);
    const bool utf8 = SameDigest(Digest(path.mid(1, m_lengthUtf8)), m_digestUtf8);
    if (!path.startsWith('/')) return false;
    return (cp && closedAfter(m_length1251)) || (utf8 && closedAfter(m_lengthUtf8));
}

namespace {

// The parameter "passw" of a form post: from the body, else from the address.
QByteArray PostedPassword(const TWwwRequest &request, bool *found = nullptr) {
    bool inForm = false;
    QByteArray given;
    // The body is searched only when it is declared as a urlencoded form or has no Content-Type at
    // all; otherwise, or when "passw" is not in the body, the query is searched.
    if (request.Header("content-type").toLower().startsWith("application/x-www-form-urlencoded") ||
        request.Header("content-type").isEmpty())
        given = FormParameter(request.Body, "passw", &inForm);
    if (!inForm) given = FormParameter(request.Query, "passw", &inForm);
    if (found) *found = inForm;
    return given;
}

}  // namespace

TWwwAnswer DecideAnswer(const TWwwRequest &request, const TPasswordCheck &password) {
    TWwwAnswer a;
    const qsizetype slash = request.RawPath.lastIndexOf('/');
    const QByteArray last = request.RawPath.mid(slash + 1);
    const qsizetype dot = last.lastIndexOf('.');
    // The extension is taken from the last raw segment and then decoded and lower-cased, so
    // "page.XML" and "page%2Exml" both give XML.
    const bool xml = dot >= 0 && QByteArray::fromPercentEncoding(last.mid(dot)).toLower() == ".xml";
    a.ContentType = xml ? QByteArray("text/xml; charset=windows-1251") : QByteArray("text/html; charset=windows-1251");
    // Any method other than GET, HEAD included, is treated as a form post.
    if (request.Method != "GET") {
        // A form post: a missing "passw" compares as empty.
        a.InfoPage = password.Matches(PostedPassword(request));
        if (!a.InfoPage) a.Message = kWrongPassword;
        return a;
    }
    // For the bare root, only the content type is set and no message is given.
    if (request.Path == "/") return a;
    a.InfoPage = password.PathMatches(request.Path);
    if (!a.InfoPage) a.Message = kWrongAddress;
    return a;
}

// A non-GET request counts as an attempt only when "passw" is present somewhere. A GET counts only
// when the decoded path has a second "/", as in "/x/"; "/favicon.ico" does not count.
bool IsSignInAttempt(const TWwwRequest &request) {
    if (request.Method != "GET") {
        bool found = false;
        PostedPassword(request, &found);
        return found;
    }
    return request.Path.size() > 1 && request.Path.indexOf('/', 1) > 0;
}

// IPv4 addresses, IPv4-mapped ones included, count one by one. For IPv6, only the first 64 bits
// are kept and "/64" is appended, so all addresses of one /64 network share a single failure
// count.
QString ClientKey(const QHostAddress &address) {
    bool v4 = false;
    const quint32 ip4 = address.toIPv4Address(&v4);
    if (v4) return QHostAddress(ip4).toString();
    Q_IPV6ADDR ip6 = address.toIPv6Address();
    for (int i = 8; i < 16; ++i) ip6[i] = 0;
    return QHostAddress(ip6).toString() + QStringLiteral("/64");
}

qint64 TSignInGuard::NextCheckAt(const QString &key) const {
    const auto it = m_entries.constFind(key);
    // 0 for a client with no failures, which means it may be checked at once.
    return it == m_entries.cend() ? 0 : it->NextCheck;
}

// Old entries are dropped first, so a long-quiet client starts counting again from 1. For example,
// with FreeTries 3, FirstDelayMs 1000 and MaxDelayMs 60000, the 4th failure waits 1000 ms and
// starts a burst, the 5th waits 2000 ms and the 6th 4000 ms; doubling stops once the maximum is
// reached, and min caps the final value.
TSignInGuard::TFailure TSignInGuard::Failed(const QString &key, qint64 now) {
    ForgetOld(now);
    TEntry &e = m_entries[key];
    ++e.Failures;
    e.LastFailure = now;
    TFailure f;
    f.Failures = e.Failures;
    const int over = e.Failures - m_policy.FreeTries;
    qint64 delay = 0;
    if (over > 0) {
        delay = m_policy.FirstDelayMs;
        for (int i = 1; i < over && delay < m_policy.MaxDelayMs; ++i) delay *= 2;
        delay = std::min(delay, m_policy.MaxDelayMs);
    }
    f.AnswerAt = now + delay;
    f.BurstStarts = over == 1;
    e.NextCheck = f.AnswerAt;
    return f;
}

void TSignInGuard::Succeeded(const QString &key) {
    if (!m_entries.isEmpty()) m_entries.remove(key);
}

void TSignInGuard::ForgetOld(qint64 now) {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // An entry is forgotten only when ForgetMs have passed since its last failure and its
        // delay has run out.
        if (now - it->LastFailure >= m_policy.ForgetMs && now >= it->NextCheck) it = m_entries.erase(it);
        else ++it;
    }
    // Then the entries with the oldest last failure are removed until there is room for the one
    // that Failed adds next.
    while (m_entries.size() >= m_policy.MaxAddresses) {
        auto oldest = m_entries.begin();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->LastFailure < oldest->LastFailure) oldest = it;
        m_entries.erase(oldest);
    }
}

QByteArray HttpReason(int status) {
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    // Any status not listed gets the reason "Error".
    default: return "Error";
    }
}

QByteArray HttpResponseHead(int status, const QByteArray &contentType, qsizetype contentLength,
                            const QByteArray &serverName, bool keepAlive) {
    QByteArray r;
    r.reserve(256);
    r += "HTTP/1.1 ";
    r += QByteArray::number(status);
    r += ' ';
    r += HttpReason(status);
    r += "\r\nServer: ";
    r += serverName;
    r += "\r\nContent-Type: ";
    r += contentType;
    r += "\r\nContent-Length: ";
    r += QByteArray::number(contentLength);
    // Every response forbids caching and referrer headers and states explicitly whether the
    // connection stays open.
    r += "\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nConnection: ";
    r += keepAlive ? "keep-alive" : "close";
    r += "\r\n\r\n";
    return r;
}

QByteArray HttpResponse(int status, const QByteArray &contentType, const QByteArray &body,
                        const QByteArray &serverName, bool keepAlive, bool headOnly) {
    QByteArray r = HttpResponseHead(status, contentType, body.size(), serverName, keepAlive);
    // A head-only answer keeps the Content-Length of the body it leaves out.
    if (!headOnly) r += body;
    return r;
}

QByteArray HttpErrorResponse(int status, const QByteArray &serverName) {
    const QByteArray body = QByteArray::number(status) + ' ' + HttpReason(status) + "\r\n";
    // Error answers always close the connection.
    return HttpResponse(status, "text/plain", body, serverName, false);
}
