/*
 * Builds the phones table. Free functions turn one slot's IssaArray record and PhonePointer
 * ExSetup into a cell's text, style and drawn background, and choose the listed slots and column
 * ids. TPhonesModel caches each row's cell texts, styles and sort keys. CreateGreed rebuilds rows
 * and columns, SetupColumns rebuilds only the columns, FillGrid refills every cell, and FillRow
 * refills one row, falling back to SetupColumns and FillGrid when an automatic column appears or
 * vanishes. data() serves the cache, but reads the background, the NN colour, the tooltip and the
 * status live from the slot. Totals are recomputed after each fill, and TPhonesSortProxy orders
 * rows through the cached keys.
 */
#include "PhonesModel.h"
#include "Columns.h"
#include "Errors.h"
#include "PhoneRecords.h"
#include "SetupModel.h"
#include "common.h"
#include <QDate>
#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

const QString kDash = u"-"_s;
const QChar kNbsp(0xA0);

// "%.Nn": fixed decimals with "." and grouped thousands.
QString FormatN(double value, int decimals) { return GroupThousands(FormatFloat(value, decimals)); }

// The query time's text; nothing for a value that is not a time.
QString QueryTimeText(TDateTime t) { return std::isfinite(t) ? WallClockText(t) : QString(); }

// An id missing from the catalogue falls back to ColumnColorOperator.
QColor ColumnFontColor(const QString &id) {
    const TInfoColumn *c = FindInfoColumn(id);
    return QColor::fromRgb(c ? c->Color : ColumnColorOperator);
}

// Every id not listed here is right-aligned by PhoneCellStyle; header captions are always
// left-aligned.
bool IsLeftColumn(const QString &id) {
    static const QStringList left = {u"NN"_s,       u"Indication"_s, u"LicSchet"_s,    u"Alias"_s,
                                     u"PhoneDescr"_s, u"UserName"_s, u"PhoneNum"_s,    u"TarifPlan"_s,
                                     u"BlockStatus"_s, u"AnyString"_s, u"Currenc"_s, u"LastQueryTime"_s};
    return left.contains(id);
}

}  // namespace

// Each of the three settings colours is stored as BGR and converted through ColorFromBgr,
// replacing the struct's defaults.
TPhonesColors TPhonesColors::FromSetup() {
    TPhonesColors c;
    c.Normal = ColorFromBgr(Setup().Color(TSetting::plInfoColor_Normal));
    c.Request = ColorFromBgr(Setup().Color(TSetting::plInfoColor_Request));
    c.Error = ColorFromBgr(Setup().Color(TSetting::plInfoColor_Error));
    return c;
}

