/*
 * Gathers helpers used across the program: an error journal with a banner per run, a wait that
 * keeps the Qt event loop running, and many small text, number, date, colour and image
 * conversions. The only shared state is g_journalFirstWrite, which makes the first journal write
 * of a run add a banner; ResetJournalFirstWrite raises it again. Text goes to files as
 * Windows-1251, and whole-file rewrites go through WriteFileAtomic so a failed write leaves the
 * old file whole. Journal helpers rethrow errors with a function prefix, and JournalError swallows
 * them.
 */
#include "common.h"
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include "Errors.h"
#include "Globals.h"
#include "SetupModel.h"
#include "TLogger.h"
#include "Win1251.h"
#include <QBuffer>
#include <QDate>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QThread>
#include <cmath>
#include <cstdio>
#include <zlib.h>

namespace {
// One flag for all journal files: the banner goes to whichever file is written first in a run, and
// otherwise only to files that did not exist yet.
bool g_journalFirstWrite = true;
const QString kStars = QString(142, u'*');
}  // namespace

void ResetJournalFirstWrite() { g_journalFirstWrite = true; }

void JournalError(const QString &text) {
    // Logged before the journal write, so the text survives when that write throws.
    Log(text, true);
    try {
        AppendStringToFile(text, ErrorsFilePath());
    } catch (...) {
        // the journal could not be written; the log line is all there is
    }
}

void AppendStringToFile(const QString &text, const QString &file) {
    // Such texts are dropped silently: nothing is written and nothing is raised.
    if (text.contains(QStringLiteral("Access violation at address"))) return;
    try {
        // Checked before opening, because opening with Append creates the file and would hide that
        // it was new.
        const bool existed = QFileInfo::exists(file);
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            throw VlError(QStringLiteral("Не удалось открыть файл \"%1\": %2").arg(file, f.errorString()));
        QString out;
        if (g_journalFirstWrite || !existed) {
            out += QStringLiteral("\r\n") + kStars + QStringLiteral("\r\n") + ProgramName() + u' ' +
                   VersionText() + QStringLiteral("\r\n") + WindowsVersionText() + QStringLiteral("\r\n\r\n");
            g_journalFirstWrite = false;
        }
        out += DateTimeToText(Now()) + QStringLiteral(": ") + text + QStringLiteral("\r\n");
        const QByteArray bytes = ToCp1251(out);
        // A short write counts as failure.
        if (f.write(bytes) != bytes.size())
            throw VlError(QStringLiteral("Не удалось записать в файл \"%1\": %2").arg(file, f.errorString()));
    } catch (...) {
        // The catch-all also catches the VlError thrown above and rethrows it with this function's
        // prefix.
        RethrowWithPrefix(QStringLiteral("common.AppendStringToFile"));
    }
}

void TruncateFile(const QString &file) {
    try {
        QFile f(file);
        if (!f.exists() || !f.open(QIODevice::ReadOnly)) return;
        const QByteArray all = f.readAll();
        f.close();
        QList<QByteArray> lines = all.split('\n');
        // A file ending in a newline splits into an empty last piece; dropping it keeps the count
        // to real lines, so 1001 lines keep the last 1000.
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        if (lines.size() <= 1000) return;
        lines = lines.mid(lines.size() - 1000);
        QByteArray out;
        // Each kept line gets '\n' back; lines that ended in CRLF still hold their '\r', so their
        // line ends survive.
        for (const QByteArray &l : lines) out += l + '\n';
        QString err;
        if (!WriteFileAtomic(file, out, &err)) throw VlError(err);
    } catch (...) {
        RethrowWithPrefix(QStringLiteral("common.TruncateFile"));
    }
}

void Wait(int milliseconds) {
    try {
        const quint64 start = Clock().TickMs();
        // A negative wait becomes zero and the loop does not run; the unsigned difference of the
        // two ticks is compared against the span.
        const quint64 span = quint64(qMax(0, milliseconds));
        while (Clock().TickMs() - start < span) {
            if (RunFlags().StopRequest || RunFlags().Terminating) break;
            if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // Checked again after processing events, since a handler may have asked to stop.
            if (RunFlags().StopRequest || RunFlags().Terminating) break;
            // Passes are 10 ms apart, so the wait can run over its span by about one pass plus
            // event handling.
            QThread::msleep(10);
        }
    } catch (...) {
        RethrowWithPrefix(QStringLiteral("common.Wait"));
    }
}

