// Completing a request: the kind → parser table, the parsers reached through it, the balance
// correction, the zero-balance rule, the history row, and failures that keep the previous
// figures with the new error.
#include "../history/HistoryFixture.h"
#include "PhoneRecords.h"
#include "ResultCompletion.h"
#include "SetupModel.h"
#include "WhatKindOfFile.h"
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Parses a decimal literal into Money and fails the current test if TryParse rejects it, naming
// the text; on failure the default Money is returned, so the calling check also fails.
Money M(const char *text) {
    Money m;
    EXPECT_TRUE(Money::TryParse(QLatin1String(text), m)) << text;
    return m;
}

// --- the table -----------------------------------------------------------------------------------

TEST(CompletionTable, EveryResultKindHasItsParser) {
    // One expected table entry: the result kind, the parser's qualified name, which inputs the
    // parser takes, and whether a callable is attached (Run set).
    struct Row {
        int Kind;
        const char *Name;
        TParserInput Input;
        bool Built;
    };
    using I = TParserInput;
    // Kinds 35 and 36 share one parser but differ in input: Second for 35, Text for 36. Kinds 6
    // and 65 both map to the same MTS parser with pages and URL.
    const Row rows[] = {
        {1, "BalanceParser_TMobile.ParseBalance_TMobile", I::Text, true},
        {4, "BalanceParser_MGTS.ParseBalance_MGTS", I::Pages, true},
        {6, "BalanceParser_MtsLkAndIp.ParseBalans_Mts", I::PagesAndUrl, true},
        {18, "BalanceParser_MegafonLight.ParseBalans_MegafonLight", I::Source, true},
        {21, "BalanceParser_LanB.ParseBalance_LanB", I::PagesAndAlias, true},
        {22, "BalanceParser_Custom.ParseBalance_Custom", I::TextAndCustom, true},
        {30, "BalanceParser_MegafonKV.ParseBalance_MegafonKV", I::Text, true},
        {31, "BalanceParser_SkyE.ParseBalance_SkyPoint", I::Text, true},
        {34, "BalanceParser_MegafonXML2.ParseBalance_MegafonXml2", I::Text, true},
        {35, "BalanceParser_MegafonXML.ParseBalance_MegafonXml", I::Second, true},
        {36, "BalanceParser_MegafonXML.ParseBalance_MegafonXml", I::Text, true},
        {38, "BalanceParser_MegafonNewLK.ParseBalance_MegafonNewLK", I::Pages, true},
        {42, "BalanceParser_MegafonVolga_XML.ParseBalance_MegafonVolgaXml", I::Text, true},
        {44, "BalanceParser_MegafonVolga_XML.ParseBalance_MegafonVolgaXml", I::Text, true},
        {51, "BalanceParser_MegafonCentrSever.ParseBalance_MegafonCentrSSever", I::Text, true},
        {54, "BalanceParser_IFon.ParseBalance_IFon", I::Text, true},
        {55, "BalanceParser_IFon_2.ParseBalance_IFon_2", I::Text, true},
        {65, "BalanceParser_MtsLkAndIp.ParseBalans_Mts", I::PagesAndUrl, true},
        {78, "BalanceParser_NewBee.ParseBalans_BeeNew3", I::PagesAndUrl, true},
        {82, "BalanceParser_NewBee.ParseBalans_BeeNew2", I::Text, true},
        {83, "BalanceParser_SonetXml.ParseBalance_SonetXml", I::Text, true},
    };
    // ASSERT_NE stops the test at the first kind with no entry, because the checks after it
    // dereference p.
    for (const Row &r : rows) {
        const TKindParser *p = FindKindParser(r.Kind);
        ASSERT_NE(p, nullptr) << r.Kind;
        EXPECT_EQ(p->Name(), QLatin1String(r.Name)) << r.Kind;
        EXPECT_EQ(p->Input, r.Input) << r.Kind;
        EXPECT_EQ(bool(p->Run), r.Built) << r.Kind;
    }
    // The full set of kinds that have a parser, in ascending order. QList equality also checks
    // order, so KindsWithParser must list them sorted. Kinds such as 15 to 17, 19, 23 and 26 have
    // no entry.
    const QList<int> expected{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 18, 20, 21, 22, 24, 30, 31,
                              32, 34, 35, 36, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 53, 54, 55,
                              56, 57, 58, 60, 61, 63, 64, 65, 66, 67, 70, 76, 78, 82, 83};
    EXPECT_EQ(KindsWithParser(), expected);
    // every kind with a parser is a finishing kind
    for (int k : expected) EXPECT_TRUE(IsFinishingKind(k)) << k;
}

