/*
 * Tests the loading and saving of the phone list file: a hand-edited file read into numbered slots
 * and written back in fixed forms, region migration and bad values, the slot limit, renumbered
 * section headers, overlong lines, and saves that fail or are killed. The fixture installs region
 * hooks (a fixed table of known operators plus a default) and clears the global group names before
 * each test, removes the hooks afterwards, and gives each test a temporary folder.
 */
#include "Errors.h"
#include "Globals.h"
#include "IniFile.h"
#include "Passw.h"
#include "PhonesIni.h"
#include "TestSupport.h"
#include "Win1251.h"
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A small operator table for the region checks.
class PhonesIniTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The first hook says whether a stored region is known, ignoring case; the second gives
        // the region used instead, which is why unknown and empty regions load as "МтсЛК" in the
        // tests below.
        SetPhoneRegionHooks({[](const QString &n) {
                                 static const QStringList known = {u"МтсЛК"_s, u"МтсM"_s, u"MgfM"_s, u"LanB"_s,
                                                                   u"Custom"_s};
                                 return known.contains(n, Qt::CaseInsensitive);
                             },
                             [] { return u"МтсЛК"_s; }});
        // Group names are global, so they are cleared here; otherwise groups from an earlier test
        // would spoil the exact list compared at the end of the round-trip test.
        PhoneGroupNames().clear();
    }
    // An empty hook set replaces this fixture's operator table so it does not outlive the test.
    void TearDown() override { SetPhoneRegionHooks({}); }

    static void WriteFile(const QString &path, const QByteArray &bytes) {
        QFile f(path);
        // An ASSERT failure here only returns from this helper; the calling test goes on with an
        // unwritten file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QByteArray ReadFile(const QString &path) {
        QFile f(path);
        // A missing or unreadable file reads as empty bytes, so comparisons against it fail
        // plainly instead of throwing.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    TempWorkDir dir;
};

}  // namespace

// A hand-edited file: odd spacing and case, "yes" booleans, sections numbered 7 and 3,
// Cyrillic aliases. It loads into slots 1 and 2 and saves back in the written forms.
TEST_F(PhonesIniTest, HandMadeFileRoundTrip) {
    const QString path = dir.File(u"phones.ini"_s);
    WriteFile(path, ReadTestData(u"app/phones_handmade.ini"_s));
    // Slot 3 is set before loading a file with two sections; the check near the end proves that
    // slots past the last section are left alone.
    PhonePointer(3).Alias = u"остается"_s;
    ASSERT_TRUE(LoadPhonesInfoFromIni(path, PhoneSlotCount));

    const TPhonePointer &p1 = PhonePointer(1);
    EXPECT_EQ(p1.Region, u"MgfM"_s);  // migrated from "MgfML"
    EXPECT_TRUE(p1.Monitor);          // "yes"; the later "monitor = FALSE" is a second occurrence
    EXPECT_TRUE(p1.TrayShow);
    EXPECT_EQ(p1.Alias, u"Мама"_s);
    EXPECT_EQ(p1.Number, u"9161234567"_s);
    EXPECT_EQ(p1.Password, u"secret"_s);
    EXPECT_TRUE(p1.ExSetup.Individual);
    EXPECT_DOUBLE_EQ(p1.ExSetup.BalanceLessThen, 10.5);
    EXPECT_EQ(p1.ExSetup.PhoneDescription, u"строка1#13#10строка2"_s);  // kept as stored
    EXPECT_EQ(p1.ExSetup.IndicColor, 0xFF00u);
    EXPECT_EQ(p1.ExSetup.mdOperation, 2);
    EXPECT_DOUBLE_EQ(p1.ExSetup.mdConstant, 1.5);
    EXPECT_TRUE(p1.ExSetup.MultDiv);
    EXPECT_EQ(p1.ExSetup.ShowInBallon, 2);
    EXPECT_EQ(p1.ExSetup.PauseBeforeRequest, 5);
    EXPECT_TRUE(PhoneHasExSetup(1));

    const TPhonePointer &p2 = PhonePointer(2);
    EXPECT_EQ(p2.Region, u"Custom"_s);
    EXPECT_EQ(p2.Alias, u"Работа"_s);
    EXPECT_FALSE(p2.Monitor);
    EXPECT_EQ(p2.CustomOperator.URL, u"http://127.0.0.1/balance"_s);
    EXPECT_TRUE(p2.CustomOperator.UseGet);
    EXPECT_TRUE(p2.CustomOperator.Balance.UseRegExpr);
    EXPECT_TRUE(p2.CustomOperator.Balance.Enabled);
    EXPECT_EQ(p2.CustomOperator.Balance.RegExpr, u"Баланс: ([\\d.]+)"_s);
    EXPECT_FALSE(p2.CustomOperator.Internet.UseRegExpr);
    EXPECT_FALSE(p2.CustomOperator.Internet.Enabled);
    EXPECT_EQ(p2.CustomOperator.Internet.StrBefore, u"Трафик"_s);
    EXPECT_FALSE(p2.ExSetup.MultDiv);  // mdConstant 0 and mdOperation 0
    EXPECT_DOUBLE_EQ(p2.ExSetup.mdConstant, 0);
    EXPECT_FALSE(PhoneHasExSetup(2));
    EXPECT_EQ(PhonePointer(3).Alias, u"остается"_s);  // after the last section: untouched
    EXPECT_EQ(PhoneGroupNames(), QStringList{u"Семья"_s});

    // Saved back: the exact written forms (the password scramble is new each time).
    QString saved = PhonesInfoText(2);
    // The scrambled password changes on every save, so only its shape is matched; it is decoded to
    // check its value and then replaced with "*" so the rest can be compared with the expected
    // file byte for byte.
    const QRegularExpression pass(u"Password             = ([0-9A-F]{54})\r\n"_s);
    const auto m = pass.match(saved);
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(DecodePass(m.captured(1)), u"secret"_s);
    saved.replace(m.capturedStart(1), 54, u"*"_s);
    // The expected file is stored in the single-byte Cyrillic encoding, so the saved text is
    // converted before comparing.
    EXPECT_EQ(ToCp1251(saved), ReadTestData(u"app/phones_saved.ini"_s));
}

