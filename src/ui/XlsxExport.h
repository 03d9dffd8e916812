#pragma once
// Spreadsheet files (.xlsx): a sheet held in memory and written in one go (libxlsxwriter),
// the export of the phones' current figures and of the history window's table.
#include "HistoryView.h"
#include <QList>
#include <QString>
#include <QStringList>

struct TXlsxCell {
    enum TKind { Blank, String, Number };
    TKind Kind = Blank;
    QString Text;
    double Value = 0;
    QString NumberFormat;   // "0.00", "0", "dd.mm.yyyy hh:mm:ss", …; empty: general
    bool Bold = false;
    quint32 FontColor = 0;  // 0x00RRGGBB
    bool HasFontColor = false;

    static TXlsxCell FromText(const QString &text) {
        TXlsxCell c;
        c.Kind = String;
        c.Text = text;
        return c;
    }
    static TXlsxCell FromNumber(double value, const QString &format = QString()) {
        TXlsxCell c;
        c.Kind = Number;
        c.Value = value;
        c.NumberFormat = format;
        return c;
    }
    // The text the spreadsheet shows for the cell (for the column widths).
    QString ShownText() const;
};

// One sheet: rows of cells (row 0 is the header). Columns are as wide as their longest
// shown text.
class TXlsxSheet {
public:
    QList<QList<TXlsxCell>> Rows;
    // Column widths in characters, from the content.
    QList<double> ColumnWidths() const;
    // Writes the workbook next to the file and renames it into place, so an existing file
    // is either replaced whole or left as it was. Throws VlError with the reason.
    void Save(const QString &file, const QString &sheetName = QString()) const;
};

// The 42 captions of the phones export in sheet order.
const QStringList &ExcelHeaders();

// The phones' current figures, one row per monitored phone (only the marked ones with the
// flag), in the column order of ExcelHeaders() with the columns no phone fills removed.
TXlsxSheet PhonesSheet(bool onlyMarked);

// The history window's table: the visible columns with their captions (bold), numbers as
// numbers, dates and times as date values.
TXlsxSheet HistorySheet(const THistoryTable &table);
