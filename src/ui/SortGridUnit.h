#pragma once
// The sortable grid's logic: the comparison of two cell texts (numbers, then dates, then
// text), the per-column sort directions and the header-click rule. The phones window shows
// it through a table view and a sort proxy; nothing here needs a window.
#include <QList>
#include <QString>

// One column's sort state. Direction 0 = ascending, 1 = descending.
struct TColProperty {
    QString Text;            // not used by the sorting itself
    quint8 SortDirection = 0;
};

// A cell text read once for sorting: whether it is a number or a date and its value.
// Comparing two keys gives the same result as comparing the two texts.
struct TSortKey {
    bool IsNumber = false;
    double Number = 0;
    bool IsDate = false;
    double Date = 0;      // days since 30.12.1899 with the time as fraction
    QString Text;
};
TSortKey MakeSortKey(const QString &text);
int CompareKeys(const TSortKey &a, const TSortKey &b);

// Reads a number as the grid does: no-break spaces (thousands separators) removed, "." as
// the decimal separator, outer blanks ignored. False for anything else, for -230973 and for
// infinities.
bool SortTextToNumber(const QString &text, double &value);
// Reads "dd.mm.yyyy", "dd.mm.yyyy hh:nn[:ss]" or a time alone "hh:nn[:ss]". False otherwise.
bool SortTextToDate(const QString &text, double &value);

// −1, 0 or 1. Each compares only when both texts read as its kind (numbers, dates); text
// always compares.
bool MyCompareNumber(const QString &a, const QString &b, int &result);
bool MyCompareDate(const QString &a, const QString &b, int &result);
// Ignores letter case (Latin and Cyrillic); Cyrillic letters in alphabet order, "ё" after "е".
int MyCompareText(const QString &a, const QString &b);
// The first of the three that applies.
int Compare(const QString &a, const QString &b);
int CompareAsc(const QString &a, const QString &b);
int CompareDesc(const QString &a, const QString &b);

// The header area of a cell: inside row 0 and at least 10 pixels away from both edges of
// the cell (the strips at the edges belong to column resizing). x is relative to the cell's
// left edge.
bool IsHeaderArea(int row, int xInCell, int cellWidth);

// Sort directions of the grid's columns and the header-click rule.
class TSortState {
public:
    TSortState() { Set_ColCount(2); }
    // n, or 1 when n ≤ 0; existing columns keep their direction, new ones start at 0.
    void Set_ColCount(int n);
    int ColCount() const { return int(m_props.size()); }
    void SetSortDirectionForAllColumns(quint8 d);
    quint8 SortDirection(int col) const;
    void SetSortDirection(int col, quint8 d);
    int SortColumn() const { return m_sortColumn; }
    // A completed click on the column's header: it becomes the sort column, every column's
    // direction becomes 1 and this column's the opposite of what it was. Returns the new
    // direction (0 = ascending); -1 for a column out of range.
    int HeaderClicked(int col);
    const QList<TColProperty> &Properties() const { return m_props; }

private:
    QList<TColProperty> m_props;
    int m_sortColumn = -1;
};
