#pragma once
// A fake MTS on one FakeSite: the single sign-on (sign-in form, sign-in post, sign-out, the
// account gadget and the profile header), the personal cabinet (its first page and the
// traffic data) and the Internet assistant (account and services pages). The pages are the
// fixtures under tests/data/parsers; the balance shown is the signed-in account's own.
//
//   FakeMtsSite mts;
//   mts.AddAccount("9160000001", "secret", "1234.56");
//   for (site : {"MtsSso", "MtsLk", "MtsAssistant"}) SetOperatorSiteOverride(site, mts.Root() + '/');
#include "FakeSite.h"
#include <QMap>
#include <QString>

class FakeMtsSite {
public:
    enum class TMode { Normal, SignInUnavailable, Captcha };

    FakeMtsSite();
    FakeSite &Site() { return m_site; }
    QString Root() const { return m_site.Root(); }

    // balance: as the pages write it ("1234.56" in the cabinet's data, "412,50" on the
    // assistant's page are both accepted).
    void AddAccount(const QString &login, const QString &password, const QString &balance);
    TMode Mode = TMode::Normal;

    // What the site saw.
    int Hits(const QString &path) const { return m_site.Hits(path); }
    QList<FakeSite::Request> SignInPosts() const { return m_site.RequestsTo(SignInPath); }
    int SignOuts() const { return m_site.Hits(SignOutPath); }

    static inline const QString SignOutPath = QStringLiteral("/amserver/UI/Logout");
    static inline const QString SignInPath = QStringLiteral("/amserver/UI/Login");
    static inline const QString AccountPath = QStringLiteral("/selfcare//account-status.aspx");
    static inline const QString ServicesPath = QStringLiteral("/selfcare//product-2-view.aspx");

private:
    struct TAccount {
        QString Password;
        QString Balance;
    };
    // The signed-in login of a request (its cookie), empty when none.
    QString LoginOf(const FakeSite::Request &r) const;
    FakeSite m_site;
    QMap<QString, TAccount> m_accounts;
};
