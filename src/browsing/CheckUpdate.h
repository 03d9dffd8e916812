#pragma once
// The update check: where the version file lies, what its answer means, what a silent check
// does with it, and the check of an offered download (stated size and SHA-256).
#include <QByteArray>
#include <QString>
#include <QUrl>

// The version file of the update server: server address + "/updates/Vellora.txt".
QString VersionFileAddress(const QString &server);
// The maker's page about new versions: page address + "/vellora/new.shtml".
QString NewVersionPageAddress(const QString &makers);
// The address asked: the version file + ("&" when it has a query, else "?") + "r=" + random.
QString VersionRequestAddress(const QString &versionFile, int random);

// The version file's lines "key=value" (keys without regard to case; the first one wins).
struct TVersionFile {
    QString Version;  // "Version"
    QString File;     // "File": the offered download (optional)
    qint64 Size = -1; // "Size": its length in bytes, -1 when not stated or not a number
    QString Sha256;   // "SHA256": its checksum, 64 hexadecimal digits, lower case
    bool Recognised() const { return !Version.isEmpty(); }
    // A download is offered only with all three of File, Size and SHA256.
    bool OffersDownload() const;
};
TVersionFile ParseVersionFile(const QString &text);

enum class TUpdateResult { Unrecognised, Latest, Newer };
TUpdateResult CompareWithOwnVersion(const TVersionFile &file, const QString &ownVersion);

// What the check window does with an answer.
struct TUpdateDecision {
    bool WriteLastRequest = false;  // [Updates] "LastRequest" := now
    bool WriteLastKnown = false;    // [Updates] "LastKnownVer" := the version
    bool Show = false;              // show the result (a silent check shows it centred)
    bool Close = false;             // a silent check ends quietly
    QString Text;                   // the result text
};
TUpdateDecision DecideUpdateResult(const TVersionFile &file, const QString &ownVersion, bool silent,
                                   const QString &lastKnownVersion);

// The address of the offered download, resolved against the version file's; empty unless it
// is http or https.
QUrl DownloadAddress(const QString &versionFile, const QString &file);
// The file name the download is kept under: the address's last part with characters not
// allowed in file names replaced; "Vellora-update" when nothing is left.
QString DownloadFileName(const QUrl &address);
// True when the bytes have the stated size and SHA-256; otherwise why not.
bool VerifyDownload(const QByteArray &bytes, qint64 size, const QString &sha256, QString *why);

// [Updates] "LastRequest" is kept as "dd.mm.yyyy hh:nn:ss" (local time); a day count
// (the file of an older build) is read as well. 0 when missing or not a time.
QString LastRequestToText(double when);
double LastRequestFromText(const QString &text);
