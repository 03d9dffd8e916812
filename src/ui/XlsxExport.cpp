/*
 * Builds the Excel sheets of the phones' figures and of a phone's history as rows of typed cells,
 * then writes them with libxlsxwriter. PhonesSheet builds one row per enabled phone via PhoneRow,
 * then drops every column that stays empty in all rows. HistorySheet copies the visible history
 * columns, turning date and time cells into serial numbers. TXlsxSheet::Save writes cells with
 * cached formats and sets column widths from ColumnWidths. It writes into a hidden temporary file
 * and renames it over the target only after the whole workbook closes without error.
 */
#include "XlsxExport.h"
#include "Errors.h"
#include "PhoneRecords.h"
#include "common.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUuid>
#include <cmath>
#include <cstdio>
#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace {

// Number-format strings. ShownText compares against them, and they form part of the format cache
// key in Save.
const QString kTwo = u"0.00"_s;
const QString kWhole = u"0"_s;
const QString kFour = u"0.0000"_s;
const QString kDateTime = u"dd.mm.yyyy hh:mm:ss"_s;
const QString kDate = u"dd.mm.yyyy"_s;
const QString kTime = u"hh:mm:ss"_s;

QString GeneralText(double v) {
    // Ten decimals with trailing zeros trimmed stand in for the General format's text.
    QString t = QString::number(v, 'f', 10);
    return TrimTrailingZeros(t);
}

}  // namespace

QString TXlsxCell::ShownText() const {
    switch (Kind) {
    case Blank: return QString();
    case String: return Text;
    case Number:
        // The texts only estimate the shown width. Date and time formats give placeholders of the
        // same length instead of real dates.
        if (NumberFormat == kTwo) return FormatFloat(Value, 2);
        if (NumberFormat == kFour) return FormatFloat(Value, 4);
        if (NumberFormat == kWhole) return FormatFloat(Value, 0);
        if (NumberFormat == kDateTime) return u"00.00.0000 00:00:00"_s;
        if (NumberFormat == kDate) return u"00.00.0000"_s;
        if (NumberFormat == kTime) return u"00:00:00"_s;
        return GeneralText(Value);
    }
    return QString();
}

QList<double> TXlsxSheet::ColumnWidths() const {
    QList<double> widths;
    for (const QList<TXlsxCell> &row : Rows) {
        while (widths.size() < row.size()) widths << 0.0;
        for (qsizetype c = 0; c < row.size(); ++c) {
            // Bold text runs a little wider.
            const double chars = double(row[c].ShownText().size()) * (row[c].Bold ? 1.1 : 1.0);
            widths[c] = qMax(widths[c], chars);
        }
    }
    // Two characters of padding, then clamped to 4 … 80. For example, a bold 10-character text
    // gives 11 → 13.
    for (double &w : widths) w = qBound(4.0, w + 2.0, 80.0);
    return widths;
}

