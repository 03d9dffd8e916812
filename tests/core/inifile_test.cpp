/*
 * Checks TIniFile: parsing Windows-1251 ini text with case-insensitive sections and keys, typed
 * reads and writes of integers, bools, floats, colours and times, the order kept by writes, and
 * saving to disk. Saved files with secrets get owner-only permissions, and a save that is killed
 * or runs out of space leaves the old file whole. The last two tests fork a child to do the save,
 * so the kill or size limit hits only the child while the parent checks the file.
 */
#include "IniFile.h"
#include "Errors.h"
#include "TestSupport.h"
#include "Win1251.h"
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The text is encoded to Windows-1251 first, so parsing starts from bytes as a file would give
// them.
TIniFile FromText(const QString &text) {
    TIniFile ini;
    ini.LoadFromBytes(ToCp1251(text));
    return ini;
}

// A file that cannot be opened reads as empty bytes, so a comparison fails instead of the test
// stopping.
QByteArray ReadAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An ASSERT failure inside this helper returns only from the helper, not from the calling test.
void WriteAll(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

}  // namespace

TEST(IniFile, CommonSyntax) {
    const TIniFile ini = FromText(
        u"ignored=before any section\r\n"
        "  [ Mark ]  \r\n"
        "; comment = not a key\r\n"
        "   cbMarkIfBalance   =   1   \r\n"
        "edBalanceLessThen=\r\n"
        "no equals sign here\r\n"
        "=value without key\r\n"
        "Dup = first\n"
        "dup = second\n"
        "\n"
        "[Второй раздел]\r"
        "Ключ = значение с = внутри\r\n"
        "[mark]\r\n"
        "Later = merged\r\n"_s);
    // Lines before the first section, ";" lines, lines without "=" and lines with an empty key are
    // skipped, and names and values are trimmed. A lone CR also ends a line. The later "[mark]"
    // merges into the first section and keeps its spelling, and the duplicate "dup" is listed
    // once.
    EXPECT_EQ(ini.SectionNames(), (QStringList{u"Mark"_s, u"Второй раздел"_s}));
    EXPECT_EQ(ini.KeyNames(u"MARK"_s), (QStringList{u"cbMarkIfBalance"_s, u"edBalanceLessThen"_s, u"Dup"_s, u"Later"_s}));
    EXPECT_EQ(ini.ReadString(u"mark"_s, u"CBMARKIFBALANCE"_s, u"x"_s), u"1"_s);
    // A present empty value is empty, not the default.
    EXPECT_TRUE(ini.ValueExists(u"Mark"_s, u"edBalanceLessThen"_s));
    EXPECT_EQ(ini.ReadString(u"Mark"_s, u"edBalanceLessThen"_s, u"2.5"_s), QString());
    // For a duplicate key, the first occurrence is the one read.
    EXPECT_EQ(ini.ReadString(u"Mark"_s, u"dup"_s, QString()), u"first"_s);
    EXPECT_EQ(ini.ReadString(u"второй РАЗДЕЛ"_s, u"ключ"_s, QString()), u"значение с = внутри"_s);
    EXPECT_EQ(ini.ReadString(u"Mark"_s, u"Later"_s, QString()), u"merged"_s);
    EXPECT_FALSE(ini.ValueExists(u"Mark"_s, u"; comment"_s));
    EXPECT_FALSE(ini.ValueExists(u"Mark"_s, u"ignored"_s));
    EXPECT_FALSE(ini.ValueExists(u"Mark"_s, u"Missing"_s));
    EXPECT_EQ(ini.ReadString(u"Nope"_s, u"x"_s, u"def"_s), u"def"_s);
}

TEST(IniFile, Cp1251Bytes) {
    QByteArray bytes("[\xD0\xE0\xE7\xE4\xE5\xEB]\r\nkey=\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5\r\n");  // Раздел / Значение
    TIniFile ini = TIniFile::FromBytes(bytes);
    EXPECT_EQ(ini.ReadString(u"раздел"_s, u"KEY"_s, QString()), u"Значение"_s);
    // Writing adds an empty line after each section, so the output is the input plus one "\r\n".
    EXPECT_EQ(ini.ToBytes(), bytes + "\r\n");
}

