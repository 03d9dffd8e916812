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
    return d >= 2147483647.0 ? 2147483647 : d <= -2147483648.0 ? int(-2147483647 - 1) : int(d);
}

// Column positions of a result, found once per query by name (any case).
struct TColumns {
    QHash<QString, int> at;
    explicit TColumns(const QSqlRecord &rec) {
        for (int i = 0; i < rec.count(); ++i) at.insert(rec.fieldName(i).toLower(), i);
    }
    int operator()(const char *name) const {
        const auto it = at.constFind(QString::fromLatin1(name).toLower());
        if (it == at.constEnd()) throw VlError(QStringLiteral("Поле не найдено: ") + QLatin1String(name));
        return *it;
    }
};

}  // namespace

THistoryQuery::THistoryQuery()
    : m_connectionString(cHistoryConnectionString2()),
      m_connectionName(QStringLiteral("vl_history_window_") + QUuid::createUuid().toString(QUuid::Id128)) {}

THistoryQuery::~THistoryQuery() { Close(); }

void THistoryQuery::Close() { CloseHistoryConnection(m_connectionName); }

// The rows of a SQLite file read straight through the engine the Qt driver uses (the same
// statement, the same values): a whole history of tens of thousands of rows comes in a
// fraction of the time the generic field access takes. False when the connection is not
// SQLite's.
static bool ReadSqliteRows(QSqlDatabase &db, const TSql &sql, std::vector<THistoryRow> &rows) {
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    if (!h.isValid() || std::strcmp(h.typeName(), "sqlite3*") != 0) return false;
    sqlite3 *handle = *static_cast<sqlite3 *const *>(h.constData());
    if (!handle) return false;
    sqlite3_stmt *st = nullptr;
    const QByteArray text = sql.Text.toUtf8();
    if (sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
        throw VlError(QString::fromUtf8(sqlite3_errmsg(handle)));
    struct Finalize {
        sqlite3_stmt *st;
        ~Finalize() { sqlite3_finalize(st); }
    } finalize{st};
    for (int i = 0; i < sql.Values.size(); ++i) {
        const QVariant &v = sql.Values[i];
        int rc = SQLITE_OK;
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong: rc = sqlite3_bind_int64(st, i + 1, v.toLongLong()); break;
        case QMetaType::Double:
        case QMetaType::Float: rc = sqlite3_bind_double(st, i + 1, v.toDouble()); break;
        default: {
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text(st, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
        }
        if (rc != SQLITE_OK) throw VlError(QString::fromUtf8(sqlite3_errmsg(handle)));
    }
    QHash<QString, int> at;
    for (int i = 0; i < sqlite3_column_count(st); ++i) at.insert(QString::fromUtf8(sqlite3_column_name(st, i)).toLower(), i);
    auto col = [&](const char *name) {
        const auto it = at.constFind(QString::fromLatin1(name).toLower());
        if (it == at.constEnd()) throw VlError(QStringLiteral("Поле не найдено: ") + QLatin1String(name));
        return *it;
    };
    struct TText {
        int index;
        QString THistoryRow::*field;
        QByteArray last;
        QString value;
    };
    TText texts[] = {{col("LicSchet"), &THistoryRow::LicSchet, {}, {}},
                     {col("Contract"), &THistoryRow::Contract, {}, {}},
                     {col("PhoneNumber"), &THistoryRow::PhoneNumber, {}, {}},
                     {col("PhoneReal"), &THistoryRow::PhoneReal, {}, {}},
                     {col("UserName"), &THistoryRow::UserName, {}, {}},
                     {col("TarifPlan"), &THistoryRow::TarifPlan, {}, {}},
                     {col("BlockStatus"), &THistoryRow::BlockStatus, {}, {}},
                     {col("AnyString"), &THistoryRow::AnyString, {}, {}},
                     {col("UslugiOn"), &THistoryRow::UslugiOn, {}, {}},
                     {col("Currenc"), &THistoryRow::Currenc, {}, {}},
                     {col("TurnOffStr"), &THistoryRow::TurnOffStr, {}, {}},
                     {col("BeeExpired"), &THistoryRow::BeeExpired, {}, {}}};
    const std::pair<int, double THistoryRow::*> numbers[] = {
        {col("QueryDateTime"), &THistoryRow::QueryDateTime}, {col("Balance"), &THistoryRow::Balance},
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
    const int nn = col("NN");
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        THistoryRow r;
        r.NN = sqlite3_column_int64(st, nn);
        for (TText &t : texts) {
            const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, t.index));
            const int n = sqlite3_column_bytes(st, t.index);
            if (n != t.last.size() || (n > 0 && std::memcmp(p, t.last.constData(), size_t(n)) != 0)) {
                t.last = QByteArray(p ? p : "", n);
                t.value = QString::fromUtf8(t.last);
            }
            r.*t.field = t.value;
        }
        for (const auto &[i, field] : numbers) {
            const double d = sqlite3_column_double(st, i);
            r.*field = std::isfinite(d) ? d : 0.0;
        }
        for (const auto &[i, field] : wholes) {
            const double d = sqlite3_column_double(st, i);
            r.*field = !std::isfinite(d)        ? 0
                       : d >= 2147483647.0      ? 2147483647
                       : d <= -2147483648.0     ? int(-2147483647 - 1)
                                                : int(d);
        }
        rows.push_back(std::move(r));
    }
    if (rc != SQLITE_DONE) throw VlError(QString::fromUtf8(sqlite3_errmsg(handle)));
    return true;
}

