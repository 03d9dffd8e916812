/*
 * Derives what the SMS window shows and does from a TSmsTarget, without keeping any state.
 * SmsRecipientNumber runs PhoneRegExpr on the login and expands the SmsNumber template with the
 * groups it finds. SmsFillSteps uses substrings of a loaded page's address to choose which fields
 * to set or scripts to run. For most operator pages it splits a 10-digit login into a 3-digit
 * prefix and a 7-digit number. SmsWindowGeometry applies the stored place and size and pulls the
 * window back so part of it stays on the screen.
 */
#include "SmsRecipient.h"
#include "MyTypes.h"
#include "OperatorAddresses.h"
#include "RegExpr.h"
#include "common.h"
#include <QRegularExpression>
#include <QSize>

QString SmsHeaderText(const QString &login, const QString &alias) {
    QString text = QStringLiteral(" Здесь можно скопировать номер телефона:    ") + login;
    // The bracketed alias is added only when the alias is non-empty.
    if (!alias.isEmpty()) text += QStringLiteral(" [") + alias + u']';
    return text;
}

QString SmsRecipientNumber(const TSmsTarget &target) {
    // With no expression or no template the number is "7" + login: login 9161234567 gives
    // 79161234567.
    if (target.PhoneRegExpr.isEmpty() || target.SmsNumber.isEmpty()) return u'7' + target.Login;
    TRegExpr re(target.PhoneRegExpr);
    // When the expression does not match, every group reference expands to nothing and only the
    // template's literal text is left.
    const bool matched = re.Exec(target.Login);
    // "$n" or "${n}" takes group n of the match ("$0" the whole match); "$$" is a dollar.
    static const QRegularExpression ref(QStringLiteral("\\$(\\$|\\d|\\{\\d+\\})"));
    QString out;
    qsizetype at = 0;
    auto it = ref.globalMatch(target.SmsNumber);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Copies the literal template text between the previous reference and this one.
        out += QStringView(target.SmsNumber).mid(at, m.capturedStart() - at);
        QString g = m.captured(1);
        if (g == u"$") {
            out += u'$';
        } else {
            // Strips the braces: "${12}" becomes "12".
            if (g.startsWith(u'{')) g = g.mid(1, g.size() - 2);
            const int n = g.toInt();
            // A group number above the match's group count expands to nothing. Example: expression
            // "(\d{3})(\d{7})", template "8$1$2" and login 9161234567 give 89161234567.
            if (matched && n <= re.SubExprMatchCount()) out += re.Match(n);
        }
        at = m.capturedEnd();
    }
    out += QStringView(target.SmsNumber).mid(at);
    return out;
}

namespace {
// Turns one of the program's operator site names into the host searched for in page addresses.
QString Host(const char *site) { return OperatorSiteHost(QLatin1String(site)); }
}  // namespace

// The first three address checks exclude each other, but the MTS and Smarts checks are separate
// ifs, so their steps are added after any earlier ones.
QList<TSmsFillStep> SmsFillSteps(const QString &address, const TSmsTarget &t) {
    QList<TSmsFillStep> steps;
    const QString login = t.Login;
    if (address.contains(QStringLiteral("function=sms_send"))) {
        // A page whose address holds "function=sms_send" takes the whole recipient number in its
        // "To" field.
        steps.append({TSmsFillStep::SetElement, QStringLiteral("To"), SmsRecipientNumber(t), true});
    } else if (address.contains(Host("MegafonSms"))) {
        // The Megafon page is filled only for 10-digit logins. Login 4951234567 sets prefix "7495"
        // and addr "1234567"; 9161234567 sets addr only.
        if (login.size() == 10) {
            const QString first = login.left(3);
            if (first == u"495" || first == u"926" || first == u"925")
                steps.append({TSmsFillStep::SetElement, QStringLiteral("prefix"), u'7' + first, true});
            steps.append({TSmsFillStep::SetElement, QStringLiteral("addr"), login.mid(3, 7), true});
        }
    } else if (address.contains(Host("BeelineSms"))) {
        // The Beeline fields are set by script, with the values escaped for a JavaScript string;
        // these steps are marked not to ignore failures.
        steps.append({TSmsFillStep::Script, QString(),
                      QStringLiteral("document.all.smstoprefix.value=\"%1\"").arg(EscapeJs(login.left(3))), false});
        steps.append({TSmsFillStep::Script, QString(),
                      QStringLiteral("document.all.smsto.value=\"%1\"").arg(EscapeJs(login.mid(3, 7))), false});
    }
    if (address.contains(Host("MtsCompany") + QStringLiteral("/messaging/sendsms/"))) {
        const QString control = QStringLiteral(
            "document.all.ctl00$ctl03$ctl00$ctl04$ctl00$ctl00$ctl00$ctl00$ctl01$ctl00$ctl01$ctl00$SmsSendingControl$");
        steps.append({TSmsFillStep::Script, QString(), control + QStringLiteral("ddPrefix.value=\"%1\"").arg(EscapeJs(login.left(3))),
                      false});
        steps.append({TSmsFillStep::Script, QString(),
                      control + QStringLiteral("tbPhoneNumber.value=\"%1\"").arg(EscapeJs(login.mid(3, 7))), false});
    }
    // The Smarts form takes the login whole, without splitting it.
    if (address.contains(Host("SmartsSms") + QStringLiteral("/sms.php")))
        steps.append({TSmsFillStep::SetElement, QStringLiteral("daddr"), login, true});
    return steps;
}

// Each argument equal to NotSet keeps the value from current; the size is applied before the
// position. The clamp keeps at least 50 pixels inside the screen. On a 1024-wide screen, left 2000
// becomes 974. A window 300 wide at left -400 ends at -100, so left becomes -250 and its right
// edge sits at 50.
QRect SmsWindowGeometry(const QRect &current, int left, int top, int width, int height, const QSize &screen) {
    QRect r = current;
    if (width != NotSet) r.setWidth(width);
    if (height != NotSet) r.setHeight(height);
    if (left != NotSet) r.moveLeft(left);
    if (top != NotSet) r.moveTop(top);
    int l = r.left(), tp = r.top();
    if (l > screen.width() - 50) l = screen.width() - 50;
    if (tp > screen.height() - 50) tp = screen.height() - 50;
    if (l + r.width() < 50) l = 50 - r.width();
    if (tp + r.height() < 50) tp = 50 - r.height();
    r.moveTo(l, tp);
    return r;
}