void TXlsxSheet::Save(const QString &file, const QString &sheetName) const {
    Guarded(u"TXlsxSheet.Save"_s, [&] {
        const QFileInfo target(file);
        // The temporary file sits in the target's directory, named with a leading dot and eight
        // hex characters of a random UUID, so the rename stays on one file system.
        const QString tmp = target.absolutePath() + u"/."_s + target.fileName() + u'.' +
                            QUuid::createUuid().toString(QUuid::Id128).left(8) + u".tmp"_s;
        const QByteArray tmpName = QFile::encodeName(tmp);
        lxw_workbook *wb = workbook_new(tmpName.constData());
        if (!wb) throw VlError(u"Не удалось создать файл "_s + tmp);
        // Excel limits sheet names to 31 characters.
        const QByteArray sheetUtf8 = sheetName.left(31).toUtf8();
        // An empty name passes null, so the library picks its default sheet name.
        lxw_worksheet *ws = workbook_add_worksheet(wb, sheetName.isEmpty() ? nullptr : sheetUtf8.constData());
        QHash<QString, lxw_format *> formats;
        auto formatOf = [&](const TXlsxCell &c) -> lxw_format * {
            // The key joins number format, bold flag and hex colour, so cells with the same look
            // share one format object.
            const QString key = c.NumberFormat + u'|' + (c.Bold ? u'b' : u'-') + u'|' +
                                (c.HasFontColor ? QString::number(c.FontColor, 16) : QString());
            // A cell with no format, no bold and no colour uses the library's default format
            // (null).
            if (key == u"|-|"_s) return nullptr;
            auto it = formats.find(key);
            if (it != formats.end()) return *it;
            lxw_format *f = workbook_add_format(wb);
            if (!c.NumberFormat.isEmpty()) format_set_num_format(f, c.NumberFormat.toUtf8().constData());
            if (c.Bold) format_set_bold(f);
            if (c.HasFontColor) format_set_font_color(f, lxw_color_t(c.FontColor & 0xFFFFFF));
            formats.insert(key, f);
            return f;
        };
        lxw_error err = LXW_NO_ERROR;
        // Writing stops at the first error, which is kept in err.
        for (qsizetype r = 0; r < Rows.size() && err == LXW_NO_ERROR; ++r) {
            const QList<TXlsxCell> &row = Rows[r];
            for (qsizetype c = 0; c < row.size() && err == LXW_NO_ERROR; ++c) {
                const TXlsxCell &cell = row[c];
                switch (cell.Kind) {
                case TXlsxCell::Blank: break;
                case TXlsxCell::String:
                    err = worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), cell.Text.toUtf8().constData(),
                                                 formatOf(cell));
                    break;
                case TXlsxCell::Number:
                    err = worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c),
                                                 std::isfinite(cell.Value) ? cell.Value : 0.0, formatOf(cell));
                    break;
                }
            }
        }
        const QList<double> widths = ColumnWidths();
        for (qsizetype c = 0; c < widths.size() && err == LXW_NO_ERROR; ++c)
            err = worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr);
        // Freezes the first row (the header) so it stays visible while scrolling.
        if (!Rows.isEmpty()) worksheet_freeze_panes(ws, 1, 0);
        // The workbook is closed even after an error, and a close error is reported only when
        // nothing failed earlier.
        const lxw_error closeErr = workbook_close(wb);
        if (err == LXW_NO_ERROR) err = closeErr;
        if (err != LXW_NO_ERROR) {
            QFile::remove(tmp);
            throw VlError(u"Ошибка записи файла "_s + file + u": "_s + QString::fromUtf8(lxw_strerror(err)));
        }
        // The target is replaced only after a complete, closed workbook exists; on failure the
        // temporary file is removed and the target is left untouched.
        if (std::rename(tmpName.constData(), QFile::encodeName(file).constData()) != 0) {
            QFile::remove(tmp);
            throw VlError(u"Файл \""_s + file + u"\" не может быть записан"_s);
        }
    });
}

// --- the phones' figures -------------------------------------------------------------------

const QStringList &ExcelHeaders() {
    // 42 captions; PhoneRow's column numbers are their 1-based positions, so column 42 is "Время
    // запроса".
    static const QStringList headers = {
        u"Группа"_s,        u"Псевдоним"_s,     u"Описание"_s,       u"Имя"_s,
        u"Номер"_s,         u"Баланс      "_s,  u"Баланс 2    "_s,   u"Баланс 3    "_s,
        u"Израсходовано"_s, u"Кредитный лимит"_s, u"Услуги"_s,       u"Баланс (р.)   "_s,
        u"Валюта"_s,        u"Обещ. плат."_s,   u"$/день(И)"_s,      u"$/день(Р)"_s,
        u"Delta (день)"_s,  u"Delta (запрос)"_s, u"Дней без изм."_s, u"Откл."_s,
        u"Откл.(Р)"_s,      u"Рекоменд."_s,     u"Истекает"_s,       u"SMS"_s,
        u"SMS ($)"_s,       u"SMS(р.)"_s,       u"Минут"_s,          u"Мин/день"_s,
        u"Delta Min (день)"_s, u"Delta Min (запрос)"_s, u"Израсход."_s, u"Сонет-Сонет"_s,
        u"Местн. трафик"_s, u"Инт. трафик"_s,   u"Инт. ($)"_s,       u"Инт. (р.)"_s,
        u"Л/Счет"_s,        u"Тариф. план"_s,   u"Статус блок."_s,   u"Произв.текст"_s,
        u"Курс USD"_s,      u"Время запроса"_s,
    };
    return headers;
}

