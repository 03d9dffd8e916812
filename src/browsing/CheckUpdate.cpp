/*
 * Builds the update-check addresses, parses the server's version file into a TVersionFile, and
 * turns it into a TUpdateDecision for the check window. When the parsed file offers a download,
 * DownloadAddress resolves it against the version file's address, DownloadFileName picks the local
 * name and VerifyDownload checks the fetched bytes against the stated Size and SHA256.
 * LastRequestToText and LastRequestFromText keep the time of the last check as text. No state is
 * shared between calls.
 */
#include "CheckUpdate.h"
#include "MyTypes.h"
#include "common.h"
#include <QDateTime>
#include <cmath>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace {
QString Joined(const QString &base, const QString &path) {
    QString b = base.trimmed();
    while (b.endsWith(u'/')) b.chop(1);
    return b + path;
}
}  // namespace

QString VersionFileAddress(const QString &server) { return Joined(server, u"/updates/Vellora.txt"_s); }
QString NewVersionPageAddress(const QString &makers) { return Joined(makers, u"/vellora/new.shtml"_s); }

QString VersionRequestAddress(const QString &versionFile, int random) {
    return versionFile + (versionFile.contains(u'?') ? u'&' : u'?') + QString::asprintf("r=%d", random);
}

// Sha256 is only ever set after matching 64 lower-case hex digits, so checking its length is
// enough here.
bool TVersionFile::OffersDownload() const { return !File.isEmpty() && Size >= 0 && Sha256.size() == 64; }

TVersionFile ParseVersionFile(const QString &text) {
    TVersionFile f;
    QStringList seen;
    static const QRegularExpression hex(u"^[0-9a-f]{64}$"_s);
    for (const QString &raw : text.split(QRegularExpression(u"\r\n|\r|\n"_s))) {
        const qsizetype eq = raw.indexOf(u'=');
        // A result of -1 skips lines without "=". A result of 0 skips lines whose key would be
        // empty.
        if (eq <= 0) continue;
        const QString key = raw.left(eq).trimmed().toLower();
        const QString value = raw.mid(eq + 1).trimmed();
        // The first line of a key wins even when its value was unusable, so a bad first "Size"
        // keeps -1 and any later "Size" line is ignored.
        if (seen.contains(key)) continue;
        seen << key;
        if (key == u"version"_s) f.Version = value;
        else if (key == u"file"_s) f.File = value;
        else if (key == u"size"_s) {
            bool ok = false;
            const qint64 n = value.toLongLong(&ok);
            // A negative number or anything that is not a number is stored as -1.
            f.Size = ok && n >= 0 ? n : -1;
        } else if (key == u"sha256"_s) {
            const QString h = value.toLower();
            // The value is lowered before matching, so upper-case digits are accepted. A malformed
            // hash leaves Sha256 empty.
            if (hex.match(h).hasMatch()) f.Sha256 = h;
        }
    }
    return f;
}

TUpdateResult CompareWithOwnVersion(const TVersionFile &file, const QString &ownVersion) {
    if (!file.Recognised()) return TUpdateResult::Unrecognised;
    // The comparison is only equality, ignoring case. Any other non-empty version text is reported
    // as Newer, and no version ordering is worked out.
    return file.Version.compare(ownVersion, Qt::CaseInsensitive) == 0 ? TUpdateResult::Latest : TUpdateResult::Newer;
}

TUpdateDecision DecideUpdateResult(const TVersionFile &file, const QString &ownVersion, bool silent,
                                   const QString &lastKnownVersion) {
    TUpdateDecision d;
    switch (CompareWithOwnVersion(file, ownVersion)) {
    case TUpdateResult::Unrecognised:
        d.Text = u"От сервера получен нераспознанный ответ"_s;
        d.Close = silent;
        d.Show = !silent;
        break;
    case TUpdateResult::Latest:
        d.WriteLastRequest = true;
        d.Text = u"У Вас установлена последняя версия!"_s;
        d.Close = silent;
        d.Show = !silent;
        break;
    case TUpdateResult::Newer:
        d.WriteLastRequest = true;
        d.Text = u"Обнаружена новая версия: "_s + file.Version;
        // A silent check speaks up only for a version it has not yet seen. With last known "2.1"
        // and file "2.2" it writes and shows. Run again with "2.2" stored, it closes quietly.
        if (silent) {
            d.WriteLastKnown = lastKnownVersion != file.Version;
            d.Show = d.WriteLastKnown;
            d.Close = !d.WriteLastKnown;
        } else {
            d.Show = true;
        }
        break;
    }
    return d;
}

QUrl DownloadAddress(const QString &versionFile, const QString &file) {
    const QUrl url = QUrl(versionFile).resolved(QUrl(file));
    const QString scheme = url.scheme().toLower();
    // The empty QUrl is how the caller learns the address was refused.
    if (!url.isValid() || (scheme != u"http"_s && scheme != u"https"_s) || url.host().isEmpty()) return {};
    return url;
}

QString DownloadFileName(const QUrl &address) {
    QString name = ReplaceBadFileChars(address.fileName()).trimmed();
    if (name.isEmpty() || name == u"."_s || name == u".."_s) name = u"Vellora-update"_s;
    return name;
}

bool VerifyDownload(const QByteArray &bytes, qint64 size, const QString &sha256, QString *why) {
    // The size is checked first, which costs nothing and gives its own reason. Only bytes of the
    // right length get hashed.
    if (bytes.size() != size) {
        if (why) *why = u"размер файла %1 байт вместо объявленных %2"_s.arg(bytes.size()).arg(size);
        return false;
    }
    const QString actual = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    // toHex yields lower case, so the stated sum is lowered before comparing.
    if (actual != sha256.toLower()) {
        if (why) *why = u"контрольная сумма SHA-256 не совпадает с объявленной"_s;
        return false;
    }
    return true;
}

QString LastRequestToText(double when) { return DateTimeToQt(when).toString(u"dd.MM.yyyy HH:mm:ss"_s); }

double LastRequestFromText(const QString &text) {
    const QString t = text.trimmed();
    // Empty text means no check yet and reads as 0.
    if (t.isEmpty()) return 0;
    const QDateTime dt = QDateTime::fromString(t, u"dd.MM.yyyy HH:mm:ss"_s);
    if (dt.isValid()) return DateTimeFromQt(dt);
    bool ok = false;
    const double days = t.toDouble(&ok);
    // A bare number is taken as a day count. A non-finite or unreadable value reads as 0.
    return ok && std::isfinite(days) ? days : 0;
}
