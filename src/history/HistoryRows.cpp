/*
 * Reads phone histories and balance readings from the history database and deletes rows from it.
 * THistoryQuery keeps its own named connection; on SQLite it runs statements straight through the
 * driver's sqlite3 handle (TSqliteStatement, TTextColumn), otherwise through QSqlQuery with
 * columns found by name. The whole history of the last phone read is held as a shared list
 * together with SQLite's data_version, so repeated requests for that phone are served as a prefix
 * count of it; every delete through the object drops it. THistoryRows is the view handed out: a
 * shared list and how many of its first rows belong to the request.
 */
#include "HistoryRows.h"
#include "Errors.h"
#include "HistoryDb.h"
#include "HistorySql.h"
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlDriver>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sqlite3.h>

namespace {

double Finite(const QVariant &v) {
    const double d = v.toDouble();
    return std::isfinite(d) ? d : 0.0;
}

int Whole(const QVariant &v) {
    const double d = Finite(v);
    // Clamps to the int range, then truncates toward zero: 3e9 gives 2147483647, -2.7 gives -2,
    // and NaN gives 0 by way of Finite.
    return d >= 2147483647.0 ? 2147483647 : d <= -2147483648.0 ? int(-2147483647 - 1) : int(d);
}

// Column positions of a result, found once per query by name (any case).
struct TColumns {
    // Lower-cased field name to its position; when two fields share a name, the later one wins.
    QHash<QString, int> at;
    explicit TColumns(const QSqlRecord &rec) {
        for (int i = 0; i < rec.count(); ++i) at.insert(rec.fieldName(i).toLower(), i);
    }
    int operator()(const char *name) const {
        const auto it = at.constFind(QString::fromLatin1(name).toLower());
        // A result lacking a field the reader needs is an error, not an empty value.
        if (it == at.constEnd()) throw VlError(QStringLiteral("Поле не найдено: ") + QLatin1String(name));
        return *it;
    }
};

}  // namespace

// Wraps the rows into a shared immutable list; every row belongs to this view.
THistoryRows::THistoryRows(std::vector<THistoryRow> rows)
    : List(std::make_shared<const std::vector<THistoryRow>>(std::move(rows))), Count(List->size()) {}

// The count is clamped to the list's size and a null list gives an empty view, so several views
// can share one list with different counts.
THistoryRows::THistoryRows(std::shared_ptr<const std::vector<THistoryRow>> list, size_t count)
    : List(std::move(list)), Count(List ? qMin(count, List->size()) : 0) {}

// The connection string is captured once here, so a changed setting reaches only objects built
// afterwards; the UUID makes the connection name unique to this object, since Qt shares
// connections by name.
THistoryQuery::THistoryQuery()
    : m_connectionString(cHistoryConnectionString2()),
      m_connectionName(QStringLiteral("vl_history_window_") + QUuid::createUuid().toString(QUuid::Id128)) {}

// Drops the held rows and removes the named connection from Qt's registry.
THistoryQuery::~THistoryQuery() { Close(); }

void THistoryQuery::Forget() {
    m_held.reset();
    m_heldPhone.clear();
    // The zero is never compared while m_held is null, and PhoneRows checks m_held first.
    m_heldVersion = 0;
}

void THistoryQuery::Close() {
    Forget();
    CloseHistoryConnection(m_connectionName);
}