namespace {

// An amount rounded to two decimals (halves to even), as a number.
double TwoPlaces(double v) { return std::isfinite(v) ? RoundHalfEven(v * 100.0) / 100.0 : 0.0; }
// Rounds the raw value by 100 with halves to even before scaling.
double TwoPlaces(Money m) { return double(DivRoundHalfEven(m.v, 100)) / 100.0; }

quint32 BgrToRgb(quint32 bgr) {
    // Swaps the red and blue bytes, for example 0x0000FF (red as BGR) → 0xFF0000.
    return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

constexpr quint32 kRed = 0xFF0000;

// The cells of one phone, by column (1-based as the captions' positions + 1).
QList<TXlsxCell> PhoneRow(int slot) {
    // Every cell starts blank; columns with no value stay blank, and PhonesSheet may drop them.
    QList<TXlsxCell> cells(ExcelHeaders().size());
    const TIssa &r = IssaArray(slot);
    const TPhonePointer &p = PhonePointer(slot);
    auto put = [&](int column, TXlsxCell cell) { cells[column - 1] = std::move(cell); };
    auto text = [&](int column, const QString &value) {
        const QString t = value.trimmed();
        // Each helper skips empty text or zero values, so nothing is written for them.
        if (!t.isEmpty()) put(column, TXlsxCell::FromText(t));
    };
    auto two = [&](int column, double value) {
        if (value != 0) put(column, TXlsxCell::FromNumber(TwoPlaces(value), kTwo));
    };
    auto whole = [&](int column, qint64 value) {
        if (value != 0) put(column, TXlsxCell::FromNumber(double(value), kWhole));
    };
    auto minutes = [&](int column, double value) {
        const QString t = MinutesToText(value);
        if (!t.isEmpty()) put(column, TXlsxCell::FromText(t));
    };
    const bool markBalance = NeedMarkBalance(slot);
    const bool markTurnOff = NeedMarkTurnOff(slot);

    text(2, r.Alias);
    text(3, p.ExSetup.PhoneDescription);
    text(4, r.UserName);
    text(5, FirstPhoneNumber(r.PhoneReal, r.PhoneNumber));
    // The group column shows the indication text, coloured with its own colour when one is set.
    if (!p.ExSetup.Indication.trimmed().isEmpty()) {
        TXlsxCell c = TXlsxCell::FromText(p.ExSetup.Indication.trimmed());
        if (p.ExSetup.IndicColor != 0) {
            c.HasFontColor = true;
            c.FontColor = BgrToRgb(p.ExSetup.IndicColor);
        }
        put(1, c);
    }
    text(37, r.LicSchet);
    text(38, r.TarifPlan);
    for (auto [column, amount] : {std::pair{9, r.SpendBalance}, std::pair{10, r.KreditLimit}}) {
        // Written as text with at most four decimals and trailing zeros trimmed, for example
        // 12.5000 → "12.5"; a zero amount gives "0" and stays blank.
        const QString t = TrimTrailingZeros(amount.ToString(4));
        if (t != u"0"_s) put(column, TXlsxCell::FromText(t));
    }
    text(11, r.UslugiOn);
    text(39, r.BlockStatus);
    text(40, r.AnyString);
    // The balance is bold, and red when the balance mark applies.
    if (!r.Balance.IsZero()) {
        TXlsxCell c = TXlsxCell::FromNumber(TwoPlaces(r.Balance), kTwo);
        c.Bold = true;
        if (markBalance) {
            c.HasFontColor = true;
            c.FontColor = kRed;
        }
        put(6, c);
    }
    if (!r.Balance2.IsZero()) put(7, TXlsxCell::FromNumber(TwoPlaces(r.Balance2), kTwo));
    if (!r.Balance3.IsZero()) put(8, TXlsxCell::FromNumber(TwoPlaces(r.Balance3), kTwo));
    two(12, r.BalanceRUB);
    two(14, r.ObPlat);
    if (!r.Currenc.isEmpty()) put(13, TXlsxCell::FromText(r.Currenc));
    two(15, r.Average);
    two(16, r.RealAverage);
    two(17, r.BalDelta);
    two(18, r.BalDeltaQuery);
    whole(19, r.NoChangeDays);
    two(29, r.MinDelta);
    two(30, r.MinDeltaQuery);
    // Both turn-off columns turn red together when the turn-off mark applies.
    for (auto [column, value] : {std::pair{20, r.TurnOff}, std::pair{21, r.CalcTurnOff}}) {
        if (value == 0) continue;
        TXlsxCell c = TXlsxCell::FromNumber(double(value), kWhole);
        if (markTurnOff) {
            c.HasFontColor = true;
            c.FontColor = kRed;
        }
        put(column, c);
    }
    two(22, r.Recomend);
    whole(24, r.SMS);
    two(25, r.SMS_USD);
    two(26, r.SMS_RUB);
    {
        QString t = QString::number(r.Min);
        // Seconds are padded to two digits, for example Min 5 and Seconds 7 → "5:07". Zero minutes
        // with no seconds give "0" and stay blank.
        if (r.Seconds != 0) t += u':' + QStringLiteral("%1").arg(r.Seconds, 2, 10, QLatin1Char('0'));
        if (t != u"0:00"_s && t != u"0"_s) put(27, TXlsxCell::FromText(t));
    }
    minutes(28, r.MinAverage);
    minutes(32, r.MinSonet);
    minutes(33, r.MinLocal);
    minutes(31, r.SpendMin);
    {
        // A zero JeansExpired falls back to the BeeExpired text.
        QString t = QString::number(r.JeansExpired);
        if (t == u"0"_s) t = r.BeeExpired.trimmed();
        if (!t.isEmpty() && t != u"0"_s) put(23, TXlsxCell::FromText(t));
    }
    // −3 marks unlimited Internet and is written as the word instead of a number.
    if (r.Internet == -3.0) put(34, TXlsxCell::FromText(u"неограничено"_s));
    else two(34, r.Internet);
    two(35, r.InternetUSD);
    two(36, r.InternetRUB);
    // The rate is rounded to four decimals, halves to even.
    if (r.USDRate != 0 && std::isfinite(r.USDRate))
        put(41, TXlsxCell::FromNumber(RoundHalfEven(r.USDRate * 10000.0) / 10000.0, kFour));
    // A phone never requested has no time: the cell stays empty, the column is still kept.
    TXlsxCell time = r.LastQueryTime != 0 ? TXlsxCell::FromNumber(r.LastQueryTime, kDateTime) : TXlsxCell();
    // Written even when blank; PhonesSheet keeps column 42 by its own rule.
    put(42, time);
    return cells;
}

}  // namespace

TXlsxSheet PhonesSheet(bool onlyMarked) {
    return Guarded(u"SaveIssaToExcel.SaveInfoToExcel"_s, [&] {
        const QStringList &headers = ExcelHeaders();
        QList<QList<TXlsxCell>> rows;
        // A column is kept when any row has a value in it.
        QList<bool> filled(headers.size(), false);
        for (int slot = 1; slot <= PhoneSlotCount; ++slot) {
            if (!MonitorPhoneEnabled(slot)) continue;
            if (onlyMarked && !NeedMarkBalance(slot) && !NeedMarkTurnOff(slot)) continue;
            QList<TXlsxCell> row = PhoneRow(slot);
            for (qsizetype c = 0; c < row.size(); ++c)
                if (row[c].Kind != TXlsxCell::Blank) filled[c] = true;
            // Set only when a phone is exported; with no phones nothing is filled, and the sheet
            // gets a single empty header row.
            filled[headers.size() - 1] = true;  // "Время запроса": always
            rows << row;
        }
        TXlsxSheet sheet;
        QList<TXlsxCell> header;
        for (qsizetype c = 0; c < headers.size(); ++c) {
            if (!filled[c]) continue;
            TXlsxCell cell = TXlsxCell::FromText(headers[c]);
            cell.Bold = true;
            header << cell;
        }
        sheet.Rows << header;
        for (const QList<TXlsxCell> &row : rows) {
            QList<TXlsxCell> kept;
            // Each row keeps exactly the kept columns, in the header's order, so cells stay under
            // their captions.
            for (qsizetype c = 0; c < row.size(); ++c)
                if (filled[c]) kept << row[c];
            sheet.Rows << kept;
        }
        return sheet;
    });
}

TXlsxSheet HistorySheet(const THistoryTable &table) {
    return Guarded(u"TfrmHistoryPhone.ConvertCurrentTableToExcel"_s, [&] {
        // Only the visible columns, in the order the table gives them.
        const QList<int> cols = table.VisibleColumns();
        TXlsxSheet sheet;
        QList<TXlsxCell> header;
        for (int c : cols) {
            TXlsxCell cell = TXlsxCell::FromText(HistoryColumns()[c].Caption.trimmed());
            cell.Bold = true;
            header << cell;
        }
        sheet.Rows << header;
        for (int r = 0; r < table.RowCount(); ++r) {
            QList<TXlsxCell> row;
            const TDateTime when = table.Row(r).QueryDateTime;
            for (int c : cols) {
                const QString text = table.Cell(r, c).trimmed();
                // An empty cell stays blank even in the date and time columns.
                if (text.isEmpty()) {
                    row << TXlsxCell();
                } else if (c == hcDate) {
                    // Date and time come from the row's QueryDateTime, not from the cell text. The
                    // integer part is the day and the fraction is the time of day.
                    row << TXlsxCell::FromNumber(std::floor(when), kDate);
                } else if (c == hcTime) {
                    row << TXlsxCell::FromNumber(when - std::floor(when), kTime);
                } else {
                    bool ok = false;
                    const double v = text.toDouble(&ok);
                    TXlsxCell cell = ok && std::isfinite(v) ? TXlsxCell::FromNumber(v) : TXlsxCell::FromText(text);
                    cell.Bold = c == hcBalance;
                    row << cell;
                }
            }
            sheet.Rows << row;
        }
        return sheet;
    });
}
