// The grid's comparison and header-click rule.
#include "MyTypes.h"
#include "SortGridUnit.h"
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString nb = QString(QChar(0xA0));

struct CompareCase {
    const char *name;
    QString a, b;
    int expected;  // sign of Compare(a, b)
};

class SortCompare : public ::testing::TestWithParam<CompareCase> {};

TEST_P(SortCompare, SignAndSymmetry) {
    const CompareCase &c = GetParam();
    EXPECT_EQ(Compare(c.a, c.b), c.expected) << c.name;
    EXPECT_EQ(Compare(c.b, c.a), -c.expected) << c.name << " (swapped)";
    EXPECT_EQ(CompareAsc(c.a, c.b), c.expected);
    EXPECT_EQ(CompareDesc(c.a, c.b), -c.expected);
    // The cached keys the view sorts with agree with the text comparison.
    EXPECT_EQ(CompareKeys(MakeSortKey(c.a), MakeSortKey(c.b)), c.expected) << c.name << " (keys)";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SortCompare,
    ::testing::Values(
        // numbers
        CompareCase{"9 before 10", u"9"_s, u"10"_s, -1},
        CompareCase{"decimals", u"9.5"_s, u"10"_s, -1},
        CompareCase{"equal numbers", u"2.50"_s, u"2.5"_s, 0},
        CompareCase{"negative", u"-17.4"_s, u"1.2"_s, -1},
        CompareCase{"no-break thousands", u"1"_s + nb + u"234.5"_s, u"999"_s, 1},
        CompareCase{"no-break both", u"12"_s + nb + u"345.67"_s, u"2"_s + nb + u"048.5"_s, 1},
        CompareCase{"outer blanks", u" 10 "_s, u"9"_s, 1},
        // a plain blank inside or a comma is no number: text order
        CompareCase{"plain blank inside is text", u"1 234"_s, u"999"_s, -1},
        CompareCase{"comma is text", u"10,5"_s, u"9"_s, -1},
        // the not-set value compares as text
        CompareCase{"not-set is text", u"-230973"_s, u"5"_s, -1},
        CompareCase{"not-set vs number is text", u"-230973"_s, u"-300000"_s, -1},
        // empty cells and dashes fall through to text
        CompareCase{"dash vs number", u"-"_s, u"10"_s, -1},
        CompareCase{"empty vs number", u""_s, u"9.5"_s, -1},
        CompareCase{"empty vs dash", u""_s, u"-"_s, -1},
        CompareCase{"both empty", u""_s, u""_s, 0},
        // dates and times
        CompareCase{"date order across years", u"05.12.2016"_s, u"01.01.2017"_s, -1},
        CompareCase{"date-times same day", u"05.12.2016 09:30:00"_s, u"05.12.2016 10:00:00"_s, -1},
        CompareCase{"date before date-time", u"05.12.2016"_s, u"05.12.2016 00:00:01"_s, -1},
        CompareCase{"times alone", u"9:05:00"_s, u"10:00:00"_s, -1},
        CompareCase{"equal date-times", u"01.02.2016 01:02:03"_s, u"01.02.2016 01:02:03"_s, 0},
        CompareCase{"invalid date is text", u"31.02.2016"_s, u"01.01.2016"_s, 1},
        CompareCase{"date vs dash is text", u"-"_s, u"01.01.2016"_s, -1},
        // text: Latin and Cyrillic case ignored, Cyrillic alphabet order, ё after е
        CompareCase{"latin case", u"abc"_s, u"ABD"_s, -1},
        CompareCase{"latin equal", u"Beeline"_s, u"BEELINE"_s, 0},
        CompareCase{"cyrillic case", u"Яна"_s, u"борис"_s, 1},
        CompareCase{"cyrillic equal", u"ДАЧА"_s, u"дача"_s, 0},
        CompareCase{"yo after ye", u"ёж"_s, u"ель"_s, 1},
        CompareCase{"yo before zhe", u"Ёлка"_s, u"жук"_s, -1},
        CompareCase{"prefix first", u"Дом"_s, u"Дома"_s, -1},
        CompareCase{"latin before cyrillic", u"Zeta"_s, u"Альфа"_s, -1}),
    [](const ::testing::TestParamInfo<CompareCase> &info) {
        std::string n = info.param.name;
        for (char &ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(SortCompare, MixedColumnSortsAsTheGridDoes) {
    // A dash, an empty cell, 10 and 9.5: the numbers by value, the rest as text.
    QStringList cells = {u"10"_s, u"-"_s, u""_s, u"9.5"_s};
    std::stable_sort(cells.begin(), cells.end(), [](const QString &a, const QString &b) { return CompareAsc(a, b) < 0; });
    EXPECT_EQ(cells, (QStringList{u""_s, u"-"_s, u"9.5"_s, u"10"_s}));
    std::stable_sort(cells.begin(), cells.end(), [](const QString &a, const QString &b) { return CompareDesc(a, b) < 0; });
    EXPECT_EQ(cells, (QStringList{u"10"_s, u"9.5"_s, u"-"_s, u""_s}));
}

TEST(SortCompare, Readers) {
    double v = 0;
    EXPECT_TRUE(SortTextToNumber(u"1"_s + nb + u"234.5"_s, v));
    EXPECT_DOUBLE_EQ(v, 1234.5);
    for (const QString &bad : {u""_s, u"-"_s, u"inf"_s, u"nan"_s, u"1,5"_s, u"-230973"_s, u"12:30"_s})
        EXPECT_FALSE(SortTextToNumber(bad, v)) << bad.toStdString();
    EXPECT_TRUE(SortTextToDate(u"05.12.2016 09:30:00"_s, v));
    EXPECT_DOUBLE_EQ(v, EncodeDateTime(2016, 12, 5, 9, 30, 0));
    EXPECT_TRUE(SortTextToDate(u"30.12.1899"_s, v));
    EXPECT_DOUBLE_EQ(v, 0);
    for (const QString &bad : {u"05.12.16"_s, u"32.01.2016"_s, u"05.12.2016 25:00:00"_s, u"05.12.2016x"_s, u"-"_s})
        EXPECT_FALSE(SortTextToDate(bad, v)) << bad.toStdString();
}

TEST(SortState, HeaderClicksAlternateFromAscending) {
    TSortState s;
    s.Set_ColCount(4);
    s.SetSortDirectionForAllColumns(1);  // as after rebuilding the grid
    EXPECT_EQ(s.HeaderClicked(2), 0);    // first click: ascending
    EXPECT_EQ(s.SortColumn(), 2);
    EXPECT_EQ(s.HeaderClicked(2), 1);    // second: descending
    EXPECT_EQ(s.HeaderClicked(2), 0);
    // Another column starts from its own direction (every other column was set to 1).
    EXPECT_EQ(s.HeaderClicked(1), 0);
    EXPECT_EQ(s.SortDirection(2), 1);
    EXPECT_EQ(s.HeaderClicked(9), -1);
    EXPECT_EQ(s.SortColumn(), 1);
}

TEST(SortState, ColumnCountKeepsDirections) {
    TSortState s;
    EXPECT_EQ(s.ColCount(), 2);
    s.SetSortDirection(1, 1);
    s.Set_ColCount(5);
    EXPECT_EQ(s.ColCount(), 5);
    EXPECT_EQ(s.SortDirection(1), 1);
    EXPECT_EQ(s.SortDirection(4), 0);  // new entries start ascending
    s.Set_ColCount(0);
    EXPECT_EQ(s.ColCount(), 1);
    s.Set_ColCount(-3);
    EXPECT_EQ(s.ColCount(), 1);
}

TEST(SortState, HeaderAreaLeavesResizeStrips) {
    struct {
        int row, x, width;
        bool expected;
    } cases[] = {
        {0, 10, 80, true}, {0, 70, 80, true}, {0, 9, 80, false}, {0, 71, 80, false},
        {1, 40, 80, false},  // data rows are no header
        {0, 10, 15, false},  // too narrow: both strips overlap
    };
    for (const auto &c : cases) EXPECT_EQ(IsHeaderArea(c.row, c.x, c.width), c.expected) << c.x << "/" << c.width;
}

}  // namespace