// The low byte is red, the next is green and the third is blue; the top byte is ignored. Example:
// 0x00FF8000 gives red 0, green 128, blue 255.
QColor ColorFromBgr(quint32 bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

QColor HighlightColor(const QColor &back) {
    // Integer arithmetic moves each channel half the way to 255. Example: 200 becomes 200 +
    // 55*50/100 = 227.
    auto up = [](int c) { return c + (255 - c) * 50 / 100; };
    return QColor(up(back.red()), up(back.green()), up(back.blue()));
}

// LastQueryTime 0 means the phone was never requested, so it gets no mark even when
// NeedMarkBalance holds.
bool PhoneMarkedBalance(int slot) { return IssaArray(slot).LastQueryTime != 0 && NeedMarkBalance(slot); }
bool PhoneMarkedTurnOff(int slot) { return IssaArray(slot).LastQueryTime != 0 && NeedMarkTurnOff(slot); }

// Automatic: four decimals without trailing zeros; a chosen count keeps its zeros.
QString MoneyCellText(Money amount, int decimals) {
    // A negative count is passed to MoneyToText as it is; a count of 0 or more goes to
    // Money::ToString. Both results get grouped thousands.
    if (decimals < 0) return GroupThousands(MoneyToText(decimals, amount));
    return GroupThousands(amount.ToString(decimals));
}

QString TotalCellText(Money amount) { return GroupThousands(amount.ToString(0)); }

// Example: "900 123 #12" ends in a space, "#" and two digits, so it becomes "900 123" before
// escaping. "a'b" becomes "a\'b".
QString PhoneNumCellText(const QString &phoneReal, const QString &phoneNumber) {
    QString t = phoneReal.trimmed();
    // PhoneReal wins, and PhoneNumber is used only when PhoneReal is blank after trimming.
    if (t.isEmpty()) t = phoneNumber.trimmed();
    const qsizetype n = t.size();
    // Only exactly a space, "#" and two digits are dropped; " #123" or "#12" without a space stay.
    if (n >= 4 && t[n - 4] == u' ' && t[n - 3] == u'#' && t[n - 2].isDigit() && t[n - 1].isDigit()) t.chop(4);
    QString escaped;
    escaped.reserve(t.size());
    for (QChar c : t) {
        if (c == u'\\' || c == u'"' || c == u'\'') escaped += u'\\';
        escaped += c;
    }
    return FormatPhoneNumber(escaped);
}

// Dispatches on the column id; an unknown id yields an empty string. Because emptyOr tests zero
// first, a zero field is empty even for a never-requested phone, and its text is built only when
// it is shown.
QString PhoneCellText(const QString &id, int slot, int decimals) {
    const TIssa &r = IssaArray(slot);
    const TExSetupPhone &ex = PhonePointer(slot).ExSetup;
    const bool never = r.LastQueryTime == 0;
    // "-" for a phone never requested, else the text.
    auto dashOr = [never](const QString &s) { return never ? kDash : s; };
    // Empty when the field is 0 (also over a "-").
    auto emptyOr = [&](bool zero, auto &&text) { return zero ? QString() : never ? kDash : QString(text()); };

    // The slot number, not the row position.
    if (id == u"NN") return QString::number(slot);
    // Indication, Alias, PhoneDescr, TarifPlan, BlockStatus and AnyString show their stored text
    // even for a never-requested phone, with no "-".
    if (id == u"Indication") return ex.Indication;
    if (id == u"LicSchet") return dashOr(r.LicSchet);
    if (id == u"Alias") return r.Alias;
    if (id == u"PhoneDescr") return ex.PhoneDescription;
    if (id == u"UserName") return dashOr(r.UserName);
    if (id == u"PhoneNum") return PhoneNumCellText(r.PhoneReal, r.PhoneNumber);
    if (id == u"TarifPlan") return r.TarifPlan;
    if (id == u"BlockStatus") return r.BlockStatus;
    if (id == u"AnyString") return r.AnyString;
    // A zero balance is still shown, unlike the fields that go through emptyOr.
    if (id == u"Balance") return dashOr(MoneyCellText(r.Balance, decimals));
    if (id == u"SpendBalance") return emptyOr(r.SpendBalance.IsZero(), [&] { return MoneyCellText(r.SpendBalance, decimals); });
    if (id == u"KreditLimit") return emptyOr(r.KreditLimit.IsZero(), [&] { return MoneyCellText(r.KreditLimit, decimals); });
    if (id == u"Balance2") return emptyOr(r.Balance2.IsZero(), [&] { return MoneyCellText(r.Balance2, decimals); });
    if (id == u"Balance3") return emptyOr(r.Balance3.IsZero(), [&] { return MoneyCellText(r.Balance3, decimals); });
    if (id == u"UslugiOn") return dashOr(r.UslugiOn.trimmed());
    // When the number is 0, the trimmed TurnOffStr is shown, with no "-" even for a
    // never-requested phone.
    if (id == u"TurnOff") return r.TurnOff == 0 ? r.TurnOffStr.trimmed() : dashOr(QString::number(r.TurnOff));
    if (id == u"CalcTurnOff") return emptyOr(r.CalcTurnOff == 0, [&] { return QString::number(r.CalcTurnOff); });
    if (id == u"ObPlat") return emptyOr(r.ObPlat == 0, [&] { return FormatFloat(r.ObPlat, 2); });
    if (id == u"Average") return emptyOr(r.Average == 0, [&] { return FormatFloat(r.Average, 2); });
    if (id == u"Recomend") return emptyOr(r.Recomend == 0, [&] { return FormatFloat(r.Recomend, 2); });
    if (id == u"Currenc") return dashOr(r.Currenc);
    if (id == u"RealAverage" || id == u"BalDelta" || id == u"BalDeltaQuery") {
        // These three double fields share the money format through Money::FromDouble.
        const double v = id == u"RealAverage" ? r.RealAverage : id == u"BalDelta" ? r.BalDelta : r.BalDeltaQuery;
        return emptyOr(v == 0, [&] { return MoneyCellText(Money::FromDouble(v), decimals); });
    }
    if (id == u"MinAverage" || id == u"MinSonet" || id == u"MinLocal") {
        const double v = id == u"MinAverage" ? r.MinAverage : id == u"MinSonet" ? r.MinSonet : r.MinLocal;
        return emptyOr(v == 0, [&] { return MinutesToText(v); });
    }
    if (id == u"NoChangeDays") return emptyOr(r.NoChangeDays == 0, [&] { return QString::number(r.NoChangeDays); });
    if (id == u"SMS") return emptyOr(r.SMS == 0, [&] { return QString::number(r.SMS); });
    if (id == u"MinDelta" || id == u"MinDeltaQuery" || id == u"SpendMin") {
        const double v = id == u"MinDelta" ? r.MinDelta : id == u"MinDeltaQuery" ? r.MinDeltaQuery : r.SpendMin;
        // Two decimals with grouping, then TrimTrailingZeros.
        return emptyOr(v == 0, [&] { return TrimTrailingZeros(FormatN(v, 2)); });
    }
    if (id == u"USDRate") {
        const QString s = FormatN(r.USDRate, 4);
        // The zero test is on the four-decimal text, not on the value, and it comes before the
        // "-".
        return s == u"0.0000" ? QString() : dashOr(s);
    }
    if (id == u"Min") {
        // Example: Min 5 and Seconds 7 give "5:07", and Seconds 0 gives "5"; the cell is empty
        // only when both are 0.
        return emptyOr(r.Min == 0 && r.Seconds == 0, [&] {
            QString s = QString::number(r.Min);
            if (r.Seconds != 0) s += u':' + QStringLiteral("%1").arg(r.Seconds, 2, 10, QLatin1Char('0'));
            return s;
        });
    }
    if (id == u"BalExpired") {
        // JeansExpired wins when non-zero; when it is 0, BeeExpired text is shown if present, else
        // the cell is empty.
        if (r.JeansExpired == 0 && !r.BeeExpired.isEmpty()) return dashOr(r.BeeExpired);
        return emptyOr(r.JeansExpired == 0, [&] { return QString::number(r.JeansExpired); });
    }
    if (id == u"Internet") {
        // The value -3 gets a fixed caption, tested before the zero check.
        if (r.Internet == -3) return dashOr(u"неограничено"_s);
        return emptyOr(r.Internet == 0, [&] { return RemoveZeroCents(FormatN(r.Internet, 2)); });
    }
    // A non-finite time gives an empty text, and a never-requested phone gives "-".
    if (id == u"LastQueryTime") return dashOr(QueryTimeText(r.LastQueryTime));
    return QString();
}

// NN gets the header background and its catalogue colour, left-aligned and not bold. Other cells
// start from the Normal background, with black text, or PhonesFailedText when the last request did
// not succeed. The alarm colour is the brighter red only for a successful request.
TCellStyle PhoneCellStyle(const QString &id, int slot, const TPhonesColors &colors) {
    const TIssa &r = IssaArray(slot);
    TCellStyle s;
    if (id == u"NN") {
        s.Font = ColumnFontColor(id);
        s.Back = PhonesHeaderBack;
        return s;
    }
    s.Back = colors.Normal;
    s.Font = r.Success ? QColor(Qt::black) : PhonesFailedText;
    const QColor alarm = r.Success ? PhonesAlarmText : PhonesFailedAlarmText;
    s.RightAligned = !IsLeftColumn(id);
    // The indication colour is stored as BGR like the settings colours.
    if (id == u"Indication") s.Font = ColorFromBgr(PhonePointer(slot).ExSetup.IndicColor);
    // The alarm marks as the tray hint and the web page show them: a phone never asked yet
    // (its request not a success) under its threshold is light red.
    if (id == u"Balance") {
        s.Bold = true;
        if (NeedMarkBalance(slot)) s.Font = alarm;
    }
    // Uses NeedMarkTurnOff directly, so unlike PhoneMarkedTurnOff it also marks a never-requested
    // phone.
    if ((id == u"TurnOff" || id == u"CalcTurnOff") && NeedMarkTurnOff(slot)) s.Font = alarm;
    return s;
}

// The highlight wins over request state, so the highlighted row never shows the request or error
// colour. The NN column ignores state, and status 0 or any other value keeps the style background.
QColor DrawnBackground(const TCellStyle &style, bool nnColumn, quint8 status, bool highlighted,
                       const TPhonesColors &colors) {
    if (highlighted) return HighlightColor(style.Back);
    if (!nnColumn) {
        if (status == StatusRunning) return colors.Request;
        if (status == StatusFailed || status == StatusRefused) return colors.Error;
    }
    return style.Back;
}

// Slots are numbered from 1 through PhoneSlotCount inclusive, and rows follow slot order. With
// onlyMarked, a slot stays when either mark holds.
QList<int> PhonesGridSlots(bool onlyMarked) {
    QList<int> lines;
    for (int n = 1; n <= PhoneSlotCount; ++n) {
        if (!MonitorPhoneEnabled(n)) continue;
        if (onlyMarked && !PhoneMarkedBalance(n) && !PhoneMarkedTurnOff(n)) continue;
        lines.append(n);
    }
    return lines;
}

// Column order follows InfoColumns(). NN and Balance are kept even when IsColumnVisible would hide
// them.
QStringList PhonesGridColumns() {
    QStringList ids;
    for (const TInfoColumn &c : InfoColumns())
        if (c.Id == u"NN" || c.Id == u"Balance" || IsColumnVisible(c.Id)) ids.append(c.Id);
    return ids;
}

// The error text wins over the description. title may be null, and it is cleared when there is no
// hint.
QString PhoneHintText(int slot, QString *title) {
    const QString err = IssaArray(slot).ErrorMsg.trimmed();
    if (!err.isEmpty()) {
        if (title) *title = u"Ошибка запроса баланса"_s;
        return err;
    }
    QString descr = PhonePointer(slot).ExSetup.PhoneDescription;
    if (!descr.isEmpty()) {
        if (title) *title = u"Описание телефона"_s;
        // Example: "line1#13#10line2" becomes two lines.
        return descr.replace(u"#13#10"_s, u"\n"_s);
    }
    if (title) title->clear();
    return QString();
}

QStringList CopyMenuItems(int slot) {
    const TIssa &r = IssaArray(slot);
    QStringList items;
    QString num = r.PhoneReal.trimmed();
    if (num.isEmpty()) num = r.PhoneNumber.trimmed();
    auto allDigits = [](const QString &t) {
        for (QChar c : t)
            if (c < u'0' || c > u'9') return false;
        return true;
    };
    // Example: "89001234567" becomes "9001234567", so the 10-digit branch below applies.
    if (num.size() == 11 && allDigits(num) && (num[0] == u'7' || num[0] == u'8')) num = num.mid(1);
    if (num.size() == 10 && allDigits(num)) {
        // Example: "9001234567" gives "(900) 123-4567".
        const QString formatted = u'(' + num.left(3) + u") "_s + num.mid(3, 3) + u'-' + num.mid(6, 4);
        // Bare, 8-, 7- and +7-prefixed forms; then a separator, the three-digit code "900" and the
        // seven-digit rest; then the bracketed forms.
        items << num << u'8' + num << u'7' + num << u"+7"_s + num << QString() << num.left(3) << num.right(7)
              << QString() << formatted << u"8 "_s + formatted << u"+7 "_s + formatted;
    } else if (!num.isEmpty()) {
        // Any other non-empty number is offered once, unchanged.
        items << num;
    }
    items << QString();
    if (!r.Alias.isEmpty()) items << r.Alias;
    // The user name is cut to 50 characters.
    if (!r.UserName.isEmpty()) items << r.UserName.left(50);
    if (!r.LicSchet.isEmpty()) items << QString() << r.LicSchet;
    // No separator at either end, none twice in a row.
    QStringList tidy;
    for (const QString &s : items) {
        // Example: ["", "", "Alias"] becomes ["Alias"].
        if (s.isEmpty() && (tidy.isEmpty() || tidy.last().isEmpty())) continue;
        tidy << s;
    }
    while (!tidy.isEmpty() && tidy.last().isEmpty()) tidy.removeLast();
    return tidy;
}

QString ColumnWidthKey(const QString &columnId) {
    // Only "Currenc" is renamed, to "Width_Currency"; every other id is used as it is.
    return u"Width_"_s + (columnId == u"Currenc" ? u"Currency"_s : columnId);
}

// --- model ---------------------------------------------------------------------------------

TPhonesModel::TPhonesModel(QObject *parent) : QAbstractTableModel(parent) { m_bold.setBold(true); }

// Runs between beginResetModel and endResetModel, so views drop every index. The found cell is
// cleared because old coordinates no longer match.
void TPhonesModel::CreateGreed() {
    Guarded(u"TfrmPhonesInfo.CreateGreed"_s, [&] {
        beginResetModel();
        m_columns = PhonesGridColumns();
        m_rows.clear();
        m_rowOfSlot.clear();
        m_foundRow = m_foundCol = -1;
        // The cbShowOnlySelectedPhones setting is passed as onlyMarked.
        const QList<int> lines = PhonesGridSlots(Setup().Checked(TSetting::cbShowOnlySelectedPhones));
        m_rows.reserve(lines.size());
        for (int slot : lines) {
            // The size before the append is the new row's index, so m_rowOfSlot stays in step with
            // m_rows.
            m_rowOfSlot.insert(slot, int(m_rows.size()));
            TRow row;
            row.Slot = slot;
            m_rows.append(row);
        }
        // Must come before FillRowCells, because PhoneCellStyle copies m_colors into each cell.
        m_colors = TPhonesColors::FromSetup();
        const int decimals = DisplayDecimals();
        for (TRow &row : m_rows) FillRowCells(row, decimals);
        ComputeTotals();
        endResetModel();
        // The signals follow endResetModel, so listeners see the new shape.
        emit ColumnsRebuilt();
        emit TotalsChanged();
    });
}

// Does nothing when the column list is unchanged, so no reset happens. Rows, m_rowOfSlot, colours
// and totals are kept; only the cells are refilled for the new columns.
void TPhonesModel::SetupColumns() {
    Guarded(u"TfrmPhonesInfo.SetupColumns"_s, [&] {
        const QStringList columns = PhonesGridColumns();
        if (columns == m_columns) return;
        beginResetModel();
        m_columns = columns;
        m_foundRow = m_foundCol = -1;
        const int decimals = DisplayDecimals();
        for (TRow &row : m_rows) FillRowCells(row, decimals);
        endResetModel();
        emit ColumnsRebuilt();
    });
}

// Keeps the table's shape and reloads the colours. One dataChanged covers the whole table for all
// roles, skipped when it is empty because index(-1, …) would be invalid.
void TPhonesModel::FillGrid() {
    Guarded(u"TfrmPhonesInfo.FillGrid"_s, [&] {
        m_colors = TPhonesColors::FromSetup();
        const int decimals = DisplayDecimals();
        for (TRow &row : m_rows) FillRowCells(row, decimals);
        ComputeTotals();
        if (!m_rows.isEmpty() && !m_columns.isEmpty())
            emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, int(m_columns.size()) - 1));
        emit TotalsChanged();
    });
}

