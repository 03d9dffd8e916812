/*
 * Appends timestamped lines to a log file, opening and closing the file on every call, with each
 * write encoded as Windows-1251. The first write of a logger instance adds a banner with program
 * name, version and system version, and with eraseFlag starts the file anew instead of appending.
 * One process-wide logger lives in a static unique_ptr that CreateLogger replaces and
 * DestroyLogger releases; the free Log() hands each line to an installed sink when there is one,
 * else to that logger, and drops it when neither exists.
 */
#include "TLogger.h"
#include "Globals.h"
#include "MyTypes.h"
#include "Win1251.h"
#include "common.h"
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <memory>

TLogger::TLogger(const QString &fileName, bool eraseFlag) : m_fileName(fileName), m_erase(eraseFlag) {}

void TLogger::Log(const QString &text, bool isError) {
    if (!Enabled) return;
    try {
        QFile f(m_fileName);
        // A missing file, or the first write of a logger created with erase set, is truncated;
        // every other write appends.
        const bool fresh = !f.exists() || (m_erase && m_firstWrite);
        if (!f.open(fresh ? (QIODevice::WriteOnly | QIODevice::Truncate) : (QIODevice::WriteOnly | QIODevice::Append))) {
            // The failure is reported on stderr only once per logger: m_firstWrite is cleared even
            // here, so later failures stay silent and a later successful write gets no banner.
            if (m_firstWrite)
                std::fprintf(stderr, "vellora: cannot write the log \"%s\": %s\n", qPrintable(m_fileName),
                             qPrintable(f.errorString()));
            m_firstWrite = false;
            return;
        }
        QString out;
        if (m_firstWrite) {
            const QString stars(142, u'*');
            out += QStringLiteral("\r\n") + stars + QStringLiteral("\r\n") + ProgramName() + u' ' + VersionText() +
                   QStringLiteral("\r\n") + WindowsVersionText() + QStringLiteral("\r\n") + stars +
                   QStringLiteral("\r\n\r\n");
            m_firstWrite = false;
        }
        const QString prefix = Clock().Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + u':';
        const QString kind = isError ? QStringLiteral("ERR") : QStringLiteral("LOG");
        // Continuation lines start with blanks as wide as the prefix (24 characters for
        // "yyyy-MM-dd HH:mm:ss.zzz:"), so their tab-separated columns line up under the first
        // line.
        const QString indent(prefix.size(), u' ');
        // CRLF is folded to LF first so both line-end styles split into the same lines; the block
        // is rejoined with CRLF.
        QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
        QString block;
        for (int i = 0; i < lines.size(); ++i) {
            if (i) block += QStringLiteral("\r\n");
            block += (i == 0 ? prefix : indent) + u'\t' + kind + u'\t' + lines[i];
        }
        // Trimming drops whitespace at both ends of the block, such as the trailing tab after the
        // kind on an empty last line.
        out += block.trimmed() + QStringLiteral("\r\n");
        f.write(ToCp1251(out));
    } catch (...) {
        // the logger never raises
    }
}

// completeBaseName drops only the last extension: "/x/app.exe" gives "/x/app.log.txt"; a name like
// ".hidden" has an empty base, so the whole name is kept, giving ".hidden.log.txt".
QString LogFileNameFor(const QString &exePath, const QString &workDir) {
    const QFileInfo fi(exePath);
    const QString name = fi.completeBaseName().isEmpty() ? fi.fileName() : fi.completeBaseName();
    const QString base = name + QStringLiteral(".log.txt");
    const QFileInfo dir(fi.absolutePath());
    if (dir.isDir() && dir.isWritable()) return fi.absolutePath() + u'/' + base;
    QString w = workDir;
    // Ensures exactly one separator between the work folder and the file name.
    if (!w.endsWith(u'/')) w += u'/';
    return w + base;
}

static std::unique_ptr<TLogger> &LoggerRef() {
    static std::unique_ptr<TLogger> logger;
    return logger;
}

TLogger *Logger() { return LoggerRef().get(); }

// Replaces any earlier logger, whose first-write state goes with it, so the new one writes a
// banner again.
void CreateLogger(const QString &fileName, bool eraseFlag, bool enabled) {
    LoggerRef() = std::make_unique<TLogger>(fileName, eraseFlag);
    LoggerRef()->Enabled = enabled;
}

void DestroyLogger() { LoggerRef().reset(); }

static std::function<void(const QString &, bool)> &LogSinkRef() {
    static std::function<void(const QString &, bool)> sink;
    return sink;
}

void SetLogSink(std::function<void(const QString &text, bool isError)> sink) { LogSinkRef() = std::move(sink); }

// A set sink takes precedence over the logger; with neither, the line is lost.
void Log(const QString &text, bool isError) {
    if (const auto &sink = LogSinkRef()) {
        sink(text, isError);
        return;
    }
    if (TLogger *l = Logger()) l->Log(text, isError);
}
