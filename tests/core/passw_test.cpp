/*
 * Checks the password scramble: decoding of stored vectors, the 54-hex-digit form with the length
 * digit at index 3, random bytes that make two encodings of one password differ, exact output
 * under fixed random draws, longer scrambles for passwords over 15 characters, and the error
 * raised, or journalled, for a damaged scramble.
 */
#include "Errors.h"
#include "Globals.h"
#include "Passw.h"
#include "TestSupport.h"
#include "Win1251.h"
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Scrambles written by another implementation of the scramble decode to their passwords.
TEST(Passw, DecodesForeignScrambles) {
    // The vectors file is Windows-1251 text with CR LF line ends, each line a password, a TAB and
    // its scramble; exactly seven lines are expected.
    const QStringList lines = FromCp1251(ReadTestData(u"app/passw_vectors.txt"_s)).split(u"\r\n"_s, Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 7);
    for (const QString &line : lines) {
        const QString password = line.section(u'\t', 0, 0);
        const QString scramble = line.section(u'\t', 1, 1);
        EXPECT_EQ(DecodePass(scramble), password) << scramble.toStdString();
    }
}

TEST(Passw, FormAndRoundTrip) {
    const QRegularExpression hex54(u"^[0-9A-F]{54}$"_s);
    for (const QString &p : {u"1"_s, u"пароль"_s, u"exactly15chars!"_s, u"  blanks  "_s}) {
        const QString s1 = EncodePass(p), s2 = EncodePass(p);
        EXPECT_TRUE(hex54.match(s1).hasMatch()) << s1.toStdString();
        EXPECT_EQ(s1.mid(3, 1), QString::number(p.size(), 16).toUpper());
        EXPECT_EQ(DecodePass(s1), p);
        EXPECT_EQ(DecodePass(s2), p);
        EXPECT_NE(s1, s2);  // random bytes: two encodings differ
    }
    EXPECT_EQ(EncodePass(QString()), QString());
    EXPECT_EQ(DecodePass(QString()), QString());
}

TEST(Passw, ExactBytesWithKnownRandomNumbers) {
    // a = 0x10, b = 0x20, digit 7, padding 0x01: "ab" → 'a'^b = 0x41, 'b'^a = 0x72.
    QList<int> draws = {0x10, 0x20, 7};
    // Draws come from the list in order and then 1 for every later draw, so every padding byte is
    // 0x01; the argument passed to the draw function is ignored.
    const QString s = EncodePassWith(u"ab"_s, [&](int) { return draws.isEmpty() ? 1 : draws.takeFirst(); });
    EXPECT_EQ(s, u"107241722001010101010101010101010101010101010101010101"_s);
}

// Passwords longer than 15 characters are kept whole; older readers see the first 15.
TEST(Passw, LongPasswordsKeptWhole) {
    const QString p20 = u"abcdefghijklmnopqrst"_s;
    const QString s = EncodePass(p20);
    // Each character beyond 15 adds two hex digits: 20 characters give 54 + 2 * 5 = 64 digits.
    EXPECT_EQ(s.size(), 54 + 2 * 5);
    EXPECT_TRUE(IsPassScrambleLength(s));
    EXPECT_EQ(DecodePass(s), p20);
    // The first 54 digits alone still decode, to the first 15 characters.
    EXPECT_EQ(DecodePass(s.left(54)), p20.left(15));
    const QString longer = QString(100, u'Ж') + u"!"_s;
    EXPECT_EQ(DecodePass(EncodePass(longer)), longer);
    // 53 digits and 65 digits are both rejected as scramble lengths.
    EXPECT_FALSE(IsPassScrambleLength(s.left(53)));
    EXPECT_FALSE(IsPassScrambleLength(s + u"0"_s));
}

TEST(Passw, DamagedScrambleRaisesWithPrefix) {
    QString s = EncodePass(u"secret"_s);
    // A non-hex digit at index 6, texts of one and two characters, and a scramble cut to 10 digits
    // must each throw.
    for (const QString &bad : {QString(s).replace(6, 1, u'G'), u"1"_s, u"ZZ"_s, s.left(10)}) {
        try {
            DecodePass(bad);
            ADD_FAILURE() << "no exception for " << bad.toStdString();
        } catch (const VlError &e) {
            EXPECT_TRUE(e.Message().startsWith(u"Passw.DecodePass -- > "_s)) << e.Message().toStdString();
        }
    }
}

TEST(Passw, DamagedScrambleOnLoadGivesEmptyAndAJournalLine) {
    TempWorkDir dir;
    // DecodePassOrEmpty catches the error, returns an empty password and appends a journal line
    // naming the given label, here in the temporary work folder.
    EXPECT_EQ(DecodePassOrEmpty(u"XX1234"_s, u"телефон 3"_s), QString());
    QFile f(ErrorsFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString journal = FromCp1251(f.readAll());
    EXPECT_TRUE(journal.contains(u"Пароль (телефон 3) не прочитан и оставлен пустым: Passw.DecodePass -- > "_s))
        << journal.toStdString();
    EXPECT_EQ(DecodePassOrEmpty(EncodePass(u"ok"_s), u"x"_s), u"ok"_s);
}