// A negative index or one past the last field gives def; an empty line splits into one empty
// field, so index 0 returns "".
QString TabFieldByPos(const QString &line, int index, const QString &def) {
    if (index < 0) return def;
    const QStringList fields = line.split(u'\t');
    return index < fields.size() ? fields[index] : def;
}

// Keeps limit/2 characters from each end around a five-character marker: limit 7 on "abcdefghij"
// gives "abc ... hij", which is longer than the limit.
QString ShortenMiddle(const QString &text, int limit) {
    const QString t = text.trimmed();
    if (limit < 0 || t.size() <= limit) return t;
    const int half = limit / 2;
    return t.left(half) + QStringLiteral(" ... ") + t.right(half);
}

QString ReplaceBlanks(const QString &text, const QString &with) {
    QString r = text;
    return r.replace(u' ', with);
}

QString EscapeJs(const QString &text) {
    QString r;
    r.reserve(text.size() + 8);
    // Each character is looked at once, so the backslashes added for quotes are never escaped
    // again.
    for (QChar c : text) {
        if (c == u'\\') r += QStringLiteral("\\\\");
        else if (c == u'"') r += QStringLiteral("\\\"");
        else if (c == u'\'') r += QStringLiteral("\\'");
        else r += c;
    }
    return r;
}

QString LoginWithoutSuffix(const QString &text) {
    QString t = text;
    const int n = t.size();
    // Example: "ivan #07" becomes "ivan"; n > 4 needs at least one character before the suffix,
    // and the < 128 checks admit only ASCII digits, since isDigit accepts digits of other scripts.
    if (n > 4 && t[n - 4] == u' ' && t[n - 3] == u'#' && t[n - 2].isDigit() && t[n - 1].isDigit() &&
        t[n - 2].unicode() < 128 && t[n - 1].unicode() < 128)
        t.chop(4);
    return t;
}

QString CleanLogin(const QString &text) { return EscapeJs(LoginWithoutSuffix(text)); }

QString ReplaceBadFileChars(const QString &text) {
    static const QString bad = QStringLiteral("/\\:*?\"<>|");
    QString r = text;
    for (QChar &c : r)
        if (bad.contains(c)) c = u' ';
    return r;
}

QString AbsolutePath(const QString &path) {
    // Absolute means a leading '/' or a drive letter such as "C:"; anything else gets WorkDir()
    // joined as is, with no separator added.
    if (path.startsWith(u'/') || (path.size() >= 2 && path[1] == u':')) return path;
    return WorkDir() + path;
}

QString UrlRoot(const QString &address) {
    const int p = address.indexOf(QStringLiteral("//"));
    if (p < 0) return address;
    const int slash = address.indexOf(u'/', p + 2);
    if (slash < 0) return address.left(p + 2);
    return address.left(slash + 1);
}

QString HtmlEscape(const QString &text) {
    QString r;
    r.reserve(text.size() + 16);
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': r += QStringLiteral("&amp;"); break;
        case '<': r += QStringLiteral("&lt;"); break;
        case '>': r += QStringLiteral("&gt;"); break;
        case '"': r += QStringLiteral("&quot;"); break;
        default: r += c;
        }
    }
    return r;
}

QString CrLfToText(const QString &text) {
    QString r = text;
    return r.replace(QStringLiteral("\r\n"), QStringLiteral("#13#10"));
}

QString TextToCrLf(const QString &text) {
    QString r = text;
    return r.replace(QStringLiteral("#13#10"), QStringLiteral("\r\n"));
}

bool StartsWithAny(const QString &text, const QStringList &list) {
    for (const QString &s : list)
        if (text.startsWith(s)) return true;
    return false;
}

QString XmlViewToText(const QString &text) {
    static const QString pwdOpen = QStringLiteral("<param name=\"pwd\">");
    static const QString pwdClose = QStringLiteral("</param>");
    QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    for (QString &l : lines) {
        // Every line loses its first two characters, and a line holding a whole pwd element is
        // replaced entirely by the masked element, so any other text on it is dropped.
        l = l.mid(2);
        if (l.contains(pwdOpen) && l.contains(pwdClose)) l = pwdOpen + QStringLiteral("**********") + pwdClose;
        // Done after masking, on every '&' of the line.
        l.replace(u'&', QStringLiteral("&amp;"));
    }
    return lines.join(QStringLiteral("\r\n"));
}

QString BoolToText(bool value) { return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); }

bool TextToBool(const QString &text) {
    const QString t = text.trimmed().toUpper();
    return t == QStringLiteral("TRUE") || t == QStringLiteral("YES") || t == QStringLiteral("1");
}

