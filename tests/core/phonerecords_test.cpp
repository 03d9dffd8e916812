/*
 * Checks the tab-separated phone info table built by SaveAllInfoToTextFile and the helpers for
 * phone records: resets of request results, display aliases, and the low-balance and turn-off
 * marks. Each test runs in a TempWorkDir and fills the global PhonePointer and IssaArray slots
 * directly, or loads them from a phones.ini and an Options.ini text. The table is a header line
 * followed by one line per monitored slot in slot order.
 */
#include "PhoneRecords.h"
#include "PhonesIni.h"
#include "SettingsFiles.h"
#include "Win1251.h"
#include <QFile>
#include "SetupModel.h"
#include "TestSupport.h"
#include <gtest/gtest.h>

namespace {
QStringList Cells(const QString &line) {
    QStringList c = line.split(u'\t');
    // Every cell, the last one included, ends with a TAB, so the split leaves one empty string at
    // the end, which is then dropped.
    EXPECT_EQ(c.last(), QString()) << "every value is followed by a TAB";
    c.removeLast();
    return c;
}
}  // namespace

TEST(InfoTable, NoMonitoredPhoneGivesHeaderOnly) {
    TempWorkDir wd;
    QStringList lines;
    // With no monitored slot the result is false, yet the 35-column header line is still produced.
    EXPECT_FALSE(SaveAllInfoToTextFile(lines));
    ASSERT_EQ(lines.size(), 1);
    const QStringList head = Cells(lines[0]);
    ASSERT_EQ(head.size(), 35);
    EXPECT_EQ(head.first(), QStringLiteral("NN"));
    EXPECT_EQ(head[20], QStringLiteral("BalExpired"));
    EXPECT_EQ(head.last(), QStringLiteral("AlarmTurnOff"));
}

TEST(InfoTable, CellFormats) {
    TempWorkDir wd;
    // Slot 2: never requested, everything zero, global thresholds (defaults 2.5 and 2).
    PhonePointer(2).Monitor = true;
    IssaArray(2).PhoneNumber = QStringLiteral("9160000002");
    // Slot 5: requested, with figures; individual thresholds.
    TPhonePointer &p = PhonePointer(5);
    p.Monitor = true;
    p.ExSetup.Indication = QStringLiteral("Группа");
    p.ExSetup.PhoneDescription = QStringLiteral("line1\r\nline2");
    p.ExSetup.Individual = true;
    p.ExSetup.BalanceLessThen = 10;
    p.ExSetup.TurnOffLessThen = 0;
    TIssa &r = IssaArray(5);
    r.PhoneNumber = QStringLiteral("9160000005");
    r.PhoneReal = QStringLiteral("+79160000005");
    r.Alias = QStringLiteral("Мама");
    r.Balance = Money::FromDouble(12.5);
    r.Min = 0;
    r.Seconds = 5;
    r.JeansExpired = 12;
    r.MinAverage = 2.5;
    r.MinDelta = -3.4;
    r.NoChangeDays = 3;
    r.LastQueryTime = EncodeDateTime(2026, 12, 1, 10, 20, 30);
    // Slot 7 is not monitored and never appears.
    IssaArray(7).Balance = Money::FromUnits(5);
    // Slot 9: Min 7, Seconds 0; BeeExpired wins over JeansExpired; global thresholds off.
    PhonePointer(9).Monitor = true;
    IssaArray(9).Min = 7;
    IssaArray(9).BeeExpired = QStringLiteral("01.01.2027");
    IssaArray(9).JeansExpired = 4;

    QStringList lines;
    // Slots 2, 5 and 9 are monitored, giving the header plus three rows; slot 7, not monitored, is
    // left out.
    ASSERT_TRUE(SaveAllInfoToTextFile(lines));
    ASSERT_EQ(lines.size(), 4);
    const QStringList a = Cells(lines[1]);
    ASSERT_EQ(a.size(), 35);
    EXPECT_EQ(a[0], QStringLiteral("2"));
    EXPECT_EQ(a[6], QStringLiteral("9160000002"));
    EXPECT_EQ(a[9], QString());            // zero balance → empty
    EXPECT_EQ(a[22], QString());           // Min and Seconds 0
    // A LastQueryTime of 0 prints as the day-zero date alone, while a set time prints with its
    // clock time, as in b[31].
    EXPECT_EQ(a[31], QStringLiteral("30.12.1899"));
    EXPECT_EQ(a[33], QStringLiteral("2.5000"));
    EXPECT_EQ(a[34], QStringLiteral("2"));

    const QStringList b = Cells(lines[2]);
    EXPECT_EQ(b[0], QStringLiteral("5"));
    EXPECT_EQ(b[1], QStringLiteral("Группа"));
    EXPECT_EQ(b[3], QStringLiteral("Мама"));
    EXPECT_EQ(b[4], QStringLiteral("line1#13#10line2"));  // a line break is written as "#13#10"
    // The phone cell shows PhoneReal when it is set, otherwise PhoneNumber, as in a[6].
    EXPECT_EQ(b[6], QStringLiteral("+79160000005"));
    EXPECT_EQ(b[9], QStringLiteral("12.5000"));
    EXPECT_EQ(b[16], QStringLiteral("3"));
    EXPECT_EQ(b[20], QStringLiteral("12"));
    // Cell 22 holds minutes and seconds: "0:05" for 0 and 5, plain "7" when seconds are 0, and
    // empty when both are 0.
    EXPECT_EQ(b[22], QStringLiteral("0:05"));
    // MinDelta -3.4 is written as the whole number -3, and MinAverage 2.5 as minutes and seconds
    // "2:30".
    EXPECT_EQ(b[23], QStringLiteral("-3"));
    EXPECT_EQ(b[25], QStringLiteral("2:30"));
    EXPECT_EQ(b[31], QStringLiteral("01.12.2026 10:20:30"));
    // Individual thresholds replace the global ones: 10 prints with four decimals and a turn-off
    // count of 0 prints as "0".
    EXPECT_EQ(b[33], QStringLiteral("10.0000"));
    EXPECT_EQ(b[34], QStringLiteral("0"));

    ::Setup().SetChecked(TSetting::cbMarkIfBalance, false);
    ::Setup().SetChecked(TSetting::cbMarkIfTurnOff, false);
    // Emptied so that lines[3] is the third phone row of this second table.
    lines.clear();
    ASSERT_TRUE(SaveAllInfoToTextFile(lines));
    const QStringList c = Cells(lines[3]);
    EXPECT_EQ(c[0], QStringLiteral("9"));
    EXPECT_EQ(c[20], QStringLiteral("01.01.2027"));
    EXPECT_EQ(c[22], QStringLiteral("7"));
    // With both mark switches off, a slot without individual thresholds gets empty threshold
    // cells.
    EXPECT_EQ(c[33], QString());
    EXPECT_EQ(c[34], QString());
}

