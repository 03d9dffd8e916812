#include "InfoPage.h"
#include "Errors.h"
#include "Globals.h"
#include "MyTypes.h"
#include "PhoneRecords.h"
#include "SetupModel.h"
#include "common.h"
#include <cmath>

#if __has_include("Columns.h")
#include "Columns.h"
#define VL_HAVE_COLUMNS 1
#endif

namespace {

const QChar kNbsp(0x00A0);

// One column of the page: id, key in the cell ids, header class, header caption, and
// whether the header cell has two blanks before its class attribute.
struct TWebColumn {
    const char16_t *Id;
    const char16_t *Key;
    const char16_t *Class;
    const char16_t *Caption;
    bool Wide;
};

const TWebColumn kWebColumns[] = {
    {u"NN", u"NN", u"p_n", u"NN", false},
    {u"Indication", u"Indication", u"p_n", u"Группа", false},
    {u"Alias", u"Alias", u"p_n", u"Псевдоним", false},
    {u"PhoneDescr", u"PhoneDescr", u"p_n", u"Описание", false},
    {u"UserName", u"UserName", u"p_n", u"Имя", false},
    {u"PhoneNum", u"PhoneNum", u"p_n", u"Номер", false},
    {u"Balance", u"Balance", u"p_b", u"Баланс", true},
    {u"Balance2", u"Balance2", u"p_b", u"Баланс2", true},
    {u"Balance3", u"Balance3", u"p_b", u"Баланс3", true},
    {u"SpendBalance", u"SpendBalance", u"p_b", u"Израсходовано", true},
    {u"KreditLimit", u"KreditLimit", u"p_b", u"Кредитный лимит", true},
    {u"ObPlat", u"ObPlat", u"p_n", u"Обещ. платеж", false},
    {u"Currenc", u"Currency", u"p_n", u"Валюта", false},
    {u"Average", u"Average", u"p_n", u"$/День(И)", false},
    {u"RealAverage", u"RealAverage", u"p_r", u"$/День(Р)", false},
    {u"BalDelta", u"BalDelta", u"p_r", u"Delta (день)", false},
    {u"BalDeltaQuery", u"BalDeltaQuery", u"p_r", u"Delta (запрос)", false},
    {u"NoChangeDays", u"NoChangeDays", u"p_r", u"Дней без изм.", false},
    {u"TurnOff", u"TurnOff", u"p_n", u"Откл.", false},
    {u"CalcTurnOff", u"CalcTurnOff", u"p_r", u"Откл (Р)", false},
    {u"Recomend", u"Recomend", u"p_n", u"Рекоменд.", false},
    {u"SMS", u"SMS", u"p_n", u"SMS", false},
    {u"Min", u"Min", u"p_n", u"Минут", false},
    {u"MinAverage", u"MinAverage", u"p_r", u"Мин / день", false},
    {u"MinDelta", u"MinDelta", u"p_r", u"Delta Min (день)", false},
    {u"MinDeltaQuery", u"MinDeltaQuery", u"p_r", u"Delta Min (запрос)", false},
    {u"SpendMin", u"SpendMin", u"p_n", u"Израсход.", false},
    {u"Internet", u"Internet", u"p_n", u"Инт. трафик", false},
    {u"BalExpired", u"BalExpired", u"p_n", u"Истекает", false},
    {u"LicSchet", u"LicSchet", u"p_n", u"Л/Счет", false},
    {u"TarifPlan", u"TarifPlan", u"p_n", u"Тариф. план", false},
    {u"BlockStatus", u"BlockStatus", u"p_n", u"Статус блок.", false},
    {u"AnyString", u"AnyString", u"p_n", u"Произв. текст", false},
    {u"USDRate", u"USDRate", u"p_n", u"Внутр. курс", false},
    {u"LastQueryTime", u"LastQueryTime", u"p_n", u"Время запроса", false},
};

const TWebColumn *FindWebColumn(const QString &id) {
    for (const TWebColumn &c : kWebColumns)
        if (id == QStringView(c.Id)) return &c;
    return nullptr;
}

bool ColumnPresent(const QString &id) {
    if (id == u"NN" || id == u"Balance") return true;
#ifdef VL_HAVE_COLUMNS
    return IsColumnVisible(id);
#else
    // Until the information columns are in place: the columns shown with an empty
    // settings file.
    static const char16_t *defaults[] = {u"Alias", u"UserName", u"PhoneNum", u"RealAverage",
                                         u"TurnOff", u"CalcTurnOff", u"Recomend", u"LastQueryTime"};
    for (const char16_t *d : defaults)
        if (id == QStringView(d)) return true;
    return false;
#endif
}

// Money in the display format of the phones window: the chosen number of decimals, or
// four with trailing zeros removed when automatic; thousands grouped.
QString MoneyCell(Money m) {
    const int d = DisplayDecimals();
    QString s = m.ToString(d < 0 ? 4 : d);
    if (d < 0) s = TrimTrailingZeros(s);
    return GroupThousands(s);
}

QString MoneyCell(double v) { return MoneyCell(Money::FromDouble(v)); }

QString MinCell(qint64 minutes, qint64 seconds) {
    if (minutes == 0 && seconds == 0) return QString();
    QString s = QString::number(minutes);
    if (seconds != 0) s += u':' + QStringLiteral("%1").arg(seconds, 2, 10, QLatin1Char('0'));
    return s;
}

QString LineBreaksToBlanks(const QString &text) {
    QString r = text;
    r.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    r.replace(u'\r', u' ');
    r.replace(u'\n', u' ');
    return r;
}

const QString kDash = QStringLiteral("-");

// The text of one cell (escaped, ready for the page).
QString CellText(const QString &id, int slot) {
    const TIssa &r = IssaArray(slot);
    const TPhonePointer &p = PhonePointer(slot);
    const bool never = r.LastQueryTime == 0;
    auto dashOr = [never](const QString &s) { return never ? kDash : s; };
    auto numOrEmpty = [&](bool zero, const QString &s) { return zero ? QString() : dashOr(s); };

    if (id == u"Indication") return HtmlEscape(p.ExSetup.Indication);
    if (id == u"Alias") return HtmlEscape(r.Alias);
    if (id == u"PhoneDescr")
        return HtmlEscape(p.ExSetup.PhoneDescription).replace(QStringLiteral("#13#10"), QStringLiteral("<br />"));
    if (id == u"UserName") return HtmlEscape(dashOr(r.UserName));
    if (id == u"PhoneNum") return HtmlEscape(FirstPhoneNumber(r.PhoneReal, r.PhoneNumber));
    if (id == u"Balance") return dashOr(MoneyCell(r.Balance));
    if (id == u"Balance2") return numOrEmpty(r.Balance2.IsZero(), r.Balance2.ToString(2));
    if (id == u"Balance3") return numOrEmpty(r.Balance3.IsZero(), r.Balance3.ToString(2));
    if (id == u"SpendBalance") return numOrEmpty(r.SpendBalance.IsZero(), MoneyCell(r.SpendBalance));
    if (id == u"KreditLimit") return numOrEmpty(r.KreditLimit.IsZero(), r.KreditLimit.ToString(2));
    if (id == u"ObPlat") return numOrEmpty(r.ObPlat == 0, FormatFloat(r.ObPlat, 2));
    if (id == u"Currenc") return HtmlEscape(dashOr(r.Currenc));
    if (id == u"Average") return numOrEmpty(r.Average == 0, FormatFloat(r.Average, 2));
    if (id == u"RealAverage") return numOrEmpty(r.RealAverage == 0, MoneyCell(r.RealAverage));
    if (id == u"BalDelta") return numOrEmpty(r.BalDelta == 0, MoneyCell(r.BalDelta));
    if (id == u"BalDeltaQuery") return numOrEmpty(r.BalDeltaQuery == 0, MoneyCell(r.BalDeltaQuery));
    if (id == u"NoChangeDays") return numOrEmpty(r.NoChangeDays == 0, QString::number(r.NoChangeDays));
    if (id == u"TurnOff") {
        if (r.TurnOff == 0) return HtmlEscape(r.TurnOffStr.trimmed());
        return dashOr(QString::number(r.TurnOff));
    }
    if (id == u"CalcTurnOff") return numOrEmpty(r.CalcTurnOff == 0, QString::number(r.CalcTurnOff));
    if (id == u"Recomend") return numOrEmpty(r.Recomend == 0, TrimTrailingZeros(FormatN(r.Recomend, 4)));
    if (id == u"SMS") return numOrEmpty(r.SMS == 0, QString::number(r.SMS));
    if (id == u"Min") return numOrEmpty(r.Min == 0 && r.Seconds == 0, MinCell(r.Min, r.Seconds));
    if (id == u"MinAverage") return numOrEmpty(r.MinAverage == 0, MinutesToText(r.MinAverage));
    if (id == u"MinDelta") return numOrEmpty(r.MinDelta == 0, FormatN(r.MinDelta, 2));
    if (id == u"MinDeltaQuery") return numOrEmpty(r.MinDeltaQuery == 0, FormatN(r.MinDeltaQuery, 2));
    if (id == u"SpendMin") return numOrEmpty(r.SpendMin == 0, FormatN(r.SpendMin, 2));
    if (id == u"Internet") {
        if (r.Internet == -3) return dashOr(QStringLiteral("неограничено"));
        return numOrEmpty(r.Internet == 0, FormatN(r.Internet, 2));
    }
    if (id == u"BalExpired") {
        if (r.JeansExpired != 0) return dashOr(QString::number(r.JeansExpired));
        if (!r.BeeExpired.isEmpty()) return HtmlEscape(dashOr(r.BeeExpired));
        return QString();
    }
    if (id == u"LicSchet") return HtmlEscape(dashOr(r.LicSchet));
    if (id == u"TarifPlan") return HtmlEscape(r.TarifPlan);
    if (id == u"BlockStatus") return HtmlEscape(r.BlockStatus);
    if (id == u"AnyString") return HtmlEscape(LineBreaksToBlanks(r.AnyString));
    if (id == u"USDRate") {
        const QString s = FormatN(r.USDRate, 4);
        return s == u"0.0000" ? QString() : dashOr(s);
    }
    if (id == u"LastQueryTime")
        return never ? kDash : DateTimeToQt(r.LastQueryTime).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    return QString();
}

QString MarkAttr(bool success) {
    return success ? QStringLiteral(" class=\"mark\"") : QStringLiteral(" class=\"mark_us\"");
}

}  // namespace

