// The custom operator: its request and its five rules.
#include "BalanceParser_Custom.h"
#include "Errors.h"
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// This builds an enabled rule that cuts between two literal markers; the other settings keep their
// defaults.
TCustomOperatorParsing Markers(const QString &before, const QString &after) {
    TCustomOperatorParsing p;
    p.Enabled = true;
    p.StrBefore = before;
    p.StrAfter = after;
    return p;
}

// This builds an enabled rule that uses a regular expression instead of the markers.
TCustomOperatorParsing Rx(const QString &expr) {
    TCustomOperatorParsing p;
    p.Enabled = true;
    p.UseRegExpr = true;
    p.RegExpr = expr;
    return p;
}

// VlError is turned into its message, with a fixed "<no error>" string when nothing is thrown, so
// failures can be compared as text. Other exception types pass through.
QString ErrorOf(const std::function<void()> &f) {
    try {
        f();
    } catch (const VlError &e) {
        return e.Message();
    }
    return u"<no error>"_s;
}

// Start and Length locate the value in the page. "<p>" plus "Баланс:" makes 10 characters, so
// Start is 10, and " 1 234,50 " is 10 characters long. An empty marker means the text's start or
// end.
TEST(ExtractCustomValueTest, MarkerMode) {
    const QString page = u"<p>Баланс: 1 234,50 руб</p>"_s;
    TCustomValue v = ExtractCustomValue(false, page, u"Баланс:"_s, u"руб"_s, u""_s);
    EXPECT_EQ(v.Value, u" 1 234,50 "_s);  // not trimmed
    EXPECT_EQ(v.Start, 10);
    EXPECT_EQ(v.Length, 10);
    v = ExtractCustomValue(false, u"abc"_s, u""_s, u"c"_s, u""_s);
    EXPECT_EQ(v.Value, u"ab"_s);
    EXPECT_EQ(v.Start, 0);
    v = ExtractCustomValue(false, u"abc"_s, u"a"_s, u""_s, u""_s);
    EXPECT_EQ(v.Value, u"bc"_s);
    v = ExtractCustomValue(false, u"abc"_s, u""_s, u""_s, u""_s);
    EXPECT_EQ(v.Value, u"abc"_s);
    EXPECT_EQ(v.Length, 3);
    // markers are case-sensitive
    EXPECT_EQ(ErrorOf([&] { ExtractCustomValue(false, page, u"баланс:"_s, u"руб"_s, u""_s); }),
              u"Не найдена подстрока \"Перед\""_s);
    EXPECT_EQ(ErrorOf([&] { ExtractCustomValue(false, page, u"Баланс:"_s, u"USD"_s, u""_s); }),
              u"Не найдена подстрока \"После\""_s);
    // "После" is searched after "Перед" only
    EXPECT_EQ(ErrorOf([&] { ExtractCustomValue(false, u"руб Баланс: 5"_s, u"Баланс:"_s, u"руб"_s, u""_s); }),
              u"Не найдена подстрока \"После\""_s);
}

// When the expression has groups, the value is the captured groups joined together, while Start
// and Length cover the whole match. Here "1" and "234,50" join to "1234,50", and the match "1
// 234,50" starts after the 8 characters of "Баланс: ".
TEST(ExtractCustomValueTest, ExpressionMode) {
    // two groups around the parts of a number with a thousands blank
    TCustomValue v = ExtractCustomValue(true, u"Баланс: 1 234,50 руб"_s, u""_s, u""_s, u"(\\d+) (\\d+,\\d+)"_s);
    EXPECT_EQ(v.Value, u"1234,50"_s);
    EXPECT_EQ(v.Start, 8);
    EXPECT_EQ(v.Length, 8);
    // a group that took no part adds nothing
    v = ExtractCustomValue(true, u"x=5"_s, u""_s, u""_s, u"(y)?x=(\\d)"_s);
    EXPECT_EQ(v.Value, u"5"_s);
    // no "(": the whole match
    v = ExtractCustomValue(true, u"id 42 end"_s, u""_s, u""_s, u"\\d+"_s);
    EXPECT_EQ(v.Value, u"42"_s);
    EXPECT_EQ(v.Start, 3);
    EXPECT_EQ(v.Length, 2);
    // an escaped parenthesis still counts as groups: empty value
    v = ExtractCustomValue(true, u"a(b"_s, u""_s, u""_s, u"a\\(b"_s);
    EXPECT_EQ(v.Value, u""_s);
    EXPECT_EQ(v.Length, 0);
    // the dot crosses line breaks by default
    v = ExtractCustomValue(true, u"<b>\r\n7</b>"_s, u""_s, u""_s, u"<b>(.*?)</b>"_s);
    EXPECT_EQ(v.Value, u"\r\n7"_s);
    EXPECT_EQ(ErrorOf([] { ExtractCustomValue(true, u"abc"_s, u""_s, u""_s, u"\\d+"_s); }),
              u"Регулярное выражение \"\\d+\" не удалось применить к тексту"_s);
    const QString bad = ErrorOf([] { ExtractCustomValue(true, u"abc"_s, u""_s, u""_s, u"(a"_s); });
    EXPECT_TRUE(bad.contains(u"missing closing parenthesis"_s)) << bad.toStdString();
}

