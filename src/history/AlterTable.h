#pragma once
// The layout of table Phones: the empty database of the first generation, the full list of
// 45 columns and the migration that adds the missing ones.
#include <QString>
#include <QStringList>

// The 45 entries "Name=type" of the full layout, in order ("NN=counter", …).
QStringList PhonesColumnList();
// The 15 columns of the first generation with their types.
QStringList PhonesTemplateColumnList();

// The type of an entry's type text for a Qt SQL driver ("char(50)" → "VARCHAR(50)", …).
QString SqlTypeFor(const QString &jetType, const QString &driver);

// Writes an empty database of the first generation (table Phones, 15 columns, indexes
// PrimaryKey/PhoneNumber/QueryDateTime) at the path. Throws when the file exists already
// or cannot be written.
void CreateEmptyHistoryDatabase(const QString &path);

// On a database server: creates table Phones of the first generation with its two indexes
// when it does not exist, in one transaction holding the layout lock. Throws VlError.
class QSqlDatabase;
void CreateServerHistoryTable(QSqlDatabase &db);

// Adds every listed column ("Name=type") that the table lacks, all in one transaction.
// Returns the added "Name type" pairs in list order (empty when nothing was missing).
// Nothing while the store is disabled. Throws "AlterTable.AddNewColumns -- > …".
QStringList AddNewColumns(const QString &connectionString, const QString &tableName,
                          const QStringList &columns);
// Brings Phones up to the full layout and makes sure the per-phone indexes exist.
// Throws "AlterTable.AlterTablePhonesIfNeed -- > …".
bool AlterTablePhonesIfNeed(const QString &path, const QString &connectionString);

// The text of the box shown when the migration fails.
QString MigrationFailureText(const QString &message);
extern const char *const SupportMailAddress;