// Returns false when the slot has no row, for example when it is filtered out by PhonesGridSlots.
bool TPhonesModel::FillRow(int slot) {
    return Guarded(u"TfrmPhonesInfo.FillGrid"_s, [&] {
        const int r = RowOfSlot(slot);
        if (r < 0) return false;
        // Checked before filling. SetupColumns resets and refills the cells under the new columns,
        // and FillGrid then reloads the colours and totals.
        if (AutoColumnsChangedBy(slot)) {
            SetupColumns();
            FillGrid();
            return true;
        }
        FillRowCells(m_rows[r], DisplayDecimals());
        ComputeTotals();
        emit dataChanged(index(r, 0), index(r, int(m_columns.size()) - 1));
        emit TotalsChanged();
        return true;
    });
}

// Only columns with a setting, not two-state, and in the automatic state count. A column is due to
// appear when this slot has a value for it and it is not shown. It is due to vanish when it is
// shown, this slot has no value, and IsColumnVisible no longer reports it. An unmonitored slot
// counts as having no value.
bool TPhonesModel::AutoColumnsChangedBy(int slot) const {
    const bool monitored = MonitorPhoneEnabled(slot);
    for (const TInfoColumn &c : InfoColumns()) {
        if (!c.HasSetting || c.TwoStates || ColumnState(c.Id) != ColumnAuto) continue;
        const bool shown = m_columns.contains(c.Id);
        const bool here = monitored && ColumnHasValue(c.Id, slot);
        if (!shown && here) return true;
        if (shown && !here && !IsColumnVisible(c.Id)) return true;
    }
    return false;
}