// Kind 26 has no table entry. Both running it and replacing its parser raise VlError instead of
// adding or skipping an entry.
TEST(CompletionTable, KindWithoutParserEntryIsAnError) {
    TIssa r;
    EXPECT_THROW(RunKindParser(26, TParseInputs(), r), VlError);
    EXPECT_THROW(SetKindParser(26, {}), VlError);
}

// --- balance correction -------------------------------------------------------------------------

struct CorrectionCase {
    // When false, the correction is off whatever the other fields hold.
    bool MultDiv;
    // From the cases below: 0 divides, 1 multiplies, 2 adds and 3 subtracts. Any other value, such
    // as 4 or -1, leaves the balance unchanged.
    int Operation;
    double Constant;
    // Balance and Expected are text turned into Money by M, so every comparison is exact on the
    // money value and not on a double.
    const char *Balance;
    const char *Expected;
};

TEST(BalanceCorrection, ExactOnTheMoneyValue) {
    // Results keep four decimals and ties round to even. For example, 10.0001 × 1.5 = 15.00015
    // becomes 15.0002, and 0.0001 ÷ 2 = 0.00005 becomes 0. A zero, tiny, NaN or infinite constant
    // leaves the balance as it was.
    const CorrectionCase cases[] = {
        {true, 2, 15.5, "100.00", "115.5"},     // adds c money units
        {true, 3, 15.5, "100.00", "84.5"},
        {true, 0, 3, "10.00", "3.3333"},        // four decimals of the money type
        {true, 0, 3, "-10.00", "-3.3333"},
        {true, 1, 1.5, "10.0001", "15.0002"},   // 15.00015: tie, to even
        {true, 1, 2.5, "0.0001", "0.0002"},     // 0.00025: tie, to even (down)
        {true, 1, 2.5, "0.0003", "0.0008"},     // 0.00075: tie, to even (up)
        {true, 0, 2, "0.0001", "0"},            // 0.00005: tie, to even (down)
        {true, 0, 2, "0.0003", "0.0002"},       // 0.00015: tie, to even (up)
        {true, 1, 0.1, "123.45", "12.345"},     // 0.1 taken as the decimal it is written as
        {true, 0, -4, "10", "-2.5"},
        {true, 0, 0, "10.00", "10.00"},         // a constant of 0 changes nothing
        {true, 1, 0, "10.00", "10.00"},
        {true, 2, 0, "10.00", "10.00"},
        {true, 0, 1e-12, "10.00", "10.00"},     // too small to divide by: unchanged
        {true, 0, std::nan(""), "10.00", "10.00"},
        {true, 1, INFINITY, "10.00", "10.00"},
        {true, 4, 2, "10.00", "10.00"},         // unknown operation
        {true, -1, 2, "10.00", "10.00"},
        {false, 1, 2, "10.00", "10.00"},        // switched off
    };
    for (const CorrectionCase &c : cases) {
        TExSetupPhone ex;
        ex.MultDiv = c.MultDiv;
        ex.mdOperation = c.Operation;
        ex.mdConstant = c.Constant;
        // The streamed operation, constant and balance identify which case failed.
        EXPECT_EQ(ApplyBalanceCorrection(M(c.Balance), ex), M(c.Expected))
            << c.Operation << " " << c.Constant << " " << c.Balance;
    }
    // huge results are clamped, not wrapped
    TExSetupPhone ex;
    ex.MultDiv = true;
    ex.mdOperation = 1;
    ex.mdConstant = 1e9;
    // Half of the qint64 maximum times 1e9 overflows. The raw value must saturate at the maximum,
    // not wrap to a negative number.
    EXPECT_EQ(ApplyBalanceCorrection(Money::FromRaw(std::numeric_limits<qint64>::max() / 2), ex).v,
              std::numeric_limits<qint64>::max());
}

// --- completion on the phone records ------------------------------------------------------------

