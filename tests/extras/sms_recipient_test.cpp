// What the SMS window fills in on each operator's page, decided by the page's address.
#include "OperatorAddresses.h"
#include "SmsRecipient.h"
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(SmsRecipient, HeaderAndWholeNumber) {
    // A fixed prompt, then the login, then the phone's name in brackets when it has one.
    EXPECT_EQ(SmsHeaderText(u"9161234567"_s, QString()), u" Здесь можно скопировать номер телефона:    9161234567"_s);
    EXPECT_EQ(SmsHeaderText(u"9161234567"_s, u"Мама"_s),
              u" Здесь можно скопировать номер телефона:    9161234567 [Мама]"_s);
    struct Case {
        const char16_t *Expr, *Template, *Login, *Want;
    };
    // With no expression, or with an expression but no template, the number is "7" followed by the
    // login. A template takes $n or ${n} groups of the expression's match on the login.
    const Case cases[] = {
        {u"", u"", u"9161234567", u"79161234567"},
        {u"(\\d{3})(\\d{7})", u"", u"9161234567", u"79161234567"},  // template missing
        {u"(\\d{3})(\\d{7})", u"8$1$2", u"9161234567", u"89161234567"},
        {u"(\\d{3})(\\d{7})", u"+7 (${1}) $2", u"9161234567", u"+7 (916) 1234567"},
        {u"(\\d{3})(\\d{7})", u"8$1$2", u"abc", u"8"},  // no match: the groups are empty
    };
    for (const Case &c : cases) {
        TSmsTarget t;
        t.PhoneRegExpr = QString::fromUtf16(c.Expr);
        t.SmsNumber = QString::fromUtf16(c.Template);
        t.Login = QString::fromUtf16(c.Login);
        EXPECT_EQ(SmsRecipientNumber(t), QString::fromUtf16(c.Want)) << t.SmsNumber.toStdString();
    }
}

TEST(SmsRecipient, FillStepsByAddress) {
    // Clears the operator overrides so the roots below are the program's built-in ones.
    ClearOperatorOverrides();
    const QString megafon = OperatorSiteRoot(u"MegafonSms"_s);
    const QString beeline = OperatorSiteRoot(u"BeelineSms"_s);
    const QString mts = OperatorSiteRoot(u"MtsCompany"_s) + u"messaging/sendsms/"_s;
    const QString smarts = OperatorSiteRoot(u"SmartsSms"_s) + u"sms.php"_s;
    // Flattens each step: an element step to "name=value", a script step to its script text.
    auto steps = [](const QString &address, const QString &login) {
        TSmsTarget t;
        t.Login = login;
        QStringList out;
        for (const TSmsFillStep &s : SmsFillSteps(address, t))
            out << (s.Kind == TSmsFillStep::SetElement ? s.Name + u'=' + s.Value : s.Value);
        return out;
    };
    // Any address whose query asks for sms_send gets one field, To, with the whole number
    // including the leading 7.
    EXPECT_EQ(steps(u"http://issa.example/cgi?function=sms_send&x=1"_s, u"9161234567"_s), QStringList{u"To=79161234567"_s});
    // On the send page the code part gets "7" plus the first three digits, and the address gets
    // the last seven.
    EXPECT_EQ(steps(megafon + u"send"_s, u"9261234567"_s), (QStringList{u"prefix=7926"_s, u"addr=1234567"_s}));
    // On the root page only the seven-digit part is set.
    EXPECT_EQ(steps(megafon, u"9161234567"_s), QStringList{u"addr=1234567"_s});
    // An eleven-digit login fills nothing.
    EXPECT_TRUE(steps(megafon, u"91612345678"_s).isEmpty());
    // This operator is filled by scripts that assign the first three digits and the last seven as
    // quoted strings.
    EXPECT_EQ(steps(beeline, u"9031234567"_s),
              (QStringList{u"document.all.smstoprefix.value=\"903\""_s, u"document.all.smsto.value=\"1234567\""_s}));
    // A login never leaves the script's string.
    EXPECT_EQ(steps(beeline, u"9\"3);x"_s).first(), u"document.all.smstoprefix.value=\"9\\\"3\""_s);
    const QStringList m = steps(mts, u"9101234567"_s);
    ASSERT_EQ(m.size(), 2);
    // The element names end with the control's own names. Only the endings are checked.
    EXPECT_TRUE(m[0].endsWith(u"SmsSendingControl$ddPrefix.value=\"910\""_s));
    EXPECT_TRUE(m[1].endsWith(u"SmsSendingControl$tbPhoneNumber.value=\"1234567\""_s));
    // The query after sms.php does not matter. The whole ten-digit login goes into daddr.
    EXPECT_EQ(steps(smarts + u"?a=1"_s, u"8452123456"_s), QStringList{u"daddr=8452123456"_s});
    // An address of no known operator gives no steps.
    EXPECT_TRUE(steps(u"https://elsewhere.example/"_s, u"9161234567"_s).isEmpty());
}

TEST(SmsRecipient, WindowStaysReachable) {
    const QSize screen(1280, 1024);
    const QRect current(0, 0, 584, 269);
    struct Case {
        int L, T, W, H;
        QRect Want;
    };
    const Case cases[] = {
        {-230973, -230973, -230973, -230973, QRect(0, 0, 584, 269)},
        {100, 120, 600, 300, QRect(100, 120, 600, 300)},
        {5000, 4000, 600, 300, QRect(1230, 974, 600, 300)},
        {-3000, -2000, 600, 300, QRect(-550, -250, 600, 300)},
    };
    for (const Case &c : cases) EXPECT_EQ(SmsWindowGeometry(current, c.L, c.T, c.W, c.H, screen), c.Want);
}
