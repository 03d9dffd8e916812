#pragma once
// Common helpers: journals, the message-pumping wait, text, number, date, colour and file
// conversions used across the program.
#include "MyTypes.h"
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

// --- journals -----------------------------------------------------------------------
// Appends "dd.mm.yyyy hh:nn:ss: " + text to a journal file (the error journal "Errors.txt").
// Texts containing "Access violation at address" are never written.
void AppendStringToFile(const QString &text, const QString &file);
// Logs the text as an error and appends it to the error journal ("Errors.txt"); when the
// journal cannot be written the log line is all there is.
void JournalError(const QString &text);
// Keeps the last 1000 lines of the file.
void TruncateFile(const QString &file);
// Marks the next journal write as the first of the run (tests).
void ResetJournalFirstWrite();

// --- waiting ------------------------------------------------------------------------
// Processes events until the time has passed, StopRequest is set or the program closes.
void Wait(int milliseconds);

// --- texts and numbers --------------------------------------------------------------
QString TabFieldByPos(const QString &line, int index, const QString &def);
QString ShortenMiddle(const QString &text, int limit);
QString ReplaceBlanks(const QString &text, const QString &with);
QString EscapeJs(const QString &text);
// The login without its duplicate-login suffix (a blank, "#" and two digits at the end).
QString LoginWithoutSuffix(const QString &text);
// LoginWithoutSuffix, escaped for a script string (EscapeJs).
QString CleanLogin(const QString &text);
QString ReplaceBadFileChars(const QString &text);
QString AbsolutePath(const QString &path);
QString UrlRoot(const QString &address);
QString HtmlEscape(const QString &text);
QString CrLfToText(const QString &text);
QString TextToCrLf(const QString &text);
bool StartsWithAny(const QString &text, const QStringList &list);
QString XmlViewToText(const QString &text);
QString BoolToText(bool value);
bool TextToBool(const QString &text);
QString FormatPhoneNumber(const QString &text);
QString FirstPhoneNumber(const QString &text1, const QString &text2);
// Whole seconds first, then minutes and seconds (never "2:60").
QString MinutesToText(double minutes);
QString TrimTrailingZeros(const QString &number);
QString RemoveZeroCents(const QString &number);
QString MoneyToText(int decimals, double amount);
QString MoneyToText(int decimals, Money amount);
// [Hint Window] "Digits": automatic → -1, otherwise 0, 2 or 4.
int DisplayDecimals();
// The integer part's thousands grouped with a no-break space ("-123456.78" → "-123 456.78").
QString GroupThousands(const QString &number);
// "%.*f" with "." as separator.
QString FormatFloat(double value, int decimals);
QString DateTimeToText(TDateTime t);
// "dd.mm.yyyy hh:nn:ss", split into date and time of day as DateTimeToQt does. The value
// already is the local wall-clock time, so it is spelled out directly, without the time-zone
// lookups of QDateTime (tables of a thousand rows format one per row).
QString WallClockText(TDateTime t);
QString DateTimeToStamp(TDateTime t);
TDateTime StampToDateTime(const QString &text, TDateTime def);
QString SecondsToTimeText(int seconds);
bool TimeTextToSeconds(const QString &text, int &seconds);
void AppendScheduleSecond(QList<int> &list, const QString &time);
QString WindowsVersionText();
QString BeeCreateSessionID(int length);
// Qt's own texts (standard buttons of message boxes and dialogs) in Russian, like the rest of
// the program: installs Qt's Russian translation when the system has it. False when it does not.
bool InstallQtTranslations();
QString InvertedHex(const QString &text);
// Colours are 0x00BBGGRR.
QString ColorToHexRGB(quint32 color);
quint32 LightenColor(quint32 color, int percent);
int CountMonitoredPhones();

// --- files --------------------------------------------------------------------------
qint64 FileSizeOf(const QString &file);
bool SaveTextToFile(const QString &text, const QString &file);
QString TempFileName();
// Writes a resource (":/name") to a file; an error comes back as text, empty on success.
QString ResourceToFile(const QString &file, const QString &resource);
bool LoadPictureFile(QImage &image, const QString &file);
QString BitmapToText(const QImage &bitmap);
bool TextToBitmap(const QString &text, QImage &bitmap);
