#include "HistoryRows.h"
#include "Errors.h"
#include "HistoryDb.h"
#include "HistorySql.h"
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <cmath>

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

std::vector<THistoryRow> THistoryQuery::PhoneRows(const QString &phone, THistoryPeriod period, int count) {
    TSql sql;
    switch (period) {
    case THistoryPeriod::All: sql = HistorySql::Q11(phone); break;
    case THistoryPeriod::LastDays: sql = HistorySql::Q13(phone, count, Now()); break;
    case THistoryPeriod::LastRequests: sql = HistorySql::Q12(count, phone); break;
    }
    QSqlDatabase db = OpenHistoryConnection(m_connectionName, m_connectionString);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    ExecSql(q, sql.Text, sql.Values);
    std::vector<THistoryRow> rows;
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