QString GroupThousands(const QString &number) {
    int start = 0;
    while (start < number.size() && !number[start].isDigit()) ++start;
    int end = start;
    while (end < number.size() && number[end].isDigit()) ++end;
    if (end - start <= 3) return number;
    QString r = number.left(start);
    const int len = end - start;
    for (int i = 0; i < len; ++i) {
        if (i > 0 && (len - i) % 3 == 0) r += kNbsp;
        r += number[start + i];
    }
    r += QStringView(number).mid(end);
    return r;
}

QString FormatN(double value, int decimals) { return GroupThousands(FormatFloat(value, decimals)); }

void TInfoPageBuilder::Line(const QString &line) {
    m_text += line;
    m_text += QStringLiteral("\r\n");
}

QString TInfoPageBuilder::Build() {
    return Guarded(QStringLiteral("TdmWWW.WWW_InfoPage"), [this] {
        m_text.clear();
        m_text.reserve(1 << 20);
        SetupColumns();
        AddPageHeader();
        AddTableHeaders();
        AddTableContent();
        AddPageFooter();
        return m_text;
    });
}

void TInfoPageBuilder::SetupColumns() {
    Guarded(QStringLiteral("TdmWWW.SetupColumns"), [this] {
        m_columns.clear();
        for (const TWebColumn &c : kWebColumns) {
            const QString id = QString::fromUtf16(c.Id);
            if (ColumnPresent(id)) m_columns << id;
        }
    });
}

