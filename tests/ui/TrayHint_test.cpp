// The tray hint's lines and the geometry and pointer rules of the hint and the balloon.
#include "PhoneRecords.h"
#include "SetupModel.h"
#include "TestSupport.h"
#include "TrayHintLines.h"
#include "TrayHintShape.h"
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kNbsp = QString(QChar(0x00A0));

// With Decimals -1 the text keeps only the decimals the value needs (12.3 gives "12.3", 5 gives
// "5"), while a fixed count pads or rounds (5 with 4 gives "5.0000", 1234.56 with 0 gives "1
// 235"); in both forms the integer digits are grouped by threes with kNbsp and the minus sign goes
// before the first group, as in -2500 giving "-2 500".
TEST(HintValueText, AutomaticAndFixedDecimals) {
    const struct {
        double Value;
        int Decimals;
        QString Text;
    } cases[] = {
        {1234.5, -1, u"1"_s + kNbsp + u"234.5"_s},
        {12.3, -1, u"12.3"_s},
        {5, -1, u"5"_s},
        {0, -1, u"0"_s},
        {-0.75, -1, u"-0.75"_s},
        {1234567.891, -1, u"1"_s + kNbsp + u"234"_s + kNbsp + u"567.891"_s},
        {-2500, -1, u"-2"_s + kNbsp + u"500"_s},
        {5, 2, u"5.00"_s},
        {5, 4, u"5.0000"_s},
        {1234.56, 0, u"1"_s + kNbsp + u"235"_s},
        {999.5, 2, u"999.50"_s},
    };
    for (const auto &c : cases) {
        // Each case goes through both the Money overload and the double overload, so the two must
        // give the same text for the same value.
        EXPECT_EQ(HintValueText(Money::FromDouble(c.Value), c.Decimals), c.Text) << c.Value << " " << c.Decimals;
        EXPECT_EQ(HintValueText(c.Value, c.Decimals), c.Text) << c.Value << " " << c.Decimals;
    }
}

// Kind 0 gives an empty string and kinds 1 to 3 give a short word; PhonesInfoTextLines adds this
// word after the value, so kind 0 leaves the line as "name: value".
TEST(HintKindText, TypeWords) {
    EXPECT_EQ(HintKindText(0), QString());
    EXPECT_EQ(HintKindText(1), u"изр."_s);
    EXPECT_EQ(HintKindText(2), u"мин."_s);
    EXPECT_EQ(HintKindText(3), u"инт."_s);
}

// Five monitored phones of mixed states, and one that is not monitored.
void PutFivePhones() {
    ::Setup().SetText(TSetting::edBalanceLessThen, u"10"_s);
    // Marks a 1-based slot as monitored, sets its line kind through ShowInBallon and fills the
    // record; together with the setting above, any balance below 10 counts as marked.
    auto put = [](int slot, const QString &alias, double balance, bool success, quint8 kind) {
        PhonePointer(slot).Monitor = true;
        PhonePointer(slot).ExSetup.ShowInBallon = kind;
        TIssa &r = IssaArray(slot);
        r.Alias = alias;
        r.Balance = Money::FromDouble(balance);
        r.Success = success;
    };
    put(1, u"Дом"_s, 150.5, true, 0);
    put(2, u"Работа"_s, 3, true, 0);           // marked
    put(3, u"Дача"_s, 2, false, 0);            // marked, failed
    // Slot 4 has an alias but is not monitored, so it is skipped and the five lines come from
    // slots 1, 2, 3, 5 and 6 in that order.
    PhonePointer(4).Monitor = false;
    IssaArray(4).Alias = u"Старый"_s;
    put(5, u"Планшет"_s, 50, false, 3);        // failed
    // Kind 3 makes the line show Internet instead of the balance, so 2048.25 gives "2 048.25" and
    // the failed run gives HintColorFailed even though the balance of 50 is above the threshold.
    IssaArray(5).Internet = 2048.25;
    // With kind 2 the line shows Min (340) and keeps the normal colour, although a balance of 1
    // would be marked; SpendBalance does not appear in the line.
    put(6, u"Мама"_s, 1, true, 2);             // marked balance, but minutes are shown
    IssaArray(6).Min = 340;
    IssaArray(6).SpendBalance = Money::FromDouble(12);
}