// Blanks of both kinds are dropped and a point or a comma is accepted, with a result in units of
// 1/10000. For example, 0.00015 and 0.00025 are 1.5 and 2.5 raw units, and both round half to even
// to 2. The error text leaves out the spaces and shortens long input to its first and last 10
// characters.
TEST(CustomNumberTest, Table) {
    const struct { QString text; qint64 raw; } ok[] = {
        {u" 1 234,50 "_s, 12345000}, {u"1\u00A0234.5"_s, 12345000}, {u"-0,5"_s, -5000},
        {u"1e3"_s, 10000000}, {u"0.00015"_s, 2}, {u"0.00025"_s, 2}, {u"+7"_s, 70000},
    };
    for (const auto &c : ok) EXPECT_EQ(CustomNumber(c.text), c.raw) << c.text.toStdString();
    EXPECT_EQ(ErrorOf([] { CustomNumber(u"-230973"_s); }), u"Полученные данные не являются числом: -230973"_s);
    EXPECT_EQ(ErrorOf([] { CustomNumber(u""_s); }), u"Полученные данные не являются числом: "_s);
    // 26 characters: first 10, " ... ", last 10
    EXPECT_EQ(ErrorOf([] { CustomNumber(u"abcdefghijklmnopqrstuvwxyz"_s); }),
              u"Полученные данные не являются числом: abcdefghij ... qrstuvwxyz"_s);
    EXPECT_EQ(ErrorOf([] { CustomNumber(u"12 руб"_s); }), u"Полученные данные не являются числом: 12руб"_s);
}

// The text after "Тариф:" is a space plus 300 "x", and it is cut to 250 characters. The expiry
// value is kept untrimmed, and 12.5 minutes rounds to 12.
TEST(ParseBalanceCustomTest, AllRulesSucceed) {
    TCustomOperator op;
    op.Balance = Markers(u"Баланс:"_s, u"руб"_s);
    op.Internet = Rx(u"Трафик: (\\d+),(\\d+)"_s);  // groups joined: "1024" + "5"
    op.Minutes = Markers(u"Минуты: "_s, u"<"_s);
    op.Expired = Markers(u"До: "_s, u"<"_s);
    op.AnyStr = Markers(u"Тариф:"_s, u""_s);
    const QString page = u"Баланс: 1 234,50 руб<br>Трафик: 1024,5<br>Минуты: 12.5<br>До: 01.02.2030 <br>Тариф: "_s +
                         QString(300, u'x');
    // SMS and Pages are preset to show that the record is cleared of old values while Pages
    // survives.
    TIssa r;
    r.Pages = QStringList{u"page"_s};
    r.SMS = 9;
    EXPECT_TRUE(ParseBalance_Custom(page, r, op));
    EXPECT_EQ(r.Balance.v, 12345000);
    EXPECT_DOUBLE_EQ(r.Internet, 10245);
    EXPECT_EQ(r.Min, 12);
    EXPECT_EQ(r.BeeExpired, u"01.02.2030 "_s);
    EXPECT_EQ(r.AnyString.size(), 250);
    EXPECT_TRUE(r.AnyString.startsWith(u" xx"_s));
    EXPECT_EQ(r.Status, StatusParsed);
    EXPECT_TRUE(r.ErrorMsg.isEmpty());
    EXPECT_EQ(r.SMS, 0);  // the record was reset
    EXPECT_EQ(r.Pages, QStringList{u"page"_s});
}

// Minutes round half to even and accept a comma: 13.5 gives 14, while -0.5 gives 0.
TEST(ParseBalanceCustomTest, MinutesRoundTiesToEven) {
    TCustomOperator op;
    op.Minutes = Markers(u""_s, u""_s);
    const struct { QString text; qint32 min; } cases[] = {
        {u"12.5"_s, 12}, {u"13.5"_s, 14}, {u"-0.5"_s, 0}, {u"7,49"_s, 7}};
    for (const auto &c : cases) {
        TIssa r;
        EXPECT_TRUE(ParseBalance_Custom(c.text, r, op));
        EXPECT_EQ(r.Min, c.min) << c.text.toStdString();
    }
}

