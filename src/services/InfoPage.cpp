/*
 * Renders the information page as one HTML string, each line ending in "\r\n".
 * TInfoPageBuilder::Build clears its text and then works in a fixed order. It picks the columns
 * from the column switches, then writes the page head and style, the header row, one row per
 * monitored phone with an optional sum row, and the closing tags. Each step runs under Guarded
 * with its own name. Column facts come from the static kWebColumns table, found by id, and each
 * value cell's text comes from the phone records through CellText. BuildSignInPage writes a
 * separate password form with the same line ends.
 */
#include "InfoPage.h"
#include "Columns.h"
#include "Errors.h"
#include "Globals.h"
#include "MyTypes.h"
#include "PhoneRecords.h"
#include "SetupModel.h"
#include "common.h"
#include <cmath>
#include <cstdio>


namespace {

const QChar kNbsp(0x00A0);

// Tags of the page's columns in kWebColumns order; CellText and AddTableContent choose each cell's
// handling by them.
enum class C {
    NN, Indication, Alias, PhoneDescr, UserName, PhoneNum, Balance, Balance2, Balance3, SpendBalance,
    KreditLimit, ObPlat, Currenc, Average, RealAverage, BalDelta, BalDeltaQuery, NoChangeDays, TurnOff,
    CalcTurnOff, Recomend, SMS, Min, MinAverage, MinDelta, MinDeltaQuery, SpendMin, MinSonet, MinLocal,
    Internet, BalExpired, LicSchet, TarifPlan, BlockStatus, AnyString, USDRate, LastQueryTime
};

// One column of the page: id, key in the cell ids, header class, header caption, and
// whether the header cell has two blanks before its class attribute.
struct TWebColumn {
    C Col;
    const char16_t *Id;
    const char16_t *Key;
    const char16_t *Class;
    const char16_t *Caption;
    bool Wide;
};

// The order of this table is the left-to-right order of the page. Id is what the column switches
// and m_columns hold. Key goes into the header id ("h" + Key) and the cell id, and differs from Id
// only for Currenc, whose cells carry "Currency". Wide is set exactly for the five p_b money
// columns.
const TWebColumn kWebColumns[] = {
    {C::NN, u"NN", u"NN", u"p_n", u"NN", false},
    {C::Indication, u"Indication", u"Indication", u"p_n", u"Группа", false},
    {C::Alias, u"Alias", u"Alias", u"p_n", u"Псевдоним", false},
    {C::PhoneDescr, u"PhoneDescr", u"PhoneDescr", u"p_n", u"Описание", false},
    {C::UserName, u"UserName", u"UserName", u"p_n", u"Имя", false},
    {C::PhoneNum, u"PhoneNum", u"PhoneNum", u"p_n", u"Номер", false},
    {C::Balance, u"Balance", u"Balance", u"p_b", u"Баланс", true},
    {C::Balance2, u"Balance2", u"Balance2", u"p_b", u"Баланс2", true},
    {C::Balance3, u"Balance3", u"Balance3", u"p_b", u"Баланс3", true},
    {C::SpendBalance, u"SpendBalance", u"SpendBalance", u"p_b", u"Израсходовано", true},
    {C::KreditLimit, u"KreditLimit", u"KreditLimit", u"p_b", u"Кредитный лимит", true},
    {C::ObPlat, u"ObPlat", u"ObPlat", u"p_n", u"Обещ. платеж", false},
    {C::Currenc, u"Currenc", u"Currency", u"p_n", u"Валюта", false},
    {C::Average, u"Average", u"Average", u"p_n", u"$/День(И)", false},
    {C::RealAverage, u"RealAverage", u"RealAverage", u"p_r", u"$/День(Р)", false},
    {C::BalDelta, u"BalDelta", u"BalDelta", u"p_r", u"Delta (день)", false},
    {C::BalDeltaQuery, u"BalDeltaQuery", u"BalDeltaQuery", u"p_r", u"Delta (запрос)", false},
    {C::NoChangeDays, u"NoChangeDays", u"NoChangeDays", u"p_r", u"Дней без изм.", false},
    {C::TurnOff, u"TurnOff", u"TurnOff", u"p_n", u"Откл.", false},
    {C::CalcTurnOff, u"CalcTurnOff", u"CalcTurnOff", u"p_r", u"Откл (Р)", false},
    {C::Recomend, u"Recomend", u"Recomend", u"p_n", u"Рекоменд.", false},
    {C::SMS, u"SMS", u"SMS", u"p_n", u"SMS", false},
    {C::Min, u"Min", u"Min", u"p_n", u"Минут", false},
    {C::MinAverage, u"MinAverage", u"MinAverage", u"p_r", u"Мин / день", false},
    {C::MinDelta, u"MinDelta", u"MinDelta", u"p_r", u"Delta Min (день)", false},
    {C::MinDeltaQuery, u"MinDeltaQuery", u"MinDeltaQuery", u"p_r", u"Delta Min (запрос)", false},
    {C::SpendMin, u"SpendMin", u"SpendMin", u"p_n", u"Израсход.", false},
    {C::MinSonet, u"MinSonet", u"MinSonet", u"p_n", u"", false},
    {C::MinLocal, u"MinLocal", u"MinLocal", u"p_n", u"", false},
    {C::Internet, u"Internet", u"Internet", u"p_n", u"Инт. трафик", false},
    {C::BalExpired, u"BalExpired", u"BalExpired", u"p_n", u"Истекает", false},
    {C::LicSchet, u"LicSchet", u"LicSchet", u"p_n", u"Л/Счет", false},
    {C::TarifPlan, u"TarifPlan", u"TarifPlan", u"p_n", u"Тариф. план", false},
    {C::BlockStatus, u"BlockStatus", u"BlockStatus", u"p_n", u"Статус блок.", false},
    {C::AnyString, u"AnyString", u"AnyString", u"p_n", u"Произв. текст", false},
    {C::USDRate, u"USDRate", u"USDRate", u"p_n", u"Внутр. курс", false},
    {C::LastQueryTime, u"LastQueryTime", u"LastQueryTime", u"p_n", u"Время запроса", false},
};

// Linear search by Id; an id not in the table gives null, which the header and content steps turn
// into a VlError.
const TWebColumn *FindWebColumn(const QString &id) {
    for (const TWebColumn &c : kWebColumns)
        if (id == QStringView(c.Id)) return &c;
    return nullptr;
}

// NN and Balance are always on the page; the others follow the column switches.
bool ColumnPresent(const QString &id) {
    if (id == u"NN" || id == u"Balance") return true;
    return IsColumnVisible(id);
}

// Money in the display format of the phones window: the chosen number of decimals, or
// four with trailing zeros removed when automatic; thousands grouped.
QString MoneyCell(Money m, int decimals) {
    // Example: with decimals -1, a balance of 1234.5 is first written with four decimals. It then
    // loses its trailing zeros so that it ends in ".5", and only then are its thousands grouped.
    // With decimals 2 the zeros stay.
    QString s = m.ToString(decimals < 0 ? 4 : decimals);
    if (decimals < 0) s = TrimTrailingZeros(s);
    return GroupThousands(s);
}

QString MinCell(qint64 minutes, qint64 seconds) {
    // Empty when both parts are zero. Seconds are padded to two digits after a colon: 12 minutes 5
    // seconds give "12:05", and 12 minutes 0 seconds give "12".
    if (minutes == 0 && seconds == 0) return QString();
    QString s = QString::number(minutes);
    if (seconds != 0) s += u':' + QStringLiteral("%1").arg(seconds, 2, 10, QLatin1Char('0'));
    return s;
}

QString LineBreaksToBlanks(const QString &text) {
    QString r = text;
    // The CRLF pair is replaced first so it becomes one blank, not two; a lone CR or LF is
    // replaced after.
    r.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    r.replace(u'\r', u' ');
    r.replace(u'\n', u' ');
    return r;
}

const QString kDash = QStringLiteral("-");

// The text of one cell (escaped, ready for the page).
QString CellText(C col, int slot, int decimals) {
    const TIssa &r = IssaArray(slot);
    const TPhonePointer &p = PhonePointer(slot);
    // A phone never queried (LastQueryTime 0) shows "-" in most value cells instead of zeros.
    const bool never = r.LastQueryTime == 0;
    // dashOr yields "-" for a never-queried phone, otherwise the given text.
    auto dashOr = [never](const QString &s) { return never ? kDash : s; };
    // numOrEmpty yields empty for a zero value, then "-" for a never-queried phone, and builds the
    // text only otherwise. A zero value is empty even when the phone was never queried.
    auto numOrEmpty = [&](bool zero, auto &&text) { return zero ? QString() : never ? kDash : QString(text()); };

    switch (col) {
    case C::NN: return QString::number(slot);
    case C::Indication: return HtmlEscape(p.ExSetup.Indication);
    case C::Alias: return HtmlEscape(r.Alias);
    case C::PhoneDescr:
        // The literal text "#13#10" in a description becomes "<br />"; replacing after HtmlEscape
        // keeps the inserted tag from being escaped.
        return HtmlEscape(p.ExSetup.PhoneDescription).replace(QStringLiteral("#13#10"), QStringLiteral("<br />"));
    case C::UserName: return HtmlEscape(dashOr(r.UserName));
    case C::PhoneNum: return HtmlEscape(FirstPhoneNumber(r.PhoneReal, r.PhoneNumber));
    // Balance is shown even when zero, unlike the other money cells, and follows the display
    // decimals.
    case C::Balance: return never ? kDash : MoneyCell(r.Balance, decimals);
    // Balance2, Balance3 and KreditLimit always use two decimals, whatever the display setting.
    case C::Balance2: return numOrEmpty(r.Balance2.IsZero(), [&] { return r.Balance2.ToString(2); });
    case C::Balance3: return numOrEmpty(r.Balance3.IsZero(), [&] { return r.Balance3.ToString(2); });
    case C::SpendBalance:
        return numOrEmpty(r.SpendBalance.IsZero(), [&] { return MoneyCell(r.SpendBalance, decimals); });
    case C::KreditLimit: return numOrEmpty(r.KreditLimit.IsZero(), [&] { return r.KreditLimit.ToString(2); });
    case C::ObPlat: return numOrEmpty(r.ObPlat == 0, [&] { return FormatFloat(r.ObPlat, 2); });
    case C::Currenc: return HtmlEscape(dashOr(r.Currenc));
    case C::Average: return numOrEmpty(r.Average == 0, [&] { return FormatFloat(r.Average, 2); });
    case C::RealAverage:
        return numOrEmpty(r.RealAverage == 0, [&] { return MoneyCell(Money::FromDouble(r.RealAverage), decimals); });
    case C::BalDelta:
        return numOrEmpty(r.BalDelta == 0, [&] { return MoneyCell(Money::FromDouble(r.BalDelta), decimals); });
    case C::BalDeltaQuery:
        return numOrEmpty(r.BalDeltaQuery == 0,
                          [&] { return MoneyCell(Money::FromDouble(r.BalDeltaQuery), decimals); });
    case C::NoChangeDays: return numOrEmpty(r.NoChangeDays == 0, [&] { return QString::number(r.NoChangeDays); });
    case C::TurnOff:
        // With TurnOff zero, the cell shows the trimmed TurnOffStr text, also for a never-queried
        // phone.
        if (r.TurnOff == 0) return HtmlEscape(r.TurnOffStr.trimmed());
        return never ? kDash : QString::number(r.TurnOff);
    case C::CalcTurnOff: return numOrEmpty(r.CalcTurnOff == 0, [&] { return QString::number(r.CalcTurnOff); });
    case C::Recomend: return numOrEmpty(r.Recomend == 0, [&] { return TrimTrailingZeros(FormatN(r.Recomend, 4)); });
    case C::SMS: return numOrEmpty(r.SMS == 0, [&] { return QString::number(r.SMS); });
    // Zero only when minutes and seconds are both zero: 0 minutes 30 seconds show "0:30".
    case C::Min: return numOrEmpty(r.Min == 0 && r.Seconds == 0, [&] { return MinCell(r.Min, r.Seconds); });
    case C::MinAverage: return numOrEmpty(r.MinAverage == 0, [&] { return MinutesToText(r.MinAverage); });
    case C::MinDelta: return numOrEmpty(r.MinDelta == 0, [&] { return FormatN(r.MinDelta, 2); });
    case C::MinDeltaQuery: return numOrEmpty(r.MinDeltaQuery == 0, [&] { return FormatN(r.MinDeltaQuery, 2); });
    case C::SpendMin: return numOrEmpty(r.SpendMin == 0, [&] { return FormatN(r.SpendMin, 2); });
    case C::MinSonet:
    case C::MinLocal: return QString();
    case C::Internet:
        // The value -3 is shown as the text "неограничено" (or "-" when never queried) and is also
        // left out of the Internet sum.
        if (r.Internet == -3) return dashOr(QStringLiteral("неограничено"));
        return numOrEmpty(r.Internet == 0, [&] { return FormatN(r.Internet, 2); });
    case C::BalExpired:
        // JeansExpired wins over BeeExpired; with neither set the cell is empty, even for a
        // never-queried phone.
        if (r.JeansExpired != 0) return never ? kDash : QString::number(r.JeansExpired);
        if (!r.BeeExpired.isEmpty()) return HtmlEscape(dashOr(r.BeeExpired));
        return QString();
    case C::LicSchet: return HtmlEscape(dashOr(r.LicSchet));
    case C::TarifPlan: return HtmlEscape(r.TarifPlan);
    case C::BlockStatus: return HtmlEscape(r.BlockStatus);
    case C::AnyString: return HtmlEscape(LineBreaksToBlanks(r.AnyString));
    case C::USDRate: {
        const QString s = FormatN(r.USDRate, 4);
        // A zero rate is recognised by its four-decimal text "0.0000" and left empty.
        return s == u"0.0000" ? QString() : dashOr(s);
    }
    case C::LastQueryTime: return never ? kDash : WallClockText(r.LastQueryTime);
    }
    return QString();
}

// Class attributes for marked cells: kMark on a successfully queried row and kMarkUs on a failed
// one, matching the .mark and .mark_us style rules.
const QString kMark = QStringLiteral(" class=\"mark\"");
const QString kMarkUs = QStringLiteral(" class=\"mark_us\"");

}  // namespace

