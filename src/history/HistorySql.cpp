/*
 * Builds every SQL statement for table Phones as a TSql pair of text and positional values, so
 * callers only bind Values in order and execute. Column names pass through HistoryColumnName,
 * which checks them against the list from PhonesColumnList(). Table names and type texts pass
 * pattern checks. Each "last days" condition comes from SinceCondition, which appends its value to
 * the same Values list the statement fills. Each builder therefore appends values in the order
 * their "?" marks appear in the finished text.
 */
#include "HistorySql.h"
#include "AlterTable.h"
#include "Errors.h"
#include "HistoryDb.h"
#include <QRegularExpression>

// The list is built once, on first use, from the part of each PhonesColumnList() entry before '='.
// A match ignores case but returns the list's own spelling, so the text placed in SQL is always
// one of those names.
QString HistoryColumnName(const QString &name) {
    static const QStringList names = [] {
        QStringList list;
        for (const QString &entry : PhonesColumnList()) list << entry.section(u'=', 0, 0);
        return list;
    }();
    for (const QString &n : names)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return n;
    throw VlError(QStringLiteral("Неизвестное поле таблицы Phones: ") + name);
}

// Accepts 1 to 64 characters, starting with a letter or underscore, then letters, digits or
// underscores only. Anything else throws before it reaches SQL text. Q3 also uses it for the
// column name.
static QString TableName(const QString &table) {
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,63}$"));
    if (!ident.match(table).hasMatch()) throw VlError(QStringLiteral("Недопустимое имя таблицы: ") + table);
    return table;
}

// "QueryDateTime > <now> - days" with either the program's clock (bound) or the engine's.
static QString SinceCondition(const QString &op, int days, std::optional<TDateTime> now, QVariantList &values) {
    // With the program's clock, the threshold is worked out here and bound as one number. For
    // example, now 45000.5 and days 30 bind 44970.5 against "(QueryDateTime > ?)".
    if (now) {
        values << QVariant(*now - double(days));
        return QStringLiteral("(QueryDateTime %1 ?)").arg(op);
    }
    // Without a clock, the day count is bound, and the engine subtracts it from its own "now"
    // expression.
    values << QVariant(days);
    return QStringLiteral("(QueryDateTime %1 %2-?)").arg(op, SqlNowFunction());
}