TEST_F(PhonesIniTest, SaveWritesEverySlotAndLoadsBack) {
    const QString path = dir.File(u"phones.ini"_s);
    TPhonePointer &p = PhonePointer(4);
    p.Region = u"LanB"_s;
    p.Number = u"abc"_s;
    p.Password = u"a-very-long-password-of-31-char"_s;
    p.ExSetup.AddUrl = u"http://127.0.0.1/lk"_s;
    p.ExSetup.TurnOffLessThen = 3;
    p.ExSetup.BalanceNotChangedMoreThen = 7;
    p.ExSetup.ShowInBallon = 3;
    PhonePointer(5).Region = u"LanB"_s;
    // Slot 5 holds the input hint as its address; the file must still have only one AddURL line,
    // and after reloading slot 5's address must be empty.
    PhonePointer(5).ExSetup.AddUrl = AddUrlHintText();  // the input hint is never stored

    SavePhonesInfoToIni(path, PhoneSlotCount);
    // None of the group or other read and write bits may be set on the saved file.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup |
                                                QFileDevice::WriteOther | QFileDevice::WriteGroup),
              QFileDevice::Permissions());
    const QString text = FromCp1251(ReadFile(path));
    // Every slot gets a section, even an empty one; the start and end checks show that an empty
    // slot still writes Region, mdOperation, mdConstant, PauseBeforeRequest and ShowInBallon,
    // followed by a blank line.
    EXPECT_EQ(text.count(u"[Phone] #"_s), PhoneSlotCount);
    EXPECT_TRUE(text.startsWith(u"[Phone] #1\r\nRegion               = \r\nmdOperation          = 0\r\n"
                                "mdConstant           = 1\r\nPauseBeforeRequest           = 0\r\nShowInBallon         = Balance\r\n\r\n[Phone] #2\r\n"_s));
    EXPECT_TRUE(text.contains(u"AddURL               = http://127.0.0.1/lk\r\n"_s));
    EXPECT_EQ(text.count(u"AddURL"_s), 1);
    EXPECT_TRUE(text.endsWith(u"[Phone] #1310\r\nRegion               = \r\nmdOperation          = 0\r\n"
                              "mdConstant           = 1\r\nPauseBeforeRequest           = 0\r\nShowInBallon         = Balance\r\n\r\n"_s));

    // The slots are cleared first, so every value checked below can only come from the file.
    ResetPhoneArrays();
    ASSERT_TRUE(LoadPhonesInfoFromIni(path, PhoneSlotCount));
    EXPECT_EQ(PhonePointer(4).Password, u"a-very-long-password-of-31-char"_s);  // not cut to 15
    EXPECT_EQ(PhonePointer(4).ExSetup.AddUrl, u"http://127.0.0.1/lk"_s);
    EXPECT_EQ(PhonePointer(4).ExSetup.TurnOffLessThen, 3);
    EXPECT_EQ(PhonePointer(4).ExSetup.BalanceNotChangedMoreThen, 7);
    EXPECT_EQ(PhonePointer(4).ExSetup.ShowInBallon, 3);
    EXPECT_EQ(PhonePointer(1).Region, u"МтсЛК"_s);  // empty region: the first operator
    EXPECT_EQ(PhonePointer(5).ExSetup.AddUrl, QString());
}