void TInfoPageBuilder::AddPageHeader() {
    Guarded(QStringLiteral("TdmWWW.AddPageHeader"), [this] {
        Line(QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\" ?>"));
        Line(QStringLiteral("<html>"));
        Line(QStringLiteral("<head><title>%1</title></head>").arg(ProgramName()));
        Line(QString());
        Line(QString());
        Line(QStringLiteral("<style type=\"text/css\">"));
        static const char16_t *rules[] = {
            u"  table{font-family: Verdana; font-size:85%}",
            u"  th {background-color: #D1D1D1}",
            u"  td{white-space: nowrap;text-align: right;}",
            u"  .hdr  {text-align:left;color:#FFFFFF; font-weight:bold; background-color:#0E3292; padding-left:5}",
            u"  .n    {background-color: #FFFFE1}",
            u"  .e    {background-color: #FFEBEB}",
            u"  .n_us {background-color: #FFFFE1; color: #808080}",
            u"  .e_us {background-color: #FFEBEB; color: #808080}",
            u"  .mark{color:#FF0000}",
            u"  .mark_us{color:#FA6E6E}",
            u"  .summ{background-color: lightgreen; color:black}",
            u"  .p_n{color:#634276}",
            u"  .p_r{color:#006400}",
            u"  .p_b{color:#800000}",
            u"  #Balance, #SpendBalance {text-align: right; font-weight:bold}               ",
            u"  #Indication, #Alias, #KreditLimit, #PhoneDescr, #UserName, #PhoneNum, #BalExpired, #LicSchet, "
            u"#TarifPlan, #BlockStatus, #AnyString, #LastQueryTime{text-align: left}",
        };
        for (const char16_t *r : rules) Line(QString::fromUtf16(r));
        Line(QStringLiteral("</style>"));
        Line(QString());
        Line(QString());
        Line(QStringLiteral("<body style=\"font-family: Verdana; cursor:default\">"));
        Line(QString());
        Line(QStringLiteral("<table id=\"BackgroundTable\">"));
        Line(QStringLiteral("<tr>"));
        Line(QStringLiteral("<td class=\"hdr\">Информация о балансе телефонов - %1 %2</td>")
                 .arg(ProgramName(), VersionText()));
        Line(QStringLiteral("</tr>"));
        Line(QStringLiteral("<tr>"));
        Line(QStringLiteral("<td bgcolor=\"#808080\">"));
        Line(QString());
    });
}

