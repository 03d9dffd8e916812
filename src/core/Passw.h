#pragma once
// The reversible scramble in which passwords are kept in the settings files.
//
// A password of up to 15 characters is written as 54 upper-case hexadecimal characters:
// byte a, one random digit, the digit of the length n, the n Windows-1251 bytes of the
// password XOR b (odd positions) or XOR a (even positions), byte b, then 24 - n random
// bytes. Readers of that form look only at the characters they need.
//
// A longer password keeps that 54-character form for its first 15 characters (so older
// readers see the first 15) and appends two hexadecimal characters per further byte, the
// byte XOR b (odd positions counted from 16) or XOR a (even positions). DecodePass knows the
// long form by its length: more than 54 characters, an even count, and length digit "F".
#include <QString>
#include <functional>

// Empty text gives empty text. Never fails for valid text.
QString EncodePass(const QString &password);
// Raises VlError "Passw.DecodePass -- > …" when a character it needs is not hexadecimal or
// the text is too short.
QString DecodePass(const QString &scramble);

// DecodePass for a settings load: a damaged scramble gives an empty password, an error
// line in the program log and a line in the error journal naming `where` (the slot or the
// key); nothing is raised.
QString DecodePassOrEmpty(const QString &scramble, const QString &where);

// True for a text DecodePass reads as the 54-character form or the long form.
bool IsPassScrambleLength(const QString &scramble);

// Tests: EncodePass with the random numbers drawn from `random(bound)` (0 … bound - 1).
QString EncodePassWith(const QString &password, const std::function<int(int)> &random);
