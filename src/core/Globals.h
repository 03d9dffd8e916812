#pragma once
// Program-wide paths, names and run flags.
#include <QString>

QString ProgramName();         // "Vellora"
QString VersionText();         // "16.17.test"
QString VersionTextLong();     // "16.17.test [05.12.2016]"

// The work folder always ends with "/".
QString WorkDir();
void SetWorkDir(const QString &dir);
// ResolveWorkDir: the executable's folder, or the last existing "WorkDir=<path>" argument; a
// relative path is taken against startDir (the current folder when the program started), so
// the folder is absolute before the program changes into it.
QString ResolveWorkDir(const QString &exeDir, const QStringList &args, const QString &startDir);
QString ExeFilePath();         // the executable's path (QCoreApplication), or "vellora" beside the work folder
QString ErrorsFilePath();      // work folder + "Errors.txt"
QString OptionsFilePath();     // work folder + "Options.ini"
QString PhonesFilePath();      // work folder + "phones.ini"

struct TRunFlags {
    bool CycleRunning = false;
    bool StartedByTimer = false;
    bool RequestRunning = false;
    bool StopRequest = false;
    bool TimedOut = false;
    bool Terminating = false;  // the application is closing
};
TRunFlags &RunFlags();
