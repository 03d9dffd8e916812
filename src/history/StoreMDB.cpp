/*
 * Keeps the balance history: a start-up probe, one process-wide TmdbStore, compaction and size
 * checks. InitHistoryStore decides whether history is enabled, and CreateMdbStore builds the store
 * only then. The store owns one named connection and a cache of prepared statements keyed by SQL
 * text. It loads each enabled slot's latest row and computes derived figures from stored rows. It
 * then inserts the new row. Figures are computed before the save, so the new row is never part of
 * its own history. For a server connection, rows that fail for lack of a link wait in a bounded
 * queue, and each later save or flush writes them in order ahead of new rows.
 */
#include "StoreMDB.h"
#include "AlterTable.h"
#include "DerivedFigures.h"
#include "Errors.h"
#include "Globals.h"
#include "HistoryDb.h"
#include "HistoryRows.h"
#include "HistorySql.h"
#include "PhoneRecords.h"
#include "SettingsFiles.h"
#include "SetupModel.h"
#include "TLogger.h"
#include "common.h"
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <deque>

// Journalled and passed to the warning handler when a save finds the history file missing; no row
// is written then.
const char *const HistoryFileNotFoundText =
    "Файл истории баланса не найден! Свяжитесь с авторами или обновите программу до последней версии";

namespace {
// Set by InitHistoryStore and read by CreateMdbStore; when false, no store exists and MdbStore()
// returns null.
bool g_enabled = false;
THistoryWarningHandler g_warning;
std::unique_ptr<TmdbStore> g_store;

// Resets a statement on every path out, so no read lock outlives an operation.
struct FinishGuard {
    // A reference, so a guard must not outlive the query it resets.
    QSqlQuery &q;
    ~FinishGuard() { q.finish(); }
};

// Keeps the first width characters; a shorter text is returned unchanged. For example, width 50
// turns a 60-character text into its first 50.
QString Cut(const QString &text, qsizetype width) { return text.size() > width ? text.left(width) : text; }
QString SpaceIfEmpty(const QString &text) { return text.isEmpty() ? QStringLiteral(" ") : text; }
}  // namespace

bool HistoryStoreEnabled() { return g_enabled; }
void SetHistoryStoreEnabled(bool on) { g_enabled = on; }
void SetHistoryWarningHandler(THistoryWarningHandler handler) { g_warning = std::move(handler); }

// Returns whether history is enabled. A failing probe disables history and journals the reason
// instead of throwing, and scrambling errors are journalled too.
bool InitHistoryStore(bool banUseDataBase) {
    // A server password typed into the settings file does not stay there in clear, also in a
    // run that leaves the history alone.
    try {
        ScrambleHistoryPassword();
    } catch (...) {
        JournalHistoryError(ExceptionMessage(std::current_exception()));
    }
    if (banUseDataBase) {
        SetHistoryStoreEnabled(false);
        return false;
    }
    SetHistoryStoreEnabled(true);
    // A unique connection name, so the probe never shares a connection with the store's own.
    const QString name = QStringLiteral("vl_history_probe_") + QUuid::createUuid().toString(QUuid::Id128);
    try {
        const QString cs = cHistoryConnectionString2();
        QSqlDatabase db = OpenHistoryConnection(name, cs);
        // A new database on a server gets the table of the first generation, as a new file does.
        if (db.driverName() != QLatin1String("QSQLITE")) CreateServerHistoryTable(db);
        {
            QSqlQuery q(db);
            const TSql s = HistorySql::Q1();
            ExecSql(q, s.Text, s.Values);
            q.finish();
            if (db.driverName() == QLatin1String("QSQLITE")) {
                // A file that can be read but not written (read-only, locked by another
                // program) would fail at the first stored row: write the header's version
                // number back unchanged inside a transaction that is rolled back.
                ExecSql(q, QStringLiteral("PRAGMA user_version"));
                // An empty result counts as version 0.
                const int version = q.next() ? q.value(0).toInt() : 0;
                q.finish();
                // IMMEDIATE takes the write lock at once, so a file that cannot be written fails
                // here, before anything is changed.
                ExecSql(q, QStringLiteral("BEGIN IMMEDIATE"));
                try {
                    ExecSql(q, QStringLiteral("PRAGMA user_version=%1").arg(version));
                } catch (...) {
                    // The rollback runs on a fresh query so the original error is rethrown
                    // unchanged.
                    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                    throw;
                }
                ExecSql(q, QStringLiteral("ROLLBACK"));
            }
        }
        // This copy of the handle is dropped before the connection is closed by name.
        db = QSqlDatabase();
    } catch (...) {
        SetHistoryStoreEnabled(false);
        JournalHistoryError(QStringLiteral("Ведение истории баланса невозможно по следующей причине: ") +
                            ExceptionMessage(std::current_exception()));
    }
    // Reached on success and on failure alike, so the probe connection never stays open.
    CloseHistoryConnection(name);
    return HistoryStoreEnabled();
}

