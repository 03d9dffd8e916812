// The matcher conventions the page patterns are written for.
#include "Errors.h"
#include "RegExpr.h"
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One pattern check: which group to read and, when the pattern should match, that group's text.
struct RxCase {
    const char16_t *pattern;
    const char16_t *text;
    int group;
    bool matches;
    const char16_t *expected;  // the group's text when it matches
};

class PagePatternTest : public ::testing::TestWithParam<RxCase> {};

TEST_P(PagePatternTest, BehavesAsTheConventionsSay) {
    const RxCase &c = GetParam();
    TRegExpr re(QString::fromUtf16(c.pattern));
    // Compile is called on its own first, so a bad pattern fails here with the pattern shown,
    // rather than as a plain false from Exec.
    ASSERT_NO_THROW(re.Compile()) << QString::fromUtf16(c.pattern).toStdString();
    ASSERT_EQ(re.Exec(QString::fromUtf16(c.text)), c.matches) << QString::fromUtf16(c.pattern).toStdString();
    if (c.matches) {
        EXPECT_EQ(re.Match(c.group), QString::fromUtf16(c.expected));
    }
}

// After "Тарифный план" come ten LF-ended pieces: the rest of the header line, the lines "1" to
// "8", and "<b". "(.*?\n){10}" therefore ends just before ">Первый</b>", where ".*?>(.*?)<"
// captures "Первый".
const char16_t kTenLines[] =
    u"<td>Тарифный план</td>\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n<b\r\n>Первый</b>\r\n<i>x</i>";

// Each case gives the pattern, the text, the group, whether it matches and the group's expected
// text.
INSTANTIATE_TEST_SUITE_P(
    Patterns, PagePatternTest,
    ::testing::Values(
        // "(?-s)": the dot stops at line breaks
        RxCase{u"(?-s)Баланс: <SPAN><B>(.*?)</B> руб", u"Баланс: <SPAN><B>12.5</B> руб", 1, true, u"12.5"},
        RxCase{u"(?-s)Баланс: <SPAN><B>(.*?)</B> руб", u"Баланс: <SPAN><B>1\r\n2</B> руб", 1, false, u""},
        // by default the dot crosses line breaks
        RxCase{u"Баланс: <SPAN><B>(.*?)</B> руб", u"Баланс: <SPAN><B>1\r\n2</B> руб", 1, true, u"1\r\n2"},
        // "(?i-s)": Cyrillic and Latin ignore case
        RxCase{u"(?i-s)Осталось: </SPAN>(.*?)<SPAN> мин</SPAN>", u"ОСТАЛОСЬ: </span>15<span> МИН</span>", 1, true, u"15"},
        RxCase{u"Осталось: </SPAN>(.*?)<SPAN> мин</SPAN>", u"ОСТАЛОСЬ: </SPAN>15<SPAN> мин</SPAN>", 1, false, u""},
        // counted repeats of lines
        RxCase{u"Тарифный план(.*?\\n){10}.*?>(.*?)<", kTenLines, 2, true, u"Первый"},
        RxCase{u"Статус абонента:(.*?\\n){3}.*?>(.*?)<", u"Статус абонента:\r\na\r\nb\r\n<td>Активен</td>", 2, true, u"Активен"},
        // "|" is a member of the class
        RxCase{u"title_total.*?итого: *([\\d|\\.]+)", u"<td class=title_total>Всего итого:  12|3.50 руб", 1, true, u"12|3.50"},
        RxCase{u"(?i)Доступно.*?>([\\d\\.]*?)<.*?>[гб|мб]", u"доступно <b>1.5</b> <i>Гб", 1, true, u"1.5"},
        RxCase{u"<IS_ACTIVE_OR_LOCKED>.*?\\n<STATUS>(\\d)</STATUS>", u"<IS_ACTIVE_OR_LOCKED>1</IS_ACTIVE_OR_LOCKED>\r\n<STATUS>0</STATUS>", 1, true, u"0"},
        RxCase{u"<DISCOUNT>.*?\\d+ мин.*?<VOLUME_AVAILABLE>(\\d+)</VOLUME_AVAILABLE>.*?</DISCOUNT>",
               u"<DISCOUNT>100 SMS<VOLUME_AVAILABLE>7</VOLUME_AVAILABLE></DISCOUNT><DISCOUNT>300 мин<VOLUME_AVAILABLE>250</VOLUME_AVAILABLE></DISCOUNT>",
               1, true, u"250"},
        RxCase{u"(?s)payment-name.*Интернет.*?([\\d| |,+\\.]+) из \\d", u"<p class=payment-name>Интернет</p><b>1 024,5 из 2048", 1, true, u"1 024,5"},
        RxCase{u"(?-s)Осталось\\s*(\\d+) мин.*? на", u"Осталось  120 мин. на МТС", 1, true, u"120"},
        RxCase{u"(?i)<span>(\\d+)</span> / \\d+ мин", u"<SPAN>45</SPAN> / 300 МИН", 1, true, u"45"},
        RxCase{u"Баланс счёта:.*?<\\/i>(.*?) ", u"Баланс счёта: <i>i</i>-15.20 ₽", 1, true, u"-15.20"},
        RxCase{u"(?-s)\\\\balance\\\\:\\\\(.*?)", u"{\\balance\\:\\12}", 0, true, u"\\balance\\:\\"},
        RxCase{u"rate-plans(.*?>){8}(.*?)<", u"rate-plans>1>2>3>4>5>6>7>Тариф X<", 2, true, u"Тариф X"},
        // Cyrillic ranges include ё and Ё
        RxCase{u"([а-я]+)", u"ёлка", 1, true, u"ёлка"},
        RxCase{u"([А-Я]+)", u"ЁЖИК", 1, true, u"ЁЖИК"},
        RxCase{u"([А-я]+)", u"ЁжЁ", 1, true, u"ЁжЁ"},
        RxCase{u"^[^а-я]+$", u"ё", 0, false, u""},
        RxCase{u"(?i)^([а-я]+)$", u"ЁЛКА", 1, true, u"ЁЛКА"},
        RxCase{u"([а-е]+)", u"ёж", 1, false, u""},
        // "^" and "$" belong to the whole text
        RxCase{u"^abc$", u"abc\n", 0, false, u""},
        RxCase{u"^b$", u"a\nb\nc", 0, false, u""},
        RxCase{u"(?m)^b$", u"a\nb\nc", 0, true, u"b"},
        RxCase{u"a$", u"a", 0, true, u"a"},
        RxCase{u"[$]", u"1$", 0, true, u"$"},
        RxCase{u"\\$(\\d)", u"$5", 1, true, u"5"}));

