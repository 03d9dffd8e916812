#pragma once
// The custom operators file "servers.ini" in the work folder: operators that the built-in
// table does not know, one section per operator. The program carries a default copy and
// writes it over the file at every start, unless the file "debug.flg" exists in the
// user's configuration folder.
#include <QString>
#include <QStringList>

// Whether the custom operators file is in use (always in this edition). The first call
// loads the file; later calls return the cached answer without touching the file.
bool CustomOperatorsAvailable();
// Loads the file now (start-up): writes the default content unless "debug.flg" exists,
// writes it when the file is missing, then reads the file into memory for the run.
void LoadCustomOperators();
// Forgets the loaded file, so that the next CustomOperatorsAvailable loads it again (tests).
void ResetCustomOperators();

// The default content as it is written (Windows-1251 bytes).
QByteArray DefaultServersIniBytes();
// work folder + "servers.ini"
QString ServersIniPath();
// work folder marker that keeps the file as it is: <user configuration folder>/debug.flg
QString DebugFlagPath();

// Lookups on the loaded file (empty when it is not loaded or not in use).
QStringList CustomOperatorSections();                               // in file order
QString CustomOperatorValue(const QString &section, const QString &key);  // empty when absent
// Index of the first section (file order) whose "ShortName" equals the name ignoring case;
// -1 when none has it.
int FindCustomOperatorSection(const QString &shortName);
QString CustomOperatorValueAt(int sectionIndex, const QString &key);
QString CustomOperatorSectionAt(int sectionIndex);
