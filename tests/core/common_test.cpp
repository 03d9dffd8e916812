/*
 * Checks the shared helpers: text, number, phone, time and colour formatting, date stamps,
 * image-to-text encoding, the error journal written in Windows-1251, the line logger, the Wait
 * loop, the chaining of error prefixes and the choice of work folder. Tests that touch files run
 * inside a TempWorkDir. The journal tests call ResetJournalFirstWrite first so that the
 * once-per-run header is written again.
 */
#include "Errors.h"
#include "Globals.h"
#include "TestSupport.h"
#include "TLogger.h"
#include "Win1251.h"
#include "common.h"
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

TEST(Common, TextHelpers) {
    const QString line = QStringLiteral("a\tb\tc");
    // Positions are zero-based: position 1 of "a\tb\tc" is "b" and 3 is past the end, which gives
    // the default; an empty line gives empty, not the default.
    EXPECT_EQ(TabFieldByPos(line, 1, QStringLiteral("d")), QStringLiteral("b"));
    EXPECT_EQ(TabFieldByPos(line, 2, QStringLiteral("d")), QStringLiteral("c"));
    EXPECT_EQ(TabFieldByPos(line, 3, QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(TabFieldByPos(QString(), 0, QStringLiteral("d")), QString());

    // With limit 10, the 30-character text keeps its first 5 and last 5 characters around " ... ";
    // text within the limit is only trimmed.
    EXPECT_EQ(ShortenMiddle(QStringLiteral("abcdefghijklmnopqrstuvwxyz0123"), 10), QStringLiteral("abcde ... z0123"));
    EXPECT_EQ(ShortenMiddle(QStringLiteral("  short  "), 10), QStringLiteral("short"));

    // Each backslash, double quote and single quote gets a leading backslash.
    EXPECT_EQ(EscapeJs(QStringLiteral("a\\b\"c'd")), QStringLiteral("a\\\\b\\\"c\\'d"));
    EXPECT_EQ(CleanLogin(QStringLiteral("9161234567 #02")), QStringLiteral("9161234567"));
    EXPECT_EQ(CleanLogin(QStringLiteral(" #02")), QStringLiteral(" #02"));  // not longer than 4
    // The suffix "#1x" stays because it is not all digits, while the quote is escaped as in
    // EscapeJs.
    EXPECT_EQ(CleanLogin(QStringLiteral("o'neil #1x")), QStringLiteral("o\\'neil #1x"));
    // Each of / : * ? becomes a space, so the length is unchanged.
    EXPECT_EQ(ReplaceBadFileChars(QStringLiteral("a/b:c*d?")), QStringLiteral("a b c d "));
    // & is escaped as well, so an existing entity becomes &amp;amp;.
    EXPECT_EQ(HtmlEscape(QStringLiteral("<a href=\"x\">&amp;</a>")),
              QStringLiteral("&lt;a href=&quot;x&quot;&gt;&amp;amp;&lt;/a&gt;"));
    EXPECT_EQ(TextToCrLf(CrLfToText(QStringLiteral("one\r\ntwo"))), QStringLiteral("one\r\ntwo"));
    // A CR LF pair is stored as the text #13#10 and turned back by TextToCrLf.
    EXPECT_EQ(CrLfToText(QStringLiteral("one\r\ntwo")), QStringLiteral("one#13#10two"));
    EXPECT_TRUE(TextToBool(QStringLiteral("yes")));
    EXPECT_TRUE(TextToBool(QStringLiteral("True")));
    // Words such as yes and True count as true, but "2" does not.
    EXPECT_FALSE(TextToBool(QStringLiteral("2")));
    EXPECT_EQ(BoolToText(true), QStringLiteral("TRUE"));
    // Zeros are cut only after a decimal point, and the point goes too when nothing is left after
    // it; "1200" is untouched.
    EXPECT_EQ(TrimTrailingZeros(QStringLiteral("12.500")), QStringLiteral("12.5"));
    EXPECT_EQ(TrimTrailingZeros(QStringLiteral("12.000")), QStringLiteral("12"));
    EXPECT_EQ(TrimTrailingZeros(QStringLiteral("1200")), QStringLiteral("1200"));
    EXPECT_EQ(RemoveZeroCents(QStringLiteral("15.00")), QStringLiteral("15"));
    // Money prints without trailing zeros: 1.5 gives "1.5", not "1.50", and 0.0 gives "0".
    EXPECT_EQ(MoneyToText(2, 1.5), QStringLiteral("1.5"));
    EXPECT_EQ(MoneyToText(2, 0.0), QStringLiteral("0"));
    EXPECT_EQ(InvertedHex(QStringLiteral("A")), QStringLiteral("BE"));
    // The low byte comes out first: 0x00FF8000 has bytes 00, 80, FF from the low end, giving
    // "0080FF".
    EXPECT_EQ(ColorToHexRGB(0x00FF8000u), QStringLiteral("0080FF"));
    // Lightening black by 50 moves each channel halfway to 255, and 127.5 rounds down to 0x7F.
    EXPECT_EQ(LightenColor(0x00000000u, 50), 0x007F7F7Fu);
}

TEST(Common, UrlRootAndAbsolutePath) {
    // The root runs through the first slash after the host; with no such slash only the scheme and
    // "//" remain.
    EXPECT_EQ(UrlRoot(QStringLiteral("https://host.ru/a/b?c")), QStringLiteral("https://host.ru/"));
    EXPECT_EQ(UrlRoot(QStringLiteral("https://host.ru")), QStringLiteral("https://"));
    TempWorkDir wd;
    // A relative name is joined to the work folder path, which ends with a slash; Unix and
    // drive-letter absolute paths come back unchanged.
    EXPECT_EQ(AbsolutePath(QStringLiteral("x.txt")), wd.Path() + QStringLiteral("x.txt"));
    EXPECT_EQ(AbsolutePath(QStringLiteral("/etc/x")), QStringLiteral("/etc/x"));
    EXPECT_EQ(AbsolutePath(QStringLiteral("c:\\x")), QStringLiteral("c:\\x"));
}

TEST(Common, FormatPhoneNumber) {
    // A ten-digit number, or eleven digits starting with +7 or 8, gives "(916) 123-4567"; a
    // twelve-digit 375 number splits as "(375 29)"; short, empty or non-digit input comes back as
    // is.
    struct Case { const char *in, *out; } cases[] = {
        {"+79161234567", "(916) 123-4567"}, {"89161234567", "(916) 123-4567"},
        {"9161234567", "(916) 123-4567"}, {"375291234567", "(375 29) 123-4567"},
        {"12345", "12345"}, {"", ""}, {"91612345ab", "91612345ab"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatPhoneNumber(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // The first argument that is not blank is trimmed and formatted.
    EXPECT_EQ(FirstPhoneNumber(QStringLiteral("  "), QStringLiteral(" 89161234567 ")), QStringLiteral("(916) 123-4567"));
}

// Seconds are rounded and a rounded 60 carries into the minute: 2.9999 min is 179.994 s, which
// rounds to 180 s and prints "3:00". Under one minute the minutes print as "00", zero gives an
// empty string, and a negative value gets "-".
TEST(Common, MinutesToTextNeverShowsSixtySeconds) {
    struct Case { double in; const char *out; } cases[] = {
        {2.5, "2:30"}, {0.25, "00:15"}, {3, "3:00"}, {0, ""}, {2.9999, "3:00"}, {0.9999, "1:00"},
        {1.0 / 60.0 * 59.6, "1:00"}, {-1.5, "-1:30"},
    };
    for (const auto &c : cases) EXPECT_EQ(MinutesToText(c.in), QString::fromUtf8(c.out)) << c.in;
}

TEST(Common, DatesAndTimes) {
    // Day 0 is 30.12.1899, and a value with no time of day prints the date alone.
    EXPECT_EQ(DateTimeToText(0), QStringLiteral("30.12.1899"));
    EXPECT_EQ(DateTimeToText(EncodeDateTime(2026, 3, 4, 5, 6, 7)), QStringLiteral("04.03.2026 05:06:07"));
    const TDateTime t = EncodeDateTime(2026, 3, 4, 5, 6, 7);
    // The stamp is 14 digits, year to seconds; 13 digits or month 13 give the default.
    EXPECT_EQ(DateTimeToStamp(t), QStringLiteral("20260304050607"));
    EXPECT_EQ(StampToDateTime(QStringLiteral("20260304050607"), -1), t);
    EXPECT_EQ(StampToDateTime(QStringLiteral("2026030405060"), -1), -1);
    EXPECT_EQ(StampToDateTime(QStringLiteral("20261304050607"), -1), -1);
    EXPECT_EQ(SecondsToTimeText(3661), QStringLiteral("01:01:01"));
    // 25 hours prints as 00:00:00, not as 01:00:00.
    EXPECT_EQ(SecondsToTimeText(25 * 3600), QStringLiteral("00:00:00"));
    int s = 0;
    // 08:00:00 gives 28801, one more than 8*3600, while 08:00:30 gives exactly 28830; hour 24 and
    // non-time text are rejected.
    EXPECT_TRUE(TimeTextToSeconds(QStringLiteral("08:00:00"), s));
    EXPECT_EQ(s, 28801);
    EXPECT_TRUE(TimeTextToSeconds(QStringLiteral("08:00:30"), s));
    EXPECT_EQ(s, 28830);
    EXPECT_FALSE(TimeTextToSeconds(QStringLiteral("24:00:00"), s));
    EXPECT_FALSE(TimeTextToSeconds(QStringLiteral("garbage"), s));
    QList<int> list;
    // 00:00:00 is stored as 1 second, and text that does not parse is skipped.
    AppendScheduleSecond(list, QStringLiteral("00:00:00"));
    AppendScheduleSecond(list, QStringLiteral("xx"));
    EXPECT_EQ(list, QList<int>{1});
}

TEST(Common, XmlViewToTextMasksPassword) {
    const QString view = QStringLiteral("- <a>\r\n  <param name=\"pwd\">secret</param>\r\n  <b>x&y</b>");
    // The leading "- " and the indentation go, the pwd parameter's value becomes ten asterisks,
    // and a bare & in content becomes &amp;.
    EXPECT_EQ(XmlViewToText(view),
              QStringLiteral("<a>\r\n<param name=\"pwd\">**********</param>\r\n<b>x&amp;y</b>"));
}

TEST(Common, BitmapTextRoundTrip) {
    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(QColor(10, 20, 30));
    img.setPixel(1, 1, qRgb(200, 100, 50));
    const QString text = BitmapToText(img);
    EXPECT_FALSE(text.isEmpty());
    // The text is all upper case, and the round trip keeps the RGB colour of each pixel; "ZZ" and
    // "0011" do not decode.
    EXPECT_EQ(text, text.toUpper());
    QImage back;
    ASSERT_TRUE(TextToBitmap(text, back));
    EXPECT_EQ(back.pixel(1, 1) & 0xFFFFFF, qRgb(200, 100, 50) & 0xFFFFFF);
    EXPECT_FALSE(TextToBitmap(QStringLiteral("ZZ"), back));
    EXPECT_FALSE(TextToBitmap(QStringLiteral("0011"), back));
}

TEST(Common, SessionIdAndTempName) {
    const QString id = BeeCreateSessionID(32);
    // The ID has exactly the requested length and uses only digits and lower-case Latin letters.
    EXPECT_EQ(id.size(), 32);
    for (QChar c : id) EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z'));
    EXPECT_TRUE(TempFileName().endsWith(QStringLiteral(".tmp")));
}

TEST(Journal, AppendsHeaderOnceAndFiltersAccessViolation) {
    TempWorkDir wd;
    // Three appends must give exactly one header of 142 asterisks with the version line; the
    // access violation line is dropped, and every kept line starts with a date, an optional time
    // and ": ".
    ResetJournalFirstWrite();
    const QString file = wd.File(QStringLiteral("Errors.txt"));
    AppendStringToFile(QStringLiteral("первая"), file);
    AppendStringToFile(QStringLiteral("Access violation at address 0040"), file);
    AppendStringToFile(QStringLiteral("вторая"), file);
    QString text;
    ASSERT_TRUE(ReadCp1251File(file, text));
    EXPECT_EQ(text.count(QString(142, u'*')), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("Vellora 16.17.test")));
    EXPECT_FALSE(text.contains(QStringLiteral("Access violation")));
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(QStringLiteral(": первая")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}( \\d\\d:\\d\\d:\\d\\d)?: вторая$"))
                    .match(lines.last()).hasMatch()) << lines.last().toStdString();
    // Written in Windows-1251.
    QFile f(file);
    // The raw bytes must contain the Windows-1251 form of the text.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains(ToCp1251(QStringLiteral("первая"))));
}

TEST(Journal, MissingFolderRaisesWithPrefix) {
    TempWorkDir wd;
    try {
        // A missing folder is not created; the failure surfaces as VlError with the function's
        // prefix.
        AppendStringToFile(QStringLiteral("x"), wd.File(QStringLiteral("no/such/dir/Errors.txt")));
        FAIL() << "no exception";
    } catch (const VlError &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("common.AppendStringToFile -- > "))) << e.what();
    }
}

TEST(Journal, TruncateKeepsLast1000Lines) {
    TempWorkDir wd;
    const QString file = wd.File(QStringLiteral("Errors.txt"));
    QByteArray data;
    for (int i = 1; i <= 1500; ++i) data += "line " + QByteArray::number(i) + "\r\n";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    TruncateFile(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    EXPECT_EQ(lines.size(), 1001);  // 1000 lines and the empty piece after the last line end
    EXPECT_EQ(lines.first(), QByteArray("line 501\r"));
    // A missing file is left alone without raising.
    TruncateFile(wd.File(QStringLiteral("missing.txt")));  // nothing to do, no failure
}

TEST(Logger, FormatAndContinuationLines) {
    TempWorkDir wd;
    const QString file = wd.File(QStringLiteral("vellora.log.txt"));
    // The true flag empties any existing file. Log(..., true) tags a line ERR and false tags it
    // LOG. The stamp "yyyy-mm-dd hh:mm:ss.zzz:" is 24 characters, so continuation lines of a CRLF
    // or LF split message get 24 spaces in its place.
    TLogger logger(file, true);
    logger.Log(QStringLiteral("one\r\ntwo\nthree"), true);
    logger.Log(QStringLiteral("next"), false);
    QString text;
    ASSERT_TRUE(ReadCp1251File(file, text));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    const int first = int(lines.indexOf(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}:\tERR\tone$"))));
    ASSERT_GE(first, 0) << text.toStdString();
    const QString indent(24, u' ');
    EXPECT_EQ(lines[first + 1], indent + QStringLiteral("\tERR\ttwo"));
    EXPECT_EQ(lines[first + 2], indent + QStringLiteral("\tERR\tthree"));
    EXPECT_TRUE(lines[first + 3].endsWith(QStringLiteral(":\tLOG\tnext")));
    // A new logger with the erase flag starts the file anew.
    TLogger again(file, true);
    // Opening again with the erase flag drops the earlier lines.
    again.Log(QStringLiteral("fresh"), false);
    ASSERT_TRUE(ReadCp1251File(file, text));
    EXPECT_FALSE(text.contains(QStringLiteral("three")));
    // Disabled: nothing written. Unwritable path: no exception.
    TLogger off(file, false);
    // With Enabled false, the message is not written to the file.
    off.Enabled = false;
    off.Log(QStringLiteral("hidden"), false);
    ASSERT_TRUE(ReadCp1251File(file, text));
    EXPECT_FALSE(text.contains(QStringLiteral("hidden")));
    TLogger bad(wd.File(QStringLiteral("no/dir/x.log.txt")), false);
    bad.Log(QStringLiteral("lost"), false);
}

TEST(Logger, FileNameBesideExecutableOrInWorkFolder) {
    TempWorkDir wd;
    // The log goes beside the executable as name.log.txt when that folder exists; otherwise it
    // goes into the work folder given as the second argument.
    EXPECT_EQ(LogFileNameFor(wd.File(QStringLiteral("vellora")), QStringLiteral("/w/")), wd.File(QStringLiteral("vellora.log.txt")));
    EXPECT_EQ(LogFileNameFor(QStringLiteral("/no/such/dir/vellora"), wd.Path()), wd.File(QStringLiteral("vellora.log.txt")));
}

TEST(Wait, EndsOnStopRequestAndRunsEvents) {
    TempWorkDir wd;
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; RunFlags().StopRequest = true; });
    // Wait has to process events, or the timer could not set the flag and the call would last the
    // full 60 s.
    Wait(60000);  // returns as soon as the timer sets the stop flag
    EXPECT_TRUE(fired);
    Wait(60000);  // stop still set: returns at once
    // The stop flag stays set until reset here, so later tests are not cut short.
    RunFlags().StopRequest = false;
}

TEST(Errors, PrefixChainsAndGuardEntry) {
    TempWorkDir wd;
    try {
        // Each Guarded level puts its name and " -- > " in front of the message of a VlError
        // passing through it, so the outer name ends up first.
        Guarded(QStringLiteral("TfrmMain.Outer"), [] {
            Guarded(QStringLiteral("common.Inner"), []() -> int { throw VlError(QStringLiteral("плохо")); });
        });
        FAIL();
    } catch (const VlError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TfrmMain.Outer -- > common.Inner -- > плохо"));
    }
    ResetJournalFirstWrite();
    // GuardEntry catches a standard exception and writes its text after "Неожиданная ошибка: " to
    // the errors file instead of rethrowing it.
    GuardEntry([] { throw std::runtime_error("boom"); });
    QString text;
    ASSERT_TRUE(ReadCp1251File(ErrorsFilePath(), text));
    EXPECT_TRUE(text.contains(QStringLiteral(": Неожиданная ошибка: boom")));
}

TEST(WorkDir, ResolveRules) {
    TempWorkDir wd;
    const QString exeDir = QStringLiteral("/opt/vellora");
    const QString start = QStringLiteral("/srv");
    // With no argument, the executable folder plus a slash is used; a WorkDir= argument naming an
    // existing folder wins, the key is matched regardless of case, and a missing or empty value
    // falls back.
    EXPECT_EQ(ResolveWorkDir(exeDir, {}, start), QStringLiteral("/opt/vellora/"));
    EXPECT_EQ(ResolveWorkDir(exeDir, {QStringLiteral("WorkDir=") + wd.Path().chopped(1)}, start), wd.Path());
    EXPECT_EQ(ResolveWorkDir(exeDir, {QStringLiteral("workdir=/no/such/folder")}, start), QStringLiteral("/opt/vellora/"));
    EXPECT_EQ(ResolveWorkDir(exeDir, {QStringLiteral("WorkDir=")}, start), QStringLiteral("/opt/vellora/"));
    // A relative folder is taken against the start folder, once.
    QDir(wd.Path()).mkpath(QStringLiteral("data/sub"));
    const QString parent = QFileInfo(wd.Path().chopped(1)).absolutePath();
    const QString name = QFileInfo(wd.Path().chopped(1)).fileName();
    // A relative value is resolved against the start folder and normalised, so "./sub/.."
    // collapses to the folder itself.
    EXPECT_EQ(ResolveWorkDir(exeDir, {QStringLiteral("WorkDir=data")}, wd.Path()), wd.Path() + QStringLiteral("data/"));
    EXPECT_EQ(ResolveWorkDir(exeDir, {QStringLiteral("WorkDir=") + name + QStringLiteral("/data/./sub/..")}, parent),
              wd.Path() + QStringLiteral("data/"));
    // "data" does not exist under the parent folder, and the value is not tried anywhere else, so
    // the executable folder is used.
    EXPECT_EQ(ResolveWorkDir(exeDir, {QStringLiteral("WorkDir=data")}, parent), QStringLiteral("/opt/vellora/"));
}