TEST(FillPhonesInfo, LinesColoursAndKinds) {
    TempWorkDir wd;
    PutFivePhones();
    TPhonesInfo lines;
    // A limit of 10 lines and Decimals -1; lines are indexed from 1, so want[i - 1] matches
    // lines[i].
    FillPhonesInfo(lines, 10, -1);
    ASSERT_EQ(lines.UsedCount(), 5);
    const struct {
        QString Name, Value;
        quint8 Kind;
        quint32 Color;
    } want[] = {
        {u"Дом"_s, u"150.5"_s, 0, HintColorNormal},
        {u"Работа"_s, u"3"_s, 0, HintColorMarked},
        {u"Дача"_s, u"2"_s, 0, HintColorMarkedFailed},
        {u"Планшет"_s, u"2"_s + kNbsp + u"048.25"_s, 3, HintColorFailed},
        {u"Мама"_s, u"340"_s, 2, HintColorNormal},
    };
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].Name, want[i - 1].Name);
        EXPECT_EQ(lines[i].Value, want[i - 1].Value);
        EXPECT_EQ(lines[i].Kind, want[i - 1].Kind);
        EXPECT_EQ(lines[i].Color, want[i - 1].Color);
    }
    // Pins the numeric value of the marked-and-failed colour, so changing the constant fails here
    // even when the line check above still passes.
    EXPECT_EQ(HintColorMarkedFailed, 0x6E6EFAu);
    // Each line is "name: value"; a non-zero kind appends a space and its word, as in "Мама: 340
    // мин.".
    EXPECT_EQ(PhonesInfoTextLines(lines, 10),
              QStringList({u"Дом: 150.5"_s, u"Работа: 3"_s, u"Дача: 2"_s,
                           u"Планшет: 2"_s + kNbsp + u"048.25 инт."_s, u"Мама: 340 мин."_s}));
}

TEST(FillPhonesInfo, LimitAndRefill) {
    TempWorkDir wd;
    PutFivePhones();
    TPhonesInfo lines;
    FillPhonesInfo(lines, 3, -1);
    EXPECT_EQ(lines.UsedCount(), 3) << "TrayHintPhones 3 with five monitored phones fills three lines";
    EXPECT_EQ(lines[3].Name, u"Дача"_s);
    EXPECT_TRUE(lines[4].Value.isEmpty());
    // A limit of 0 still fills one line.
    FillPhonesInfo(lines, 0, -1);
    EXPECT_EQ(lines.UsedCount(), 1) << "at least one line is filled";
    // A refill clears what was there before.
    lines[150].Value = u"x"_s;
    // Fixed decimals of 2 apply to every shown value, the minutes too: 150.5 gives "150.50" and
    // 340 gives "340.00".
    FillPhonesInfo(lines, 10, 2);
    EXPECT_TRUE(lines[150].Value.isEmpty());
    EXPECT_EQ(lines[1].Value, u"150.50"_s);
    EXPECT_EQ(lines[5].Value, u"340.00"_s);
}

TEST(PhonesInfo, EmptyValueEndsTheList) {
    TPhonesInfo lines;
    lines[1] = {u"a"_s, u"1"_s, 0, 0};
    lines[2] = {u"b"_s, QString(), 0, 0};
    lines[3] = {u"c"_s, u"3"_s, 0, 0};
    EXPECT_EQ(lines.UsedCount(), 1);
    EXPECT_EQ(lines.UsedCount(0), 0);
    EXPECT_EQ(PhonesInfoTextLines(lines, 200), QStringList({u"a: 1"_s}));
    lines.Clear();
    EXPECT_EQ(lines.UsedCount(), 0);
    EXPECT_EQ(lines[3].Kind, 0);
}