TEST_F(PhonesIniTest, RegionMigrationAndBadValues) {
    struct Case { QString stored; QString loaded; };
    // Each pair is a stored region and the region expected after loading: a Cyrillic legacy name,
    // the old "MgfML", an unknown name, a current name and an empty one.
    const Case cases[] = {
        {u"МСК"_s, u"МтсM"_s}, {u"MgfML"_s, u"MgfM"_s}, {u"Unknown"_s, u"МтсЛК"_s},
        {u"LanB"_s, u"LanB"_s}, {QString(), u"МтсЛК"_s},
    };
    QString text;
    // Each section also carries a number with trailing letters, a non-numeric amount, "on" as a
    // boolean and a non-hex colour; all must load as zero or false, while "1" in the sixth section
    // does count as true.
    for (const Case &c : cases)
        text += u"[Phone]\r\nRegion = "_s + c.stored +
                u"\r\nTurnOffLessThen = 2x\r\nBalanceLessThen=abc\r\nMonitor=on\r\nIndicColor=zz\r\n"_s;
    // A damaged password: that one stays empty, the rest loads, the journal names the slot.
    text += u"[Phone]\r\nNumber=n6\r\nPassword=12G4\r\nMonitor=1\r\n"_s;
    const QString path = dir.File(u"phones.ini"_s);
    WriteFile(path, ToCp1251(text));
    ASSERT_TRUE(LoadPhonesInfoFromIni(path, PhoneSlotCount));
    // Sections without numbers fill the slots in file order, so case i is in slot i + 1 and the
    // damaged password lands in slot 6.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(PhonePointer(i + 1).Region, cases[i].loaded) << i;
        EXPECT_EQ(PhonePointer(i + 1).ExSetup.TurnOffLessThen, 0);
        EXPECT_DOUBLE_EQ(PhonePointer(i + 1).ExSetup.BalanceLessThen, 0);
        EXPECT_FALSE(PhonePointer(i + 1).Monitor);
        EXPECT_EQ(PhonePointer(i + 1).ExSetup.IndicColor, 0u);
    }
    EXPECT_EQ(PhonePointer(6).Number, u"n6"_s);
    EXPECT_EQ(PhonePointer(6).Password, QString());
    EXPECT_TRUE(PhonePointer(6).Monitor);
    QFile journal(ErrorsFilePath());
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    EXPECT_TRUE(FromCp1251(journal.readAll()).contains(u"phones.ini, телефон 6, ключ Password"_s));
}

