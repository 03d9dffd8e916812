/*
 * Implements the reversible password scramble whose layout the header describes. EncodePassWith
 * turns the password into Windows-1251 bytes, XOR-masks them and pads the text with random hex,
 * while DecodePass reads back only the positions it needs. HexDigit and ByteAt read hexadecimal at
 * 1-based positions and raise VlError on short or non-hexadecimal text. Both entry points rethrow
 * failures with their function name as prefix; DecodePassOrEmpty instead logs them, writes them to
 * the error journal and returns empty text.
 */
#include "Passw.h"
#include "Errors.h"
#include "Globals.h"
#include "TLogger.h"
#include "Win1251.h"
#include "common.h"
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace {

constexpr int ShortLimit = 15;
constexpr int ShortLength = 54;

QString HexByte(int b) { return QStringLiteral("%1").arg(b & 0xFF, 2, 16, QLatin1Char('0')).toUpper(); }

// Positions are 1-based to match the layout's character count; any position outside the text
// raises rather than reading past it.
int HexDigit(const QString &s, int pos1) {  // pos1: 1-based position
    if (pos1 < 1 || pos1 > s.size())
        throw VlError(u"Текст пароля слишком короткий (%1 символов)"_s.arg(s.size()));
    const QChar c = s[pos1 - 1];
    if (c >= u'0' && c <= u'9') return c.unicode() - '0';
    if (c >= u'A' && c <= u'F') return c.unicode() - 'A' + 10;
    if (c >= u'a' && c <= u'f') return c.unicode() - 'a' + 10;
    throw VlError(u"'%1' не является шестнадцатеричной цифрой (позиция %2)"_s.arg(c).arg(pos1));
}

int ByteAt(const QString &s, int pos1) { return HexDigit(s, pos1) * 16 + HexDigit(s, pos1 + 1); }

}  // namespace

QString EncodePassWith(const QString &password, const std::function<int(int)> &random) {
    try {
        if (password.isEmpty()) return QString();
        const QByteArray bytes = ToCp1251(password);
        // Only the first 15 bytes go into the short form, because the length is a single
        // hexadecimal digit.
        const int n = int(std::min<qsizetype>(bytes.size(), ShortLimit));
        const int a = random(255);
        const int b = random(255);
        QString out = HexByte(a);
        out += QString::number(random(16), 16).toUpper();
        out += QString::number(n, 16).toUpper();
        // Byte i uses mask b at odd i and a at even i, written as two hexadecimal characters.
        for (int i = 1; i <= n; ++i) out += HexByte(quint8(bytes[i - 1]) ^ (i % 2 ? b : a));
        out += HexByte(b);
        // The padding makes the short form 54 characters: 2 + 1 + 1 + 2n + 2 + 2(24 - n) = 54 for
        // every n.
        for (int i = 0; i < 24 - n; ++i) out += HexByte(random(255));
        // The long form: the bytes after the 15th.
        for (int j = 1; ShortLimit + j <= bytes.size(); ++j)
            out += HexByte(quint8(bytes[ShortLimit + j - 1]) ^ (j % 2 ? b : a));
        return out;
    } catch (...) {
        RethrowWithPrefix(u"Passw.EncodePass"_s);
    }
}

QString EncodePass(const QString &password) {
    return EncodePassWith(password, [](int bound) { return int(QRandomGenerator::global()->bounded(bound)); });
}

bool IsPassScrambleLength(const QString &scramble) {
    if (scramble.size() == ShortLength) return true;
    return scramble.size() > ShortLength && (scramble.size() - ShortLength) % 2 == 0 &&
           scramble[3].toUpper() == u'F';
}

QString DecodePass(const QString &scramble) {
    try {
        if (scramble.isEmpty()) return QString();
        const int a = ByteAt(scramble, 1);
        // The length digit is character 4, after byte a (1–2) and the random digit (3).
        const int n = HexDigit(scramble, 4);
        // b follows the n data bytes: with n = 3 the data fill characters 5..10 and b starts at 11
        // = 2·3 + 5.
        const int b = ByteAt(scramble, 2 * n + 5);
        QByteArray bytes;
        // Data byte i starts at character 2i + 3, so byte 1 is at 5.
        for (int i = 1; i <= n; ++i) bytes.append(char(ByteAt(scramble, 2 * i + 3) ^ (i % 2 ? b : a)));
        // The tail is read only when the length digit is F; (size - 54) / 2 bytes follow, the
        // first at character 55.
        if (n == ShortLimit && scramble.size() > ShortLength && (scramble.size() - ShortLength) % 2 == 0) {
            const int extra = int(scramble.size() - ShortLength) / 2;
            for (int j = 1; j <= extra; ++j)
                bytes.append(char(ByteAt(scramble, ShortLength + 2 * j - 1) ^ (j % 2 ? b : a)));
        }
        return FromCp1251(bytes);
    } catch (...) {
        RethrowWithPrefix(u"Passw.DecodePass"_s);
    }
}

QString DecodePassOrEmpty(const QString &scramble, const QString &where) {
    try {
        return DecodePass(scramble);
    } catch (...) {
        const QString text = u"Пароль (%1) не прочитан и оставлен пустым: %2"_s.arg(
            where, ExceptionMessage(std::current_exception()));
        Log(text, true);
        try {
            // A failed journal write is ignored so that the fallback still returns an empty
            // password.
            AppendStringToFile(text, ErrorsFilePath());
        } catch (...) {
        }
        return QString();
    }
}