// [Additional] "BanUseDataBase" from the in-memory settings file: the probe runs at start,
// before the settings model is loaded.
bool InitHistoryStore() { return InitHistoryStore(FileSettingBool(OptionsIni(), TSetting::cbBanUseDataBase)); }

// Rows kept while the server cannot be reached, written in order when it answers again.
constexpr size_t PendingRowLimit = 100000;

// queries maps SQL text to its prepared statement; pending holds whole insert rows, oldest at the
// front.
struct TmdbStore::Prepared {
    QHash<QString, QSqlQuery> queries;
    std::deque<QVariantList> pending;
};

// The connection string is read once here, so later changes to it are not seen by this store.
TmdbStore::TmdbStore()
    : m_connectionString(Guarded(QStringLiteral("TmdbStore.DataModuleCreate"), [] { return cHistoryConnectionString2(); })),
      m_connectionName(QStringLiteral("vl_history_store_") + QUuid::createUuid().toString(QUuid::Id128)),
      m_prepared(std::make_unique<Prepared>()) {}

// One last attempt to write queued rows; its errors are swallowed, and whatever remains is counted
// in the journal. Cached statements go before the connection is closed.
TmdbStore::~TmdbStore() {
    if (!m_prepared->pending.empty()) {
        try {
            FlushPending();
        } catch (...) {
        }
    }
    if (!m_prepared->pending.empty())
        JournalHistoryError(QStringLiteral("База данных: сервер истории недоступен, не записано строк: %1")
                                .arg(m_prepared->pending.size()));
    m_prepared->queries.clear();
    CloseHistoryConnection(m_connectionName);
}

// id plays no part: statements are found by their text. A statement that fails to prepare throws
// and is not cached. Cached ones are forward-only.
QSqlQuery &TmdbStore::Query(int id, const QString &sql) {
    Q_UNUSED(id);
    QSqlDatabase db = OpenHistoryConnection(m_connectionName, m_connectionString);
    auto it = m_prepared->queries.find(sql);
    if (it == m_prepared->queries.end()) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.prepare(sql)) throw VlError(q.lastError().text());
        it = m_prepared->queries.insert(sql, q);
    }
    return *it;
}

// Binds the values by position, from 0, in list order, then executes, throwing with the engine's
// text on failure.
static void Run(QSqlQuery &q, const QVariantList &values) {
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
    if (!q.exec()) throw VlError(q.lastError().text());
}