// Placement is 1 when x >= width (room to the left), plus 2 when y >= height (room above): (1900,
// 1070) gives 3, (10, 1070) gives 2, (1900, 5) gives 1, (10, 5) gives 0, and the boundary (200,
// 150) still gives 3.
TEST(HintPlacement, ByRoomAboveAndLeft) {
    // Screen 1920 × 1080; hint 200 × 150.
    EXPECT_EQ(HintPlacement(1900, 1070, 200, 150), 3) << "tray at the bottom right";
    EXPECT_EQ(HintPlacement(10, 1070, 200, 150), 2) << "bottom left";
    EXPECT_EQ(HintPlacement(1900, 5, 200, 150), 1) << "top right";
    EXPECT_EQ(HintPlacement(10, 5, 200, 150), 0) << "top left";
    EXPECT_EQ(HintPlacement(200, 150, 200, 150), 3) << "exactly enough room";
    EXPECT_EQ(HintPlacement(199, 149, 200, 150), 0);
}

TEST(HintPlacement, TailTipIsAtTheAnchor) {
    const int x = 700, y = 400, w = 180, h = 120;
    // The tail tip sits 20 px from the left edge for even placements and 20 px from the right edge
    // for odd ones; it is at y 2 when the hint is below the anchor (0, 1) and at y h when it is
    // above (2, 3).
    const QPoint tips[] = {{20, 2}, {w - 20, 2}, {20, h}, {w - 20, h}};  // placements 0 … 3
    for (int placement = 0; placement < 4; ++placement) {
        SCOPED_TRACE(placement);
        const QPolygon tail = HintTail(placement, w, h);
        ASSERT_EQ(tail.size(), 3);
        EXPECT_TRUE(tail.contains(tips[placement]));
        // The window position is the anchor minus the tip offset; for placement 3, x is 700 - 180
        // + 20 = 540 and y is 400 - 120 = 280.
        const QPoint pos = HintWindowPos(placement, x, y, w, h);
        const QPoint tipOnScreen = pos + tips[placement];
        EXPECT_EQ(tipOnScreen.x(), x);
        EXPECT_EQ(tipOnScreen.y(), y);
        const QRect body = HintBody(placement, w, h);
        // The body leaves 22 px for the tail on top in placements 0 and 1, and 18 px below it in
        // placements 2 and 3.
        EXPECT_EQ(body.top(), placement >= 2 ? 0 : 22);
        EXPECT_EQ(body.bottom() + 1, placement >= 2 ? h - 18 : h);
    }
    EXPECT_EQ(HintWindowPos(3, x, y, w, h), QPoint(x - w + 20, y - h));
    EXPECT_EQ(HintWindowPos(2, x, y, w, h), QPoint(x - 20, y - h));
    EXPECT_EQ(HintWindowPos(1, x, y, w, h), QPoint(x - w + 20, y - 2));
    EXPECT_EQ(HintWindowPos(0, x, y, w, h), QPoint(x - 20, y - 2));
    // The balloon's positions: 0 above/right, 1 above/left, 2 below/right, 3 below/left.
    EXPECT_EQ(BalloonPlacement(0), 3);
    EXPECT_EQ(BalloonPlacement(1), 2);
    EXPECT_EQ(BalloonPlacement(2), 1);
    EXPECT_EQ(BalloonPlacement(3), 0);
}