TEST(PhoneRecords, ResetKeepsFiguresAndClearKeepsPages) {
    TempWorkDir wd;
    TIssa &r = IssaArray(3);
    r.Balance = Money::FromUnits(42);
    r.Success = true;
    r.ErrorMsg = QStringLiteral("x");
    r.Status = StatusRefused;
    r.Pages = {QStringLiteral("<html>")};
    // Slot 3 succeeded, so the reset of failed records leaves it alone.
    SetNotSuccessToIssaArrayWhereBad();
    EXPECT_TRUE(r.Success);  // only failed records are reset
    // The full reset clears the request outcome, the status and the pages, but keeps figures such
    // as the balance.
    SetNotSuccessToIssaArray();
    EXPECT_FALSE(r.Success);
    EXPECT_TRUE(r.ErrorMsg.isEmpty());
    EXPECT_EQ(r.Status, StatusParsed);
    EXPECT_TRUE(r.Pages.isEmpty());
    EXPECT_EQ(r.Balance, Money::FromUnits(42));

    r.Pages = {QStringLiteral("p1")};
    // ClearIssa works the other way round: figures go to zero and the pages stay.
    ClearIssa(r);
    EXPECT_TRUE(r.Balance.IsZero());
    EXPECT_EQ(r.Pages, QStringList{QStringLiteral("p1")});

    IssaArray(10).Success = true;
    IssaArray(1310).Success = true;
    // Slot 1310 survives a call with 1311, and a call with 11 keeps slot 10 while it resets 1310:
    // slots below the argument are kept and higher ones are reset.
    SetNotSuccessToIssaArrayWhereCurrentAndDown(1311);
    EXPECT_TRUE(IssaArray(1310).Success);
    SetNotSuccessToIssaArrayWhereCurrentAndDown(11);
    EXPECT_TRUE(IssaArray(10).Success);
    EXPECT_FALSE(IssaArray(1310).Success);
}

