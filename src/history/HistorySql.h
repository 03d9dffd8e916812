#pragma once
// Every statement sent to the history database, in one place. Values that come from data
// (phone numbers, numbers, dates) are bound as positional parameters ("?"); column names
// are taken only from the fixed list of the table's columns (HistoryColumnName throws on
// anything else), and the "now" expression only from SqlNowFunction().
#include "MyTypes.h"
#include <QString>
#include <optional>
#include <QStringList>
#include <QVariantList>

struct TSql {
    QString Text;
    QVariantList Values;
};

// The column name of the fixed list spelled as the table has it; throws VlError for a name
// that is not a column of Phones.
QString HistoryColumnName(const QString &name);

namespace HistorySql {
TSql Q1();                                   // probe: one row of Phones
TSql Q2(const QString &table);               // one row, for the field list
TSql Q3(const QString &table, const QString &column, const QString &type);  // add one column
TSql Q4();                                   // latest row of every phone
TSql Q4Phone(const QString &phone);          // latest row of one phone
TSql Q5();                                   // insert one row: values in SaveColumns() order
QStringList SaveColumns();                   // the 44 columns written by an insert
TSql Q6(const QString &column, const QString &phone, double today);
TSql Q7(const QString &column, const QString &phone);
// Rows whose column differs from the value by more than 0.02 (compared in ten-thousandths).
TSql Q8(const QString &phone, const QString &column, qint64 valueTenThousandths);
TSql Q9(const QString &phone);
// Statements about "the last days" compare with the program's clock when now is given
// (bound as a value), else with the engine's clock (SqlNowFunction()).
TSql Q10(const QString &column, const QString &phone, int days, std::optional<TDateTime> now = std::nullopt);
TSql Q11(const QString &phone);
TSql Q12(int rows, const QString &phone);
// The number of rows of a phone (dated after since when given): how many Q11 or Q13 give.
TSql PhoneRowCount(const QString &phone, std::optional<TDateTime> since = std::nullopt);
TSql Q13(const QString &phone, int days, std::optional<TDateTime> now = std::nullopt);
TSql Q14(int days, const QStringList &phones, std::optional<TDateTime> now = std::nullopt);
TSql Q15(const QStringList &phones);
TSql Q16(qint64 nn);
TSql Q17();
TSql Q18(int days, std::optional<TDateTime> now = std::nullopt);
// " and PhoneNumber in ('', ?, ?, …)" with the phones appended to values.
QString PhoneFilter(const QStringList &phones, QVariantList &values);
}  // namespace HistorySql