static bool AllDigits(const QString &t) {
    if (t.isEmpty()) return false;
    for (QChar c : t)
        if (c.unicode() < '0' || c.unicode() > '9') return false;
    return true;
}

// Examples: "+79161234567" loses '+' and then the leading 7, giving "(916) 123-4567";
// "375291234567" gives "(375 29) 123-4567". Any other input comes back unchanged, untrimmed.
QString FormatPhoneNumber(const QString &text) {
    QString t = text;
    if (t.size() == 12 && t.startsWith(u'+')) t = t.mid(1);
    if (t.size() == 11 && (t[0] == u'7' || t[0] == u'8')) t = t.mid(1);
    if (t.size() == 10 && AllDigits(t))
        return QStringLiteral("(%1) %2-%3%4").arg(t.mid(0, 3), t.mid(3, 3), t.mid(6, 2), t.mid(8, 2));
    if (t.startsWith(QStringLiteral("375")) && t.size() == 12)
        return QStringLiteral("(%1 %2) %3-%4%5")
            .arg(t.mid(0, 3), t.mid(3, 2), t.mid(5, 3), t.mid(8, 2), t.mid(10, 2));
    return text;
}

QString FirstPhoneNumber(const QString &text1, const QString &text2) {
    const QString a = text1.trimmed();
    return FormatPhoneNumber(a.isEmpty() ? text2.trimmed() : a);
}

// Worked values: 2.5 gives 150 seconds, "2:30"; 0.5 gives "00:30"; 3 gives "3:00"; 1.999 gives
// 119.94 seconds, rounded to 120, "2:00"; zero gives "". Minutes are not padded.
QString MinutesToText(double minutes) {
    if (!std::isfinite(minutes)) return QString();
    // Round the total to whole seconds first, so the seconds never reach 60.
    const double totalD = RoundHalfEven(minutes * 60.0);
    // Keeps the cast to qint64 in range.
    if (std::fabs(totalD) > 9.0e15) return QString();
    qint64 total = qint64(totalD);
    const bool neg = total < 0;
    if (neg) total = -total;
    const qint64 m = total / 60, s = total % 60;
    QString r;
    if (m != 0 && s != 0) r = QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
    else if (s != 0) r = QStringLiteral("00:%1").arg(s, 2, 10, QLatin1Char('0'));
    else if (m != 0) r = QStringLiteral("%1:00").arg(m);
    else return QString();
    return neg ? u'-' + r : r;
}

QString TrimTrailingZeros(const QString &number) {
    // Without a point nothing is cut, so "100" is not turned into "1"; "1.500" gives "1.5" and
    // "2.000" gives "2".
    if (!number.contains(u'.')) return number;
    QString r = number;
    while (r.endsWith(u'0')) r.chop(1);
    if (r.endsWith(u'.')) r.chop(1);
    return r;
}

QString RemoveZeroCents(const QString &number) {
    if (number.endsWith(QStringLiteral(".00"))) return number.left(number.size() - 3);
    return number;
}

// Only the first run of digits is grouped: "-1234567.89" has start 1, end 8, length 7, and
// separators go before the digits where the remaining count is 6 and 3, giving "-1 234 567.89".
QString GroupThousands(const QString &number) {
    qsizetype start = 0;
    while (start < number.size() && !number[start].isDigit()) ++start;
    qsizetype end = start;
    while (end < number.size() && number[end].isDigit()) ++end;
    const qsizetype len = end - start;
    if (len <= 3) return number;
    QString r;
    r.reserve(number.size() + len / 3);
    r += QStringView(number).left(start);
    for (qsizetype i = 0; i < len; ++i) {
        if (i > 0 && (len - i) % 3 == 0) r += QChar(0x00A0);
        r += number[start + i];
    }
    r += QStringView(number).mid(end);
    return r;
}

QString FormatFloat(double value, int decimals) {
    if (!std::isfinite(value)) return QStringLiteral("0");
    // Decimals are clamped to 0..15; NaN and infinities give "0" instead.
    return QString::number(value, 'f', qBound(0, decimals, 15));
}

QString MoneyToText(int decimals, double amount) {
    // A negative decimals value means four places before trimming: 2.5 gives "2.5000" and then
    // "2.5".
    return TrimTrailingZeros(FormatFloat(amount, decimals < 0 ? 4 : decimals));
}

QString MoneyToText(int decimals, Money amount) {
    return TrimTrailingZeros(amount.ToString(decimals < 0 ? 4 : decimals));
}

