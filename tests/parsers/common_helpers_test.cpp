// The text helpers the page parsers cut their figures with.
#include "BalanceParser_Common.h"
#include "Errors.h"
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Holds raw UTF-16 literals rather than QString so each case stays a literal aggregate for the
// parameter list; every case is turned into QString only inside the test body.
struct ParamCase {
    const char16_t *text, *start, *end, *def, *expected;
};

// An empty fixture is enough, because each case carries its own text, its markers, its default and
// the expected result.
class GetStringParamTest : public ::testing::TestWithParam<ParamCase> {};

// For each case, the text is cut between the start and end markers, and the default is returned
// when the cut piece ends up empty.
TEST_P(GetStringParamTest, CutsAsSpecified) {
    const ParamCase &c = GetParam();
    EXPECT_EQ(GetStringParam(QString::fromUtf16(c.text), QString::fromUtf16(c.start),
                             QString::fromUtf16(c.end), QString::fromUtf16(c.def)),
              QString::fromUtf16(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GetStringParamTest,
    ::testing::Values(
        // plain-word markers: tags stripped first
        ParamCase{u"<td>Баланс: <b>12,50</b> руб.</td>", u"Баланс:", u"руб", u"", u"12,50"},
        // missing markers: the whole text
        ParamCase{u"abc", u"x", u"y", u"d", u"abc"},
        // tag markers work on the raw text, then the piece loses text before its first tag
        ParamCase{u"<SPAN>Тариф <b>X</b></SPAN>", u"<SPAN>", u"</SPAN>", u"", u"X"},
        // case-insensitive, Cyrillic included
        ParamCase{u"<p>БАЛАНС: 5 РУБ</p>", u"баланс:", u"руб", u"", u"5"},
        // empty result gives the default
        ParamCase{u"<p>Баланс:руб</p>", u"Баланс:", u"руб", u"нет", u"нет"},
        // empty markers: the whole line without tags
        ParamCase{u"<td> Иванов </td>", u"", u"", u"", u"Иванов"},
        // a missing start marker means from the beginning
        ParamCase{u"<i>10 мин</i>", u"Осталось", u"мин", u"", u"10"}));

// Unlike GetStringParam, at least one of the two markers must be found. With neither found the
// default comes back; with only the start found the cut runs to the end; with only the end found
// it starts at the beginning; the tags are stripped in every case.
TEST(GetStringParam2Test, NeedsOneMarker) {
    EXPECT_EQ(GetStringParam2(u"abc"_s, u"x"_s, u"y"_s, u"d"_s), u"d"_s);
    EXPECT_EQ(GetStringParam2(u"<b>a=1;</b>"_s, u"a="_s, u"zz"_s), u"1;"_s);
    EXPECT_EQ(GetStringParam2(u"<b>a=1;</b>"_s, u"qq"_s, u";"_s), u"a=1"_s);
}

// Tags are removed left to right, and the loop stops once a ">" comes before the next "<", leaving
// the rest as it is. Text before the first removed tag is dropped, and entities are decoded before
// the result is trimmed.
TEST(RemoveTagsTest, Table) {
    const struct { QString in, out; } cases[] = {
        {u"<b>x > y <i>z</i>"_s, u"x > y <i>z</i>"_s},
        {u"Итого <b>5</b>"_s, u"5"_s},
        {u"<p>a<!-- hidden -->b</p>"_s, u"ab"_s},
        // an unclosed comment runs to the end
        {u"<p>a</p><!-- never closed <b>x</b>"_s, u"a"_s},
        // only the first comment is removed by the comment step; the second loses its tag
        {u"<p>1<!--a-->2<!--b-->3</p>"_s, u"123"_s},
        {u"<td>&nbsp;7&amp;quot;&lt;&GT;</td>"_s, u"7\"<>"_s},
        {u"no tags at all"_s, u"no tags at all"_s},
        {u""_s, u""_s},
        {u"<<<>"_s, u""_s},
        {u"\r\n\t<b> x </b>\r\n"_s, u"x"_s},
        // the no-break space is not trimmed
        {u"<b>\u00A0x</b>"_s, u"\u00A0x"_s},
        // a close before any tag stops the loop at once
        {u"<a>b>c<d>"_s, u"b>c<d>"_s},
        {u"a > b <c>"_s, u""_s},
    };
    // The input is streamed with each failure so that a failing row can be found in the table.
    for (const auto &c : cases) EXPECT_EQ(RemoveTags(c.in), c.out) << c.in.toStdString();
}

// The 200000 "<td>…</td>" pairs leave one "x" each, so the length shows that every tag went; the
// test's worth lies in finishing quickly on a big page.
TEST(RemoveTagsTest, HugePageWithManyTagsIsQuick) {
    QString page;
    for (int i = 0; i < 200000; ++i) page += u"<td>x</td>"_s;
    EXPECT_EQ(RemoveTags(page).size(), 200000);
}

// Entities are matched case-insensitively and in a fixed order: "&lt;" comes before "&amp;", so
// "&amp;lt;" stops at "&lt;", while "&quot;" comes after "&amp;", so "&AMP;quot;" becomes a quote.
// Numeric and other named entities are left alone.
TEST(HtmlToStrTest, OrderAndCase) {
    EXPECT_EQ(HtmlToStr(u"&AMP;quot;"_s), u"\""_s);
    EXPECT_EQ(HtmlToStr(u"a&NbSp;b&#160;&copy;"_s), u"a b&#160;&copy;"_s);
    EXPECT_EQ(HtmlToStr(u"&amp;lt;"_s), u"&lt;"_s);  // "&lt;" is decoded before "&amp;"
}

// A marker counts as a tag once it is trimmed and both starts with "<" and ends with ">"; text and
// empty strings do not count.
TEST(IsTagMarkerTest, Table) {
    EXPECT_TRUE(IsTagMarker(u" <td> "_s));
    EXPECT_TRUE(IsTagMarker(u"<!--[Balance]-->"_s));
    EXPECT_FALSE(IsTagMarker(u"<td"_s));
    EXPECT_FALSE(IsTagMarker(u""_s));
    EXPECT_FALSE(IsTagMarker(u"Баланс"_s));
}

// Money is held as raw units of 1/10000. For example, "12,50" becomes 125000, and an unparsable
// "1,234.56" gives the default -1 as -10000. Fractions below the fourth place round half to even:
// 0.5 raw goes to 0 and 3.5 raw goes to 4.
TEST(GetSingleParamTest, Table) {
    const struct { QString text, start, end; double def; qint64 raw; } cases[] = {
        {u"<td>Баланс: <b>12,50</b> руб.</td>"_s, u"Баланс:"_s, u"руб"_s, 0, 125000},
        {u"<b>1 234,56</b>"_s, u""_s, u""_s, 0, 12345600},
        {u"<b>1\u00A0234,56</b>"_s, u""_s, u""_s, 0, 12345600},
        {u"<b>1,234.56</b>"_s, u""_s, u""_s, -1, -10000},
        {u"<b>$-3.5</b>"_s, u""_s, u""_s, 0, -35000},
        {u"<b>12 руб</b>"_s, u""_s, u""_s, 7, 70000},
        {u"<b>1e2</b>"_s, u""_s, u""_s, 0, 1000000},
        {u"<b>0.00005</b>"_s, u""_s, u""_s, 0, 0},  // ties to even
        {u"<b>0.00035</b>"_s, u""_s, u""_s, 0, 4},
    };
    // Only the raw field is compared, so the cases are independent of how Money prints.
    for (const auto &c : cases)
        EXPECT_EQ(GetSingleParam(c.text, c.start, c.end, c.def).v, c.raw) << c.text.toStdString();
}

// The value must be a whole 32-bit integer: "4.2" and 2147483648 fall back to the default, while
// -2147483648 still fits. A leading "$" reads the digits as hex.
TEST(GetIntegerParamTest, Table) {
    EXPECT_EQ(GetIntegerParam(u"<b>SMS: 42 шт</b>"_s, u"SMS:"_s, u"шт"_s, -1), 42);
    EXPECT_EQ(GetIntegerParam(u"<b>SMS: 4.2 шт</b>"_s, u"SMS:"_s, u"шт"_s, -1), -1);
    EXPECT_EQ(GetIntegerParam(u"<b>$1F</b>"_s, u""_s, u""_s, -1), 31);
    EXPECT_EQ(GetIntegerParam(u"<b>-17</b>"_s, u""_s, u""_s, 0), -17);
    EXPECT_EQ(GetIntegerParam(u"<b>2147483648</b>"_s, u""_s, u""_s, 5), 5);
    EXPECT_EQ(GetIntegerParam(u"<b>-2147483648</b>"_s, u""_s, u""_s, 5), -2147483647 - 1);
}

// The accepted form is leading and trailing blanks, an optional sign, digits with at most one
// point, and an optional exponent. Commas, tabs, text after the number, inf, nan and values that
// overflow are all rejected.
TEST(NumberConversionTest, FloatForm) {
    const struct { QString text; bool ok; double value; } cases[] = {
        {u" 12.5 "_s, true, 12.5}, {u"+3"_s, true, 3}, {u"-.5"_s, true, -0.5}, {u"5."_s, true, 5},
        {u"1.5E3"_s, true, 1500}, {u"2e-1"_s, true, 0.2}, {u"1.2.3"_s, false, 0}, {u"12,5"_s, false, 0},
        {u""_s, false, 0}, {u"."_s, false, 0}, {u"1e"_s, false, 0}, {u"inf"_s, false, 0},
        {u"nan"_s, false, 0}, {u"1e999"_s, false, 0}, {u"12 руб"_s, false, 0}, {u"\t1"_s, false, 0},
    };
    for (const auto &c : cases) {
        // The output is preset to -1 and is checked only on success, because on failure it is not
        // promised.
        double d = -1;
        EXPECT_EQ(TextToFloat(c.text, d), c.ok) << c.text.toStdString();
        if (c.ok) {
            EXPECT_DOUBLE_EQ(d, c.value) << c.text.toStdString();
        }
    }
}

// Leading blanks are allowed but trailing ones are not. The "$" hex form wraps at 32 bits, so
// "$FFFFFFFF" gives -1. Only ASCII digits count, so the Arabic-Indic three is rejected.
TEST(NumberConversionTest, IntegerForm) {
    const struct { QString text; bool ok; qint32 value; } cases[] = {
        {u"  12"_s, true, 12}, {u"-0"_s, true, 0}, {u"$ff"_s, true, 255}, {u"-$10"_s, true, -16},
        {u"$FFFFFFFF"_s, true, -1}, {u"12 "_s, false, 0}, {u"1.0"_s, false, 0}, {u"$"_s, false, 0},
        {u"+"_s, false, 0}, {u"99999999999"_s, false, 0}, {u"٣"_s, false, 0},
    };
    for (const auto &c : cases) {
        qint32 v = -7;
        EXPECT_EQ(TextToInt(c.text, v), c.ok) << c.text.toStdString();
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text.toStdString();
        }
    }
}

// Only ordinary spaces are removed before the parse, which is why a no-break space fails. A
// decimal point or a comma is accepted, but not both together. "12.34567" is 123456.7 raw units,
// and it rounds to 123457.
TEST(StrToMoneyDefTest, Table) {
    const Money def = Money::FromRaw(-1);
    EXPECT_EQ(StrToMoneyDef(u"1 234,56"_s, def).v, 12345600);
    EXPECT_EQ(StrToMoneyDef(u"-0,1"_s, def).v, -1000);
    EXPECT_EQ(StrToMoneyDef(u"12.34567"_s, def).v, 123457);     // exact decimal, ties to even
    EXPECT_EQ(StrToMoneyDef(u"0.00005"_s, def).v, 0);
    EXPECT_EQ(StrToMoneyDef(u"1\u00A0234"_s, def).v, -1);      // only code 32 is removed
    EXPECT_EQ(StrToMoneyDef(u"1,234.5"_s, def).v, -1);
    EXPECT_EQ(StrToMoneyDef(u"1.5e2"_s, def).v, 1500000);
    EXPECT_EQ(StrToMoneyDef(u""_s, def).v, -1);
    EXPECT_EQ(StrToMoneyDef(u"руб"_s, def).v, -1);
}

// The result is a 1-based position, with 0 standing for both "not found" and an empty pattern.
// Matching ignores case, Cyrillic included, Ё with ё.
TEST(PosTextTest, Table) {
    EXPECT_EQ(PosText(u"баланс"_s, u"Ваш БАЛАНС"_s), 5);
    EXPECT_EQ(PosText(u"Ё"_s, u"ёж"_s), 1);
    EXPECT_EQ(PosText(u""_s, u"abc"_s), 0);
    EXPECT_EQ(PosText(u"x"_s, u"abc"_s), 0);
}

// Markers match in any case on the raw text, with no tag stripping or entity decoding. A start
// marker longer than the text gives the default.
TEST(CutBetweenTest, Table) {
    EXPECT_EQ(CutBetween(u"Total: 15 min"_s, u"Sum:"_s, u"min"_s), u"l: 15"_s);
    EXPECT_EQ(CutBetween(u"<input name=account value=123 >"_s, u"value="_s, u" "_s), u"123"_s);
    EXPECT_EQ(CutBetween(u"<b>x</b>"_s, u"<B>"_s, u"</B>"_s), u"x"_s);  // no tag stripping, any case
    EXPECT_EQ(CutBetween(u"abc"_s, u""_s, u""_s), u"abc"_s);
    EXPECT_EQ(CutBetween(u"ab"_s, u"long marker"_s, u""_s, u"d"_s), u"d"_s);
    EXPECT_EQ(CutBetween(u"a: &nbsp; "_s, u"a:"_s, u"zz"_s), u"&nbsp;"_s);  // no decoding
}

// Colon fields are read as hours, minutes and seconds, so "1:05:30" gives 65 minutes and fields
// past the third are ignored. A single field is taken as seconds, and an empty text zeroes both
// outputs.
TEST(MinuteConvertersTest, HmsAndClock) {
    qint32 m = -1, s = -1;
    ParseHmsToMinutes(u"1:05:30"_s, m, s);
    EXPECT_EQ(m, 65); EXPECT_EQ(s, 30);
    ParseHmsToMinutes(u"5:30"_s, m, s);
    EXPECT_EQ(m, 5); EXPECT_EQ(s, 30);
    ParseHmsToMinutes(u"12 мин"_s, m, s);
    EXPECT_EQ(m, 0); EXPECT_EQ(s, 12);
    ParseHmsToMinutes(u""_s, m, s);
    EXPECT_EQ(m, 0); EXPECT_EQ(s, 0);
    ParseHmsToMinutes(u"1:2:3:4"_s, m, s);
    EXPECT_EQ(m, 62); EXPECT_EQ(s, 3);

    // ParseClockToMinutes leaves its outputs untouched on input it rejects, so they are preset to
    // 9 to detect that.
    m = 9; s = 9;
    ParseClockToMinutes(u"05:30"_s, m, s);
    EXPECT_EQ(m, 5); EXPECT_EQ(s, 30);
    ParseClockToMinutes(u"01:02:03"_s, m, s);
    EXPECT_EQ(m, 62); EXPECT_EQ(s, 3);
    m = 9; s = 9;
    ParseClockToMinutes(u"5:30"_s, m, s);
    EXPECT_EQ(m, 9); EXPECT_EQ(s, 9);
    ParseClockToMinutes(u"1:02:03"_s, m, s);  // 7 characters
    EXPECT_EQ(m, 9); EXPECT_EQ(s, 9);
    // "00102:03" is read at fixed offsets 0–1, 3–4 and 6–7, giving "00", "02" and "03"; the
    // separator places are not checked. This yields 2 minutes and 3 seconds.
    ParseClockToMinutes(u"102:03"_s, m, s);   // 6 characters: "00" in front, read by position
    EXPECT_EQ(m, 2); EXPECT_EQ(s, 3);
}

// A lone number is taken as seconds, and a non-numeric field counts as 0. For example, "x:30" in
// MinSecToMinutes is 0 minutes plus 30/60, which is 0.5.
TEST(MinuteConvertersTest, MinSecAndFractions) {
    qint32 a = -1, b = -1;
    SplitMinSec(u"45"_s, a, b);
    EXPECT_EQ(a, 0); EXPECT_EQ(b, 45);
    SplitMinSec(u"12:07"_s, a, b);
    EXPECT_EQ(a, 12); EXPECT_EQ(b, 7);
    SplitMinSec(u"x:y"_s, a, b);
    EXPECT_EQ(a, 0); EXPECT_EQ(b, 0);

    EXPECT_DOUBLE_EQ(MinSecToMinutes(u"12:30"_s), 12.5);
    EXPECT_DOUBLE_EQ(MinSecToMinutes(u" :30 "_s), 30);  // the leading ":" is dropped first
    EXPECT_DOUBLE_EQ(MinSecToMinutes(u"7"_s), 7);
    EXPECT_DOUBLE_EQ(MinSecToMinutes(u""_s), 0);
    EXPECT_DOUBLE_EQ(MinSecToMinutes(u"x:30"_s), 0.5);

    // The fraction is split with truncation toward zero, and the sign is kept on both parts: -2.5
    // becomes -2 and -30.
    SplitFractionalMinutes(12.5, a, b);
    EXPECT_EQ(a, 12); EXPECT_EQ(b, 30);
    SplitFractionalMinutes(-2.5, a, b);
    EXPECT_EQ(a, -2); EXPECT_EQ(b, -30);

    SplitSeconds(125, a, b);
    EXPECT_EQ(a, 2); EXPECT_EQ(b, 5);
    // -61 seconds splits as -1 minute and -1 second, because both parts keep the sign.
    SplitSeconds(-61, a, b);
    EXPECT_EQ(a, -1); EXPECT_EQ(b, -1);
}

// Only the first pair is taken, and the match is case-sensitive. A closing tag before the opening
// one, or an unclosed tag, gives an empty result, and the inner text is not trimmed.
TEST(GetXmlTagValueTest, Table) {
    EXPECT_EQ(GetXmlTagValue(u"<a><B>1</B></a>"_s, u"B"_s), u"1"_s);
    EXPECT_EQ(GetXmlTagValue(u"<B>1</B>"_s, u"b"_s), u""_s);  // case-sensitive
    EXPECT_EQ(GetXmlTagValue(u"</B>x<B>"_s, u"B"_s), u""_s);  // closing first
    EXPECT_EQ(GetXmlTagValue(u"<B>open"_s, u"B"_s), u""_s);
    EXPECT_EQ(GetXmlTagValue(u"<B> 1 </B><B>2</B>"_s, u"B"_s), u" 1 "_s);
}

// Control characters and ordinary blanks are trimmed, but a no-break space is kept.
TEST(TrimTest, ControlCharactersOnly) {
    EXPECT_EQ(TrimCtl(u"\x01\t a \r\n"_s), u"a"_s);
    EXPECT_EQ(TrimCtl(u"\u00A0a\u00A0"_s), u"\u00A0a\u00A0"_s);
}

}  // namespace