// The engine's own handle of a SQLite connection; nullptr for other engines.
static sqlite3 *SqliteHandle(const QSqlDatabase &db) {
    // The QSQLITE driver hands out its sqlite3* wrapped in a QVariant; a driver giving another
    // type name, or none, yields nullptr and sends callers down the generic path.
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    if (!h.isValid() || std::strcmp(h.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3 *const *>(h.constData());
}

std::optional<qint64> THistoryQuery::ChangeCounter() {
    // Opens the connection on first use, so this can throw VlError like any other access.
    QSqlDatabase db = OpenHistoryConnection(m_connectionName, m_connectionString);
    sqlite3 *handle = SqliteHandle(db);
    if (!handle) return std::nullopt;
    // Changes with every commit of another connection (the store's rows, another process).
    sqlite3_stmt *st = nullptr;
    // data_version changes only when another connection commits; commits through this connection
    // leave it unchanged, which is why every delete below calls Forget itself.
    if (sqlite3_prepare_v2(handle, "PRAGMA data_version", -1, &st, nullptr) != SQLITE_OK) return std::nullopt;
    std::optional<qint64> version;
    if (sqlite3_step(st) == SQLITE_ROW) version = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return version;
}

namespace {

// A statement run straight through the engine the Qt driver uses (the same statement, the
// same values): the rows of a large history come in a fraction of the time the generic field
// access takes, which turns every column of every row into a QVariant.
class TSqliteStatement {
public:
    // Prepares the text and binds the values in list order; sqlite3 parameters count from 1, hence
    // i + 1. Any failure throws with the connection's own error message.
    TSqliteStatement(sqlite3 *handle, const TSql &sql) : m_handle(handle) {
        const QByteArray text = sql.Text.toUtf8();
        if (sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &m_st, nullptr) != SQLITE_OK) Fail();
        for (int i = 0; i < sql.Values.size(); ++i) {
            const QVariant &v = sql.Values[i];
            int rc = SQLITE_OK;
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            // Every integer type, unsigned ones included, binds as a 64-bit integer through
            // toLongLong.
            case QMetaType::ULongLong: rc = sqlite3_bind_int64(m_st, i + 1, v.toLongLong()); break;
            case QMetaType::Double:
            case QMetaType::Float: rc = sqlite3_bind_double(m_st, i + 1, v.toDouble()); break;
            default: {
                const QByteArray t = v.toString().toUtf8();
                // Everything else binds as UTF-8 text; SQLITE_TRANSIENT makes the engine copy the
                // bytes, because t ends with this block.
                rc = sqlite3_bind_text(m_st, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            }
            }
            if (rc != SQLITE_OK) Fail();
        }
        // Lower-cased result column name to position, built once so that reading a row needs no
        // name lookup.
        for (int i = 0; i < sqlite3_column_count(m_st); ++i)
            m_columns.insert(QString::fromUtf8(sqlite3_column_name(m_st, i)).toLower(), i);
    }
    // Finalizes the statement on every way out of a reading loop, including a throw from Next.
    ~TSqliteStatement() { sqlite3_finalize(m_st); }
    TSqliteStatement(const TSqliteStatement &) = delete;
    TSqliteStatement &operator=(const TSqliteStatement &) = delete;

    // The position of a column of the result by its name (any case).
    int Column(const char *name) const {
        const auto it = m_columns.constFind(QString::fromLatin1(name).toLower());
        if (it == m_columns.constEnd()) throw VlError(QStringLiteral("Поле не найдено: ") + QLatin1String(name));
        return *it;
    }
    // The next row; false after the last one.
    bool Next() {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW) return true;
        // Any result other than a row or the end, such as a busy or damaged database, throws
        // instead of ending the loop quietly.
        if (rc != SQLITE_DONE) Fail();
        return false;
    }
    sqlite3_stmt *Handle() const { return m_st; }
    double Number(int column) const {
        // NULL reads as 0.0 and text is converted by the engine; a non-finite value becomes 0, as
        // in Finite.
        const double d = sqlite3_column_double(m_st, column);
        return std::isfinite(d) ? d : 0.0;
    }

private:
    [[noreturn]] void Fail() const { throw VlError(QString::fromUtf8(sqlite3_errmsg(m_handle))); }
    sqlite3 *m_handle;
    sqlite3_stmt *m_st = nullptr;
    QHash<QString, int> m_columns;
};

// A text column read row after row: equal texts of neighbouring rows share one string.
struct TTextColumn {
    explicit TTextColumn(int column) : index(column) {}
    int index;
    QByteArray last;
    QString value;
    const QString &Read(sqlite3_stmt *st) {
        // sqlite3_column_text is called before sqlite3_column_bytes so the byte count is that of
        // the text form of the value.
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, index));
        const int n = sqlite3_column_bytes(st, index);
        // A new QString is decoded only when the bytes differ from the previous row's; otherwise
        // the same string is returned, and rows assigned from it share its data. Ten thousand rows
        // of one tariff decode it once.
        if (n != last.size() || (n > 0 && std::memcmp(p, last.constData(), size_t(n)) != 0)) {
            // A NULL column gives a null pointer and 0 bytes and is stored as an empty text.
            last = QByteArray(p ? p : "", n);
            value = QString::fromUtf8(last);
        }
        return value;
    }
};

}  // namespace