// For each enabled slot, the record is cleared and given its number, alias and phone, then filled
// from the phone's latest row. A slot whose phone has no row keeps only those three. For example,
// a refresh period of 6 hours puts limit at now minus 0.25 days, and Success is true only for a
// newer row.
void TmdbStore::LoadHistoryInformation() {
    Guarded(QStringLiteral("TmdbStore.LoadHistoryInformation"), [this] {
        if (HistoryFileMissing(m_connectionString)) return;
        const TDateTime limit = Now() - double(RefreshPeriodHours()) / 24.0;
        QSqlDatabase db = OpenHistoryConnection(m_connectionName, m_connectionString);
        // One read transaction: every phone sees the same state of the file.
        const bool inTransaction = db.transaction();
        try {
            // The empty phone only supplies the statement text; each slot binds its own phone
            // below.
            const TSql probe = HistorySql::Q4Phone(QString());
            QSqlQuery &q = Query(4, probe.Text);
            QHash<QString, int> col;
            for (int slot = 1; slot <= PhoneSlotCount; ++slot) {
                if (!MonitorPhoneEnabled(slot)) continue;
                TIssa &r = IssaArray(slot);
                ClearIssa(r);
                r.PhoneID = slot;
                r.Alias = Alias(slot);
                r.PhoneNumber = UserPhone(slot);
                Run(q, HistorySql::Q4Phone(r.PhoneNumber).Values);
                // Declared after Run, so the statement is also reset when the loop continues
                // without a row.
                FinishGuard guard{q};
                if (!q.next()) continue;
                // Filled from the first row found and lower-cased, so later lookups ignore case;
                // every phone uses the same statement, hence the same layout.
                if (col.isEmpty()) {
                    const QSqlRecord rec = q.record();
                    for (int i = 0; i < rec.count(); ++i) col.insert(rec.fieldName(i).toLower(), i);
                }
                auto v = [&](const char *name) -> QVariant {
                    const auto it = col.constFind(QString::fromLatin1(name).toLower());
                    if (it == col.constEnd())
                        throw VlError(QStringLiteral("Поле не найдено: ") + QLatin1String(name));
                    return q.value(*it);
                };
                auto text = [&](const char *name) { return v(name).toString().trimmed(); };
                auto num = [&](const char *name) {
                    const double d = v(name).toDouble();
                    // NaN or infinity reads as 0.
                    return std::isfinite(d) ? d : 0.0;
                };
                auto integer = [&](const char *name) {
                    const double d = num(name);
                    // Clamped to the int range and truncated toward zero: 3e9 gives 2147483647,
                    // 2.9 gives 2, -2.9 gives -2.
                    return d >= 2147483647.0 ? 2147483647 : d <= -2147483648.0 ? int(-2147483647 - 1) : int(d);
                };
                auto money = [&](const char *name) { return Money::FromDouble(num(name)); };
                r.LicSchet = text("LicSchet");
                r.Contract = text("Contract");
                r.UserName = text("UserName");
                r.PhoneReal = text("PhoneReal");
                r.TarifPlan = text("TarifPlan");
                r.BlockStatus = text("BlockStatus");
                r.AnyString = text("AnyString");
                r.Balance = money("Balance");
                r.Balance2 = money("Balance2");
                r.Balance3 = money("Balance3");
                r.SpendBalance = money("SpendBalance");
                r.KreditLimit = money("KreditLimit");
                // Unlike text(), these two keep their surrounding spaces.
                r.UslugiOn = v("UslugiOn").toString();
                r.BalanceRUB = num("BalanceRUB");
                r.Currenc = v("Currenc").toString();
                r.ObPlat = num("ObPlat");
                r.BalDelta = num("BalDelta");
                r.BalDeltaQuery = num("BalDeltaQuery");
                r.NoChangeDays = integer("NoChangeDays");
                r.MinDelta = num("MinDelta");
                r.MinDeltaQuery = num("MinDeltaQuery");
                r.Average = num("Average");
                r.RealAverage = num("RealAverage");
                r.TurnOff = integer("TurnOff");
                r.TurnOffStr = text("TurnOffStr");
                r.CalcTurnOff = integer("CalcTurnOff");
                r.JeansExpired = integer("JeansExpired");
                r.BeeExpired = text("BeeExpired");
                r.Recomend = num("Recomend");
                r.SMS = integer("SMS");
                r.SMS_USD = num("SMS_USD");
                r.SMS_RUB = num("SMS_RUB");
                r.Min = integer("Minutes");
                r.MinAverage = num("MinAverage");
                r.Seconds = integer("Seconds");
                r.SpendMin = num("SpendMin");
                r.MinSonet = num("MinSonet");
                r.MinLocal = num("MinLocal");
                r.Internet = num("Internet");
                r.InternetUSD = num("InternetUSD");
                r.InternetRUB = num("InternetRUB");
                r.USDRate = num("USDRate");
                r.LastQueryTime = num("QueryDateTime");
                r.Success = r.LastQueryTime > limit;
            }
        } catch (...) {
            // The read transaction ends on failure too; when none was started, there is nothing to
            // roll back.
            if (inTransaction) db.rollback();
            throw;
        }
        if (inTransaction) db.commit();
    });
}

