/*
 * Turns the services list text kept for a phone into an HTML page held as a list of lines, and
 * saves it. BuildServicesPage picks the MTS or Beeline builder by the format attribute found in
 * the text. Each builder splits the text into lines and reads the Name and cost tags of each line.
 * It counts every named service as paid or free, adds a table row for each one shown, and closes
 * the table with a total row. Page then wraps the table with the shared header, the counts line
 * and an operator note. SaveServicesPage joins the lines and writes them in Windows-1251.
 */
#include "ServicesPage.h"
#include "BalanceParser_Common.h"
#include "Errors.h"
#include "Win1251.h"
#include "common.h"
#include <QFileInfo>

namespace {
// Builds a QString from a UTF-16 literal, so the Cyrillic texts below keep their letters.
QString L(const char16_t *s) { return QString::fromUtf16(s); }

// A cost as the list holds it, read as an amount; zero when it does not read.
Money CostOf(const QString &text) {
    Money m;
    // Spaces around the tag value are dropped before parsing, so " 12.50 " still reads as a paid
    // cost.
    if (!Money::TryParse(text.trimmed(), m)) return Money();
    return m;
}

// "%.2n": two decimals with the thousands grouped.
QString Amount2n(Money m) { return GroupThousands(m.ToString(2)); }

// CR LF pairs are replaced before lone CRs; in the other order each CR LF would become two line
// breaks. Example: "a\r\nb\rc" gives "a", "b", "c".
QStringList ListLines(const QString &listText) {
    QString t = listText;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t.split(u'\n');
}

// The page order is header lines, counts line, table lines, note, closing tags; all and paid are
// counts over the whole list, even when the table shows only paid rows.
QStringList Page(const QString &description, const QString &stamp, int all, int paid, const QStringList &table,
                 const QString &note) {
    QStringList page = AddServicesPageHeader(description, stamp);
    page << L(u"Всего подключено услуг: <b>%1</b>, из них платных: <b>%2</b><br><br>").arg(all).arg(paid);
    page << table;
    page << note;
    page << QStringLiteral("</body></html>");
    return page;
}
}  // namespace

// The meta tag declares Windows-1251, the encoding SaveServicesPage writes, so a browser reads the
// Cyrillic text correctly; description goes into the markup as given.
QStringList AddServicesPageHeader(const QString &description, const QString &stamp) {
    return {QStringLiteral("<html><head><META HTTP-EQUIV=\"Content-Type\" content=\"text/html; "
                           "charset=Windows-1251\"><style type=\"text/css\">"),
            QStringLiteral("body, table {font-family: verdana; font-size:11px}"),
            QStringLiteral("</style></head><body>"),
            L(u"Информация по подключенным услугам для телефона <b>") + description + QStringLiteral("</b><br>"),
            L(u"Дата/время получения информации: <b>") + WallClockText(StampToDateTime(stamp, 0)) +
                QStringLiteral("</b><br>")};
}

QStringList BuildMtsServicesPage(const QString &description, const QString &stamp, const QString &listText,
                                 bool paidOnly) {
    QStringList table{L(u"<table border=\"1\"><tr align=\"center\"><th>NN</th><th>Название услуги</th>"
                        u"<th>Дата подключения</th><th>Стоимость</th></tr>")};
    // paid and free count every named line, row numbers only the rows put in the table.
    int paid = 0, free = 0, row = 0;
    Money sum;
    for (const QString &line : ListLines(listText)) {
        if (line.trimmed().isEmpty()) continue;
        const QString name = GetXmlTagValue(line, QStringLiteral("Name"));
        const QString date = GetXmlTagValue(line, QStringLiteral("DateOn"));
        QString costText = GetXmlTagValue(line, QStringLiteral("Cost"));
        // A line with an empty Name value is neither counted nor shown.
        if (name.isEmpty()) continue;
        const Money cost = CostOf(costText);
        // A cost that does not parse reads as zero, so such a service counts as free.
        if (cost.IsZero()) ++free;
        else ++paid;
        // The counting above happens before this skip, so the counts still cover services left out
        // of the table.
        if (paidOnly && cost.IsZero()) continue;
        // A free row shows a non-breaking space instead of its text (such as "0"); a paid row
        // keeps the cost text exactly as the list gives it.
        if (cost.IsZero()) costText = QStringLiteral("&nbsp;");
        table << QStringLiteral("<tr>") << QStringLiteral("<td align=\"right\">%1</td>").arg(++row)
              << QStringLiteral("<td>") + name + QStringLiteral("</td>")
              << QStringLiteral("<td align=\"center\">") + date + QStringLiteral("</td>")
              << QStringLiteral("<td align=\"right\"><b>") + costText + QStringLiteral("</b></td>")
              << QStringLiteral("</tr>");
        // Rows skipped by paidOnly all cost zero, so the total is the same in both modes.
        sum += cost;
    }
    // The total label spans the first three columns, so its amount lines up under the cost column.
    table << L(u"<tr style=\"background-color: #E0E0E0\"><td colspan=3><b>ИТОГО</b></td><td align=\"right\"><b>") +
                 Amount2n(sum) + QStringLiteral("</b></td></tr>")
          << QStringLiteral("</table>");
    return Page(description, stamp, paid + free, paid, table,
                L(u"<b><font color=\"#C00000\">Отключить ненужные услуги Вы можете на сайте МТС зайдя в систему "
                  u"\"Интернет-помощник\" с помощью браузера!</font></b>"));
}