// Without the M modifier "^" and "$" hold only at the ends of the text; SetModifierM changes how
// later Exec calls match.
TEST(RegExprTest, MultiLineSwitch) {
    TRegExpr re(u"^b$"_s);
    EXPECT_FALSE(re.Exec(u"a\r\nb\r\nc"_s));
    re.SetModifierM(true);
    EXPECT_TRUE(re.ModifierM());
    // CR LF is one line break: "^" after it, "$" before it
    EXPECT_TRUE(re.Exec(u"a\r\nb\r\nc"_s));
    // Positions are one-based: "b" is at index 3 of "a\r\nb\r\nc" and is reported as 4; in
    // "a\nb\nc" it is at index 2, reported as 3.
    EXPECT_EQ(re.MatchPos(0), 4);
    EXPECT_TRUE(re.Exec(u"a\nb\nc"_s));
    EXPECT_EQ(re.MatchPos(0), 3);
    re.SetModifierM(false);
    EXPECT_FALSE(re.Exec(u"a\nb\nc"_s));
}

// Under "(?-s)" the dot stops at any line break: CR LF, a lone CR or a lone LF.
TEST(RegExprTest, DotStopsAtEveryLineBreak) {
    // Every kind of line break ends the captured "12.50".
    for (const QString &text : {u"Баланс: 12.50\r\nдалее"_s, u"Баланс: 12.50\rдалее"_s, u"Баланс: 12.50\nдалее"_s}) {
        TRegExpr re(u"(?-s)Баланс: (.*)"_s);
        ASSERT_TRUE(re.Exec(text));
        EXPECT_EQ(re.Match(1), u"12.50"_s);
    }
}

// A group that took no part in the match reads as empty text, with -1 for its position and length;
// asking for a group beyond the pattern also gives empty text.
TEST(RegExprTest, GroupsAndPositions) {
    TRegExpr re(u"(a)|(b)"_s);
    ASSERT_TRUE(re.Exec(u"xb"_s));
    EXPECT_EQ(re.Match(1), u""_s);
    EXPECT_EQ(re.MatchPos(1), -1);
    EXPECT_EQ(re.MatchLen(1), -1);
    EXPECT_EQ(re.Match(2), u"b"_s);
    EXPECT_EQ(re.MatchPos(2), 2);
    EXPECT_EQ(re.MatchLen(2), 1);
    EXPECT_EQ(re.SubExprMatchCount(), 2);
    EXPECT_EQ(re.Match(3), u""_s);

    // sixteen groups: only 0..14 are reported
    QString p;
    for (int i = 0; i < 16; ++i) p += u"(\\d)"_s;
    TRegExpr many(p);
    // The text is sixteen digits, "0123456789012345"; group k takes the k-th digit, so group 14 is
    // the "3" at index 13, reported at position 14.
    ASSERT_TRUE(many.Exec(u"0123456789abcdef"_s.left(10) + u"012345"_s));
    EXPECT_EQ(many.Match(14), u"3"_s);
    EXPECT_EQ(many.MatchPos(14), 14);
    EXPECT_EQ(many.Match(15), u""_s);
    EXPECT_EQ(many.MatchPos(15), -1);
    // The count stops at 14 even though all sixteen groups matched.
    EXPECT_EQ(many.SubExprMatchCount(), 14);
}

