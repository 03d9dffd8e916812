#pragma once
// Fake sites of the operators with request routines of their own (besides MTS, Beeline and
// Skylink) and of the generic-flow operators whose replies the other-operator parsers read.
// Each site knows its accounts (login → password); it answers a sign-in with the account's
// pages and anything else with a page that holds no figures, and keeps every request so the
// tests can see what reached it.
#include "FakeSite.h"
#include "TestSupport.h"
#include "Win1251.h"
#include <QHash>
#include <QUrl>

namespace other_sites {

using namespace Qt::StringLiterals;

// One field of a form body or a query, decoded from the page's charset.
inline QString Field(const QByteArray &encoded, const QString &name, bool utf8 = false) {
    for (const QByteArray &pair : encoded.split('&')) {
        const int eq = pair.indexOf('=');
        QByteArray key = eq < 0 ? pair : pair.left(eq);
        key.replace('+', ' ');
        if (QString::fromLatin1(QByteArray::fromPercentEncoding(key)) != name) continue;
        QByteArray v = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        v.replace('+', ' ');
        v = QByteArray::fromPercentEncoding(v);
        return utf8 ? QString::fromUtf8(v) : FromCp1251(v);
    }
    return QString();
}
inline QString Body(const FakeSite::Request &r, const QString &name, bool utf8 = false) { return Field(r.Body, name, utf8); }
inline QString Query(const FakeSite::Request &r, const QString &name, bool utf8 = false) {
    return Field(r.Query, name, utf8);
}

inline FakeSite::Response Html(const QString &html) { return FakeSite::Html(ToCp1251(html)); }
inline FakeSite::Response HtmlUtf8(const QString &html) { return FakeSite::Html(html.toUtf8(), "utf-8"); }
inline FakeSite::Response Xml(const QString &xml) {
    return FakeSite::Text(ToCp1251(xml), "text/xml; charset=windows-1251");
}
inline FakeSite::Response Fixture(const char *file, const QByteArray &type = "text/html; charset=windows-1251") {
    return FakeSite::Text(ReadTestData(u"parsers/"_s + QLatin1String(file)), type);
}
inline FakeSite::Response XmlFixture(const char *file) { return Fixture(file, "text/xml; charset=windows-1251"); }
inline FakeSite::Response Nothing() { return Html(u"<html><body><p>Нет данных</p></body></html>"_s); }

// A fixture page with its placeholders filled.
inline QString Filled(const char *file, const QHash<QString, QString> &values, bool utf8 = false) {
    const QByteArray bytes = ReadTestData(u"parsers/"_s + QLatin1String(file));
    QString t = utf8 ? QString::fromUtf8(bytes) : FromCp1251(bytes);
    for (auto it = values.cbegin(); it != values.cend(); ++it) t.replace(u'{' + it.key() + u'}', it.value());
    return t;
}

class TAccounts {
public:
    void Add(const QString &login, const QString &password) { m_passwords.insert(login, password); }
    bool Pass(const QString &login, const QString &password) const {
        return !login.isEmpty() && m_passwords.contains(login) && m_passwords.value(login) == password;
    }
    QString PasswordOf(const QString &login) const { return m_passwords.value(login); }

private:
    QHash<QString, QString> m_passwords;
};

// The session a site set at sign-in: its cookie holds the login.
inline QString SessionLogin(const FakeSite::Request &r, const QByteArray &cookie) {
    return QString::fromLatin1(QByteArray::fromPercentEncoding(r.CookieValue(cookie)));
}
inline FakeSite::Response &WithSession(FakeSite::Response &resp, const QByteArray &cookie, const QString &login) {
    resp.SetCookie(cookie + '=' + QUrl::toPercentEncoding(login));
    return resp;
}

}  // namespace other_sites