TEST(HintLayout, ColumnsWidthAndRows) {
    const QList<THintRowSize> rows = {{60, 30, 0, 13}, {80, 45, 0, 13}, {40, 20, 0, 13}};
    // The widest name (80) sets the columns: ColonX is 80 + 13 and ValueX is 80 + 20; the widest
    // value is 45, so Width is 100 + 45 + 20 = 165. Rows start after the title (5 + 16 + 5 = 26)
    // and are 13 px apart, and Height adds 40 after the last row's bottom (26 + 39).
    THintPhonesLayout l = LayoutPhonesHint(rows, 90, 16, 4, 1900, 1070);
    EXPECT_EQ(l.Placement, 3);
    EXPECT_EQ(l.ColonX, 80 + 13);
    EXPECT_EQ(l.ValueX, 80 + 20);
    EXPECT_EQ(l.ValueWidth, 45);
    EXPECT_FALSE(l.AnyType);
    EXPECT_EQ(l.Width, 80 + 20 + 45 + 20) << "rightmost value edge + 20";
    EXPECT_EQ(l.TitleTop, 5);
    EXPECT_EQ(l.RowTops, QList<int>({5 + 16 + 5, 5 + 16 + 5 + 13, 5 + 16 + 5 + 26}));
    EXPECT_EQ(l.Height, 5 + 16 + 5 + 39 + 40);

    // A type word adds the second column: wider than with all kinds 0.
    QList<THintRowSize> typed = rows;
    typed[1].TypeWidth = 22;
    // One non-zero TypeWidth adds a column after the values: Colon2X = 150, TypeX = 159 and Width
    // = 159 + 22 + 20 = 201, which is more than 165.
    const THintPhonesLayout t = LayoutPhonesHint(typed, 90, 16, 4, 1900, 1070);
    EXPECT_TRUE(t.AnyType);
    EXPECT_EQ(t.Colon2X, 80 + 45 + 25);
    EXPECT_EQ(t.TypeX, 80 + 45 + 34);
    EXPECT_EQ(t.Width, 80 + 45 + 34 + 22 + 20);
    EXPECT_GT(t.Width, l.Width);

    // A long title sets the width; at the top left the title moves down for the tail.
    const THintPhonesLayout top = LayoutPhonesHint(rows, 300, 16, 4, 10, 5);
    EXPECT_EQ(top.Placement, 0);
    EXPECT_EQ(top.Width, HintTitleLeft + 300 + 20);
    EXPECT_EQ(top.TitleTop, 25);
    EXPECT_EQ(top.RowTops.first(), 25 + 16 + 5);
    EXPECT_EQ(top.Height, 25 + 16 + 5 + 39 + 20);
}

TEST(HintLayout, MessageForm) {
    // The 150 px message is wider than the 100 px title, so it sets Width; MessageTop is 5 + 16 +
    // 8 = 29 and Height is 29 + 13 + 25 = 67.
    const THintMessageLayout l = LayoutMessageHint(QSize(100, 16), QSize(150, 13), 1900, 1070);
    EXPECT_EQ(l.Placement, 3);
    EXPECT_EQ(l.Width, HintMessageLeft + 150 + 8);
    EXPECT_EQ(l.MessageTop, 5 + 16 + 8);
    EXPECT_EQ(l.Height, 5 + 16 + 8 + 13 + 25);
    // Here the 200 px title is wider than the 50 px message, so the width comes from the title,
    // and placement 0 moves the title down to 25.
    const THintMessageLayout below = LayoutMessageHint(QSize(200, 16), QSize(50, 13), 10, 10);
    EXPECT_EQ(below.Placement, 0);
    EXPECT_EQ(below.Width, HintTitleLeft + 200 + 8);
    EXPECT_EQ(below.TitleTop, 25);
}

// Contains is a square that reaches 8 px on each axis, edges included ((8, -8) is inside, (9, 0)
// is outside); before Set, even (0, 0) is outside.
TEST(HoverBox, EightPixelsAroundThePoint) {
    THoverBox box;
    EXPECT_FALSE(box.Contains(QPoint(0, 0))) << "an unset box holds nothing";
    box.Set(QPoint(500, 700));
    for (const QPoint d : {QPoint(0, 0), QPoint(8, 0), QPoint(-8, 0), QPoint(0, 8), QPoint(8, -8)})
        EXPECT_TRUE(box.Contains(QPoint(500, 700) + d)) << d.x() << "," << d.y();
    for (const QPoint d : {QPoint(9, 0), QPoint(-9, 0), QPoint(0, 9), QPoint(0, -9), QPoint(9, 9)})
        EXPECT_FALSE(box.Contains(QPoint(500, 700) + d)) << d.x() << "," << d.y();
}

// A click is accepted only when more than 300 ms have passed since the last accepted one; rejected
// clicks do not move the reference, so 1400 is compared with 1301 (99 ms) and 1700 is accepted
// (399 ms).
TEST(ClickFilter, ClicksWithin300msCountOnce) {
    TClickFilter f;
    EXPECT_TRUE(f.Accept(1000));
    EXPECT_FALSE(f.Accept(1150));
    EXPECT_FALSE(f.Accept(1300)) << "300 ms is not more than 300 ms";
    EXPECT_TRUE(f.Accept(1301));
    EXPECT_FALSE(f.Accept(1400)) << "measured from the last accepted click";
    EXPECT_TRUE(f.Accept(1700));
}

}  // namespace
