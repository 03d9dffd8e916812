#pragma once
// The history window's reading and clean-up of table Phones: the rows of one phone for a
// period, the balances of all phones for the spending comparison, and the deletions. Every
// statement comes from the catalogue (HistorySql.h).
#include "MyTypes.h"
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

// One stored row, every column of the full layout (NULL reads as 0 or an empty text).
struct THistoryRow {
    qint64 NN = 0;
    TDateTime QueryDateTime = 0;
    QString LicSchet, Contract, PhoneNumber, PhoneReal, UserName, TarifPlan, BlockStatus, AnyString;
    QString UslugiOn, Currenc, TurnOffStr, BeeExpired;
    double Balance = 0, Balance2 = 0, Balance3 = 0, SpendBalance = 0, KreditLimit = 0;
    double BalanceRUB = 0, ObPlat = 0, BalDelta = 0, BalDeltaQuery = 0, MinDelta = 0, MinDeltaQuery = 0;
    double Average = 0, RealAverage = 0, Recomend = 0, SMS_USD = 0, SMS_RUB = 0, MinAverage = 0;
    double SpendMin = 0, MinSonet = 0, MinLocal = 0, Internet = 0, InternetUSD = 0, InternetRUB = 0, USDRate = 0;
    int NoChangeDays = 0, TurnOff = 0, CalcTurnOff = 0, JeansExpired = 0, SMS = 0, Minutes = 0, Seconds = 0;
};

// Rows of one phone as a query gives them (newest first): the first Count rows of a shared
// list. A shorter period of a history read once is the first rows of that history, taken
// without copying them.
struct THistoryRows {
    std::shared_ptr<const std::vector<THistoryRow>> List;
    size_t Count = 0;

    THistoryRows() = default;
    // All of the rows.
    THistoryRows(std::vector<THistoryRow> rows);
    // The first count rows of the list.
    THistoryRows(std::shared_ptr<const std::vector<THistoryRow>> list, size_t count);
    size_t size() const { return Count; }
    bool empty() const { return Count == 0; }
    const THistoryRow &operator[](size_t i) const { return (*List)[i]; }
};

// The periods of FillInfo, by their numbers.
enum class THistoryPeriod { All = 0, LastDays = 1, LastRequests = 2 };

// A balance of one phone at one moment (the spending comparison of all phones).
struct TBalancePoint {
    QString PhoneNumber;
    TDateTime QueryDateTime = 0;
    double Balance = 0;
};

// The history window's own connection to the database, made with the connection string in
// force when it is created and closed when it is destroyed (or by Close(), before the file
// is compacted). All operations throw VlError with the engine's message.
//
// The whole history of the phone read last is kept: while the database has not changed
// since (no other connection has written to it, this one has deleted nothing), the rows of
// that phone for any period are taken from it instead of being read again. An engine that
// cannot tell whether the database changed (any but SQLite) is read every time.
class THistoryQuery {
public:
    THistoryQuery();
    ~THistoryQuery();
    THistoryQuery(const THistoryQuery &) = delete;
    THistoryQuery &operator=(const THistoryQuery &) = delete;

    // The rows of a phone, newest first: all of them, those of the last count days, or the
    // last count requests.
    THistoryRows PhoneRows(const QString &phone, THistoryPeriod period, int count);
    // The balances of the listed phones, oldest first: of the last days, or of all time.
    std::vector<TBalancePoint> Balances(std::optional<int> lastDays, const QStringList &phones);
    // Deletes one row by its NN; true when a row went.
    bool DeleteRow(qint64 nn);
    // Deletes every row; the number of rows deleted.
    int DeleteAll();
    // Deletes the rows older than the last days; the number of rows deleted.
    int DeleteOlderThan(int days);
    // Closes the connection; the next operation opens it again.
    void Close();

private:
    // The database's change counter on this connection; nullopt when the engine has none.
    std::optional<qint64> ChangeCounter();
    void Forget();

    QString m_connectionString;
    QString m_connectionName;
    // The whole history of m_heldPhone, read while the change counter stood at m_heldVersion.
    QString m_heldPhone;
    std::shared_ptr<const std::vector<THistoryRow>> m_held;
    qint64 m_heldVersion = 0;
};

// The size in bytes of the history file with its write-ahead journal.
qint64 HistoryFileBytes(const QString &path);

// Per phone, the money spent over oldest-first balances: each fall from one reading to the
// next adds to the spending, a rise (a top-up) adds nothing. In the order of phones.
std::vector<double> SpendingPerPhone(const std::vector<TBalancePoint> &oldestFirst, const QStringList &phones);