void TPhonesModel::FillRowCells(TRow &row, int decimals) {
    // Keeps existing cells and trims or extends them to the current column count.
    row.Cells.resize(m_columns.size());
    for (int c = 0; c < m_columns.size(); ++c) {
        const QString &id = m_columns[c];
        TCell &cell = row.Cells[c];
        try {
            cell.Text = PhoneCellText(id, row.Slot, decimals);
            cell.Style = PhoneCellStyle(id, row.Slot, m_colors);
            // The key is built from the displayed text, so sorting follows what the user sees.
            cell.Key = MakeSortKey(cell.Text);
        } catch (...) {
            // The message gives the column id, its index, the 1-based row and the cell text. The
            // text is the previous value when PhoneCellText itself threw.
            RethrowWithPrefix(QStringLiteral("TfrmPhonesInfo.SetCellValue (Column = %1, ColNum=%2, Row = %3, Value= %4")
                                  .arg(id)
                                  .arg(c)
                                  .arg(m_rowOfSlot.value(row.Slot) + 1)
                                  .arg(cell.Text));
        }
    }
}

// Sums only the listed rows, skipping phones flagged IgnoreForTotalSumm; phones filtered out of
// the grid are not counted.
void TPhonesModel::ComputeTotals() {
    m_balanceTotal = Money();
    m_spendTotal = Money();
    for (const TRow &row : m_rows) {
        if (PhonePointer(row.Slot).ExSetup.IgnoreForTotalSumm) continue;
        m_balanceTotal += IssaArray(row.Slot).Balance;
        m_spendTotal += IssaArray(row.Slot).SpendBalance;
    }
}

