/*
 * Defines table Phones as "Name=type" entries and maps each type to a column type for SQLite files
 * or for a server reached through the QPSQL driver. A new history starts with the first-generation
 * layout, either in a file built beside its target and renamed into place, or on a server inside a
 * transaction. Migration then compares the table's fields with the full list and adds each missing
 * column. It also ensures that all four per-phone indexes exist. Every server-side change runs in
 * a transaction that holds the layout lock, and the temporary connections are opened and removed
 * through ScopedConnection.
 */
#include "AlterTable.h"
#include "Errors.h"
#include "HistoryDb.h"
#include "HistorySql.h"
#include "StoreMDB.h"
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

// Appended to the text built by MigrationFailureText.
const char *const SupportMailAddress = "support@vellora.ru";

// The list order sets the order in which missing columns are added and reported. An existing
// column matches an entry by name alone, ignoring case, so its type is never changed.
QStringList PhonesColumnList() {
    return {QStringLiteral("NN=counter"),          QStringLiteral("QueryDateTime=DateTime"),
            QStringLiteral("LicSchet=char(50)"),    QStringLiteral("Contract=char(50)"),
            QStringLiteral("PhoneNumber=char(50)"), QStringLiteral("PhoneReal=char(50)"),
            QStringLiteral("UserName=char(50)"),    QStringLiteral("TarifPlan=char(50)"),
            QStringLiteral("BlockStatus=char(50)"), QStringLiteral("AnyString=char(250)"),
            QStringLiteral("Balance=double"),       QStringLiteral("Balance2=double"),
            QStringLiteral("Balance3=double"),      QStringLiteral("SpendBalance=double"),
            QStringLiteral("KreditLimit=double"),   QStringLiteral("UslugiOn=char(25)"),
            QStringLiteral("BalanceRUB=double"),    QStringLiteral("ObPlat=double"),
            QStringLiteral("Currenc=char(15)"),     QStringLiteral("BalDelta=double"),
            QStringLiteral("BalDeltaQuery=double"), QStringLiteral("NoChangeDays=int"),
            QStringLiteral("MinDelta=double"),      QStringLiteral("MinDeltaQuery=double"),
            QStringLiteral("Average=double"),       QStringLiteral("RealAverage=double"),
            QStringLiteral("TurnOff=int"),          QStringLiteral("TurnOffStr=char(50)"),
            QStringLiteral("CalcTurnOff=int"),      QStringLiteral("JeansExpired=smallint"),
            QStringLiteral("BeeExpired=char(50)"),  QStringLiteral("Recomend=double"),
            QStringLiteral("SMS=smallint"),         QStringLiteral("SMS_USD=double"),
            QStringLiteral("SMS_RUB=double"),       QStringLiteral("Minutes=smallint"),
            QStringLiteral("MinAverage=double"),    QStringLiteral("Seconds=smallint"),
            QStringLiteral("SpendMin=double"),      QStringLiteral("MinSonet=double"),
            QStringLiteral("MinLocal=double"),      QStringLiteral("Internet=double"),
            QStringLiteral("InternetUSD=double"),   QStringLiteral("InternetRUB=double"),
            QStringLiteral("USDRate=double")};
}

// These types are the ones a new database gets, so a migrated table keeps, for example,
// PhoneNumber as char(150) even though the full list says char(50).
QStringList PhonesTemplateColumnList() {
    return {QStringLiteral("NN=counter"),           QStringLiteral("QueryDateTime=DateTime"),
            QStringLiteral("LicSchet=char(50)"),     QStringLiteral("PhoneNumber=char(150)"),
            QStringLiteral("UserName=char(255)"),    QStringLiteral("Balance=double"),
            QStringLiteral("ObPlat=double"),         QStringLiteral("BalDelta=double"),
            QStringLiteral("Average=double"),        QStringLiteral("TurnOff=long"),
            QStringLiteral("JeansExpired=long"),     QStringLiteral("Recomend=double"),
            QStringLiteral("SMS=long"),              QStringLiteral("Minutes=long"),
            QStringLiteral("USDRate=double")};
}

