#pragma once
// The connected-services store "UslugiOn.ini" in the work folder: the last services list
// read for each login and the time it was read. Held in memory from start-up, written back
// by the request engine each time it reads a services list, read by the services window.
//
// The file is settings-style text (Windows-1251, CR LF):
//   [LastRequest]
//   <login>=<yyyymmddhhnnss>        one line per login, the time the list was last read
//
//   [List_<login>]
//   <Services format="MTS">         the list text, one line per line, as it comes (its
//   <S><Name>…</Name>…</S>          lines hold "=" and angle brackets, so they are kept
//   </Services>                     whole, not read as keys)
// Section names and logins are compared without regard to case.
#include "MyTypes.h"
#include <QList>
#include <QString>
#include <QStringList>

class TServicesStore {
public:
    // Loads the file; a missing file gives an empty store that the first write creates.
    // False (and a store that refuses to write, so the file is never replaced by what was
    // not read) when the file exists but cannot be read.
    bool Open(const QString &fileName);
    void Close();
    // Keeps what was loaded and what is stored from now on in memory only: the file is
    // never written (a request session's process; the program stores what it hands over).
    void StopWriting() { m_fileName.clear(); }
    QString FileName() const { return m_fileName; }
    bool IsOpen() const { return !m_fileName.isEmpty(); }

    // The "LastRequest" stamp of a login as written ("yyyymmddhhnnss"); empty when none.
    QString LastRequestStamp(const QString &login) const;
    // The same as a date-time; 0 when there is none or it is not a stamp.
    TDateTime LastRequest(const QString &login) const;
    // The list text of a login (its lines joined with CR LF); empty when none.
    QString ListText(const QString &login) const;

    // A services list was read for the login at `when`: its stamp is written, its list
    // section replaced by `listText`, and the file saved. Raises VlError
    // ("TServicesStore.StoreList -- > …") when the file cannot be written; the old file
    // stays whole.
    void StoreList(const QString &login, const QString &listText, TDateTime when);

    // The whole store as the file holds it.
    QString ToText() const;
    void LoadFromText(const QString &text);

private:
    struct TSection {
        QString Name;
        QStringList Lines;
    };
    TSection *Find(const QString &name);
    const TSection *Find(const QString &name) const;
    void Save();

    QString m_fileName;
    QList<TSection> m_sections;
    bool m_writable = true;
};

inline const QString ServicesStoreFileName = QStringLiteral("UslugiOn.ini");

// The program's store. Opened from the work folder at start-up; until then (and after
// Close) an empty store without a file, which keeps what is written in memory only.
TServicesStore &ServicesStore();
void OpenServicesStore(const QString &fileName);
void CloseServicesStore();

// When the services list of a login was last read (the store's half of ServicesListDue):
// 0 when never.
TDateTime ServicesListLastRequest(const QString &login);