// An out-of-range row gives 0, the value SetHighlightedSlot reads as none.
int TPhonesModel::SlotOfRow(int row) const { return row >= 0 && row < m_rows.size() ? m_rows[row].Slot : 0; }

// CellStyle serves as the bounds check; out of range yields an empty string.
QString TPhonesModel::CellText(int row, int col) const {
    const TCellStyle *s = CellStyle(row, col);
    return s ? m_rows[row].Cells[col].Text : QString();
}

const TCellStyle *TPhonesModel::CellStyle(int row, int col) const {
    // The column is also checked against the row's own cell count.
    if (row < 0 || row >= m_rows.size() || col < 0 || col >= m_rows[row].Cells.size()) return nullptr;
    // Points into m_rows, so it should not be kept across a rebuild or refill.
    return &m_rows[row].Cells[col].Style;
}

const TSortKey *TPhonesModel::SortKey(int row, int col) const {
    if (!CellStyle(row, col)) return nullptr;
    return &m_rows[row].Cells[col].Key;
}

void TPhonesModel::SetHighlightedSlot(int slot) {
    if (slot == m_highlighted) return;
    // The old row is looked up before m_highlighted changes, so both rows repaint. A slot with no
    // row, such as 0, repaints nothing.
    const int old = RowOfSlot(m_highlighted);
    m_highlighted = slot;
    const int now = RowOfSlot(slot);
    const int last = int(m_columns.size()) - 1;
    if (old >= 0 && last >= 0) emit dataChanged(index(old, 0), index(old, last), {Qt::BackgroundRole});
    if (now >= 0 && last >= 0) emit dataChanged(index(now, 0), index(now, last), {Qt::BackgroundRole});
}

