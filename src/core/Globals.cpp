/*
 * Holds program-wide names, the work folder and run flags. The work folder lives in a
 * function-local static set by SetWorkDir or, on first use, taken from the current folder. The
 * file paths are built by appending a name to it.
 */
#include "Globals.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString ProgramName() { return QStringLiteral("Vellora"); }
QString VersionText() { return QStringLiteral("16.17.test"); }
QString VersionTextLong() { return QStringLiteral("16.17.test [05.12.2016]"); }

static QString &WorkDirRef() {
    static QString dir;
    return dir;
}

static QString WithSlash(QString d) {
    if (!d.endsWith(u'/')) d += u'/';
    return d;
}

QString WorkDir() {
    QString &d = WorkDirRef();
    // Filled lazily, so a call before SetWorkDir fixes the work folder at the current folder.
    if (d.isEmpty()) d = WithSlash(QDir::currentPath());
    return d;
}

void SetWorkDir(const QString &dir) { WorkDirRef() = WithSlash(QDir::cleanPath(dir)); }

QString ResolveWorkDir(const QString &exeDir, const QStringList &args, const QString &startDir) {
    QString result = WithSlash(exeDir);
    for (const QString &a : args) {
        const int p = a.indexOf(QStringLiteral("WorkDir"), 0, Qt::CaseInsensitive);
        if (p < 0) continue;
        // Offset 8 skips "WorkDir" and the one character after it, normally "="; at most 260
        // characters follow.
        const QString given = a.mid(p + 8, 260).trimmed();
        const QString folder = given.isEmpty() ? QString() : WithSlash(QDir::cleanPath(QDir(startDir).absoluteFilePath(given)));
        // Each matching argument overwrites the result, so a later one naming no existing folder
        // resets it to exeDir.
        result = (!folder.isEmpty() && QFileInfo(folder).isDir()) ? folder : WithSlash(exeDir);
    }
    return result;
}

QString ExeFilePath() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
    return WorkDir() + QStringLiteral("vellora");
}

QString ErrorsFilePath() { return WorkDir() + QStringLiteral("Errors.txt"); }
QString OptionsFilePath() { return WorkDir() + QStringLiteral("Options.ini"); }
QString PhonesFilePath() { return WorkDir() + QStringLiteral("phones.ini"); }

TRunFlags &RunFlags() {
    static TRunFlags flags;
    return flags;
}