// Beeline lines carry two costs, Cost1 and Cost2. A service is paid when either is non-zero.
// Example: Cost1 "5" with no Cost2 counts as paid and shows MoneyToText(2, 5) + "/" +
// MoneyToText(2, 0).
QStringList BuildBeelineServicesPage(const QString &description, const QString &stamp, const QString &listText,
                                     bool paidOnly) {
    QStringList table{L(u"<table border=\"1\"><tr align=\"center\"><th>NN</th><th>Название услуги</th>"
                        u"<th>Стоимость</th></tr>")};
    int paid = 0, free = 0, row = 0;
    Money sum1, sum2;
    for (const QString &line : ListLines(listText)) {
        if (line.trimmed().isEmpty()) continue;
        const QString name = GetXmlTagValue(line, QStringLiteral("Name"));
        if (name.isEmpty()) continue;
        const Money cost1 = CostOf(GetXmlTagValue(line, QStringLiteral("Cost1")));
        const Money cost2 = CostOf(GetXmlTagValue(line, QStringLiteral("Cost2")));
        const bool isPaid = !cost1.IsZero() || !cost2.IsZero();
        if (isPaid) ++paid;
        else ++free;
        if (paidOnly && !isPaid) continue;
        // Unlike the MTS page, the costs here are re-formatted to two decimals rather than shown
        // as written.
        const QString costText = isPaid ? MoneyToText(2, cost1) + u'/' + MoneyToText(2, cost2) : QStringLiteral("&nbsp;");
        table << QStringLiteral("<tr>") << QStringLiteral("<td align=\"right\">%1</td>").arg(++row)
              << QStringLiteral("<td>") + name + QStringLiteral("</td>")
              << QStringLiteral("<td align=\"right\"><b>") + costText + QStringLiteral("</b></td>")
              << QStringLiteral("</tr>");
        sum1 += cost1;
        sum2 += cost2;
    }
    // The total row spans two columns and shows both sums as "sum1 /sum2".
    table << L(u"<tr style=\"background-color: #E0E0E0\"><td colspan=2><b>ИТОГО</b></td><td align=\"right\"><b>") +
                 Amount2n(sum1) + QStringLiteral(" /") + Amount2n(sum2) + QStringLiteral("</b></td></tr>")
          << QStringLiteral("</table>");
    return Page(description, stamp, paid + free, paid, table,
                L(u"<b><font color=\"#C00000\">Отключить ненужные услуги Вы можете на сайте БиЛайн зайдя в систему "
                  u"\"Управление услугами\" с помощью браузера!</font></b>"));
}

// The format is found by a substring anywhere in the text; MTS is tested first, so a text with
// both markers gets the MTS page.
QStringList BuildServicesPage(const QString &description, const QString &stamp, const QString &listText,
                              bool paidOnly) {
    if (listText.contains(QStringLiteral("format=\"MTS\"")))
        return BuildMtsServicesPage(description, stamp, listText, paidOnly);
    if (listText.contains(QStringLiteral("format=\"BeeLine\"")))
        return BuildBeelineServicesPage(description, stamp, listText, paidOnly);
    return {};
}

TServicesListOfLogin ServicesListOfLogin(const TServicesStore &store, const QString &login) {
    // Pairs the store's last request stamp for the login with its list text.
    return {store.LastRequestStamp(login), store.ListText(login)};
}

QString ServicesPageFileProposal(const QString &description) {
    // ReplaceBadFileChars runs over the whole name, description and extension alike.
    return ReplaceBadFileChars(L(u"Услуги ") + description + QStringLiteral(".html"));
}

QString ServicesPageFileName(const QString &chosen) {
    // Only an empty suffix adds ".html": "report" becomes "report.html", while "report.htm" and
    // "my.page" are kept as they are.
    if (QFileInfo(chosen).suffix().isEmpty()) return chosen + QStringLiteral(".html");
    return chosen;
}

void SaveServicesPage(const QStringList &page, const QString &fileName) {
    QString text;
    // Every line, the last one included, ends with CR LF.
    for (const QString &line : page) text += line + QStringLiteral("\r\n");
    QString error;
    // The VlError names the file and carries the writer's error text.
    if (!WriteCp1251FileAtomic(fileName, text, &error))
        throw VlError(QStringLiteral("SaveServicesPage -- > ") + fileName + QStringLiteral(": ") + error);
}