// Example: FormatN(1234.567, 2) first gives "1234.57", then GroupThousands groups its thousands.
QString FormatN(double value, int decimals) { return GroupThousands(FormatFloat(value, decimals)); }

void TInfoPageBuilder::Line(const QString &line) {
    m_text += line;
    m_text += QStringLiteral("\r\n");
}

QString TInfoPageBuilder::Build() {
    return Guarded(QStringLiteral("TdmWWW.WWW_InfoPage"), [this] {
        m_text.clear();
        // Room for 1 << 20 characters is reserved up front so that appending the lines rarely
        // reallocates.
        m_text.reserve(1 << 20);
        // SetupColumns must run first, because the header and content steps read m_columns.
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
            if (c.Col == C::MinSonet || c.Col == C::MinLocal) continue;  // never on the page
            const QString id = QString::fromUtf16(c.Id);
            // ColumnPresent keeps NN and Balance whatever the switches say, so the page always has
            // at least these two columns.
            if (ColumnPresent(id)) m_columns << id;
        }
    });
}

void TInfoPageBuilder::AddPageHeader() {
    Guarded(QStringLiteral("TdmWWW.AddPageHeader"), [this] {
        // The first line is the XML declaration; the mail report drops exactly this line before
        // encoding the page as windows-1251.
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
        // The id selectors in these rules match the cell ids written per column, so #Balance and
        // the left-aligned ids style whole columns.
        for (const char16_t *r : rules) Line(QString::fromUtf16(r));
        Line(QStringLiteral("</style>"));
        Line(QString());
        Line(QString());
        Line(QStringLiteral("<body style=\"font-family: Verdana; cursor:default\">"));
        Line(QString());
        // The page is an outer BackgroundTable with a title row and a grey row whose cell holds
        // InfoTable. AddPageFooter closes InfoTable, that cell, its row and the outer table, in
        // that order.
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
            // A column id missing from kWebColumns aborts the page with an error rather than
            // writing a column with no header.
            if (!c) throw VlError(QStringLiteral("Неизвестный столбец: %1").arg(id));
            // For Balance, a Wide column, the header id "hBalance" is followed by two blanks
            // before class="p_b"; NN gets one blank. Currenc's header id is "hCurrency", since Key
            // is used.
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
        struct TCol {
            C Col;
            QString Key;
            QString Open;  // "      <td id=\"Key\""
        };
        QList<TCol> cols;
        for (const QString &id : m_columns) {
            const TWebColumn *c = FindWebColumn(id);
            if (!c) throw VlError(QStringLiteral("Неизвестный столбец: %1").arg(id));
            const QString key = QString::fromUtf16(c->Key);
            // The opening text of each cell is built once per column and reused for every phone
            // row and for the sum row.
            cols.append({c->Col, key, QStringLiteral("      <td id=\"") + key + u'"'});
        }
        // Sum accumulators; lastBalanceAttr and lastSpendAttr carry a row's mark over to the sum
        // row.
        const int decimals = DisplayDecimals();
        Money sumBalance, sumSpend;
        qint64 sumSms = 0, sumMinSeconds = 0;
        double sumInternet = 0;
        QString lastBalanceAttr, lastSpendAttr;
        for (int n = 1; n <= PhoneSlotCount; ++n) {
            // Only phones with monitoring enabled get a row and enter the sums.
            if (!MonitorPhoneEnabled(n)) continue;
            const TIssa &r = IssaArray(n);
            sumBalance += r.Balance;
            sumSpend += r.SpendBalance;
            sumSms += r.SMS;
            // Minutes and seconds are summed as seconds, so leftover seconds carry into minutes.
            sumMinSeconds += qint64(r.Min) * 60 + r.Seconds;
            // The -3 value is skipped; every other Internet value is added.
            if (r.Internet != -3) sumInternet += r.Internet;
            const QString &mark = r.Success ? kMark : kMarkUs;
            const bool markBalance = NeedMarkBalance(n);
            const bool markTurnOff = NeedMarkTurnOff(n);
            // A failed query gives the n_us class, greyed by the style.
            Line(r.Success ? QStringLiteral("    <tr id=\"row\" class=\"n\">")
                           : QStringLiteral("    <tr id=\"row\" class=\"n_us\">"));
            for (const TCol &c : cols) {
                switch (c.Col) {
                case C::MinSonet:
                case C::MinLocal: continue;
                case C::NN:
                    // NN is written as a complete header cell from the slot number and skips the
                    // shared cell ending below.
                    m_text += QStringLiteral("      <th id=\"NN\">");
                    m_text += QString::number(n);
                    m_text += QStringLiteral("</th>\r\n");
                    continue;
                case C::Indication:
                    // Indication is coloured with the phone's own IndicColor; after the opening
                    // tag it falls through to the shared text and ending.
                    m_text += QStringLiteral("      <td id=\"Indication\" style=\"color:#");
                    m_text += ColorToHexRGB(PhonePointer(n).ExSetup.IndicColor);
                    m_text += QStringLiteral("\">");
                    break;
                default: {
                    m_text += c.Open;
                    // Balance and SpendBalance take the balance mark, TurnOff and CalcTurnOff the
                    // turn-off mark; no other column is marked.
                    const bool marked = ((c.Col == C::Balance || c.Col == C::SpendBalance) && markBalance) ||
                                        ((c.Col == C::TurnOff || c.Col == C::CalcTurnOff) && markTurnOff);
                    if (marked) m_text += mark;
                    // Overwritten by each row, so the sum row's Balance and SpendBalance cells
                    // carry the mark of the last row written. With no rows they stay unmarked.
                    if (c.Col == C::Balance) lastBalanceAttr = marked ? mark : QString();
                    if (c.Col == C::SpendBalance) lastSpendAttr = marked ? mark : QString();
                    m_text += u'>';
                }
                }
                m_text += CellText(c.Col, n, decimals);
                m_text += QStringLiteral("</td>\r\n");
            }
            Line(QStringLiteral("  </tr>"));
            Line(QString());
        }
        // Without the show-sum setting the table ends after the phone rows.
        if (!Setup().Checked(TSetting::cbWWWShowSumm)) return;
        Line(QStringLiteral("    <tr id=\"row\" class=\"summ\">"));
        for (const TCol &c : cols) {
            QString attr, text;
            switch (c.Col) {
            case C::MinSonet:
            case C::MinLocal: continue;
            // The sum row's NN cell is an empty header cell on its own line.
            case C::NN: Line(QStringLiteral("      <th id=\"NN\"></th>")); continue;
            case C::Alias: text = QStringLiteral("Сумма"); break;
            case C::Balance:
                // The balance sum is shown even when zero; the spending, SMS and Internet sums are
                // left empty when zero.
                text = MoneyCell(sumBalance, decimals);
                attr = lastBalanceAttr;
                break;
            case C::SpendBalance:
                text = sumSpend.IsZero() ? QString() : MoneyCell(sumSpend, decimals);
                attr = lastSpendAttr;
                break;
            case C::SMS:
                if (sumSms != 0) text = QString::number(sumSms);
                break;
            // The seconds total is split back: 130 seconds give "2:10", and zero gives an empty
            // cell.
            case C::Min: text = MinCell(sumMinSeconds / 60, sumMinSeconds % 60); break;
            case C::Internet:
                if (sumInternet != 0) text = FormatN(sumInternet, 2);
                break;
            default: break;
            }
            // A column with no sum gets an empty cell that still carries the column id, so the row
            // lines up with the header.
            Line(c.Open + attr + u'>' + text + QStringLiteral("</td>"));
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
    // A fresh builder per page, so the columns and text start empty.
    TInfoPageBuilder b;
    return b.Build();
}

QString BuildSignInPage(const QString &message) {
    QString t;
    auto line = [&t](const QString &s) {
        t += s;
        t += QStringLiteral("\r\n");
    };
    line(QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\" ?>"));
    line(QStringLiteral("<html>"));
    line(QStringLiteral("<head><title>%1</title></head>").arg(ProgramName()));
    line(QStringLiteral("<body style=\"font-family: Verdana\">"));
    line(QStringLiteral("<form action=\"/\" method=\"POST\">"));
    line(QStringLiteral("  <h3>%1 %2:</h3>").arg(ProgramName(), VersionText()));
    // The red message line appears only when message is not empty.
    if (!message.isEmpty()) line(QStringLiteral("  <font color=\"#FF0000\" size=\"-1\">%1</font><br />").arg(message));
    line(QStringLiteral("  Введите пароль<br />"));
    line(QStringLiteral("  <input type=\"password\" name=\"passw\" />"));
    line(QStringLiteral("  <input type=\"submit\" value=\"Показать\" />"));
    line(QStringLiteral("</form>"));
    line(QStringLiteral("</body>"));
    line(QStringLiteral("</html>"));
    return t;
}