TEST(IniFile, BinaryGarbageDoesNotBreakTheRest) {
    // The length is given because the literal contains NUL bytes that would otherwise end it.
    QByteArray bytes("\x00\x01\xFF[\x00]\x00\n[Ok]\nKey=\x01\x02 value\n\xFE\xFF=\n", 36);
    TIniFile ini = TIniFile::FromBytes(bytes);
    EXPECT_TRUE(ini.SectionExists(u"Ok"_s));
    EXPECT_TRUE(ini.ReadString(u"Ok"_s, u"Key"_s, QString()).endsWith(u"value"_s));
}

TEST(IniFile, IntegerForms) {
    struct Case { const char16_t *text; int def; int expected; };
    const Case cases[] = {
        {u"42", 0, 42},        {u"-7", 0, -7},       {u"+7", 0, 7},
        {u"$1F", 0, 31},       {u"$ff", 0, 255},     {u"0x10", 0, 16},
        {u"$FFFFFFFF", 0, -1}, {u"2147483647", 0, 2147483647},
        {u"-2147483648", 0, INT32_MIN},
        {u"2147483648", 5, 5}, {u"$1FFFFFFFF", 5, 5}, {u"", 5, 5},
        {u"12abc", 5, 5},      {u"1.5", 5, 5},       {u"$", 5, 5},   {u"abc", 5, 5},
        {u"TRUE", 5, 5},
    };
    // Decimal with sign, "$" hex and "0x" hex are read as 32-bit values, so $FFFFFFFF is -1.
    // Anything out of int range, empty, with trailing text, fractional or a word gives the
    // default.
    for (const Case &c : cases) {
        TIniFile ini = FromText(u"[S]\nk="_s + QString::fromUtf16(c.text) + u"\n"_s);
        EXPECT_EQ(ini.ReadInteger(u"S"_s, u"k"_s, c.def), c.expected) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(IniFile, BoolForms) {
    struct Case { const char16_t *text; bool def; bool expected; };
    const Case cases[] = {
        {u"1", false, true}, {u"0", true, false}, {u"-3", false, true}, {u"$10", false, true},
        {u"", true, true},   {u"", false, false}, {u"TRUE", false, false}, {u"yes", true, true},
    };
    // Any non-zero integer is true; empty or non-integer text such as "TRUE" or "yes" gives the
    // default.
    for (const Case &c : cases) {
        TIniFile ini = FromText(u"[S]\nk="_s + QString::fromUtf16(c.text) + u"\n"_s);
        EXPECT_EQ(ini.ReadBool(u"S"_s, u"k"_s, c.def), c.expected) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(IniFile, FloatForms) {
    struct Case { const char16_t *text; double expected; };
    const Case cases[] = {
        {u"2.5", 2.5}, {u"-0.25", -0.25}, {u"10", 10}, {u"1e3", 1000},
        {u"2,5", -1},  {u"abc", -1},      {u"", -1},   {u"nan", -1}, {u"inf", -1},
    };
    // Only a dot is accepted as the separator, and "nan" and "inf" are refused; writing uses the
    // shortest form, such as "2.5".
    for (const Case &c : cases) {
        TIniFile ini = FromText(u"[S]\nk="_s + QString::fromUtf16(c.text) + u"\n"_s);
        EXPECT_DOUBLE_EQ(ini.ReadFloat(u"S"_s, u"k"_s, -1), c.expected) << QString::fromUtf16(c.text).toStdString();
    }
    TIniFile ini;
    for (double d : {2.5, 0.1, -123456.789, 1e20, 0.0}) {
        ini.WriteFloat(u"S"_s, u"k"_s, d);
        EXPECT_DOUBLE_EQ(ini.ReadFloat(u"S"_s, u"k"_s, -1), d);
    }
    ini.WriteFloat(u"S"_s, u"k"_s, 2.5);
    EXPECT_EQ(ini.ReadString(u"S"_s, u"k"_s, QString()), u"2.5"_s);
}

TEST(IniFile, Colors) {
    TIniFile ini = FromText(u"[C]\na=clBlue\nb=clred\nc=$00E1FFFF\nd=notacolour\ne=$FF00000F\nf=255\n"_s);
    // Colour names are matched regardless of case, and clBlue reads as 0xFF0000 with blue in the
    // high byte. "$" values keep all 8 hex digits including the top byte, plain decimal is
    // accepted, and an unknown word gives the default.
    EXPECT_EQ(ini.ReadColor(u"C"_s, u"a"_s, 1), 0xFF0000u);
    EXPECT_EQ(ini.ReadColor(u"C"_s, u"b"_s, 1), 0x0000FFu);
    EXPECT_EQ(ini.ReadColor(u"C"_s, u"c"_s, 1), 0x00E1FFFFu);
    EXPECT_EQ(ini.ReadColor(u"C"_s, u"d"_s, 7), 7u);
    EXPECT_EQ(ini.ReadColor(u"C"_s, u"e"_s, 1), 0xFF00000Fu);
    EXPECT_EQ(ini.ReadColor(u"C"_s, u"f"_s, 1), 0x0000FFu);
    // Written back unchanged: names stay names, other values "$" + 8 digits.
    const QString forms[] = {u"clBlue"_s, u"clRed"_s, u"$00E1FFFF"_s, u"$00CEFFE7"_s, u"clBtnFace"_s};
    // Each form must come back exactly: a value that has a name is written as that name, and any
    // other value as "$" and 8 hex digits.
    for (const QString &form : forms) {
        quint32 c = 0;
        ASSERT_TRUE(TextToColor(form, c));
        ini.WriteColor(u"C"_s, u"x"_s, c);
        EXPECT_EQ(ini.ReadString(u"C"_s, u"x"_s, QString()), form);
    }
}

TEST(IniFile, Times) {
    TIniFile ini = FromText(u"[T]\na=07:30:15\nb=7:05\nc=25:00:00\nd=ab:cd:ef\ne=\n"_s);
    // Times are fractions of a day; "h:mm" without seconds is accepted, while hour 25, letters or
    // empty give the default.
    EXPECT_DOUBLE_EQ(ini.ReadTime(u"T"_s, u"a"_s, -1), (7 * 3600 + 30 * 60 + 15) / 86400.0);
    EXPECT_DOUBLE_EQ(ini.ReadTime(u"T"_s, u"b"_s, -1), (7 * 3600 + 5 * 60) / 86400.0);
    EXPECT_DOUBLE_EQ(ini.ReadTime(u"T"_s, u"c"_s, -1), -1);
    EXPECT_DOUBLE_EQ(ini.ReadTime(u"T"_s, u"d"_s, -1), -1);
    EXPECT_DOUBLE_EQ(ini.ReadTime(u"T"_s, u"e"_s, -1), -1);
    // The written time is zero-padded, so 9 h 5 s gives "09:00:05".
    ini.WriteTime(u"T"_s, u"w"_s, (9 * 3600 + 5) / 86400.0);
    EXPECT_EQ(ini.ReadString(u"T"_s, u"w"_s, QString()), u"09:00:05"_s);
}

TEST(IniFile, WritingKeepsOrderAndFirstOccurrence) {
    TIniFile ini = FromText(u"[A]\nx=1\nX=2\n[B]\ny=3\n"_s);
    // Loading does not count as a change.
    EXPECT_FALSE(ini.Modified());
    ini.WriteString(u"a"_s, u"x"_s, u"9"_s);  // updates the first occurrence, keeps its spelling
    ini.WriteInteger(u"C"_s, u"z"_s, -4);
    ini.WriteBool(u"B"_s, u"flag"_s, true);
    EXPECT_TRUE(ini.Modified());
    // The new section C goes at the end and the new key goes at the end of B. Output uses CR LF
    // with a blank line after every section, and "X=2" survives the update of "x".
    EXPECT_EQ(ini.ToText(), u"[A]\r\nx=9\r\nX=2\r\n\r\n[B]\r\ny=3\r\nflag=1\r\n\r\n[C]\r\nz=-4\r\n\r\n"_s);
    ini.EraseSection(u"b"_s);
    ini.DeleteKey(u"A"_s, u"X"_s);
    EXPECT_EQ(ini.SectionNames(), (QStringList{u"A"_s, u"C"_s}));
    // Deleting "X" removes both x and X, since neither is found afterwards; EraseSection also
    // matches regardless of case.
    EXPECT_FALSE(ini.ValueExists(u"A"_s, u"x"_s));
}

TEST(IniFile, FileRoundTripAndPermissions) {
    TempWorkDir dir;
    const QString path = dir.File(u"Options.ini"_s);
    {
        // A missing file opens as empty; the save creates it and clears Modified.
        TIniFile missing(path);
        EXPECT_TRUE(missing.SectionNames().isEmpty());
        missing.SetHoldsSecrets(true);
        missing.WriteString(u"Раздел"_s, u"Ключ"_s, u"Значение"_s);
        missing.UpdateFile();
        EXPECT_FALSE(missing.Modified());
    }
    EXPECT_EQ(QFileInfo(path).permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_EQ(ReadAll(path), QByteArray("[\xD0\xE0\xE7\xE4\xE5\xEB]\r\n\xCA\xEB\xFE\xF7=\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5\r\n\r\n"));

    // An existing world-readable file is tightened on the next save.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther |
                                    QFileDevice::ReadGroup);
    TIniFile again(path);
    again.SetHoldsSecrets(true);
    EXPECT_EQ(again.ReadString(u"раздел"_s, u"ключ"_s, QString()), u"Значение"_s);
    // Saving with secrets removes the group and other read bits from the existing file.
    again.UpdateFile();
    EXPECT_FALSE(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup));
    // No temporary file is left beside the saved one.
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files), QStringList{u"Options.ini"_s});
}

TEST(IniFile, UpdateFileFailureRaisesAndKeepsNothingHalfWritten) {
    TempWorkDir dir;
    TIniFile ini;
    ini.SetFileName(dir.File(u"no/such/folder/x.ini"_s));
    ini.WriteString(u"S"_s, u"k"_s, u"v"_s);
    try {
        ini.UpdateFile();
        FAIL() << "no exception";
    } catch (const VlError &e) {
        EXPECT_TRUE(e.Message().startsWith(u"TIniFile.UpdateFile -- > "_s)) << e.Message().toStdString();
    }
    // After the failed save, Modified is still set, so the pending change is kept for a later try.
    EXPECT_TRUE(ini.Modified());
}

// A process killed in the middle of a save leaves the old file whole, never a mix.
TEST(IniFile, KilledDuringSaveLeavesTheOldFile) {
    TempWorkDir dir;
    const QString path = dir.File(u"phones.ini"_s);
    const QByteArray old = "[Old]\r\nkey=old value\r\n\r\n";
    WriteAll(path, old);

    TIniFile ini;
    ini.SetFileName(path);
    ini.SetHoldsSecrets(true);
    for (int i = 0; i < 2000; ++i) ini.WriteString(u"New"_s, u"key"_s + QString::number(i), u"new value"_s);

    // Buffered output is flushed so the parent and the child do not both write the same buffered
    // bytes.
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The hook makes the child kill itself in the middle of the atomic write; the catch and
        // _exit keep the child from running further test code.
        SetAtomicWriteInterruptHook([] { raise(SIGKILL); });
        try {
            ini.UpdateFile();
        } catch (...) {
        }
        _exit(0);  // not reached when the hook fired
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    // The parent sees the kill by SIGKILL and the file byte for byte as before.
    EXPECT_EQ(ReadAll(path), old);

    // The same save without interruption replaces the file completely.
    ini.UpdateFile();
    // The parent's ini was untouched by the child, so this save writes the full 2000 keys.
    EXPECT_EQ(ReadAll(path), ini.ToBytes());
    EXPECT_EQ(TIniFile(path).KeyNames(u"New"_s).size(), 2000);
}

// A disk that takes no more in the middle of a save: the save fails and the old file stays
// whole (the cut new file never replaces it).
TEST(IniFile, FullDiskDuringSaveLeavesTheOldFile) {
    TempWorkDir dir;
    const QString path = dir.File(u"Options.ini"_s);
    const QByteArray old = "[Old]\r\nkey=old value\r\n\r\n";
    WriteAll(path, old);
    TIniFile ini;
    ini.SetFileName(path);
    for (int i = 0; i < 200; ++i) ini.WriteString(u"New"_s, u"key"_s + QString::number(i), u"new value"_s);

    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Files of this process may not grow past 100 bytes.
        signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, going past the limit makes the write fail instead of ending the
        // process; 200 keys are far more than 100 bytes.
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 100;
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            ini.UpdateFile();
        } catch (const VlError &) {
            // Exit 1 means the save raised VlError, and exit 0 means the save reported no failure.
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the save did not fail";
    EXPECT_EQ(ReadAll(path), old);
    // Hidden files are listed too, so a leftover hidden temporary file would show up here.
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"Options.ini"_s});
}