int DisplayDecimals() {
    // The settings model keeps the choice under its control name "cbBalanceDigits".
    switch (Setup().Int(TSetting::cbBalanceDigits)) {
    case 1: return 0;
    case 2: return 2;
    case 3: return 4;
    default: return -1;
    }
}

QString DateTimeToText(TDateTime t) {
    const QDateTime dt = DateTimeToQt(t);
    // A value exactly at midnight prints as a date only.
    if (dt.time().msecsSinceStartOfDay() == 0) return dt.toString(QStringLiteral("dd.MM.yyyy"));
    return dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString WallClockText(TDateTime t) {
    if (!std::isfinite(t)) t = 0;
    double days = std::trunc(t);
    // The whole part counts days from the base date; the fraction's magnitude is rounded to
    // milliseconds, and a fraction that rounds to a full day carries into the next day, away from
    // zero. Example: 1.5 gives the day after the base date at 12:00:00.
    qint64 ms = qint64(std::llround(std::fabs(t - days) * 86400000.0));
    if (ms >= 86400000) {
        ms -= 86400000;
        days += t < 0 ? -1 : 1;
    }
    const QDate d = QDate(1899, 12, 30).addDays(qint64(days));
    const int sec = int(ms / 1000);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", d.day(), d.month(), d.year(), sec / 3600,
                  sec / 60 % 60, sec % 60);
    return QString::fromLatin1(buf);
}

QString DateTimeToStamp(TDateTime t) { return DateTimeToQt(t).toString(QStringLiteral("yyyyMMddHHmmss")); }

TDateTime StampToDateTime(const QString &text, TDateTime def) {
    // Only exactly 14 ASCII digits forming a valid date and time are read; anything else gives
    // def.
    if (text.size() != 14 || !AllDigits(text)) return def;
    const QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyyMMddHHmmss"));
    if (!dt.isValid()) return def;
    return DateTimeFromQt(dt);
}

QString SecondsToTimeText(int seconds) {
    int h = seconds / 3600;
    // Only the hours wrap: 90061 seconds is 25 hours, printed as "00:01:01".
    if (h > 23) h = 0;
    const int n = (seconds / 60) % 60, s = seconds % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(n, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'));
}

bool TimeTextToSeconds(const QString &text, int &seconds) {
    const QStringList parts = text.trimmed().split(u':');
    // Accepts "h:m" or "h:m:s", each part a non-negative number within the clock's ranges.
    if (parts.size() < 2 || parts.size() > 3) return false;
    int v[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok);
        if (!ok || v[i] < 0) return false;
    }
    if (v[0] > 23 || v[1] > 59 || v[2] > 59) return false;
    seconds = v[0] * 3600 + v[1] * 60 + v[2];
    // Whole-minute results get one second added: "12:00" gives 43201, not 43200.
    if (seconds % 60 == 0) seconds += 1;
    return true;
}

void AppendScheduleSecond(QList<int> &list, const QString &time) {
    int s = 0;
    // Times that do not parse are skipped without notice.
    if (TimeTextToSeconds(time, s)) list.append(s);
}

QString WindowsVersionText() {
    const QString kv = QSysInfo::kernelVersion();
    const QStringList p = kv.split(u'.');
    auto part = [&](int i) { return i < p.size() ? p[i].toInt() : 0; };
    if (kv.isEmpty()) return QString();
    // PlatformId is always 2 and CSDVersion carries the product name; an empty kernel version
    // gives an empty text.
    return QStringLiteral("WVI: MajorVersion=%1, MinorVersion=%2, BuildNumber=%3, PlatformId=%4, CSDVersion=%5")
        .arg(part(0)).arg(part(1)).arg(part(2)).arg(2).arg(QSysInfo::prettyProductName());
}

QString BeeCreateSessionID(int length) {
    static const QString chars = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");
    QString r;
    // Each character is drawn independently from 36 digits and lowercase letters by Qt's global
    // generator.
    for (int i = 0; i < length; ++i) r += chars[int(QRandomGenerator::global()->bounded(chars.size()))];
    return r;
}

QString InvertedHex(const QString &text) {
    const QByteArray bytes = ToCp1251(text);
    QString r;
    // Each Windows-1251 byte becomes two uppercase hex digits of 255 minus the byte: 0x41 gives
    // "BE".
    for (char c : bytes) r += QStringLiteral("%1").arg(255 - quint8(c), 2, 16, QLatin1Char('0')).toUpper();
    return r;
}