// The rows of a phone from a SQLite file. False when the connection is not SQLite's.
// datesInOrder: every QueryDateTime is a finite number, so the rows of a shorter period are
// the first rows of the result, as the engine would select them.
static bool ReadSqliteRows(QSqlDatabase &db, const TSql &sql, std::vector<THistoryRow> &rows, bool &datesInOrder) {
    // A connection that is not SQLite's leaves rows and datesInOrder untouched, and the caller
    // runs the generic reader.
    sqlite3 *handle = SqliteHandle(db);
    if (!handle) return false;
    TSqliteStatement q(handle, sql);
    sqlite3_stmt *st = q.Handle();
    // col throws VlError for a missing column, so a wrong result layout fails before any row is
    // read.
    auto col = [&q](const char *name) { return q.Column(name); };
    struct TText {
        TTextColumn column;
        QString THistoryRow::*field;
    };
    // Each text column paired with the row field it fills, so one loop below copies them all
    // through member pointers.
    TText texts[] = {{TTextColumn(col("LicSchet")), &THistoryRow::LicSchet},
                     {TTextColumn(col("Contract")), &THistoryRow::Contract},
                     {TTextColumn(col("PhoneNumber")), &THistoryRow::PhoneNumber},
                     {TTextColumn(col("PhoneReal")), &THistoryRow::PhoneReal},
                     {TTextColumn(col("UserName")), &THistoryRow::UserName},
                     {TTextColumn(col("TarifPlan")), &THistoryRow::TarifPlan},
                     {TTextColumn(col("BlockStatus")), &THistoryRow::BlockStatus},
                     {TTextColumn(col("AnyString")), &THistoryRow::AnyString},
                     {TTextColumn(col("UslugiOn")), &THistoryRow::UslugiOn},
                     {TTextColumn(col("Currenc")), &THistoryRow::Currenc},
                     {TTextColumn(col("TurnOffStr")), &THistoryRow::TurnOffStr},
                     {TTextColumn(col("BeeExpired")), &THistoryRow::BeeExpired}};
    const std::pair<int, double THistoryRow::*> numbers[] = {
        {col("Balance"), &THistoryRow::Balance},
        {col("Balance2"), &THistoryRow::Balance2},         {col("Balance3"), &THistoryRow::Balance3},
        {col("SpendBalance"), &THistoryRow::SpendBalance}, {col("KreditLimit"), &THistoryRow::KreditLimit},
        {col("BalanceRUB"), &THistoryRow::BalanceRUB},     {col("ObPlat"), &THistoryRow::ObPlat},
        {col("BalDelta"), &THistoryRow::BalDelta},         {col("BalDeltaQuery"), &THistoryRow::BalDeltaQuery},
        {col("MinDelta"), &THistoryRow::MinDelta},         {col("MinDeltaQuery"), &THistoryRow::MinDeltaQuery},
        {col("Average"), &THistoryRow::Average},           {col("RealAverage"), &THistoryRow::RealAverage},
        {col("Recomend"), &THistoryRow::Recomend},         {col("SMS_USD"), &THistoryRow::SMS_USD},
        {col("SMS_RUB"), &THistoryRow::SMS_RUB},           {col("MinAverage"), &THistoryRow::MinAverage},
        {col("SpendMin"), &THistoryRow::SpendMin},         {col("MinSonet"), &THistoryRow::MinSonet},
        {col("MinLocal"), &THistoryRow::MinLocal},         {col("Internet"), &THistoryRow::Internet},
        {col("InternetUSD"), &THistoryRow::InternetUSD},   {col("InternetRUB"), &THistoryRow::InternetRUB},
        {col("USDRate"), &THistoryRow::USDRate}};
    const std::pair<int, int THistoryRow::*> wholes[] = {
        {col("NoChangeDays"), &THistoryRow::NoChangeDays}, {col("TurnOff"), &THistoryRow::TurnOff},
        {col("CalcTurnOff"), &THistoryRow::CalcTurnOff},   {col("JeansExpired"), &THistoryRow::JeansExpired},
        {col("SMS"), &THistoryRow::SMS},                   {col("Minutes"), &THistoryRow::Minutes},
        {col("Seconds"), &THistoryRow::Seconds}};
    // NN and QueryDateTime are read apart from the tables because the date also decides
    // datesInOrder.
    const int nn = col("NN"), date = col("QueryDateTime");
    datesInOrder = true;
    while (q.Next()) {
        // Rows are appended after any already in the vector, into the room the caller reserved.
        THistoryRow &r = rows.emplace_back();  // filled in place
        r.NN = sqlite3_column_int64(st, nn);
        switch (sqlite3_column_type(st, date)) {
        case SQLITE_NULL: datesInOrder = false; break;  // reads as 0, never in a period
        case SQLITE_INTEGER:
        case SQLITE_FLOAT: {
            const double d = sqlite3_column_double(st, date);
            if (std::isfinite(d)) r.QueryDateTime = d;
            else datesInOrder = false;
            break;
        }
        default: {
            // A text or blob sorts before every number: it reads as 0 here but not in order.
            const double d = sqlite3_column_double(st, date);
            r.QueryDateTime = std::isfinite(d) ? d : 0.0;
            datesInOrder = false;
        }
        }
        for (TText &t : texts) r.*t.field = t.column.Read(st);
        for (const auto &[i, field] : numbers) r.*field = q.Number(i);
        for (const auto &[i, field] : wholes) {
            // The same clamping as Whole, read straight from the column: 1e10 gives 2147483647 and
            // NaN gives 0.
            const double d = sqlite3_column_double(st, i);
            r.*field = !std::isfinite(d)        ? 0
                       : d >= 2147483647.0      ? 2147483647
                       : d <= -2147483648.0     ? int(-2147483647 - 1)
                                                : int(d);
        }
    }
    return true;
}