class CompletionTest : public HistoryTest {
protected:
    // Slot 3 gets a monitored phone with number and alias. Its record gets the figures of an
    // earlier successful request, which failure tests compare against. The context hooks record
    // the end of the request and count window refreshes.
    void SetUp() override {
        HistoryTest::SetUp();
        PhonePointer(slot).Monitor = true;
        PhonePointer(slot).Number = u"9261234567"_s;
        PhonePointer(slot).Alias = u"Рабочий"_s;
        // the figures of an earlier request
        TIssa &r = IssaArray(slot);
        r.Balance = M("42.5");
        r.TarifPlan = u"Старый тариф"_s;
        r.LastQueryTime = EncodeDateTime(2024, 3, 14, 9, 0, 0);
        r.Success = true;
        r.Status = StatusRunning;
        r.Pages = QStringList{u"<html>page</html>"_s};
        ctx.CurrentPhone = slot;
        ctx.RequestDone = &done;
        ctx.RefreshPhonesWindow = [this] { ++refreshes; };
    }
    // Builds the database and history store, so completion can write a row to the Phones table
    // that Rows then counts.
    void WithStore() {
        MakeFullDatabase();
        CreateMdbStore();
    }
    int Rows() { return Scalar(u"select count(*) from Phones"_s).toInt(); }
    // A parser's result over the record: cleared, then filled.
    void Parsed(const char *balance, const QString &error = QString(), quint8 status = StatusParsed) {
        // Imitates a parser's result. Pages are kept and every other field is reset, so Success,
        // the time and the phone fields start empty. Then the new balance, tariff, error and
        // status are filled in.
        TIssa &r = IssaArray(slot);
        const QStringList pages = r.Pages;
        r = TIssa();
        r.Pages = pages;
        r.Balance = M(balance);
        r.TarifPlan = u"Новый тариф"_s;
        r.ErrorMsg = error;
        r.Status = status;
    }
    // Balance, tariff and time must be back to the earlier request's values, yet Success must be
    // false, since the new request did not succeed.
    void ExpectPreviousFigures(const TIssa &r) {
        EXPECT_EQ(r.Balance, M("42.5"));
        EXPECT_EQ(r.TarifPlan, u"Старый тариф"_s);
        EXPECT_EQ(r.LastQueryTime, EncodeDateTime(2024, 3, 14, 9, 0, 0));
        EXPECT_FALSE(r.Success);
    }
    // The request must be marked done and the phones window refreshed exactly once.
    void ExpectEnded() {
        EXPECT_TRUE(done);
        EXPECT_EQ(refreshes, 1);
    }

    // Any slot other than 0 would serve; 3 checks that PhoneID is taken from the slot.
    const int slot = 3;
    TCompletionContext ctx;
    bool done = false;
    int refreshes = 0;
};

// With add-15.5 correction on, a parsed 100.00 becomes 115.5. Completion stamps Success and a
// query time different from the earlier one, copies number, ID and alias from the phone, and
// writes one history row holding the corrected balance.
TEST_F(CompletionTest, SuccessIsStampedCorrectedAndStored) {
    WithStore();
    PhonePointer(slot).ExSetup.MultDiv = true;
    PhonePointer(slot).ExSetup.mdOperation = 2;
    PhonePointer(slot).ExSetup.mdConstant = 15.5;
    const TIssa saved = IssaArray(slot);
    Parsed("100.00");
    FinishProcessDocument(IssaArray(slot), saved, ctx);
    const TIssa &r = IssaArray(slot);
    EXPECT_TRUE(r.Success);
    EXPECT_TRUE(r.ErrorMsg.isEmpty());
    EXPECT_EQ(r.Status, StatusParsed);
    EXPECT_EQ(r.Balance, M("115.5"));
    EXPECT_EQ(r.LastQueryTime, EncodeDateTime(2024, 3, 15, 12, 0, 0));
    EXPECT_EQ(r.PhoneNumber, u"9261234567"_s);
    EXPECT_EQ(r.PhoneID, slot);
    EXPECT_EQ(r.Alias, u"Рабочий"_s);
    EXPECT_EQ(Rows(), 1);
    EXPECT_DOUBLE_EQ(Scalar(u"select Balance from Phones where PhoneNumber=?"_s, {u"9261234567"_s}).toDouble(), 115.5);
    ExpectEnded();
}