// Works on a copy, so the caller's record keeps its texts uncut. A missing file is journalled and
// reported to the handler, when one is set, and no row is written.
void TmdbStore::SaveIssaToMdb(const TIssa &record) {
    Guarded(QStringLiteral("TmdbStore.SaveIssaToMdb"), [&] {
        TIssa r = record;
        Log(QStringLiteral("База данных: запись результатов запроса в базу данных"));
        if (HistoryFileMissing(m_connectionString)) {
            const QString text = QString::fromUtf8(HistoryFileNotFoundText);
            JournalHistoryError(text);
            if (g_warning) g_warning(text);
            return;
        }
        r.PhoneNumber = SpaceIfEmpty(r.PhoneNumber);
        r.LicSchet = SpaceIfEmpty(r.LicSchet);
        r.UserName = SpaceIfEmpty(r.UserName);
        // Only texts over 50 characters are cut, and then to 49: 51 characters become 49, while
        // exactly 50 stay.
        if (r.TarifPlan.size() > 50) r.TarifPlan = r.TarifPlan.left(49);
        auto money = [](Money m) { return QVariant(m.ToDouble()); };
        auto real = [](double d) { return QVariant(std::isfinite(d) ? d : 0.0); };
        // Texts the program does not cut otherwise are kept within their column widths;
        // the login is stored whole, as every per-phone query looks it up.
        const QVariantList values = {
            r.PhoneNumber,           Cut(r.PhoneReal, 50),   r.LicSchet,
            Cut(r.Contract, 50),     r.UserName.left(50),    QVariant(Now()),
            r.TarifPlan,             Cut(r.BlockStatus, 50), Cut(r.AnyString, 250),
            money(r.Balance),        money(r.Balance2),      money(r.Balance3),
            money(r.SpendBalance),   money(r.KreditLimit),   Cut(r.UslugiOn, 25),
            real(r.BalanceRUB),      Cut(r.Currenc, 15),     real(r.ObPlat),
            real(r.BalDelta),        real(r.BalDeltaQuery),  QVariant(r.NoChangeDays),
            real(r.MinDelta),        real(r.MinDeltaQuery),  real(r.Average),
            real(r.RealAverage),     QVariant(r.JeansExpired), Cut(r.BeeExpired, 50),
            QVariant(r.TurnOff),     Cut(r.TurnOffStr, 50),  QVariant(r.CalcTurnOff),
            real(r.Recomend),        QVariant(r.SMS),        real(r.SMS_USD),
            real(r.SMS_RUB),         QVariant(r.Min),        real(r.MinAverage),
            QVariant(r.Seconds),     real(r.SpendMin),       real(r.MinSonet),
            real(r.MinLocal),        real(r.Internet),       real(r.InternetUSD),
            real(r.InternetRUB),     real(r.USDRate)};
        // Server rows always go through the pending queue, even when it is empty.
        if (IsServerConnection(m_connectionString)) {
            StoreOnServer(values);
            return;
        }
        const TSql s = HistorySql::Q5();
        QSqlQuery &q = Query(5, s.Text);
        FinishGuard guard{q};
        Run(q, values);
    });
}

// Every queued row goes in one transaction. The queue is cleared only after the commit, so a
// failure leaves all rows queued for the next attempt.
void TmdbStore::WritePending() {
    QSqlDatabase db = OpenHistoryConnection(m_connectionName, m_connectionString);
    if (!db.transaction()) throw VlError(db.lastError().text());
    try {
        const TSql s = HistorySql::Q5();
        QSqlQuery &q = Query(5, s.Text);
        FinishGuard guard{q};
        for (const QVariantList &values : m_prepared->pending) Run(q, values);
        if (!db.commit()) throw VlError(db.lastError().text());
    } catch (...) {
        db.rollback();
        throw;
    }
    m_prepared->pending.clear();
}

// Cached statements belong to the old connection, so they are dropped before reconnecting. Any
// exception counts as no answer.
bool TmdbStore::ServerAnswers() {
    m_prepared->queries.clear();
    try {
        QSqlDatabase db = OpenHistoryConnection(m_connectionName, m_connectionString);
        return ReconnectHistoryServer(db);
    } catch (...) {
        return false;
    }
}

void TmdbStore::NoteServerLost(const QString &reason) {
    Log(QStringLiteral("База данных: сервер истории недоступен (%1); результаты запросов хранятся в памяти "
                       "до его возвращения, строк: %2")
            .arg(reason)
            .arg(m_prepared->pending.size()),
        true);
}