// The type text is trimmed and lowercased first, so "DateTime" matches. Any driver other than
// QPSQL, compared ignoring case, gets the file form. For example, "char(50)" gives VARCHAR(50) for
// SQLite and TEXT on the server, and "counter" gives INTEGER PRIMARY KEY or BIGSERIAL PRIMARY KEY.
QString SqlTypeFor(const QString &jetType, const QString &driver) {
    const QString t = jetType.trimmed().toLower();
    const bool server = driver.compare(QLatin1String("QPSQL"), Qt::CaseInsensitive) == 0;
    if (t == u"counter") return server ? QStringLiteral("BIGSERIAL PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY");
    // Dates are day counts since 30.12.1899, so date arithmetic stays plain arithmetic.
    if (t == u"datetime" || t == u"double") return QStringLiteral("DOUBLE PRECISION");
    if (t == u"int" || t == u"long") return QStringLiteral("INTEGER");
    // SQLite keeps any whole number and any text length in these columns; the server gets
    // types that hold the same values, so no row is refused there that the file takes.
    if (t == u"smallint") return server ? QStringLiteral("INTEGER") : QStringLiteral("SMALLINT");
    // The pattern is anchored and allows only digits, so "char()" or "char(x)" reaches the throw
    // below, as does any type not listed.
    static const QRegularExpression chr(QStringLiteral("^char\\((\\d+)\\)$"));
    const auto m = chr.match(t);
    if (m.hasMatch()) return server ? QStringLiteral("TEXT") : QStringLiteral("VARCHAR(%1)").arg(m.captured(1));
    throw VlError(QStringLiteral("Неизвестный тип поля: ") + jetType);
}

// Indexes that serve the per-phone queries (latest row by NN, rows by date).
static QStringList IndexStatements() {
    // New databases get only the first two indexes; AlterTablePhonesIfNeed creates all four.
    return {QStringLiteral("CREATE INDEX IF NOT EXISTS PhoneNumber ON Phones (PhoneNumber)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS QueryDateTime ON Phones (QueryDateTime)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS PhoneNumberNN ON Phones (PhoneNumber, NN)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS PhoneNumberQueryDateTime ON Phones (PhoneNumber, QueryDateTime)")};
}

namespace {
// A private connection closed and removed on every path out.
struct ScopedConnection {
    QString name;
    QSqlDatabase db;
    ScopedConnection(const QString &prefix, const QString &connectionString)
        : name(prefix + QUuid::createUuid().toString(QUuid::Id128)) {
        db = OpenHistoryConnection(name, connectionString);
    }
    ~ScopedConnection() {
        // The handle is released before the connection is removed; Qt's removeDatabase expects
        // that no QSqlDatabase object still refers to the connection.
        db = QSqlDatabase();
        CloseHistoryConnection(name);
    }
};
}  // namespace

void CreateEmptyHistoryDatabase(const QString &path) {
    if (QFileInfo::exists(path)) throw VlError(QStringLiteral("Файл уже существует: ") + path);
    // Built beside the target and renamed into place, so no half-made file is left.
    const QString tmp = path + QStringLiteral(".creating");
    // Clears a file left behind by an earlier failed attempt.
    QFile::remove(tmp);
    const QString name = QStringLiteral("vl_history_create_") + QUuid::createUuid().toString(QUuid::Id128);
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(tmp);
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QStringList cols;
            for (const QString &entry : PhonesTemplateColumnList())
                cols << entry.section(u'=', 0, 0) + u' ' + SqlTypeFor(entry.section(u'=', 1), QStringLiteral("QSQLITE"));
            QStringList statements = {QStringLiteral("PRAGMA journal_mode=WAL"),
                                      QStringLiteral("CREATE TABLE Phones (%1)").arg(cols.join(QStringLiteral(", ")))};
            statements << IndexStatements().mid(0, 2);
            QSqlQuery q(db);
            for (const QString &s : statements) {
                // The first failing statement stops the build, and its error text is kept.
                if (!q.exec(s)) {
                    error = q.lastError().text();
                    break;
                }
                q.finish();
            }
            q = QSqlQuery();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    // QFile::rename does not replace an existing file, so a file that appears after the check
    // above is never overwritten.
    if (error.isEmpty() && !QFile::rename(tmp, path)) error = QStringLiteral("Не удалось создать файл ") + path;
    if (!error.isEmpty()) {
        // WAL mode may have created -wal and -shm siblings, so those are removed with the
        // temporary file.
        QFile::remove(tmp);
        QFile::remove(tmp + QStringLiteral("-wal"));
        QFile::remove(tmp + QStringLiteral("-shm"));
        throw VlError(error);
    }
}