TEST_F(PhonesIniTest, MissingFileAndSlotLimit) {
    PhonePointer(1).Alias = u"kept"_s;
    // A missing file returns false and changes no slot.
    EXPECT_FALSE(LoadPhonesInfoFromIni(dir.File(u"phones.ini"_s), PhoneSlotCount));
    EXPECT_EQ(PhonePointer(1).Alias, u"kept"_s);

    // Only as many sections as the slot count are read.
    WriteFile(dir.File(u"phones.ini"_s), "[Phone] #1\r\nAlias=a\r\n[Phone] #2\r\nAlias=b\r\n");
    PhonePointer(2).Alias = u"old"_s;
    // With a slot count of 1, only the first section is read, so slot 2 keeps "old".
    ASSERT_TRUE(LoadPhonesInfoFromIni(dir.File(u"phones.ini"_s), 1));
    EXPECT_EQ(PhonePointer(1).Alias, u"a"_s);
    EXPECT_EQ(PhonePointer(2).Alias, u"old"_s);

    try {
        // Reading from an empty ini with index 0 must throw a VlError whose message is prefixed
        // with the method's name.
        ReadPhoneLine(TIniFile(), 0);
        FAIL();
    } catch (const VlError &e) {
        EXPECT_TRUE(e.Message().startsWith(u"TfrmSetup.ReadPhoneLine -- > "_s));
    }
}

TEST_F(PhonesIniTest, SaveFailureKeepsOldFile) {
    // Saving into a folder that does not exist throws and must not leave a file behind.
    const QString path = dir.File(u"sub/phones.ini"_s);  // folder missing: cannot be written
    try {
        SavePhonesInfoToIni(path, 3);
        FAIL();
    } catch (const VlError &e) {
        EXPECT_TRUE(e.Message().startsWith(u"TfrmSetup.SavePhonesInfoToIni -- > "_s));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

// A process killed in the middle of saving the phones leaves the previous file whole.
TEST_F(PhonesIniTest, KilledDuringSaveLeavesThePreviousFile) {
    const QString path = dir.File(u"phones.ini"_s);
    PhonePointer(1).Alias = u"старый"_s;
    SavePhonesInfoToIni(path, PhoneSlotCount);
    const QByteArray before = ReadFile(path);
    PhonePointer(1).Alias = u"новый"_s;
    // Buffered output is flushed before forking, so the child cannot print the parent's pending
    // output a second time.
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // In the child, the interrupt hook kills the process partway through the atomic write; if
        // the hook never fired, the child would exit normally and the WIFSIGNALED check would
        // fail.
        SetAtomicWriteInterruptHook([] { raise(SIGKILL); });
        try {
            SavePhonesInfoToIni(path, PhoneSlotCount);
        } catch (...) {
        }
        // _exit ends the child without running the test framework's exit handlers a second time.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The file must be byte-identical to the one from the first save, and it must reload with the
    // old alias.
    EXPECT_EQ(ReadFile(path), before);
    ResetPhoneArrays();
    ASSERT_TRUE(LoadPhonesInfoFromIni(path, PhoneSlotCount));
    EXPECT_EQ(PhonePointer(1).Alias, u"старый"_s);
}

TEST(PhonesIniRenumber, HeadersNumberedInOrder) {
    // Section headers are matched ignoring case and leading spaces, in both the "#n" and "_n"
    // forms, and rewritten as "[phone_N]" in order; other sections and line endings are kept.
    EXPECT_EQ(RenumberPhoneSections(u"x\r\n  [PHONE] #7\r\na=1\n[phone_3]\n[Other]\n[Phone]"_s),
              u"x\r\n[phone_1]\r\na=1\n[phone_2]\n[Other]\n[phone_3]"_s);
}

// An overlong line is dropped before the phone list is read; the other lines load.
TEST_F(PhonesIniTest, OverlongLineIsDropped) {
    const QString path = dir.File(u"phones.ini"_s);
    // The Alias line is ten bytes longer than the limit; only that line is lost, so Monitor before
    // it and Number after it in the same section still load.
    WriteFile(path, "[Phone] #1\r\nMonitor = TRUE\r\nAlias = " + QByteArray(TIniFile::MaxLineLength + 10, 'x') +
                        "\r\nNumber = 9160000001\r\n\r\n[Phone] #2\r\nNumber = 9160000002\r\n");
    ASSERT_TRUE(LoadPhonesInfoFromIni(path, PhoneSlotCount));
    EXPECT_TRUE(PhonePointer(1).Monitor);
    EXPECT_EQ(PhonePointer(1).Alias, QString());
    EXPECT_EQ(PhonePointer(1).Number, u"9160000001"_s);
    EXPECT_EQ(PhonePointer(2).Number, u"9160000002"_s);
}