// With the null-is-error setting on, an exactly zero balance is treated as a failure: the earlier
// figures return, a fixed message is set, and no row is written.
TEST_F(CompletionTest, ZeroBalanceIsAnErrorWhenChosen) {
    WithStore();
    ::Setup().SetChecked(TSetting::cbNullIsError, true);
    const TIssa saved = IssaArray(slot);
    Parsed("0");
    FinishProcessDocument(IssaArray(slot), saved, ctx);
    const TIssa &r = IssaArray(slot);
    ExpectPreviousFigures(r);
    EXPECT_EQ(r.ErrorMsg, u"Баланс равен нулю."_s);
    EXPECT_EQ(r.Status, StatusRunning);  // the request's end turns it into 2
    EXPECT_EQ(Rows(), 0);
    ExpectEnded();
}

TEST_F(CompletionTest, ZeroBalanceRuleAndItsExceptions) {
    struct Case {
        bool NullIsError;
        bool Ignore;
        const char *Balance;
        bool Success;
    };
    // Only an exactly zero balance, with the setting on and the phone not ignoring it, fails.
    // 0.0001 and negative balances pass.
    const Case cases[] = {
        {true, true, "0", true},       // the phone ignores the rule
        {false, false, "0", true},     // the rule is off
        {true, false, "0.0001", true}, // not exactly zero
        {true, false, "-0.5", true},
        {true, false, "0", false},
    };
    for (const Case &c : cases) {
        ::Setup().SetChecked(TSetting::cbNullIsError, c.NullIsError);
        PhonePointer(slot).ExSetup.IgnoreZerroIsError = c.Ignore;
        // Resets the earlier balance on each pass, because a successful case leaves its parsed
        // balance in the record. The snapshot is taken after the reset.
        IssaArray(slot).Balance = M("42.5");
        const TIssa saved = IssaArray(slot);
        Parsed(c.Balance);
        FinishProcessDocument(IssaArray(slot), saved, ctx);
        EXPECT_EQ(IssaArray(slot).Success, c.Success) << c.Balance << c.NullIsError << c.Ignore;
        EXPECT_EQ(IssaArray(slot).Balance, c.Success ? M(c.Balance) : M("42.5"));
    }
}

// The per-phone ignore flag lets a zero balance through as a success, and it is stored as a row
// with balance 0.
TEST_F(CompletionTest, ZeroBalanceWithIgnoreIsStored) {
    WithStore();
    ::Setup().SetChecked(TSetting::cbNullIsError, true);
    PhonePointer(slot).ExSetup.IgnoreZerroIsError = true;
    const TIssa saved = IssaArray(slot);
    Parsed("0");
    FinishProcessDocument(IssaArray(slot), saved, ctx);
    EXPECT_TRUE(IssaArray(slot).Success);
    EXPECT_EQ(Rows(), 1);
    EXPECT_DOUBLE_EQ(Scalar(u"select Balance from Phones"_s).toDouble(), 0.0);
}

// A refused request keeps the parser's error and Refused status over the earlier figures. The
// pages stay those of the snapshot, and nothing is stored.
TEST_F(CompletionTest, RefusalKeepsPreviousFiguresWithTheNewError) {
    WithStore();
    const TIssa saved = IssaArray(slot);
    Parsed("0", u"Пароль неверен"_s, StatusRefused);
    FinishProcessDocument(IssaArray(slot), saved, ctx);
    const TIssa &r = IssaArray(slot);
    ExpectPreviousFigures(r);
    EXPECT_EQ(r.ErrorMsg, u"Пароль неверен"_s);
    EXPECT_EQ(r.Status, StatusRefused);
    EXPECT_EQ(r.Pages, saved.Pages);
    EXPECT_EQ(Rows(), 0);
    ExpectEnded();
}

// A parse that already failed with its own message keeps that message and its Failed status; the
// zero-balance rule does not overwrite it. No store is needed, as nothing is written.
TEST_F(CompletionTest, FailedParseWithZeroBalanceKeepsItsOwnMessage) {
    ::Setup().SetChecked(TSetting::cbNullIsError, true);
    const TIssa saved = IssaArray(slot);
    Parsed("0", u"Не найден баланс"_s, StatusFailed);
    FinishProcessDocument(IssaArray(slot), saved, ctx);
    EXPECT_EQ(IssaArray(slot).ErrorMsg, u"Не найден баланс"_s);
    EXPECT_EQ(IssaArray(slot).Status, StatusFailed);
    ExpectPreviousFigures(IssaArray(slot));
}