// True when nothing was queued or everything was written, false when the server cannot be reached.
// After a reconnect, a second write failure throws.
bool TmdbStore::FlushPending() {
    if (m_prepared->pending.empty()) return true;
    const size_t count = m_prepared->pending.size();
    try {
        WritePending();
    } catch (...) {
        if (!ServerAnswers()) return false;
        // The connection was lost and is back: the same rows once more on the new one.
        WritePending();
    }
    Log(QStringLiteral("База данных: сервер истории снова доступен, записано строк из памяти: %1").arg(count));
    return true;
}

void TmdbStore::StoreOnServer(const QVariantList &values) {
    // The rows kept from a lost server go first, in one transaction with the new one: all of
    // them arrive once, in order.
    m_prepared->pending.push_back(values);
    // For example, with 100000 already queued, the new row makes 100001, and the oldest one goes.
    if (m_prepared->pending.size() > PendingRowLimit) {
        m_prepared->pending.pop_front();
        JournalHistoryError(QStringLiteral("База данных: сервер истории недоступен слишком долго, "
                                           "самая старая строка из памяти отброшена"));
    }
    // More than the row just added means earlier rows were waiting.
    const bool queuedBefore = m_prepared->pending.size() > 1;
    try {
        WritePending();
        if (queuedBefore)
            Log(QStringLiteral("База данных: сервер истории снова доступен, записаны строки из памяти"));
        return;
    } catch (...) {
        const QString reason = ExceptionMessage(std::current_exception());
        // With no answer, the row stays queued and nothing is thrown, so the caller carries on.
        if (!ServerAnswers()) {
            NoteServerLost(reason);
            return;
        }
    }
    try {
        WritePending();
    } catch (...) {
        // The server answers and refuses the row: a fault of the row, not of the link.
        m_prepared->pending.pop_back();
        throw;
    }
}

// Compares the value with the column's latest stored value: before today's date when beforeToday
// (Q6), otherwise the latest of all (Q7). With no stored row, BalanceDelta gets nullopt.
double TmdbStore::CalcBalanceDelta(const QString &phone, const QString &column, bool beforeToday, double value) {
    return Guarded(QStringLiteral("TmdbStore.CalcBalanceDelta"), [&]() -> double {
        Log(QStringLiteral("База данных: расчет разницы по полю \"%1\"").arg(column));
        const TSql s = beforeToday ? HistorySql::Q6(column, phone, DatePart(Now())) : HistorySql::Q7(column, phone);
        QSqlQuery &q = Query(beforeToday ? 6 : 7, s.Text);
        FinishGuard guard{q};
        Run(q, s.Values);
        std::optional<double> stored;
        if (q.next()) stored = q.value(0).toDouble();
        return BalanceDelta(value, stored);
    });
}

// Days without change: the date of the newest row that differs by more than 0.02. When there is
// none, the phone's first row date is taken instead, and NoChangeDaysFrom gets both.
int TmdbStore::CalcBalanceDelta(const QString &phone, const QString &column, double value) {
    return Guarded(QStringLiteral("TmdbStore.CalcBalanceDelta"), [&]() -> int {
        Log(QStringLiteral("База данных: дней без изменения по полю \"%1\"").arg(column));
        std::optional<TDateTime> changed, first;
        {
            const TSql s = HistorySql::Q8(phone, column, ToTenThousandths(value));
            QSqlQuery &q = Query(8, s.Text);
            FinishGuard guard{q};
            Run(q, s.Values);
            if (q.next()) changed = q.value(0).toDouble();
        }
        if (!changed) {
            const TSql s = HistorySql::Q9(phone);
            QSqlQuery &q = Query(9, s.Text);
            FinishGuard guard{q};
            Run(q, s.Values);
            if (q.next()) first = q.value(0).toDouble();
        }
        return NoChangeDaysFrom(changed, first, Now());
    });
}

// Rows of the last days by the program's clock, newest first; none gives 0. The days passed on are
// 0, because the statement already limits the period.
double TmdbStore::CalcRealAverage(const QString &phone, const QString &column, int days) {
    return Guarded(QStringLiteral("TmdbStore.CalcRealAverage"), [&]() -> double {
        Log(QStringLiteral("База данных: средний расход по полю: \"%1\"").arg(column));
        const TSql s = HistorySql::Q10(column, phone, days, Now());
        QSqlQuery &q = Query(10, s.Text);
        FinishGuard guard{q};
        Run(q, s.Values);
        if (!q.next()) return 0.0;
        return CalcRealAverageEx(q, column, 0);
    });
}