TEST(PhoneRecords, AliasesAndHumanInfo) {
    TempWorkDir wd;
    TIssa &r = IssaArray(4);
    r.PhoneNumber = QStringLiteral(" 89161234567 ");
    // Aliases are trimmed and taken from Alias, else UserName, else the number.
    EXPECT_EQ(PhoneAliasEx(4), QStringLiteral("89161234567"));
    r.UserName = QStringLiteral(" Иванов ");
    EXPECT_EQ(PhoneAliasEx(4), QStringLiteral("Иванов"));
    EXPECT_EQ(CommonPhoneAliasEx(4), QString());
    // PhoneHumanInfo formats the last ten digits of the number, and only an Alias, never a
    // UserName, is appended in parentheses.
    EXPECT_EQ(PhoneHumanInfo(4), QStringLiteral("(916) 123-4567"));
    r.Alias = QStringLiteral("Работа");
    EXPECT_EQ(PhoneAliasEx(4), QStringLiteral("Работа"));
    EXPECT_EQ(PhoneHumanInfo(4), QStringLiteral("(916) 123-4567 (Работа)"));
}

TEST(PhoneRecords, Marks) {
    TempWorkDir wd;
    PhonePointer(1).Monitor = true;
    TIssa &r = IssaArray(1);
    r.Balance = Money::FromDouble(2.5);
    // The balance mark fires at or below the threshold: 2.5 marks, 2.5001 does not.
    EXPECT_TRUE(NeedMarkBalance(1));   // equal to the default threshold 2.5
    r.Balance = Money::FromDouble(2.5001);
    EXPECT_FALSE(NeedMarkBalance(1));
    ::Setup().SetText(TSetting::edBalanceLessThen, QStringLiteral("abc"));  // not a number → 2.5
    EXPECT_EQ(AlarmBalance(1), 2.5);
    r.TurnOff = 0;
    r.CalcTurnOff = 2;
    // A computed turn-off count of 2 equals the default threshold 2, so it marks.
    EXPECT_TRUE(NeedMarkTurnOff(1));
    r.CalcTurnOff = 0;
    EXPECT_FALSE(NeedMarkTurnOff(1));  // a count of 0 never marks
    EXPECT_FALSE(AnyPhoneMarked());    // never requested
    r.LastQueryTime = 1;
    r.Balance = Money::FromUnits(-1);
    // Once a query time is set, a balance of -1, below the threshold 2.5, marks the slot.
    EXPECT_TRUE(AnyPhoneMarked());
}

// The table from the user's files: "phones.ini" and "Options.ini" read by the program's
// loaders. A description's line breaks stay "#13#10"; a zero low-balance threshold (global
// or the phone's own) is an empty cell, like every F4 of exactly 0.
TEST(InfoTable, FromTheSettingsFiles) {
    TempWorkDir wd;
    const QString phones = wd.File(QStringLiteral("phones.ini"));
    {
        QFile f(phones);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ToCp1251(QStringLiteral("[Phone] #1\r\nMonitor = TRUE\r\nNumber = 9160000001\r\n"
                                        "PhoneDescription = первая#13#10вторая\r\n\r\n"
                                        "[Phone] #2\r\nMonitor = TRUE\r\nNumber = 9160000002\r\nIndividual = TRUE\r\n"
                                        "TurnOffLessThen = 3\r\n\r\n")));
    }
    // Sections are named "[Phone] #n"; the description keeps its "#13#10" exactly as written in
    // the file.
    ASSERT_TRUE(LoadPhonesInfoFromIni(phones, PhoneSlotCount));
    TIniFile options = TIniFile::FromBytes("[Mark]\r\nedBalanceLessThen=0\r\nedTurnOffLessThen=0\r\n");
    // Options with both thresholds at 0 replace the defaults 2.5 and 2 for slots without
    // thresholds of their own.
    LoadIniFile(options);
    QStringList lines;
    ASSERT_TRUE(SaveAllInfoToTextFile(lines));
    ASSERT_EQ(lines.size(), 3);
    const QStringList a = Cells(lines[1]), b = Cells(lines[2]);
    EXPECT_EQ(a[4], QStringLiteral("первая#13#10вторая"));
    EXPECT_EQ(a[33], QString());              // global threshold 0
    EXPECT_EQ(a[34], QStringLiteral("0"));    // 0 days is written as "0"
    // Slot 2 has no description, so its cell is empty.
    EXPECT_EQ(b[4], QString());
    EXPECT_EQ(b[33], QString());              // the phone's own threshold 0
    EXPECT_EQ(b[34], QStringLiteral("3"));
}
