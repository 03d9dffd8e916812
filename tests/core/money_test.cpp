/*
 * Checks the fixed-point Money type, whose raw value counts ten-thousandths (12.5 is raw 125000),
 * and the day-number TDateTime: rounding of doubles and of parsed text, fixed-decimal output, and
 * conversion to and from Qt dates and times.
 */
#include "MyTypes.h"
#include <gtest/gtest.h>

TEST(Money, FromDoubleRoundsTiesToEven) {
    // Ties at the fifth decimal go to the even raw value: 0.00005 is 0.5 raw and gives 0, 0.00035
    // is 3.5 and gives 4, -0.00025 is -2.5 and gives -2.
    struct Case { double in; qint64 raw; } cases[] = {
        {12.5, 125000}, {0.00005, 0}, {0.00035, 4}, {-0.00025, -2}, {1.23456, 12346},
        {-7.0, -70000}, {0.0, 0},
    };
    for (const auto &c : cases) EXPECT_EQ(Money::FromDouble(c.in).v, c.raw) << c.in;
}

TEST(Money, ParseIsExactAndRejectsGarbage) {
    // Parsing works on the decimal text, not through a double: "1.00005" is 10000.5 raw and ties
    // down to 10000, "1.00015" ties up to 10002, "1.000051" lies above half and gives 10001; a
    // comma also serves as the point and outer spaces are dropped.
    struct Case { const char *text; bool ok; qint64 raw; } cases[] = {
        {"12.5", true, 125000}, {"-0.0001", true, -1}, {" 7 ", true, 70000}, {"3,25", true, 32500},
        {".5", true, 5000}, {"1.00005", true, 10000}, {"1.00015", true, 10002}, {"1.000051", true, 10001},
        {"", false, 0}, {"abc", false, 0}, {"1.2.3", false, 0}, {"-", false, 0}, {"12a", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const auto &c : cases) {
        // Starting from 777 shows that a successful parse overwrites the value; after a failure
        // the value is not checked.
        Money m = Money::FromRaw(777);
        EXPECT_EQ(Money::TryParse(QString::fromUtf8(c.text), m), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(m.v, c.raw) << c.text;
    }
}

TEST(Money, ToStringFixedDecimals) {
    EXPECT_EQ(Money::FromRaw(125000).ToString(4), QStringLiteral("12.5000"));
    EXPECT_EQ(Money::FromRaw(-1).ToString(4), QStringLiteral("-0.0001"));
    EXPECT_EQ(Money::FromRaw(125).ToString(2), QStringLiteral("0.01"));   // 0.0125 → tie → even
    EXPECT_EQ(Money::FromRaw(135).ToString(2), QStringLiteral("0.01"));   // 0.0135 → 0.01 (below half)
    EXPECT_EQ(Money::FromRaw(150).ToString(2), QStringLiteral("0.02"));   // 0.015 → tie → 0.02
    EXPECT_EQ(Money::FromRaw(-150).ToString(2), QStringLiteral("-0.02"));
    EXPECT_EQ(Money::FromRaw(25000).ToString(0), QStringLiteral("2"));    // 2.5 → 2
    EXPECT_EQ(Money::FromRaw(35000).ToString(0), QStringLiteral("4"));
    // The most negative raw value prints exactly, so formatting does not overflow when it takes
    // the magnitude.
    EXPECT_EQ(Money::FromRaw(std::numeric_limits<qint64>::min()).ToString(4),
              QStringLiteral("-922337203685477.5808"));
}

TEST(DateTime, DaysSince18991230) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    // Day numbers count from 30 December 1899, so 1 January 1900 is day 2, and the fraction holds
    // the time of day: 18:00 is 0.75.
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    const TDateTime t = EncodeDateTime(2026, 12, 12, 18, 0, 0);
    EXPECT_DOUBLE_EQ(t - EncodeDate(2026, 12, 12), 0.75);
    const QDateTime back = DateTimeToQt(t);
    EXPECT_EQ(back.date(), QDate(2026, 12, 12));
    EXPECT_EQ(back.time(), QTime(18, 0, 0));
    EXPECT_EQ(DateTimeFromQt(back), t);
    EXPECT_EQ(DateTimeToQt(0).date(), QDate(1899, 12, 30));
}