// Starts from the query's current row and collects date and value pairs until the end, or until a
// row dated more than days before the first one. That row is still included. For example, first
// date 45000 and days 30: a row at 44969 is collected, then the loop stops.
double TmdbStore::CalcRealAverageEx(QSqlQuery &query, const QString &column, int days) {
    return Guarded(QStringLiteral("TmdbStore.CalcRealAverageEx"), [&]() -> double {
        if (!query.isActive() || !query.isValid()) return 0.0;
        const int position = query.at();
        const QSqlRecord rec = query.record();
        const int dateIndex = rec.indexOf(QStringLiteral("QueryDateTime"));
        const int valueIndex = rec.indexOf(HistoryColumnName(column));
        if (dateIndex < 0 || valueIndex < 0)
            throw VlError(QStringLiteral("Поле не найдено: ") + (dateIndex < 0 ? QStringLiteral("QueryDateTime") : column));
        std::vector<THistoryPoint> rows;
        const double firstDate = query.value(dateIndex).toDouble();
        do {
            const double date = query.value(dateIndex).toDouble();
            rows.push_back({date, query.value(valueIndex).toDouble()});
            if (days != 0 && date < firstDate - double(days)) break;  // the row that crosses the limit
        } while (query.next());
        // Statements from Query() are forward-only, so they stay where the loop left them.
        if (!query.isForwardOnly()) query.seek(position);
        return RealAverageWalk(rows, 0, days);
    });
}

int TmdbStore::CalcTurnOffDays(double average, double balance) {
    return Guarded(QStringLiteral("TmdbStore.CalcTurnOffDays"), [&] {
        Log(QStringLiteral("База данных: прогноз обнуления баланса"));
        return TurnOffDays(average, balance);
    });
}

// Order matters: CalcTurnOff uses RealAverage, so the averages come first. Minutes figures use
// record.Min.
void TmdbStore::CalcDerivedFigures(TIssa &record, int slot) {
    const QString phone = record.PhoneNumber;
    const QString balanceColumn = QStringLiteral("Balance");
    const QString minutesColumn = QStringLiteral("Minutes");
    const double balance = record.Balance.ToDouble();
    const double minutes = double(record.Min);
    record.BalDelta = CalcBalanceDelta(phone, balanceColumn, true, balance);
    record.BalDeltaQuery = CalcBalanceDelta(phone, balanceColumn, false, balance);
    record.NoChangeDays = CalcBalanceDelta(phone, balanceColumn, balance);
    record.MinDelta = CalcBalanceDelta(phone, minutesColumn, true, minutes);
    record.MinDeltaQuery = CalcBalanceDelta(phone, minutesColumn, false, minutes);
    const int days = GetAverageDays(slot);
    record.RealAverage = CalcRealAverage(phone, balanceColumn, days);
    record.MinAverage = CalcRealAverage(phone, minutesColumn, days);
    record.CalcTurnOff = CalcTurnOffDays(record.RealAverage, balance);
}

// Reads from a file go straight through. On a server, each figure needs a live connection, and the
// save may queue.
void TmdbStore::CalcFiguresAndSave(TIssa &record, int slot) {
    if (!IsServerConnection(m_connectionString)) {
        CalcDerivedFigures(record, slot);
        SaveIssaToMdb(record);
        return;
    }
    // Rows kept from a lost server are written first, so the figures count them.
    bool reachable = FlushPending();
    if (reachable) {
        try {
            CalcDerivedFigures(record, slot);
        } catch (...) {
            // A first failure is taken as a lost link: the server is asked once more, and on an
            // answer the figures are computed again.
            reachable = ServerAnswers();
            if (reachable) CalcDerivedFigures(record, slot);  // on the new connection; a real fault throws
        }
    }
    // When the server stays unreachable, the derived fields keep what the record already held; the
    // row is still saved, and queued.
    if (!reachable)
        Log(QStringLiteral("База данных: сервер истории недоступен, расчётные показатели телефона %1 "
                           "оставлены прежними")
                .arg(record.PhoneNumber),
            true);
    SaveIssaToMdb(record);
}