// With the history store disabled, a success is still stamped and corrected, and the request still
// ends.
TEST_F(CompletionTest, WithoutStoreTheRecordIsStillStamped) {
    SetHistoryStoreEnabled(false);
    const TIssa saved = IssaArray(slot);
    Parsed("7");
    FinishProcessDocument(IssaArray(slot), saved, ctx);
    EXPECT_TRUE(IssaArray(slot).Success);
    EXPECT_EQ(IssaArray(slot).Balance, M("7"));
    ExpectEnded();
}

// Dropping Phones makes the history insert fail. The VlError carries the completion function's
// name as a prefix. It is raised only after the record is stamped and the done flag and refresh
// hook have run.
TEST_F(CompletionTest, StoreFailureIsRaisedAfterTheRequestHasEnded) {
    WithStore();
    Exec(u"drop table Phones"_s);
    const TIssa saved = IssaArray(slot);
    Parsed("7");
    try {
        FinishProcessDocument(IssaArray(slot), saved, ctx);
        ADD_FAILURE() << "no error";
    } catch (const VlError &e) {
        EXPECT_TRUE(e.Message().startsWith(u"TfrmWB.FinishProcessDocument -- > "_s)) << e.Message().toStdString();
    }
    EXPECT_TRUE(IssaArray(slot).Success);
    EXPECT_EQ(IssaArray(slot).Balance, M("7"));
    ExpectEnded();
}

// Both hooks may be empty; completion then skips them instead of calling a null function.
TEST_F(CompletionTest, EmptyRefreshHookIsAllowed) {
    ctx.RefreshPhonesWindow = nullptr;
    ctx.RequestDone = nullptr;
    const TIssa saved = IssaArray(slot);
    Parsed("7");
    EXPECT_NO_THROW(FinishProcessDocument(IssaArray(slot), saved, ctx));
    EXPECT_TRUE(IssaArray(slot).Success);
}

// --- parsers through the table ----------------------------------------------------------------------

QString Fixture(const QString &name) { return FromCp1251(ReadTestData(u"parsers/"_s + name)); }

// The same Megafon XML fixture goes through kinds 35 and 36, each taking its text from a different
// input field. Both succeed with the same balance and account, so two rows are written.
TEST_F(CompletionTest, MegafonReplyReachesItsParser) {
    WithStore();
    for (int kind : {35, 36}) {
        const TIssa saved = IssaArray(slot);
        TParseInputs in;
        // kind 35 reads the reply as received, kind 36 the parse text
        (kind == 35 ? in.SecondText : in.ParseText) = Fixture(u"megafon_xml_moscow.xml"_s);
        RunActionAndFinish(kind, IssaArray(slot), saved, ctx, [&] { RunKindParser(kind, in, IssaArray(slot)); });
        const TIssa &r = IssaArray(slot);
        EXPECT_TRUE(r.Success) << kind << r.ErrorMsg.toStdString();
        EXPECT_EQ(r.Balance, M("150.25")) << kind;
        EXPECT_EQ(r.LicSchet, u"123456789"_s) << kind;
        EXPECT_EQ(r.PhoneNumber, u"9261234567"_s);
    }
    EXPECT_EQ(Rows(), 2);
}

// The custom operator parser takes the balance between StrBefore and StrAfter. The comma decimal
// "321,50" becomes 321.5.
TEST_F(CompletionTest, CustomOperatorReplyReachesItsParser) {
    const TIssa saved = IssaArray(slot);
    TParseInputs in;
    in.ParseText = u"<b>Баланс: 321,50 руб.</b>"_s;
    in.CustomOperator.Balance.Enabled = true;
    in.CustomOperator.Balance.StrBefore = u"Баланс: "_s;
    in.CustomOperator.Balance.StrAfter = u" руб."_s;
    RunActionAndFinish(22, IssaArray(slot), saved, ctx, [&] { RunKindParser(22, in, IssaArray(slot)); });
    EXPECT_TRUE(IssaArray(slot).Success) << IssaArray(slot).ErrorMsg.toStdString();
    EXPECT_EQ(IssaArray(slot).Balance, M("321.5"));
    ExpectEnded();
}