// The rows a period takes from the whole history (newest first), as its statement selects them.
static size_t PeriodCount(const std::vector<THistoryRow> &all, THistoryPeriod period, int count, TDateTime now) {
    // Relies on a list that is newest first with finite dates, which PhoneRows checks before it
    // keeps one.
    switch (period) {
    case THistoryPeriod::All: return all.size();
    // count -3 gives 0 rows; count 5 on a list of 3 rows gives 3.
    case THistoryPeriod::LastRequests: return qMin(all.size(), size_t(qMax(0, count)));
    case THistoryPeriod::LastDays: {
        // "QueryDateTime > now - days": the dates fall from the first row on, so the rows of
        // the period come first.
        const double since = now - double(count);
        // Example: now 45000.5 and count 7 give since 44993.5; dates 45000, 44995, 44993 give 2,
        // since the search stops at the first row that is not newer.
        const auto end = std::find_if(all.begin(), all.end(),
                                      [since](const THistoryRow &r) { return !(r.QueryDateTime > since); });
        return size_t(end - all.begin());
    }
    }
    // Reached only by a period value outside the three cases.
    return 0;
}

// How many rows a period of a phone has (counted in the index, without reading the rows); 0
// when the engine cannot count them.
static size_t RowCountHint(QSqlDatabase &db, const QString &phone, THistoryPeriod period, int count) {
    // Such a request selects no rows, so no count query is run.
    if (period == THistoryPeriod::LastRequests && count <= 0) return 0;
    const TSql sql = HistorySql::PhoneRowCount(
        phone, period == THistoryPeriod::LastDays ? std::optional<TDateTime>(Now() - double(count)) : std::nullopt);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The hint only sizes the vector: any failure gives 0, which reserves nothing and leaves the
    // reading itself unaffected.
    if (!q.prepare(sql.Text)) return 0;
    for (const QVariant &v : sql.Values) q.addBindValue(v);
    if (!q.exec() || !q.next()) return 0;
    const qint64 n = qMax<qint64>(0, q.value(0).toLongLong());
    // The count covers every row of the phone, so for LastRequests it is capped at count: 500 rows
    // and count 100 give 100.
    return size_t(period == THistoryPeriod::LastRequests ? qMin<qint64>(n, count) : n);
}