// If any rule fails, all values are dropped and the status stays StatusRunning. Each failure adds
// a line "Rule: message", with the lines joined by CRLF in rule order. The call returns true as
// long as some rule found something, and false when nothing was found at all.
TEST(ParseBalanceCustomTest, OneFailingRuleDiscardsAllValues) {
    TCustomOperator op;
    op.Balance = Markers(u"Баланс:"_s, u"руб"_s);
    op.Internet = Markers(u"Трафик:"_s, u"Мб"_s);
    TIssa r;
    r.Balance = Money::FromUnits(99);
    EXPECT_TRUE(ParseBalance_Custom(u"Баланс: 10 руб Трафик: много Мб"_s, r, op));
    EXPECT_TRUE(r.Balance.IsZero());
    EXPECT_EQ(r.Internet, 0);
    EXPECT_EQ(r.ErrorMsg, u"Internet: Полученные данные не являются числом: много"_s);
    EXPECT_EQ(r.Status, StatusRunning);

    // two failures, one line each in rule order
    op.Minutes = Markers(u"Минуты:"_s, u"мин"_s);
    op.Balance = Markers(u"Остаток:"_s, u"руб"_s);
    EXPECT_TRUE(ParseBalance_Custom(u"Баланс: 10 руб Трафик: 5 Мб Минуты: -230973 мин"_s, r, op));
    EXPECT_EQ(r.ErrorMsg, u"Balance: Не найдена подстрока \"Перед\"\r\n"
                          u"Minutes: Полученные данные не являются числом: -230973"_s);
    EXPECT_EQ(r.Status, StatusRunning);
    EXPECT_EQ(r.Internet, 0);

    // nothing at all found
    TCustomOperator only;
    only.Balance = Rx(u"\\d+"_s);
    EXPECT_FALSE(ParseBalance_Custom(u"нет цифр"_s, r, only));
    EXPECT_EQ(r.ErrorMsg, u"Balance: Регулярное выражение \"\\d+\" не удалось применить к тексту"_s);
}

// With no enabled rule the call returns false, but the record is still reset and marked
// StatusParsed.
TEST(ParseBalanceCustomTest, NoEnabledRule) {
    TCustomOperator op;
    op.Balance = Markers(u"a"_s, u"b"_s);
    op.Balance.Enabled = false;
    TIssa r;
    r.Balance = Money::FromUnits(3);
    r.ErrorMsg = u"old"_s;
    r.Status = StatusRefused;
    EXPECT_FALSE(ParseBalance_Custom(u"a1b"_s, r, op));
    EXPECT_TRUE(r.Balance.IsZero());
    EXPECT_TRUE(r.ErrorMsg.isEmpty());
    EXPECT_EQ(r.Status, StatusParsed);
}

// For GET, the query joins the URL with "&" if the URL already has "?", and with "?" otherwise.
// The placeholders are replaced with percent-encoded values in both the URL and the query.
TEST(CustomRequestTest, GetAndPost) {
    TCustomOperator op;
    op.UseGet = true;
    op.URL = u"http://127.0.0.1:8080/bal?x=1"_s;
    op.QueryString = u"user=[login]&pass=[password]"_s;
    TCustomRequest q = BuildCustomOperatorRequest(op, u"9161234567"_s, u"secret"_s);
    EXPECT_FALSE(q.Post);
    EXPECT_EQ(q.Address, u"http://127.0.0.1:8080/bal?x=1&user=9161234567&pass=secret"_s);

    op.URL = u"http://127.0.0.1/bal"_s;
    q = BuildCustomOperatorRequest(op, u"a"_s, u"b"_s);
    EXPECT_EQ(q.Address, u"http://127.0.0.1/bal?user=a&pass=b"_s);

    op.QueryString.clear();
    op.URL = u"http://127.0.0.1/[login]/bal"_s;
    q = BuildCustomOperatorRequest(op, u"a"_s, u"b"_s);
    EXPECT_EQ(q.Address, u"http://127.0.0.1/a/bal"_s);

    // values with URL syntax in them arrive as typed
    op.URL = u"http://127.0.0.1/bal"_s;
    op.QueryString = u"u=[login]&p=[password]"_s;
    q = BuildCustomOperatorRequest(op, u"a b"_s, u"p&q=1+#%"_s);
    EXPECT_EQ(q.Address, u"http://127.0.0.1/bal?u=a%20b&p=p%26q%3D1%2B%23%25"_s);

    // For POST, the query becomes the body and the address stays the plain URL. A password
    // "[login]" is encoded as written and is not substituted again, and an empty query gives a
    // one-space body.
    op.UseGet = false;
    q = BuildCustomOperatorRequest(op, u"a"_s, u"[login]"_s);
    EXPECT_TRUE(q.Post);
    EXPECT_EQ(q.Address, u"http://127.0.0.1/bal"_s);
    EXPECT_EQ(q.Body, u"u=a&p=%5Blogin%5D"_s);
    op.QueryString.clear();
    q = BuildCustomOperatorRequest(op, u"a"_s, u"b"_s);
    EXPECT_EQ(q.Body, u" "_s);
}

}  // namespace
