#pragma once
// The small text helpers every page parser cuts its figures with, and the number and
// time converters they share. Positions are 1-based; 0 means "not found".
// Case-insensitive searches lower-case both sides, Cyrillic letters included.
#include "MyTypes.h"
#include <QString>

// --- number conversion with "." as the decimal separator -----------------------------
// A text number: optional blanks, optional sign, digits with at most one ".", an optional
// exponent, optional blanks. False on anything else.
bool TextToFloat(const QString &text, double &out);
double StrToFloatDef(const QString &text, double def);
// Optional leading blanks, optional sign, decimal digits ("$" before hexadecimal digits);
// must fit 32 bits.
bool TextToInt(const QString &text, qint32 &out);
qint32 StrToIntDef(const QString &text, qint32 def);
// A text number as exact money (decimal text), or through a double when it has an
// exponent. False on anything else.
bool TextToMoney(const QString &text, Money &out);

// Removes every character with a code of 32 or less at both ends (not the no-break space).
QString TrimCtl(const QString &text);
// Lower-cases letter by letter (length is kept, so positions stay valid).
QString LowerText(const QString &text);
// 0-based position of sub in text ignoring case, -1 when absent or sub empty.
qsizetype IndexOfText(const QString &sub, const QString &text, qsizetype from = 0);

// --- BalanceParser_Common ------------------------------------------------------------
QString HtmlToStr(const QString &text);
QString RemoveTags(const QString &text);
bool IsTagMarker(const QString &marker);
QString GetStringParam(const QString &text, const QString &start, const QString &end,
                       const QString &def = QString());
QString GetStringParam2(const QString &text, const QString &start, const QString &end,
                        const QString &def = QString());
Money GetSingleParam(const QString &text, const QString &start, const QString &end, double def);
qint32 GetIntegerParam(const QString &text, const QString &start, const QString &end, qint32 def);
void SplitSeconds(qint32 seconds, qint32 &minutes, qint32 &secondsLeft);

// --- converters ----------------------------------------------------------------------
int PosText(const QString &sub, const QString &text);
QString CutBetween(const QString &text, const QString &start, const QString &end,
                   const QString &def = QString());
Money StrToMoneyDef(const QString &text, Money def);
void ParseHmsToMinutes(const QString &text, qint32 &minutes, qint32 &seconds);
// Leaves both results unchanged on a text of unexpected length.
void ParseClockToMinutes(const QString &text, qint32 &minutes, qint32 &seconds);
void SplitMinSec(const QString &text, qint32 &first, qint32 &second);
double MinSecToMinutes(const QString &text);
void SplitFractionalMinutes(double value, qint32 &minutes, qint32 &seconds);
QString GetXmlTagValue(const QString &text, const QString &tag);