namespace HistorySql {

TSql Q1() { return {QStringLiteral("select * from Phones limit 1"), {}}; }

TSql Q2(const QString &table) {
    return {QStringLiteral("select * from %1 limit 1").arg(TableName(table)), {}};
}

TSql Q3(const QString &table, const QString &column, const QString &type) {
    // A type is letters and spaces with at most one parenthesised number, such as "varchar(50)" or
    // "double precision". Any other character throws.
    static const QRegularExpression typeText(QStringLiteral("^[A-Za-z ]+(\\(\\d+\\))?[A-Za-z ]*$"));
    if (!typeText.match(type).hasMatch()) throw VlError(QStringLiteral("Недопустимый тип поля: ") + type);
    return {QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(TableName(table), TableName(column), type), {}};
}

// For each phone, the grouping picks its highest NN, and the join brings back that whole row.
// "Latest" therefore means the last inserted row, not the latest QueryDateTime.
TSql Q4() {
    const QStringList lines = {
        QStringLiteral("SELECT * from"), QStringLiteral("("), QStringLiteral("select"),
        QStringLiteral("       PhoneNumber as Helper_PhonNumber,"),
        QStringLiteral("       MAX(NN) as Helper_NN"), QStringLiteral("from"), QStringLiteral("     Phones"),
        QStringLiteral("group by"), QStringLiteral("      PhoneNumber"), QStringLiteral(") Helper"),
        QStringLiteral("left join"), QStringLiteral("     Phones"), QStringLiteral("on"),
        QStringLiteral("  Helper.Helper_NN=Phones.NN")};
    return {lines.join(u'\n'), {}};
}

TSql Q4Phone(const QString &phone) {
    // The same "latest" as Q4: highest NN, one row.
    return {QStringLiteral("select * from Phones where PhoneNumber=? order by NN desc limit 1"), {phone}};
}

QStringList SaveColumns() {
    return {QStringLiteral("PhoneNumber"), QStringLiteral("PhoneReal"), QStringLiteral("LicSchet"),
            QStringLiteral("Contract"), QStringLiteral("UserName"), QStringLiteral("QueryDateTime"),
            QStringLiteral("TarifPlan"), QStringLiteral("BlockStatus"), QStringLiteral("AnyString"),
            QStringLiteral("Balance"), QStringLiteral("Balance2"), QStringLiteral("Balance3"),
            QStringLiteral("SpendBalance"), QStringLiteral("KreditLimit"), QStringLiteral("UslugiOn"),
            QStringLiteral("BalanceRUB"), QStringLiteral("Currenc"), QStringLiteral("ObPlat"),
            QStringLiteral("BalDelta"), QStringLiteral("BalDeltaQuery"), QStringLiteral("NoChangeDays"),
            QStringLiteral("MinDelta"), QStringLiteral("MinDeltaQuery"), QStringLiteral("Average"),
            QStringLiteral("RealAverage"), QStringLiteral("JeansExpired"), QStringLiteral("BeeExpired"),
            QStringLiteral("TurnOff"), QStringLiteral("TurnOffStr"), QStringLiteral("CalcTurnOff"),
            QStringLiteral("Recomend"), QStringLiteral("SMS"), QStringLiteral("SMS_USD"),
            QStringLiteral("SMS_RUB"), QStringLiteral("Minutes"), QStringLiteral("MinAverage"),
            QStringLiteral("Seconds"), QStringLiteral("SpendMin"), QStringLiteral("MinSonet"),
            QStringLiteral("MinLocal"), QStringLiteral("Internet"), QStringLiteral("InternetUSD"),
            QStringLiteral("InternetRUB"), QStringLiteral("USDRate")};
}

// One "?" per column of SaveColumns(), 44 in all. Values stay empty because the caller binds a
// full row in that order.
TSql Q5() {
    const QStringList cols = SaveColumns();
    QStringList marks;
    for (qsizetype i = 0; i < cols.size(); ++i) marks << QStringLiteral("?");
    return {QStringLiteral("insert into Phones (%1) values (%2)").arg(cols.join(QStringLiteral(", ")),
                                                                       marks.join(QStringLiteral(", "))),
            {}};
}

// The last value of the column stored before the moment today (for example, today's date with no
// time), newest date first, NN breaking ties.
TSql Q6(const QString &column, const QString &phone, double today) {
    return {QStringLiteral("select %1 from Phones where (PhoneNumber=?) and (QueryDateTime < ?) "
                           "order by QueryDateTime desc, NN desc limit 1")
                .arg(HistoryColumnName(column)),
            {phone, today}};
}

TSql Q7(const QString &column, const QString &phone) {
    return {QStringLiteral("select %1 from Phones where (PhoneNumber=?) order by QueryDateTime desc, NN desc limit 1")
                .arg(HistoryColumnName(column)),
            {phone}};
}

// Both sides are compared in ten-thousandths, so 200 is a gap of 0.02. The result is the date of
// the newest row (by NN) whose value differs by more than that.
TSql Q8(const QString &phone, const QString &column, qint64 valueTenThousandths) {
    return {QStringLiteral("select QueryDateTime from Phones where PhoneNumber = ? "
                           "and ABS(ROUND(%1*10000) - ?)>200 order by NN desc limit 1")
                .arg(HistoryColumnName(column)),
            {phone, QVariant(valueTenThousandths)}};
}

TSql Q9(const QString &phone) {
    // The date of the phone's first inserted row.
    return {QStringLiteral("select QueryDateTime from Phones where PhoneNumber=? order by NN asc limit 1"), {phone}};
}

TSql Q10(const QString &column, const QString &phone, int days, std::optional<TDateTime> now) {
    TSql s;
    // The phone goes in first, because its "?" comes before the date condition in the text.
    s.Values << phone;
    const QString since = SinceCondition(QStringLiteral(">"), days, now, s.Values);
    s.Text = QStringLiteral("select QueryDateTime, %1 from Phones where (PhoneNumber=?) and %2 "
                            "order by QueryDateTime desc, NN desc")
                 .arg(HistoryColumnName(column), since);
    return s;
}

TSql Q11(const QString &phone) {
    return {QStringLiteral("select * from Phones where PhoneNumber=? order by QueryDateTime desc, NN desc"), {phone}};
}

// A negative row count is bound as 0, so the limit never goes below zero.
TSql Q12(int rows, const QString &phone) {
    return {QStringLiteral("select * from Phones where PhoneNumber=? order by QueryDateTime desc, NN desc limit ?"),
            {phone, qMax(0, rows)}};
}

TSql PhoneRowCount(const QString &phone, std::optional<TDateTime> since) {
    if (since)
        return {QStringLiteral("select count(*) from Phones where (PhoneNumber=?) and (QueryDateTime > ?)"),
                {phone, QVariant(*since)}};
    return {QStringLiteral("select count(*) from Phones where PhoneNumber=?"), {phone}};
}

TSql Q13(const QString &phone, int days, std::optional<TDateTime> now) {
    TSql s;
    s.Values << phone;
    const QString since = SinceCondition(QStringLiteral(">"), days, now, s.Values);
    s.Text = QStringLiteral("select * from Phones where (PhoneNumber=?) and %1 order by QueryDateTime desc, NN desc")
                 .arg(since);
    return s;
}

// The list opens with '' so that an empty phone list still gives valid SQL, "in ('')". That
// matches no phone except an empty number.
QString PhoneFilter(const QStringList &phones, QVariantList &values) {
    QString list = QStringLiteral("''");
    for (const QString &p : phones) {
        list += QStringLiteral(", ?");
        values << p;
    }
    return QStringLiteral(" and PhoneNumber in (%1)").arg(list);
}

TSql Q14(int days, const QStringList &phones, std::optional<TDateTime> now) {
    TSql s;
    // The date value is appended before the phones because the condition precedes the filter in
    // the text.
    const QString since = SinceCondition(QStringLiteral(">"), days, now, s.Values);
    const QString filter = PhoneFilter(phones, s.Values);
    s.Text = QStringLiteral("select * from Phones where %1%2 order by QueryDateTime, NN").arg(since, filter);
    return s;
}

TSql Q15(const QStringList &phones) {
    TSql s;
    const QString filter = PhoneFilter(phones, s.Values);
    // NN=NN holds for every row with an NN, so the filter's leading " and" has something to join
    // to.
    s.Text = QStringLiteral("select * from Phones where NN=NN%1 order by QueryDateTime, NN").arg(filter);
    return s;
}

TSql Q16(qint64 nn) { return {QStringLiteral("delete from Phones where NN = ?"), {QVariant(nn)}}; }

TSql Q17() { return {QStringLiteral("delete from Phones"), {}}; }

// With "<" this keeps only rows older than now minus days, the reverse of the "last days" reads.
TSql Q18(int days, std::optional<TDateTime> now) {
    TSql s;
    const QString since = SinceCondition(QStringLiteral("<"), days, now, s.Values);
    s.Text = QStringLiteral("delete from Phones where %1").arg(since);
    return s;
}

}  // namespace HistorySql
