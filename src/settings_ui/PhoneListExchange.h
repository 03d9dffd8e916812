#pragma once
// The phone list as the settings dialog exchanges it with other programs: one record per
// phone (login, password, alias, operator short name), as TAB-separated text (Windows-1251,
// CR LF) or as the first worksheet of an .xlsx workbook (columns A to D from row 1).
// An export never carries passwords: its second column stays empty.
#include <QList>
#include <QString>

struct TPhoneListRecord {
    QString Login, Password, Alias, Region;
    bool IsEmpty() const { return Login.isEmpty(); }
};

// The longest values kept (longer ones are cut on reading and on writing).
inline constexpr int PhoneListLoginMax = 50, PhoneListPasswordMax = 50, PhoneListAliasMax = 150,
                     PhoneListRegionMax = 20;

struct TPhoneListRead {
    // Record k is row k (1-based as index + 1); an empty record leaves its row empty (a blank
    // line of a text file).
    QList<TPhoneListRecord> Records;
    QString Error;     // empty when the whole file is good; names the line otherwise
    int Ignored = 0;   // lines after the last phone slot, not read
    int Count() const;  // records with a login
};

// Read a whole file and check every record before anything is used: a record without a
// login or an operator, a text line without its four TAB-separated columns or an operator
// the program does not know fails the whole file with the line's number.
TPhoneListRead ReadPhoneListText(const QString &path);
TPhoneListRead ReadPhoneListXlsx(const QString &path);

// Write the records (passwords left out) through a temporary file and a rename; throw
// VlError with the reason, the old file staying whole.
void WritePhoneListText(const QString &path, const QList<TPhoneListRecord> &records);
void WritePhoneListXlsx(const QString &path, const QList<TPhoneListRecord> &records);

// The monitored phones of slots 1 … 1310, in slot order, as they are exported.
QList<TPhoneListRecord> MonitoredPhoneList();
// Empties every slot and fills slot k with record k (monitored); the first slot becomes the
// tray's phone. A record without a password takes the one the program held for the same
// login (logins compared without regard to case). Returns the number of phones filled.
int ApplyPhoneList(const TPhoneListRead &list);