void TInfoPageBuilder::AddTableHeaders() {
    Guarded(QStringLiteral("TdmWWW.AddTableHeaders"), [this] {
        Line(QStringLiteral("  <table id=\"InfoTable\" border=\"0\" cellpadding=\"2\" cellspacing=\"1\">"));
        Line(QStringLiteral("    <tr id=\"header\">"));
        for (const QString &id : m_columns) {
            const TWebColumn *c = FindWebColumn(id);
            if (!c) throw VlError(QStringLiteral("Неизвестный столбец: %1").arg(id));
            Line(QStringLiteral("      <th id=\"h%1\"%2class=\"%3\">%4</th>")
                     .arg(QString::fromUtf16(c->Key), c->Wide ? QStringLiteral("  ") : QStringLiteral(" "),
                          QString::fromUtf16(c->Class), QString::fromUtf16(c->Caption)));
        }
        Line(QStringLiteral("    </tr>"));
        Line(QString());
    });
}

void TInfoPageBuilder::AddTableContent() {
    Guarded(QStringLiteral("TdmWWW.AddTableContent"), [this] {
        Money sumBalance, sumSpend;
        qint64 sumSms = 0, sumMinSeconds = 0;
        double sumInternet = 0;
        QString lastBalanceAttr, lastSpendAttr;
        QString cell;
        for (int n = 1; n <= PhoneSlotCount; ++n) {
            if (!MonitorPhoneEnabled(n)) continue;
            const TIssa &r = IssaArray(n);
            sumBalance += r.Balance;
            sumSpend += r.SpendBalance;
            sumSms += r.SMS;
            sumMinSeconds += qint64(r.Min) * 60 + r.Seconds;
            if (r.Internet != -3) sumInternet += r.Internet;
            const bool markBalance = NeedMarkBalance(n);
            const bool markTurnOff = NeedMarkTurnOff(n);
            Line(r.Success ? QStringLiteral("    <tr id=\"row\" class=\"n\">")
                           : QStringLiteral("    <tr id=\"row\" class=\"n_us\">"));
            for (const QString &id : m_columns) {
                if (id == u"NN") {
                    Line(QStringLiteral("      <th id=\"NN\">%1</th>").arg(n));
                    continue;
                }
                if (id == u"Indication") {
                    Line(QStringLiteral("      <td id=\"Indication\" style=\"color:#%1\">%2</td>")
                             .arg(ColorToHexRGB(PhonePointer(n).ExSetup.IndicColor), CellText(id, n)));
                    continue;
                }
                const TWebColumn *c = FindWebColumn(id);
                QString attr;
                if ((id == u"Balance" || id == u"SpendBalance") && markBalance) attr = MarkAttr(r.Success);
                if ((id == u"TurnOff" || id == u"CalcTurnOff") && markTurnOff) attr = MarkAttr(r.Success);
                if (id == u"Balance") lastBalanceAttr = attr;
                if (id == u"SpendBalance") lastSpendAttr = attr;
                cell = QStringLiteral("      <td id=\"");
                cell += QStringView(c->Key);
                cell += u'"';
                cell += attr;
                cell += u'>';
                cell += CellText(id, n);
                cell += QStringLiteral("</td>");
                Line(cell);
            }
            Line(QStringLiteral("  </tr>"));
            Line(QString());
        }
        if (!Setup().Checked(QStringLiteral("cbWWWShowSumm"))) return;
        Line(QStringLiteral("    <tr id=\"row\" class=\"summ\">"));
        for (const QString &id : m_columns) {
            const TWebColumn *c = FindWebColumn(id);
            const QString key = QString::fromUtf16(c->Key);
            QString attr, text;
            if (id == u"NN") {
                Line(QStringLiteral("      <th id=\"NN\"></th>"));
                continue;
            }
            if (id == u"Alias") text = QStringLiteral("Сумма");
            if (id == u"Balance") {
                text = MoneyCell(sumBalance);
                attr = lastBalanceAttr;
            }
            if (id == u"SpendBalance") {
                text = sumSpend.IsZero() ? QString() : MoneyCell(sumSpend);
                attr = lastSpendAttr;
            }
            if (id == u"SMS" && sumSms != 0) text = QString::number(sumSms);
            if (id == u"Min") text = MinCell(sumMinSeconds / 60, sumMinSeconds % 60);
            if (id == u"Internet" && sumInternet != 0) text = FormatN(sumInternet, 2);
            Line(QStringLiteral("      <td id=\"%1\"%2>%3</td>").arg(key, attr, text));
        }
        Line(QStringLiteral("  </tr>"));
        Line(QString());
    });
}

