#pragma once
// The demonstration's operator site: a small site on 127.0.0.1 (a free port, never another
// address) that answers as the operators' sites do, with the accounts of the demonstration's
// phones. Its pages travel inside the program; the figures move a little with every sign-in
// (spending, a top-up), so each request cycle shows something new. Requests are read and
// answered with the built-in web server's HTTP code, on a thread of the site's own.
#include <QList>
#include <QString>

class QThread;
class TDemoSiteServer;

// Which sign-in of the site a phone of the demonstration goes through.
enum class TDemoSiteKind { Custom, Issa, MtsCabinet, MtsAssistant, MtsCabinetAndAssistant };

// One account of the demonstration: how the site knows it and how its balance moves.
struct TDemoAccount {
    TDemoSiteKind Kind = TDemoSiteKind::Custom;
    QString Alias;          // the phone's name in the phone list
    QString Login;
    QString SitePassword;   // what the site accepts
    QString ListPassword;   // what the phone list holds (another text shows the error path)
    qint64 StartKopecks = 0;  // the balance of the first request
    qint64 SpendKopecks = 0;  // spent between two requests
    int TopUpAt = -1;         // the request (0-based) from which the top-up is in the balance
    qint64 TopUpKopecks = 0;
    double Threshold = 0;     // the phone's own balance threshold (0: the general one)
    QString Tariff;           // the tariff of the custom operator's page
};

// The accounts of the demonstration, in the order of the phone list.
const QList<TDemoAccount> &DemoAccounts();
// The balance the site shows at the account's n-th sign-in (0-based), in kopecks.
qint64 DemoBalanceKopecks(const TDemoAccount &a, int n);
// "1234.50" (decimal separator given).
QString DemoMoneyText(qint64 kopecks, QChar separator = u'.');

// The path of the custom operator's account page ("/custom/balance").
QString DemoCustomPath();

class TDemoSite {
public:
    TDemoSite();
    ~TDemoSite();
    TDemoSite(const TDemoSite &) = delete;
    TDemoSite &operator=(const TDemoSite &) = delete;

    // Listens on 127.0.0.1 on a free port; false with the reason.
    bool Start(QString *error);
    quint16 Port() const { return m_port; }
    QString Root() const;  // "http://127.0.0.1:<port>"

private:
    QThread *m_thread = nullptr;
    TDemoSiteServer *m_server = nullptr;
    quint16 m_port = 0;
};