THistoryRows THistoryQuery::PhoneRows(const QString &phone, THistoryPeriod period, int count) {
    // Read before the statement: a row written in between makes the next look read again.
    const std::optional<qint64> version = ChangeCounter();
    // Served from the held list only on SQLite (a version is known), when nothing has committed
    // since it was read and the phone is the same; any period then becomes a prefix count of the
    // whole history with no query.
    if (m_held && version && *version == m_heldVersion && m_heldPhone == phone)
        return THistoryRows(m_held, PeriodCount(*m_held, period, count, Now()));
    // Drops the held list before reading, so a failed read leaves nothing stale behind.
    Forget();
    TSql sql;
    switch (period) {
    case THistoryPeriod::All: sql = HistorySql::Q11(phone); break;
    case THistoryPeriod::LastDays: sql = HistorySql::Q13(phone, count, Now()); break;
    case THistoryPeriod::LastRequests: sql = HistorySql::Q12(count, phone); break;
    }
    QSqlDatabase db = OpenHistoryConnection(m_connectionName, m_connectionString);
    std::vector<THistoryRow> rows;
    // Room for all rows at once: a list grown row by row moves tens of megabytes into fresh
    // memory several times over.
    rows.reserve(RowCountHint(db, phone, period, count));
    bool datesInOrder = false;
    if (ReadSqliteRows(db, sql, rows, datesInOrder)) {
        THistoryRows out(std::move(rows));
        // Only a whole history with ordered dates is kept, since PeriodCount cuts shorter periods
        // out of it as prefixes; a shorter period would lack older rows.
        if (period == THistoryPeriod::All && version && datesInOrder) {
            m_held = out.List;
            m_heldPhone = phone;
            m_heldVersion = *version;
        }
        return out;
    }
    // The generic path: every value passes through QVariant, and nothing is held, since
    // ChangeCounter gives no version for these engines.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    ExecSql(q, sql.Text, sql.Values);
    const TColumns c(q.record());
    const int iNN = c("NN"), iDate = c("QueryDateTime"), iLic = c("LicSchet"), iContract = c("Contract"),
              iPhone = c("PhoneNumber"), iReal = c("PhoneReal"), iUser = c("UserName"), iTarif = c("TarifPlan"),
              iBlock = c("BlockStatus"), iAny = c("AnyString"), iUslugi = c("UslugiOn"), iCur = c("Currenc"),
              iTurnOffStr = c("TurnOffStr"), iBee = c("BeeExpired"), iBal = c("Balance"), iBal2 = c("Balance2"),
              iBal3 = c("Balance3"), iSpend = c("SpendBalance"), iKredit = c("KreditLimit"), iRub = c("BalanceRUB"),
              iObPlat = c("ObPlat"), iDelta = c("BalDelta"), iDeltaQ = c("BalDeltaQuery"), iMinDelta = c("MinDelta"),
              iMinDeltaQ = c("MinDeltaQuery"), iAvg = c("Average"), iReal2 = c("RealAverage"), iRec = c("Recomend"),
              iSmsUsd = c("SMS_USD"), iSmsRub = c("SMS_RUB"), iMinAvg = c("MinAverage"), iSpendMin = c("SpendMin"),
              iSonet = c("MinSonet"), iLocal = c("MinLocal"), iInet = c("Internet"), iInetUsd = c("InternetUSD"),
              iInetRub = c("InternetRUB"), iUsd = c("USDRate"), iNoChange = c("NoChangeDays"), iTurnOff = c("TurnOff"),
              iCalcTurnOff = c("CalcTurnOff"), iJeans = c("JeansExpired"), iSms = c("SMS"), iMin = c("Minutes"),
              iSec = c("Seconds");
    // Equal texts of neighbouring rows share one string.
    auto text = [&q](int i, QString &last) {
        const QString t = q.value(i).toString();
        // Assigning only on change keeps one shared string for a run of equal texts; the returned
        // copy shares its data.
        if (t != last) last = t;
        return last;
    };
    QString lLic, lContract, lPhone, lReal, lUser, lTarif, lBlock, lAny, lUslugi, lCur, lTurnOff, lBee;
    // Rows keep the order in which the statement returns them.
    while (q.next()) {
        THistoryRow r;
        r.NN = q.value(iNN).toLongLong();
        r.QueryDateTime = Finite(q.value(iDate));
        r.LicSchet = text(iLic, lLic);
        r.Contract = text(iContract, lContract);
        r.PhoneNumber = text(iPhone, lPhone);
        r.PhoneReal = text(iReal, lReal);
        r.UserName = text(iUser, lUser);
        r.TarifPlan = text(iTarif, lTarif);
        r.BlockStatus = text(iBlock, lBlock);
        r.AnyString = text(iAny, lAny);
        r.UslugiOn = text(iUslugi, lUslugi);
        r.Currenc = text(iCur, lCur);
        r.TurnOffStr = text(iTurnOffStr, lTurnOff);
        r.BeeExpired = text(iBee, lBee);
        r.Balance = Finite(q.value(iBal));
        r.Balance2 = Finite(q.value(iBal2));
        r.Balance3 = Finite(q.value(iBal3));
        r.SpendBalance = Finite(q.value(iSpend));
        r.KreditLimit = Finite(q.value(iKredit));
        r.BalanceRUB = Finite(q.value(iRub));
        r.ObPlat = Finite(q.value(iObPlat));
        r.BalDelta = Finite(q.value(iDelta));
        r.BalDeltaQuery = Finite(q.value(iDeltaQ));
        r.MinDelta = Finite(q.value(iMinDelta));
        r.MinDeltaQuery = Finite(q.value(iMinDeltaQ));
        r.Average = Finite(q.value(iAvg));
        r.RealAverage = Finite(q.value(iReal2));
        r.Recomend = Finite(q.value(iRec));
        r.SMS_USD = Finite(q.value(iSmsUsd));
        r.SMS_RUB = Finite(q.value(iSmsRub));
        r.MinAverage = Finite(q.value(iMinAvg));
        r.SpendMin = Finite(q.value(iSpendMin));
        r.MinSonet = Finite(q.value(iSonet));
        r.MinLocal = Finite(q.value(iLocal));
        r.Internet = Finite(q.value(iInet));
        r.InternetUSD = Finite(q.value(iInetUsd));
        r.InternetRUB = Finite(q.value(iInetRub));
        r.USDRate = Finite(q.value(iUsd));
        r.NoChangeDays = Whole(q.value(iNoChange));
        r.TurnOff = Whole(q.value(iTurnOff));
        r.CalcTurnOff = Whole(q.value(iCalcTurnOff));
        r.JeansExpired = Whole(q.value(iJeans));
        r.SMS = Whole(q.value(iSms));
        r.Minutes = Whole(q.value(iMin));
        r.Seconds = Whole(q.value(iSec));
        rows.push_back(std::move(r));
    }
    return THistoryRows(std::move(rows));
}