// Uses the caller's connection and its driver. Because of IF NOT EXISTS, a call against a server
// that already has the table and indexes changes nothing.
void CreateServerHistoryTable(QSqlDatabase &db) {
    if (!db.transaction()) throw VlError(db.lastError().text());
    try {
        LockHistoryLayout(db);
        QStringList cols;
        for (const QString &entry : PhonesTemplateColumnList())
            cols << entry.section(u'=', 0, 0) + u' ' + SqlTypeFor(entry.section(u'=', 1), db.driverName());
        QSqlQuery q(db);
        ExecSql(q, QStringLiteral("CREATE TABLE IF NOT EXISTS Phones (%1)").arg(cols.join(QStringLiteral(", "))));
        for (const QString &s : IndexStatements().mid(0, 2)) ExecSql(q, s);
        q = QSqlQuery();
        if (!db.commit()) throw VlError(db.lastError().text());
    } catch (...) {
        db.rollback();
        throw;
    }
}

QStringList AddNewColumns(const QString &connectionString, const QString &tableName, const QStringList &columns) {
    return Guarded(QStringLiteral("AlterTable.AddNewColumns"), [&]() -> QStringList {
        // While the store is disabled, no connection is opened and an empty list is returned.
        if (!HistoryStoreEnabled()) return {};
        // Starts with every requested entry; each field the table already has removes the first
        // entry with that name, ignoring case.
        QStringList missing = columns;
        ScopedConnection c(QStringLiteral("vl_history_alter_"), connectionString);
        const QString driver = c.db.driverName();
        // The columns are looked at and added in one transaction that holds the layout lock:
        // two programs starting together against one server add each column once.
        if (!c.db.transaction()) throw VlError(c.db.lastError().text());
        QStringList pairs;
        try {
            LockHistoryLayout(c.db);
            {
                QSqlQuery q(c.db);
                // The field names come from the record of the query that HistorySql::Q2 builds for
                // the table.
                const TSql s = HistorySql::Q2(tableName);
                ExecSql(q, s.Text, s.Values);
                const QSqlRecord rec = q.record();
                for (int i = 0; i < rec.count(); ++i) {
                    const QString field = rec.fieldName(i);
                    for (qsizetype k = 0; k < missing.size(); ++k) {
                        if (missing[k].section(u'=', 0, 0).compare(field, Qt::CaseInsensitive) == 0) {
                            missing.removeAt(k);
                            break;
                        }
                    }
                }
                q.finish();
            }
            // One column per statement, all in the same transaction: all of them or none.
            QSqlQuery q(c.db);
            for (const QString &entry : missing) {
                const QString name = entry.section(u'=', 0, 0);
                const QString type = entry.section(u'=', 1);
                const TSql s = HistorySql::Q3(tableName, name, SqlTypeFor(type, driver));
                ExecSql(q, s.Text, s.Values);
                // The reported pair keeps the entry's own type text; for example,
                // "Balance2=double" is reported as "Balance2 double", not with the driver type.
                pairs << name + u' ' + type;
            }
            q = QSqlQuery(c.db);
            if (!c.db.commit()) throw VlError(c.db.lastError().text());
        } catch (...) {
            // After a rollback no column has been added, and the pairs gathered so far are
            // discarded along with the throw.
            c.db.rollback();
            throw;
        }
        return pairs;
    });
}

// The columns are added in the transaction of AddNewColumns and the indexes in a second
// transaction of their own. While the store is disabled, no indexes are touched and the result is
// still true.
bool AlterTablePhonesIfNeed(const QString &path, const QString &connectionString) {
    Q_UNUSED(path);
    return Guarded(QStringLiteral("AlterTable.AlterTablePhonesIfNeed"), [&] {
        AddNewColumns(connectionString, QStringLiteral("Phones"), PhonesColumnList());
        if (!HistoryStoreEnabled()) return true;
        ScopedConnection c(QStringLiteral("vl_history_index_"), connectionString);
        if (!c.db.transaction()) throw VlError(c.db.lastError().text());
        try {
            LockHistoryLayout(c.db);
            QSqlQuery q(c.db);
            // Each statement uses IF NOT EXISTS, so repeated migrations create no duplicate index.
            for (const QString &s : IndexStatements()) {
                ExecSql(q, s);
                q.finish();
            }
            q = QSqlQuery();
            if (!c.db.commit()) throw VlError(c.db.lastError().text());
        } catch (...) {
            c.db.rollback();
            throw;
        }
        return true;
    });
}

QString MigrationFailureText(const QString &message) {
    return QStringLiteral("Невозможно преобразовать базу данных с историей баланса в новый формат.\n"
                          "Пожалуйста, свяжитесь с авторами !!! ") +
           QLatin1String(SupportMailAddress) + QStringLiteral("\n\nОшибка: \n") + message;
}