std::vector<THistoryRow> THistoryQuery::PhoneRows(const QString &phone, THistoryPeriod period, int count) {
    TSql sql;
    switch (period) {
    case THistoryPeriod::All: sql = HistorySql::Q11(phone); break;
    case THistoryPeriod::LastDays: sql = HistorySql::Q13(phone, count, Now()); break;
    case THistoryPeriod::LastRequests: sql = HistorySql::Q12(count, phone); break;
    }
    QSqlDatabase db = OpenHistoryConnection(m_connectionName, m_connectionString);
    std::vector<THistoryRow> rows;
    if (ReadSqliteRows(db, sql, rows)) return rows;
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
        if (t != last) last = t;
        return last;
    };
    QString lLic, lContract, lPhone, lReal, lUser, lTarif, lBlock, lAny, lUslugi, lCur, lTurnOff, lBee;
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
    return rows;
}

std::vector<TBalancePoint> THistoryQuery::Balances(std::optional<int> lastDays, const QStringList &phones) {
    const TSql sql = lastDays ? HistorySql::Q14(*lastDays, phones, Now()) : HistorySql::Q15(phones);
    QSqlDatabase db = OpenHistoryConnection(m_connectionName, m_connectionString);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    ExecSql(q, sql.Text, sql.Values);
    const TColumns c(q.record());
    const int iPhone = c("PhoneNumber"), iDate = c("QueryDateTime"), iBal = c("Balance");
    std::vector<TBalancePoint> out;
    while (q.next()) out.push_back({q.value(iPhone).toString(), Finite(q.value(iDate)), Finite(q.value(iBal))});
    return out;
}

static int Execute(const QString &connectionName, const QString &connectionString, const TSql &sql) {
    QSqlDatabase db = OpenHistoryConnection(connectionName, connectionString);
    QSqlQuery q(db);
    ExecSql(q, sql.Text, sql.Values);
    return q.numRowsAffected();
}

bool THistoryQuery::DeleteRow(qint64 nn) {
    return Execute(m_connectionName, m_connectionString, HistorySql::Q16(nn)) > 0;
}

int THistoryQuery::DeleteAll() { return Execute(m_connectionName, m_connectionString, HistorySql::Q17()); }

int THistoryQuery::DeleteOlderThan(int days) {
    return Execute(m_connectionName, m_connectionString, HistorySql::Q18(days, Now()));
}

qint64 HistoryFileBytes(const QString &path) {
    qint64 total = 0;
    for (const QString &f : {path, path + QStringLiteral("-wal")}) {
        const QFileInfo fi(f);
        if (fi.exists()) total += fi.size();
    }
    return total;
}

std::vector<double> SpendingPerPhone(const std::vector<TBalancePoint> &oldestFirst, const QStringList &phones) {
    std::vector<double> spent(size_t(phones.size()), 0.0);
    QHash<QString, std::optional<double>> previous;
    for (const TBalancePoint &p : oldestFirst) {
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