QString ColorToHexRGB(quint32 color) {
    // Reorders 0x00BBGGRR into "RRGGBB": 0x0000FF80 gives "80FF00".
    const int r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    return QStringLiteral("%1%2%3")
        .arg(r, 2, 16, QLatin1Char('0'))
        .arg(g, 2, 16, QLatin1Char('0'))
        .arg(b, 2, 16, QLatin1Char('0'))
        .toUpper();
}

quint32 LightenColor(quint32 color, int percent) {
    // Moves each channel toward 255 by the given percent of its gap, in integer steps: 100 at 50%
    // gives 100 + 155*50/100 = 177; results are clamped to 0..255.
    auto up = [percent](int c) { return c + (255 - c) * percent / 100; };
    const int r = up(color & 0xFF), g = up((color >> 8) & 0xFF), b = up((color >> 16) & 0xFF);
    return quint32(qBound(0, r, 255)) | (quint32(qBound(0, g, 255)) << 8) | (quint32(qBound(0, b, 255)) << 16);
}

int CountMonitoredPhones() {
    int n = 0;
    // Slots are numbered from 1 to PhoneSlotCount inclusive.
    for (int i = 1; i <= PhoneSlotCount; ++i)
        if (PhonePointer(i).Monitor) ++n;
    return n;
}

qint64 FileSizeOf(const QString &file) {
    QFile f(file);
    // -1 marks a file that cannot be opened.
    if (!f.open(QIODevice::ReadOnly)) return -1;
    return f.size();
}

bool SaveTextToFile(const QString &text, const QString &file) {
    QString t = text;
    // Folding CRLF to LF before expanding every LF keeps existing CRLF pairs from being doubled; a
    // final CRLF is then ensured.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
    if (!t.endsWith(QStringLiteral("\r\n"))) t += QStringLiteral("\r\n");
    return WriteCp1251FileAtomic(file, t);
}

QString TempFileName() {
    // The name joins the millisecond tick and a random number below 1000.
    return QDir::tempPath() + u'/' + QString::number(Clock().TickMs()) +
           QString::number(QRandomGenerator::global()->bounded(1000)) + QStringLiteral(".tmp");
}

QString ResourceToFile(const QString &file, const QString &resource) {
    QFile res(resource);
    if (!res.open(QIODevice::ReadOnly)) return QStringLiteral("Ресурс не найден: ") + resource;
    QString err;
    if (!WriteFileAtomic(file, res.readAll(), &err)) return err;
    return QString();
}

bool LoadPictureFile(QImage &image, const QString &file) {
    QImage img(file);
    if (img.isNull()) return false;
    image = img.convertToFormat(QImage::Format_ARGB32);
    return true;
}

// Saves the image as BMP into memory, deflates it with zlib and writes the packed bytes as
// uppercase hex; a failed compression gives an empty text.
QString BitmapToText(const QImage &bitmap) {
    QByteArray raw;
    QBuffer buf(&raw);
    buf.open(QIODevice::WriteOnly);
    bitmap.save(&buf, "BMP");
    uLongf len = compressBound(uLong(raw.size()));
    QByteArray packed(int(len), '\0');
    if (compress2(reinterpret_cast<Bytef *>(packed.data()), &len, reinterpret_cast<const Bytef *>(raw.constData()),
                  uLong(raw.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return QString();
    packed.resize(int(len));
    return QString::fromLatin1(packed.toHex().toUpper());
}

bool TextToBitmap(const QString &text, QImage &bitmap) {
    const QByteArray packed = QByteArray::fromHex(text.toLatin1());
    if (packed.isEmpty()) return false;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
    zs.avail_in = uInt(packed.size());
    QByteArray out;
    char chunk[16384];
    int rc = Z_OK;
    // Inflates in 16 KiB pieces while inflate reports progress; output past 64 MiB is refused, and
    // only a stream that reaches its end counts as success.
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(chunk, int(sizeof chunk - zs.avail_out));
        if (out.size() > 64 * 1024 * 1024) { rc = Z_DATA_ERROR; break; }
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) return false;
    QImage img;
    if (!img.loadFromData(out)) return false;
    bitmap = img;
    return true;
}

bool InstallQtTranslations() {
    auto *app = QCoreApplication::instance();
    if (!app) return false;
    // Parented to the application so it lives as long as the application; deleted at once when
    // Qt's Russian translation is not found.
    auto *tr = new QTranslator(app);
    if (!tr->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete tr;
        return false;
    }
    return QCoreApplication::installTranslator(tr);
}
