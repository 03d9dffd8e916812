// The contract every page parser keeps, as shared code.
#include "ParserContract.h"
#include "Win1251.h"
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// RunParser in Reset mode clears Balance, ErrorMsg and Success and sets Status to StatusParsed
// before the body runs, but keeps Pages, which hold the fetched pages the body parses; NoReset
// leaves every field as it was.
TEST(ParserContractTest, RunParserResetsAndKeepsPages) {
    TIssa r;
    r.Balance = Money::FromUnits(5);
    r.ErrorMsg = u"old"_s;
    r.Status = StatusRefused;
    r.Success = true;
    r.Pages = QStringList{u"p1"_s, u"p2"_s};
    bool ran = false;
    // The checks sit inside the body, so they see the state after the reset and before any
    // parsing.
    RunParser(u"BalanceParser_X"_s, u"ParseBalance_X"_s, r, TResetMode::Reset, [&] {
        ran = true;
        EXPECT_TRUE(r.Balance.IsZero());
        EXPECT_TRUE(r.ErrorMsg.isEmpty());
        EXPECT_EQ(r.Status, StatusParsed);
        EXPECT_FALSE(r.Success);
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(r.Pages, (QStringList{u"p1"_s, u"p2"_s}));

    TIssa keep;
    keep.Balance = Money::FromUnits(7);
    RunParser(u"M"_s, u"P"_s, keep, TResetMode::NoReset, [] {});
    EXPECT_EQ(keep.Balance, Money::FromUnits(7));
}

// A VlError thrown by the body comes back with "module.op -- > " in front of its message; with an
// empty module the prefix is just "op -- > ", with no leading dot.
TEST(ParserContractTest, FailuresCarryThePrefix) {
    TIssa r;
    const struct { QString module, op, expected; } cases[] = {
        {u"BalanceParser_IFon"_s, u"ParseBalance_IFon"_s, u"BalanceParser_IFon.ParseBalance_IFon -- > boom"_s},
        {u""_s, u"ParseBalance_MegafonNewLK"_s, u"ParseBalance_MegafonNewLK -- > boom"_s},
    };
    for (const auto &c : cases) {
        try {
            RunParser(c.module, c.op, r, TResetMode::Reset, [] { throw VlError(u"boom"_s); });
            // Reached only if RunParser let the body finish without rethrowing.
            ADD_FAILURE() << "no error";
        } catch (const VlError &e) {
            EXPECT_EQ(e.Message(), c.expected);
        }
    }
    // a bad pattern inside a parser is wrapped the same way
    try {
        // "(x" leaves a group open, so the pattern fails to compile inside the body, and that
        // failure gets the same prefix.
        RunParser(u"M"_s, u"P"_s, r, TResetMode::Reset, [] { TPageReader(u"x"_s).Text(u"(x"_s); });
        ADD_FAILURE() << "no error";
    } catch (const VlError &e) {
        EXPECT_TRUE(e.Message().startsWith(u"M.P -- > "_s)) << e.Message().toStdString();
    }
}

// SetRefused stores the message, sets StatusRefused and clears Success even when it was true;
// SetTemporaryFailure sets StatusFailed instead.
TEST(ParserContractTest, StatusSetters) {
    TIssa r;
    r.Success = true;
    SetRefused(r, u"Неверный пароль"_s);
    EXPECT_EQ(r.Status, StatusRefused);
    EXPECT_EQ(r.ErrorMsg, u"Неверный пароль"_s);
    EXPECT_FALSE(r.Success);
    SetTemporaryFailure(r, u"нет данных"_s);
    EXPECT_EQ(r.Status, StatusFailed);
}

// SplitLines takes CR LF, a lone CR and a lone LF each as one break; a trailing break adds no
// empty last line, an inner empty line is kept, and empty text gives an empty list.
TEST(LineScanTest, SplitsAndPads) {
    EXPECT_EQ(SplitLines(u"a\r\nb\rc\nd"_s), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
    EXPECT_EQ(SplitLines(u"a\r\n"_s), (QStringList{u"a"_s}));
    EXPECT_EQ(SplitLines(u"a\n\nb"_s), (QStringList{u"a"_s, u""_s, u"b"_s}));
    EXPECT_TRUE(SplitLines(u""_s).isEmpty());

    const TLineScan s(u"<td>Баланс</td>\r\n<td>12</td>\r\nlast"_s);
    EXPECT_EQ(s.Count(), 3);
    EXPECT_EQ(s.LastIndex(), 2);
    // LastIndex(n) is the last index minus n and is not clamped: 2 - 40 gives -38.
    EXPECT_EQ(s.LastIndex(40), -38);
    EXPECT_TRUE(s.Has(0, u"БАЛАНС"_s));
    EXPECT_FALSE(s.Has(1, u"баланс"_s));
    EXPECT_EQ(s.Line(2), u"last"_s);
    EXPECT_EQ(s.Line(2 + 10), u""_s);  // look-ahead past the end reads empty lines
    EXPECT_EQ(s.Line(5000), u""_s);
    // Any index outside the lines, below zero as well, reads as an empty line instead of failing.
    EXPECT_EQ(s.Line(-1), u""_s);
}

TEST(JoinPagesTest, EveryLineEndsWithCrLf) {
    // Every break becomes CR LF and every page's last line gets one; "c\r\n" gains no extra empty
    // line, while ConcatPages joins the pages unchanged.
    EXPECT_EQ(JoinPages({u"a\nb"_s, u"c\r\n"_s, u"d\re"_s}), u"a\r\nb\r\nc\r\nd\r\ne\r\n"_s);
    EXPECT_EQ(JoinPages({}), u""_s);
    EXPECT_EQ(ConcatPages({u"a\n"_s, u"b"_s, u"c"_s}), u"a\nbc"_s);
}

TEST(ServicesListTest, TextAndSummary) {
    const QString list = ServicesListText(
        u"BeeLine"_s, {ServiceLineBeeLine(u"Мобильный интернет"_s, 0, 3.5), ServiceLineBeeLine(u"A&B"_s, 1.005, 0)});
    // Each service line is followed by CR LF; costs print with two decimals, so 3.5 shows as 3.50
    // and 1.005 as 1.00.
    EXPECT_EQ(list, u"<Services format=\"BeeLine\">\r\n"
                    u"<S><Name>Мобильный интернет</Name><Cost1>0.00</Cost1><Cost2>3.50</Cost2></S>\r\n"
                    u"<S><Name>A&B</Name><Cost1>1.00</Cost1><Cost2>0.00</Cost2></S>\r\n"
                    u"</Services>"_s);
    EXPECT_EQ(ServiceLineMts(u"%1 GPRS"_s, u"01.02.2010"_s, u"0 руб."_s),
              u"<S><Name>%1 GPRS</Name><DateOn>01.02.2010</DateOn><Cost>0 руб.</Cost></S>"_s);
    // With no lines, only the opening and closing tags remain, still separated by CR LF.
    EXPECT_EQ(ServicesListText(u"MTS"_s, {}), u"<Services format=\"MTS\">\r\n</Services>"_s);
    // With both sums and the count at zero only the bracketed total is shown; otherwise it is
    // "(sum1/sum2) [count/total]".
    EXPECT_EQ(ServicesSummary(0, 0, 0, 4), u"[4]"_s);
    EXPECT_EQ(ServicesSummary(10.5, 0, 1, 4), u"(10.5/0) [1/4]"_s);
    EXPECT_EQ(ServicesSummary(3, 2.25, 2, 3), u"(3/2.25) [2/3]"_s);
    // ShortCost rounds to a whole number: 1.999 gives "2".
    EXPECT_EQ(ShortCost(1.999), u"2"_s);
    EXPECT_EQ(ShortCost(120), u"120"_s);
}

TEST(XmlHelpersTest, ChildTextsAndBadXml) {
    QDomDocument doc;
    QString err;
    ASSERT_TRUE(LoadXmlDocument(u"<a><b>1</b><c x=\"2\"><d>Тариф</d></c></a>"_s, doc, err));
    QString field = u"keep"_s;
    // A missing child returns false and leaves the output string untouched.
    EXPECT_FALSE(ReadChildText(doc.documentElement(), u"zz"_s, field));
    EXPECT_EQ(field, u"keep"_s);
    EXPECT_TRUE(ReadChildText(doc.documentElement(), u"b"_s, field));
    EXPECT_EQ(field, u"1"_s);
    EXPECT_EQ(NodeToXml(ChildElement(doc.documentElement(), u"c"_s)), u"<c x=\"2\"><d>Тариф</d></c>"_s);
    QDomDocument bad;
    // The unclosed "<b>" makes loading fail and fills err.
    EXPECT_FALSE(LoadXmlDocument(u"<a><b></a>"_s, bad, err));
    EXPECT_FALSE(err.isEmpty());
}

// Utf8PageToText undoes a page whose UTF-8 bytes were decoded as cp1251; text that cannot be
// encoded in cp1251, or whose cp1251 bytes are not valid UTF-8, or that is plain ASCII, comes back
// unchanged.
TEST(Utf8PageTest, DecodesOnlyMisreadPages) {
    const QString text = u"Баланс: 10 ₽"_s;
    const QString misread = FromCp1251(u"Баланс: 10"_s.toUtf8());
    EXPECT_EQ(Utf8PageToText(misread), u"Баланс: 10"_s);
    EXPECT_EQ(Utf8PageToText(text), text);             // "₽" is outside the code page
    EXPECT_EQ(Utf8PageToText(u"Баланс"_s), u"Баланс"_s);  // not valid UTF-8 as bytes
    EXPECT_EQ(Utf8PageToText(u"plain"_s), u"plain"_s);
}

}  // namespace