std::vector<TBalancePoint> THistoryQuery::Balances(std::optional<int> lastDays, const QStringList &phones) {
    // With lastDays the statement carries a date limit; without it, it reads every reading of the
    // listed phones.
    const TSql sql = lastDays ? HistorySql::Q14(*lastDays, phones, Now()) : HistorySql::Q15(phones);
    QSqlDatabase db = OpenHistoryConnection(m_connectionName, m_connectionString);
    std::vector<TBalancePoint> out;
    // The same split as PhoneRows: the direct sqlite3 reader when available, otherwise QSqlQuery;
    // neither result is held.
    if (sqlite3 *handle = SqliteHandle(db)) {
        TSqliteStatement q(handle, sql);
        const int iPhone = q.Column("PhoneNumber"), iDate = q.Column("QueryDateTime"), iBal = q.Column("Balance");
        TTextColumn phone(iPhone);
        while (q.Next()) out.push_back({phone.Read(q.Handle()), q.Number(iDate), q.Number(iBal)});
        return out;
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    ExecSql(q, sql.Text, sql.Values);
    const TColumns c(q.record());
    const int iPhone = c("PhoneNumber"), iDate = c("QueryDateTime"), iBal = c("Balance");
    while (q.next()) out.push_back({q.value(iPhone).toString(), Finite(q.value(iDate)), Finite(q.value(iBal))});
    return out;
}

static int Execute(const QString &connectionName, const QString &connectionString, const TSql &sql) {
    QSqlDatabase db = OpenHistoryConnection(connectionName, connectionString);
    QSqlQuery q(db);
    ExecSql(q, sql.Text, sql.Values);
    // numRowsAffected can be -1 when the driver cannot tell, so DeleteRow counts only a positive
    // number as a deleted row.
    return q.numRowsAffected();
}

bool THistoryQuery::DeleteRow(qint64 nn) {
    // data_version does not change for this connection's own commits, so the held list is dropped
    // here by hand.
    Forget();
    return Execute(m_connectionName, m_connectionString, HistorySql::Q16(nn)) > 0;
}

int THistoryQuery::DeleteAll() {
    Forget();
    return Execute(m_connectionName, m_connectionString, HistorySql::Q17());
}

int THistoryQuery::DeleteOlderThan(int days) {
    Forget();
    return Execute(m_connectionName, m_connectionString, HistorySql::Q18(days, Now()));
}

qint64 HistoryFileBytes(const QString &path) {
    qint64 total = 0;
    // The main file plus its WAL file, which can hold recent rows not yet moved into it; a missing
    // file adds 0.
    for (const QString &f : {path, path + QStringLiteral("-wal")}) {
        const QFileInfo fi(f);
        if (fi.exists()) total += fi.size();
    }
    return total;
}

std::vector<double> SpendingPerPhone(const std::vector<TBalancePoint> &oldestFirst, const QStringList &phones) {
    // One total per entry of phones, in the same order; a phone listed twice gets the same total
    // in both places.
    std::vector<double> spent(size_t(phones.size()), 0.0);
    QHash<QString, std::optional<double>> previous;
    for (const TBalancePoint &p : oldestFirst) {
        // Every phone met gets an entry, listed or not; its first reading only sets the starting
        // balance.
        std::optional<double> &prev = previous[p.PhoneNumber];
        // The first reading of a phone is where its period starts: nothing is spent before it.
        if (prev && *prev > p.Balance) {
            const double d = *prev - p.Balance;
            for (qsizetype i = 0; i < phones.size(); ++i)
                if (phones[i] == p.PhoneNumber) spent[size_t(i)] += d;
        }
        prev = p.Balance;
    }
    return spent;
}
