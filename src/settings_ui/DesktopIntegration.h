#pragma once
// Where the desktop finds the program (freedesktop.org desktop entries): the autostart entry
// in ~/.config/autostart, the menu entry in ~/.local/share/applications and the launcher on
// the desktop; the file with the program's path that every run writes at exit; the program's
// web page; and the installer's copy of the program into a folder of the user's choice.
#include <QString>
#include <QStringList>
#include <functional>

// The program's web page (the makers' page of the settings) and the developers' mail.
QString ProgramSiteUrl();
QString ContactMail();
// What a link of the about box or the menu opens: "mailto:" for a mail address, else the
// address with a query naming the program and its version (kind: "about", "menu", "install").
QString LinkTarget(const QString &linkText, const QString &kind);
// The help page of the settings dialog's page `page` on the program's web site.
QString SettingsHelpAddress(const QString &page);
// What a help link opens: an address with "#" as it is, any other with a query naming the
// program and its version, blanks replaced by "-" ("…?Vellora-16.17.test").
QString HelpLinkTarget(const QString &address);

// The name of the program's desktop entries ("vellora.desktop").
QString DesktopEntryFileName();
// $XDG_CONFIG_HOME/autostart/vellora.desktop (default ~/.config).
QString AutostartFilePath();
// $XDG_DATA_HOME/applications/vellora.desktop (default ~/.local/share).
QString MenuEntryFilePath();
// The desktop folder (XDG_DESKTOP_DIR, default ~/Desktop) + "/vellora.desktop".
QString DesktopLauncherFilePath();
// $XDG_CONFIG_HOME/Vellora/ProgramPath.txt: the program's path, rewritten at every exit.
QString ProgramPathFilePath();

// The command line of a desktop entry: each argument quoted by the desktop entry rules when
// it holds a blank or a character the rules reserve.
QString DesktopExecLine(const QString &program, const QStringList &args);
// A desktop entry's text: name, comment, command, working folder (may be empty), icon.
QString DesktopEntryText(const QString &exec, const QString &workFolder, const QString &icon, bool autostart);

// Autostart: whether the entry exists, names a command and is not switched off
// ("Hidden=true", "X-GNOME-Autostart-enabled=false"). Throws VlError
// "TfrmMain.GetAutoStart -- > …" when the file cannot be read.
bool GetAutoStart();
// Writes (temporary file and rename) or removes the autostart entry; the entry starts this
// program with this work folder. An entry that is on already is kept as it is. Throws VlError "TfrmMain.SetAutoStart -- > …".
void SetAutoStart(bool on, const QString &exePath, const QString &workDir);
// Writes the program's path ("ProgramPath"); quoted when it holds a blank.
void SaveProgramPath(const QString &exePath);
// The folder part of the stored program path, without quotes, with a trailing "/"; empty
// when nothing is stored.
QString StoredProgramFolder();

// The installer.
struct TInstallChoice {
    QString Folder;        // edPath
    bool Desktop = true;   // cbDesctop: a launcher on the desktop
    bool Menu = false;     // cbStart: an entry in the applications menu
};
struct TInstallAnswers {
    // A Yes/No question (caption, text); true for Yes.
    std::function<bool(const QString &, const QString &)> Ask;
    // A refusal (caption, text).
    std::function<void(const QString &, const QString &)> Error;
    // Starts the installed program (its path, its folder); false when it could not start.
    std::function<bool(const QString &, const QString &)> Start;
};
// The installed program's file name in the chosen folder ("vellora").
QString InstalledExeName();
// The folder proposed at first: the stored program's folder, else ~/Vellora/.
QString DefaultInstallFolder();
// Installs a copy of sourceExe (bnInstallClick). The copy is complete under a temporary name
// before it replaces an installed program in one step. Returns the installed path, or empty
// when the user stopped or a refusal was shown (the installer then stays open). Failures of
// copying or writing an entry throw VlError.
QString InstallProgram(const TInstallChoice &choice, const QString &sourceExe, const TInstallAnswers &answers);