void TInfoPageBuilder::AddPageFooter() {
    Guarded(QStringLiteral("TdmWWW.AddPageFooter"), [this] {
        Line(QStringLiteral("  </table>"));
        Line(QStringLiteral("</td>"));
        Line(QStringLiteral("</tr>"));
        Line(QStringLiteral("</table>"));
        Line(QString());
        Line(QStringLiteral("</body>"));
        Line(QStringLiteral("</html>"));
    });
}

QString BuildInfoPage() {
    TInfoPageBuilder b;
    return b.Build();
}

QString BuildSignInPage(const QString &host, const QString &message) {
    QString t;
    auto line = [&t](const QString &s) {
        t += s;
        t += QStringLiteral("\r\n");
    };
    line(QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\" ?>"));
    line(QStringLiteral("<html>"));
    line(QStringLiteral("<head><title>%1</title></head>").arg(ProgramName()));
    line(QStringLiteral("<body style=\"font-family: Verdana\">"));
    line(QStringLiteral("<form action=\"http://%1/\" method=\"POST\">").arg(HtmlEscape(host)));
    line(QStringLiteral("  <h3>%1 %2:</h3>").arg(ProgramName(), VersionText()));
    if (!message.isEmpty()) line(QStringLiteral("  <font color=\"#FF0000\" size=\"-1\">%1</font><br />").arg(message));
    line(QStringLiteral("  Введите пароль<br />"));
    line(QStringLiteral("  <input type=\"password\" name=\"passw\" />"));
    line(QStringLiteral("  <input type=\"submit\" value=\"Показать\" />"));
    line(QStringLiteral("</form>"));
    line(QStringLiteral("</body>"));
    line(QStringLiteral("</html>"));
    return t;
}