// ExecNext searches on from the end of the previous match; the one-based positions of "1", "22"
// and "333" in "a1b22c333" are 2, 4 and 7.
TEST(RegExprTest, ExecNextWalksAllMatches) {
    TRegExpr re(u"\\d+"_s);
    ASSERT_TRUE(re.Exec(u"a1b22c333"_s));
    QStringList found;
    QList<int> pos;
    do {
        found << re.Match(0);
        pos << re.MatchPos(0);
    } while (re.ExecNext());
    EXPECT_EQ(found, (QStringList{u"1"_s, u"22"_s, u"333"_s}));
    EXPECT_EQ(pos, (QList<int>{2, 4, 7}));
    // Exec() again starts over on the same text
    ASSERT_TRUE(re.Exec());
    EXPECT_EQ(re.Match(0), u"1"_s);
    EXPECT_EQ(re.InputString(), u"a1b22c333"_s);
    // ExecPos takes a one-based start: position 5 is the second "2" of "22", so the match is "2".
    ASSERT_TRUE(re.ExecPos(5));
    EXPECT_EQ(re.Match(0), u"2"_s);
}

// An empty match moves the search on by one character so the loop ends: in "axxb" it finds empty
// at 1, "xx" at 2, empty before "b" at 4, and empty at the end, 5.
TEST(RegExprTest, EmptyMatchStepsOneCharacter) {
    TRegExpr re(u"x*"_s);
    ASSERT_TRUE(re.Exec(u"axxb"_s));
    QList<int> pos;
    QStringList found;
    do {
        pos << re.MatchPos(0);
        found << re.Match(0);
    } while (re.ExecNext() && pos.size() < 20);
    EXPECT_EQ(pos, (QList<int>{1, 2, 4, 5}));
    EXPECT_EQ(found, (QStringList{u""_s, u"xx"_s, u""_s, u""_s}));
}

// After a failed Exec nothing is matched: ExecNext is false, and the count and group 0's position
// are -1.
TEST(RegExprTest, ExecNextWithoutMatchIsFalse) {
    TRegExpr re(u"z"_s);
    EXPECT_FALSE(re.Exec(u"abc"_s));
    EXPECT_FALSE(re.ExecNext());
    EXPECT_EQ(re.SubExprMatchCount(), -1);
    EXPECT_EQ(re.MatchPos(0), -1);
}

// The pattern is compiled inside Exec, and the engine's message together with the pattern text is
// raised as a VlError.
TEST(RegExprTest, BadPatternRaisesEngineMessage) {
    TRegExpr re(u"(a"_s);
    try {
        re.Exec(u"a"_s);
        FAIL() << "no error";
    } catch (const VlError &e) {
        EXPECT_TRUE(e.Message().contains(u"missing closing parenthesis"_s)) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(u"(a"_s));
    }
    // An unclosed class also fails, at Compile.
    EXPECT_THROW(TRegExpr(u"[а-я"_s).Compile(), VlError);
}

// The nested repeat over 5000 letters before "!" sets off runaway backtracking; the engine's limit
// is raised as a VlError instead of the call hanging.
TEST(RegExprTest, RunawayMatchFailsInsteadOfHanging) {
    TRegExpr re(u"^(\\w+\\s?)*$"_s);
    EXPECT_THROW(re.Exec(QString(5000, u'a') + u'!'), VlError);
}

// NUL characters and a page of over two million characters are searched whole, so the balance
// after them is still found.
TEST(RegExprTest, PagesWithNulAndHugeSize) {
    QString page = u"<b>\0\0</b>"_s;
    page += QString(2'000'000, u'x');
    page += u"<BALANCE>12.5</BALANCE>"_s;
    TRegExpr re(u"<BALANCE>(.*?)</BALANCE>"_s);
    ASSERT_TRUE(re.Exec(page));
    EXPECT_EQ(re.Match(1), u"12.5"_s);
    TRegExpr lazy(u"<DISCOUNT>.*?\\d+ мин.*?<VOLUME_AVAILABLE>(\\d+)"_s);
    // With no "мин" anywhere the lazy pattern scans the whole page and fails without raising an
    // error.
    EXPECT_FALSE(lazy.Exec(u"<DISCOUNT>"_s + page));
}

// TranslatePattern adds ё or Ё to each Cyrillic range in a class, leaves escapes, POSIX classes
// and \Q...\E text as written, and turns a final "$" into "\z", so "^abc$" does not match "abc\n".
TEST(RegExprTest, TranslationKeepsEscapesAndClasses) {
    // "]" first in a class, escaped "-", POSIX classes and quoted text pass through
    const QString t = TRegExpr::TranslatePattern(u"[]а-я][\\-а][[:alpha:]а-я]\\Q[а-я]\\E$"_s, false);
    EXPECT_TRUE(t.endsWith(u"[]а-яё][\\-а][[:alpha:]а-яё]\\Q[а-я]\\E\\z"_s)) << t.toStdString();
}

}  // namespace
