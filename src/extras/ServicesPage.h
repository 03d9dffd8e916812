#pragma once
// The connected-services page of a phone: the list text kept in the services store
// ("<Services format=\"MTS\">" or "<Services format=\"BeeLine\">", one service a line) made
// into an HTML page (a list of lines) with a header, the counts, a table with the costs and a
// total, and a closing note. Either all services or only the paid ones go into the table; the
// counts always cover the whole list.
#include "ServicesStore.h"
#include <QString>
#include <QStringList>

// The header lines of both pages: the phone's description and the time of reading (the
// "yyyymmddhhnnss" stamp; anything else shows day 0).
QStringList AddServicesPageHeader(const QString &description, const QString &stamp);
QStringList BuildMtsServicesPage(const QString &description, const QString &stamp, const QString &listText,
                                 bool paidOnly);
QStringList BuildBeelineServicesPage(const QString &description, const QString &stamp, const QString &listText,
                                     bool paidOnly);
// The page for the list's form; an empty page for a list of neither form.
QStringList BuildServicesPage(const QString &description, const QString &stamp, const QString &listText,
                              bool paidOnly);

// What the services window shows for a login: the stamp and the list text from the store.
struct TServicesListOfLogin {
    QString Stamp;
    QString ListText;
    // Nothing to show: the list is missing or blank.
    bool IsEmpty() const { return ListText.trimmed().isEmpty(); }
};
TServicesListOfLogin ServicesListOfLogin(const TServicesStore &store, const QString &login);

// The file name proposed for saving the page: "Услуги " + description + ".html", with the
// characters a file name cannot hold replaced.
QString ServicesPageFileProposal(const QString &description);
// A chosen name without an extension gets ".html".
QString ServicesPageFileName(const QString &chosen);
// Writes the page, one line per page line (Windows-1251, CR LF), through a temporary file and
// a rename. Raises VlError ("SaveServicesPage -- > …") when it cannot be written.
void SaveServicesPage(const QStringList &page, const QString &fileName);
