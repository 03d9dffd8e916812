#pragma once
// The history store: one row of table Phones per successful request, the latest row of
// every phone loaded into the phone records at start, and the queries behind the derived
// figures (DerivedFigures.h holds their arithmetic).
//
// Life cycle (called by the program's start-up):
//   1. InitHistoryStore()            — the enabled switch and the start-up probe
//   2. AlterTablePhonesIfNeed(...)   — AlterTable.h, only when HistoryStoreEnabled()
//   3. CreateMdbStore()              — only when HistoryStoreEnabled()
//   4. MdbStore()->LoadHistoryInformation()
// After each successful request: MdbStore()->CalcFiguresAndSave(record, slot).
#include "MyTypes.h"
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

class QSqlQuery;

// --- the enabled switch -------------------------------------------------------------
bool HistoryStoreEnabled();
void SetHistoryStoreEnabled(bool on);

// The start-up probe. First a server password written in clear into [DataBase]
// "ConnectionString" is replaced with its scramble (ScrambleHistoryPassword), in every run.
// With banUseDataBase the store is then disabled; otherwise the store is
// enabled when the statement "select one row of Phones" runs (and, for the SQLite file,
// the file can be written). On failure the store is disabled for the run and
// "Ведение истории баланса невозможно по следующей причине: " + reason is appended to the
// error journal. Never throws. Returns HistoryStoreEnabled().
bool InitHistoryStore(bool banUseDataBase);
// Reads the switch from the settings model ("cbBanUseDataBase").
bool InitHistoryStore();

// Where the store shows a warning box ("file not found"); the window layer installs one.
// Without a handler the text only goes to the error journal.
using THistoryWarningHandler = std::function<void(const QString &text)>;
void SetHistoryWarningHandler(THistoryWarningHandler handler);

extern const char *const HistoryFileNotFoundText;  // the "file not found" warning

class TmdbStore {
public:
    // Takes the connection string from cHistoryConnectionString2().
    TmdbStore();
    ~TmdbStore();
    TmdbStore(const TmdbStore &) = delete;
    TmdbStore &operator=(const TmdbStore &) = delete;

    // Fills the records of all monitored phone lines from their latest stored rows.
    // Nothing when the history file does not exist.
    void LoadHistoryInformation();
    // Appends one row built from a copy of the record.
    void SaveIssaToMdb(const TIssa &record);

    // The value minus the column of the phone's latest row (before today only, with the
    // flag); 0 when there is no such row.
    double CalcBalanceDelta(const QString &phone, const QString &column, bool beforeToday, double value);
    // Whole days since the latest row whose column differs from the value by more than
    // 0.02, else since the phone's first row; 0 without rows.
    int CalcBalanceDelta(const QString &phone, const QString &column, double value);
    // Average spending per day of the column over the last days (0 when none).
    double CalcRealAverage(const QString &phone, const QString &column, int days);
    // The averaging walk over an open result (columns QueryDateTime and the named one,
    // newest first) from its current row; the row position is restored afterwards.
    static double CalcRealAverageEx(QSqlQuery &query, const QString &column, int days);
    // Balance ÷ average truncated toward zero; 0 when the average is 0.
    static int CalcTurnOffDays(double average, double balance);

    // The derived figures of a successful request, in their order, put into the record
    // (slot: the phone line, for its averaging window).
    void CalcDerivedFigures(TIssa &record, int slot);
    // CalcDerivedFigures then SaveIssaToMdb; a failure in the figures stores nothing.
    void CalcFiguresAndSave(TIssa &record, int slot);

    QString ConnectionName() const { return m_connectionName; }

private:
    // On a server: the rows of requests made while it could not be reached are kept here
    // and written, in order and in one transaction, when it answers again.
    void StoreOnServer(const QVariantList &values);
    // Writes the kept rows; false when the server still cannot be reached.
    bool FlushPending();
    void WritePending();
    bool ServerAnswers();
    void NoteServerLost(const QString &reason);
    QString m_connectionString;
    QString m_connectionName;
    struct Prepared;
    std::unique_ptr<Prepared> m_prepared;
    QSqlQuery &Query(int id, const QString &sql);
};

// The program's store; nullptr while the store is disabled or not yet created.
TmdbStore *MdbStore();
void CreateMdbStore();
void DestroyMdbStore();

// Compacts the history wherever the connection string puts it: the SQLite file in place,
// VACUUM on a PostgreSQL server (logged), nothing but a log line on other engines.
void CompactHistory(const QString &connectionString);
// The bytes the history takes: the file with its journal, or the table on a PostgreSQL
// server; 0 when unknown.
qint64 HistorySizeBytes(const QString &connectionString);

// Compacts the history file. With an empty target the file is compacted in place; with a
// target a compacted copy is written there (an existing target file is replaced). The
// password is not used by the SQLite file. Throws VlError "CompactHistoryDatabase -- > …".
void CompactHistoryDatabase(const QString &path, const QString &target, const QString &password);
