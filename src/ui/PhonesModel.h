#pragma once
// The phones window's table: one row per shown phone line, the columns of the information
// columns in force, the cell texts in the program's display formats and the cell colours
// of request state and alarm marks. Widget-free; the window shows it through a sort proxy.
#include "SortGridUnit.h"
#include "MyTypes.h"
#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QVector>

// The style of a filled cell.
struct TCellStyle {
    QColor Font = Qt::black;
    QColor Back;
    bool Bold = false;
    bool RightAligned = false;
    friend bool operator==(const TCellStyle &, const TCellStyle &) = default;
};

// Backgrounds of the data cells, from the settings (colours of the phones window).
struct TPhonesColors {
    QColor Normal{255, 255, 225};
    QColor Request{231, 255, 206};
    QColor Error{255, 235, 235};
    // "plInfoColor_Normal", "plInfoColor_Request", "plInfoColor_Error" of the settings model.
    static TPhonesColors FromSetup();
};

// Fixed colours of the window.
inline const QColor PhonesHeaderBack{209, 209, 209};
inline const QColor PhonesFailedText{128, 128, 128};
inline const QColor PhonesAlarmText{255, 0, 0};
inline const QColor PhonesFailedAlarmText{250, 110, 110};
inline const QColor PhonesDescribedNN{0, 0, 255};

// A settings colour (0x00BBGGRR) as QColor.
QColor ColorFromBgr(quint32 bgr);
// The background of a highlighted row: every channel moved halfway to white.
QColor HighlightColor(const QColor &back);

// Marks of the alarm rules as the window shows them: a phone never requested carries none.
bool PhoneMarkedBalance(int slot);
bool PhoneMarkedTurnOff(int slot);

// Number formats of the window. Thousands are grouped with a no-break space.
// Money by the decimals choice (-1 automatic: four decimals, trailing zeros and "." dropped).
QString MoneyCellText(Money amount, int decimals);
// The totals panel: no decimals, thousands grouped.
QString TotalCellText(Money amount);
// PhoneReal trimmed, else PhoneNumber trimmed; a trailing " #dd" dropped; backslash and
// quotes escaped with a backslash; then the phone format.
QString PhoneNumCellText(const QString &phoneReal, const QString &phoneNumber);

// The text of a data cell (the window's cell table; "-" for a phone never requested).
QString PhoneCellText(const QString &columnId, int slot, int decimals);
// The style written with it (before the request state is drawn over it).
TCellStyle PhoneCellStyle(const QString &columnId, int slot, const TPhonesColors &colors);
// The background actually drawn: the highlight colour on the highlighted row; else on data
// cells other than NN the request state overrides: 1 → request colour, 2 or 3 → error colour.
QColor DrawnBackground(const TCellStyle &style, bool nnColumn, quint8 status, bool highlighted,
                       const TPhonesColors &colors);

// The phone lines the grid lists, in order: monitored, and marked when onlyMarked.
QList<int> PhonesGridSlots(bool onlyMarked);
// The columns present: NN first, then the visible columns of the catalogue; Balance always.
QStringList PhonesGridColumns();

// The hint of a data row: the error text (title "Ошибка запроса баланса") or else the
// description with "#13#10" as line breaks (title "Описание телефона"). Empty when neither.
QString PhoneHintText(int slot, QString *title);
// The captions of the copy sub-menu, in order; an empty string stands for a separator.
QStringList CopyMenuItems(int slot);

// The saved width key of a column: "Width_" + id, "Width_Currency" for Currenc.
QString ColumnWidthKey(const QString &columnId);

class TPhonesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Roles { SlotRole = Qt::UserRole + 1, StatusRole, HasDescriptionRole, ColumnIdRole, FoundRole };

    explicit TPhonesModel(QObject *parent = nullptr);

    // Rebuilds columns and rows (rows in line order) and fills them.
    void CreateGreed();
    // Rebuilds the column list; refills the cells.
    void SetupColumns();
    // Rewrites every data cell and the totals.
    void FillGrid();
    // Rewrites one phone's row (and the totals); rebuilds the columns instead when an
    // automatic column appears or disappears through it. False when the phone has no row.
    bool FillRow(int slot);

    const QStringList &Columns() const { return m_columns; }
    int ColumnOf(const QString &id) const { return int(m_columns.indexOf(id)); }
    int RowOfSlot(int slot) const { return m_rowOfSlot.value(slot, -1); }
    int SlotOfRow(int row) const;
    QString CellText(int row, int col) const;
    const TCellStyle *CellStyle(int row, int col) const;
    const TSortKey *SortKey(int row, int col) const;

    void SetHighlightedSlot(int slot);  // 0: none
    int HighlightedSlot() const { return m_highlighted; }
    void SetFoundCell(int row, int col);  // source coordinates, -1 for none
    Money BalanceTotal() const { return m_balanceTotal; }
    Money SpendTotal() const { return m_spendTotal; }
    const TPhonesColors &Colors() const { return m_colors; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void ColumnsRebuilt();
    void TotalsChanged();

private:
    struct TCell {
        QString Text;
        TCellStyle Style;
        TSortKey Key;
    };
    struct TRow {
        int Slot = 0;
        QVector<TCell> Cells;
    };
    void FillRowCells(TRow &row, int decimals);
    void ComputeTotals();
    bool AutoColumnsChangedBy(int slot) const;

    QStringList m_columns;
    QVector<TRow> m_rows;
    QHash<int, int> m_rowOfSlot;
    TPhonesColors m_colors;
    int m_highlighted = 0;
    int m_foundRow = -1, m_foundCol = -1;
    Money m_balanceTotal, m_spendTotal;
    QFont m_bold;
};

// Sorts the rows by the grid's comparison (numbers, dates, text).
class TPhonesSortProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};
