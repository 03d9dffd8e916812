#pragma once
// The demonstration ("vellora --demo"): the program runs on a work folder of its own in the
// user's data folder, with a phone list of the demonstration's site (DemoSite.h) and the web
// page switched on for this computer. The user's own work folder, settings, phone list and
// history are never read or written.
#include "DemoSite.h"
#include <QString>
#include <QStringList>
#include <memory>

// "--demo" (also "-demo" and "/demo", any case).
bool IsDemoSwitch(const QString &arg);
bool HasDemoSwitch(const QStringList &args);
// What the demonstration keeps of the command line: the batch export's parameters.
QStringList DemoArguments(const QStringList &args);

class TDemoRun {
public:
    TDemoRun();
    ~TDemoRun();

    // "<data folder>/demo/" of the user (~/.local/share/Vellora/demo/).
    static QString DefaultFolder();

    // Starts the site, makes the work folder afresh (a folder this program made earlier is
    // emptied; any other existing folder is refused) and writes its "Options.ini" and
    // "phones.ini"; points the operators' sites at the demonstration's site. False with the
    // reason.
    bool Prepare(const QString &folder, QString *error);

    QString Folder() const { return m_folder; }  // with a trailing "/"
    QString WebPassword() const { return m_webPassword; }
    // The information page's address on this computer for the web server's port.
    QString WebPageAddress(quint16 port) const;

private:
    QString PhonesIniText() const;
    QString OptionsIniText() const;
    std::unique_ptr<TDemoSite> m_site;
    QString m_folder;
    QString m_webPassword;
};

// The demonstration of this process, nullptr in every other run.
TDemoRun *DemoRun();
void SetDemoRun(TDemoRun *run);
inline bool DemoRunning() { return DemoRun() != nullptr; }