TmdbStore *MdbStore() { return g_store.get(); }

// Any old store goes first; its destructor tries to write its queued rows. A new one is made only
// when history is enabled.
void CreateMdbStore() {
    g_store.reset();
    if (HistoryStoreEnabled()) g_store = std::make_unique<TmdbStore>();
}

void DestroyMdbStore() { g_store.reset(); }

// SQLite is compacted in place and PostgreSQL by VACUUM; any other engine is only logged.
void CompactHistory(const QString &connectionString) {
    Guarded(QStringLiteral("CompactHistory"), [&] {
        const THistoryConnection c = ParseConnectionString(connectionString);
        if (c.IsSqlite()) {
            CompactHistoryDatabase(c.Database, QString(), QString());
            return;
        }
        if (!c.IsPostgres()) {
            Log(QStringLiteral("База данных: сжатие базы на сервере %1 не выполняется, его выполняют средствами сервера")
                    .arg(c.Driver));
            return;
        }
        const QString name = QStringLiteral("vl_history_compact_") + QUuid::createUuid().toString(QUuid::Id128);
        try {
            QSqlDatabase db = OpenHistoryConnection(name, connectionString);
            {
                QSqlQuery q(db);
                // Outside a transaction: the server frees the pages of deleted rows.
                ExecSql(q, QStringLiteral("VACUUM (ANALYZE) Phones"));
            }
            db = QSqlDatabase();
            Log(QStringLiteral("База данных: сжатие базы на сервере выполнено командой VACUUM"));
        } catch (...) {
            // The connection is closed by name on both paths.
            CloseHistoryConnection(name);
            throw;
        }
        CloseHistoryConnection(name);
    });
}

// 0 on any failure and for engines other than SQLite and PostgreSQL. PostgreSQL's total relation
// size counts the table with its indexes and TOAST data.
qint64 HistorySizeBytes(const QString &connectionString) {
    try {
        const THistoryConnection c = ParseConnectionString(connectionString);
        if (c.IsSqlite()) return HistoryFileBytes(c.Database);
        if (!c.IsPostgres()) return 0;
        const QString name = QStringLiteral("vl_history_size_") + QUuid::createUuid().toString(QUuid::Id128);
        qint64 bytes = 0;
        try {
            QSqlDatabase db = OpenHistoryConnection(name, connectionString);
            {
                QSqlQuery q(db);
                ExecSql(q, QStringLiteral("select pg_total_relation_size('phones')"));
                if (q.next()) bytes = q.value(0).toLongLong();
            }
            db = QSqlDatabase();
        } catch (...) {
        }
        CloseHistoryConnection(name);
        return bytes;
    } catch (...) {
        return 0;
    }
}

// With an empty target, the file is compacted in place; otherwise a compacted copy is written to
// target.
void CompactHistoryDatabase(const QString &path, const QString &target, const QString &password) {
    Q_UNUSED(password);  // the SQLite file carries no password
    Guarded(QStringLiteral("CompactHistoryDatabase"), [&] {
        const QString name = QStringLiteral("vl_history_compact_") + QUuid::createUuid().toString(QUuid::Id128);
        try {
            QSqlDatabase db = OpenHistoryConnection(name, QStringLiteral("Driver=QSQLITE;Data Source=") + path);
            {
                QSqlQuery q(db);
                if (target.isEmpty()) {
                    // In place: the engine rebuilds the file in one transaction.
                    ExecSql(q, QStringLiteral("VACUUM"));
                    q.finish();
                    // Writes the journal back into the file and truncates it to zero bytes, so the
                    // file size reflects the compaction.
                    ExecSql(q, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
                    q.finish();
                } else {
                    // VACUUM INTO fails on an existing non-empty file, so an old target is removed
                    // first.
                    if (QFileInfo::exists(target) && !QFile::remove(target))
                        throw VlError(QStringLiteral("Не удалось удалить файл ") + target);
                    ExecSql(q, QStringLiteral("VACUUM INTO ?"), {target});
                    q.finish();
                }
            }
            db = QSqlDatabase();
        } catch (...) {
            CloseHistoryConnection(name);
            throw;
        }
        CloseHistoryConnection(name);
    });
}