TEST_F(CompletionTest, ParserNotBuiltYetEndsWithItsName) {
    // a kind whose parser this build does not have yet
    int kind = 0;
    // Takes the first listed kind whose entry has no callable attached; if all are attached, the
    // test is skipped.
    for (int k : KindsWithParser())
        if (!FindKindParser(k)->Run) {
            kind = k;
            break;
        }
    if (kind == 0) GTEST_SKIP() << "every result kind has its parser in this build";
    WithStore();
    const TIssa saved = IssaArray(slot);
    TParseInputs in;
    in.ParseText = u"<html>page</html>"_s;
    RunActionAndFinish(kind, IssaArray(slot), saved, ctx, [&] { RunKindParser(kind, in, IssaArray(slot)); });
    const TIssa &r = IssaArray(slot);
    // The failure message names the parser from the table entry, and the earlier figures are
    // restored with Failed status.
    EXPECT_EQ(r.ErrorMsg, u"Разбор страницы \"%1\" в этой версии программы ещё не реализован"_s.arg(
                              FindKindParser(kind)->Name()));
    EXPECT_EQ(r.Status, StatusFailed);
    ExpectPreviousFigures(r);
    EXPECT_EQ(Rows(), 0);
    ExpectEnded();
}

// A parser that raises after it has cleared the record: no stamped success, no history row,
// the previous figures with the error, and the error goes on to the caller.
TEST_F(CompletionTest, RaisingParserEndsAsFailure) {
    WithStore();
    const TIssa saved = IssaArray(slot);
    TParseInputs in;
    // The element is never closed, so the XML reader fails after the parser has cleared the
    // record.
    in.ParseText = u"<SC_TRAY_INFO><BALANCE>5</BALANCE>"_s;  // not well-formed
    bool raised = false;
    try {
        RunActionAndFinish(54, IssaArray(slot), saved, ctx, [&] { RunKindParser(54, in, IssaArray(slot)); });
    } catch (const VlError &e) {
        raised = true;
        // The VlError is prefixed with the parser's qualified name. The same text becomes
        // ErrorMsg, and the record still ends as a failure with the request marked ended.
        EXPECT_TRUE(e.Message().startsWith(u"BalanceParser_IFon.ParseBalance_IFon -- > "_s)) << e.Message().toStdString();
    }
    EXPECT_TRUE(raised);
    const TIssa &r = IssaArray(slot);
    ExpectPreviousFigures(r);
    EXPECT_EQ(r.Status, StatusFailed);
    EXPECT_TRUE(r.ErrorMsg.startsWith(u"BalanceParser_IFon.ParseBalance_IFon -- > "_s)) << r.ErrorMsg.toStdString();
    EXPECT_EQ(Rows(), 0);
    ExpectEnded();
}

TEST_F(CompletionTest, ReplacedParserAndItsRestore) {
    // The replacement sets a balance and then throws. The catch must restore the earlier figures,
    // so the 1 is never kept, and the error text is stored as given.
    SetKindParser(36, [](const TParseInputs &, TIssa &r) {
        r.Balance = Money::FromUnits(1);
        throw VlError(u"сбой разбора"_s);
    });
    const TIssa saved = IssaArray(slot);
    EXPECT_THROW(
        RunActionAndFinish(36, IssaArray(slot), saved, ctx, [&] { RunKindParser(36, TParseInputs(), IssaArray(slot)); }),
        VlError);
    EXPECT_EQ(IssaArray(slot).ErrorMsg, u"сбой разбора"_s);
    ExpectPreviousFigures(IssaArray(slot));
    // An empty function restores the built-in parser. Parsing the fixture into a fresh record
    // proves it is back.
    SetKindParser(36, {});
    TParseInputs in;
    in.ParseText = Fixture(u"megafon_xml_moscow.xml"_s);
    TIssa r;
    RunKindParser(36, in, r);
    EXPECT_EQ(r.Balance, M("150.25"));
}

// Kind 26 is not a finishing kind, so only the action runs, once. Done is not set, the window is
// not refreshed, and the record keeps its earlier balance.
TEST_F(CompletionTest, NonFinishingKindOnlyRunsItsAction) {
    const TIssa saved = IssaArray(slot);
    int ran = 0;
    RunActionAndFinish(26, IssaArray(slot), saved, ctx, [&] { ++ran; });
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(done);
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(IssaArray(slot).Balance, M("42.5"));
}

}  // namespace