void TPhonesModel::SetFoundCell(int row, int col) {
    // The old coordinates are saved before being overwritten, so the old cell also loses its mark.
    // Out-of-range coordinates are stored but send no signal.
    const int oldRow = m_foundRow, oldCol = m_foundCol;
    m_foundRow = row;
    m_foundCol = col;
    if (oldRow >= 0 && oldRow < m_rows.size() && oldCol >= 0 && oldCol < m_columns.size())
        emit dataChanged(index(oldRow, oldCol), index(oldRow, oldCol), {FoundRole});
    if (row >= 0 && row < m_rows.size() && col >= 0 && col < m_columns.size())
        emit dataChanged(index(row, col), index(row, col), {FoundRole});
}

// A flat table: any valid parent has no children.
int TPhonesModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int TPhonesModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TPhonesModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size()) return {};
    const TRow &row = m_rows[index.row()];
    if (index.column() >= row.Cells.size()) return {};
    const TCell &cell = row.Cells[index.column()];
    // Column 0 is treated as the NN column, here and in DrawnBackground.
    const bool nn = index.column() == 0;
    switch (role) {
    case Qt::DisplayRole: return cell.Text;
    case Qt::ForegroundRole:
        // A phone with a description shows its NN in PhonesDescribedNN, overriding the style
        // colour.
        if (nn && !PhonePointer(row.Slot).ExSetup.PhoneDescription.isEmpty()) return PhonesDescribedNN;
        return cell.Style.Font;
    case Qt::BackgroundRole:
        // Read live from the slot's Status on each call, so request-state changes appear on
        // repaint without refilling the cells.
        return DrawnBackground(cell.Style, nn, IssaArray(row.Slot).Status, row.Slot == m_highlighted, m_colors);
    case Qt::FontRole:
        if (cell.Style.Bold) return m_bold;
        // An empty variant leaves the view's default font.
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment((cell.Style.RightAligned ? Qt::AlignRight : Qt::AlignLeft) |
                                                 Qt::AlignVCenter));
    case Qt::ToolTipRole: {
        QString title;
        const QString text = PhoneHintText(row.Slot, &title);
        if (text.isEmpty()) return {};
        // Title and text are HTML-escaped before the line breaks become <br/>, so the text cannot
        // inject markup.
        return u"<b>"_s + title.toHtmlEscaped() + u"</b><br/>"_s +
               text.toHtmlEscaped().replace(u'\n', u"<br/>"_s);
    }
    case SlotRole: return row.Slot;
    case StatusRole: return int(IssaArray(row.Slot).Status);
    case HasDescriptionRole: return !PhonePointer(row.Slot).ExSetup.PhoneDescription.isEmpty();
    case ColumnIdRole: return m_columns[index.column()];
    // True only for the one exact cell set by SetFoundCell.
    case FoundRole: return index.row() == m_foundRow && index.column() == m_foundCol;
    default: return {};
    }
}

QVariant TPhonesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and out-of-range sections get the base class behaviour.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const QString &id = m_columns[section];
    const TInfoColumn *c = FindInfoColumn(id);
    switch (role) {
    // An id missing from the catalogue shows as the raw id.
    case Qt::DisplayRole: return c ? c->Caption() : id;
    case Qt::ForegroundRole: return ColumnFontColor(id);
    case Qt::BackgroundRole: return PhonesHeaderBack;
    case Qt::FontRole: return m_bold;
    case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::ToolTipRole:
        return u"<b>Полное название</b><br/>"_s + ColumnDescription(id).toHtmlEscaped();
    case ColumnIdRole: return id;
    default: return {};
    }
}

// Compares the source model's cached keys. Another source model falls back to the default
// comparison, and a missing key counts as not less. The proxy's sort order handles the descending
// direction.
bool TPhonesSortProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const {
    const auto *m = qobject_cast<const TPhonesModel *>(sourceModel());
    if (!m) return QSortFilterProxyModel::lessThan(left, right);
    const TSortKey *a = m->SortKey(left.row(), left.column());
    const TSortKey *b = m->SortKey(right.row(), right.column());
    if (!a || !b) return false;
    return CompareKeys(*a, *b) < 0;
}
