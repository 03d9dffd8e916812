#pragma once
// The SMS window's rules: the header line with the phone's number, the recipient number for
// forms that take the whole number, and what to fill in on each operator's SMS page once it
// has loaded (decided only by the page's address).
#include <QList>
#include <QRect>
#include <QString>

// What the SMS window is given for one phone.
struct TSmsTarget {
    QString SmsUrl;        // the operator entry's SMS page
    QString SmsNumber;     // recipient template ("8$1$2"), may be empty
    QString PhoneRegExpr;  // recipient expression run on the login, may be empty
    QString Login;         // the phone's login
    QString Alias;
};

// " Здесь можно скопировать номер телефона:    " + login, and " [" + alias + "]" when set.
QString SmsHeaderText(const QString &login, const QString &alias);
// The template with the expression's groups on the login put in for "$n" (and "${n}");
// "7" + login when the expression or the template is empty.
QString SmsRecipientNumber(const TSmsTarget &target);

// One thing to do on a loaded SMS page.
struct TSmsFillStep {
    enum TKind { SetElement, Script } Kind = SetElement;
    QString Name;   // SetElement: the element's name (or id)
    QString Value;  // SetElement: the value; Script: the statement
    // An element that cannot be found or set is passed over without a word.
    bool IgnoreFailure = true;
};
// The steps for a completed document at `address`. The SMS sites are the program's operator
// sites "MegafonSms" (Megafon Moscow), "BeelineSms" (Beeline), "MtsCompany" (MTS, path
// "/messaging/sendsms/") and "SmartsSms" (regional, "/sms.php").
QList<TSmsFillStep> SmsFillSteps(const QString &address, const TSmsTarget &target);

// The window's kept place and size (not set: -230973) applied to `current` and pulled back so
// that at least 50 pixels of it stay on a screen of that size.
QRect SmsWindowGeometry(const QRect &current, int left, int top, int width, int height, const QSize &screen);
