#pragma once
// The phones window's text search over the grid's cells, in the order the rows are shown.
#include <QString>
#include <functional>

struct TFindHit {
    int Row = -1;  // data row, 0-based; -1 when nothing was found
    int Col = -1;
};

// Looks for the text (letter case ignored) inside cell texts, column by column from the
// second column (the NN column is not searched); in each column from the row after lastRow
// to the end, then, when nothing was found, every column again from the first row up to
// lastRow. lastRow -1 starts at the top.
TFindHit FindInGrid(int rowCount, int colCount, const std::function<QString(int row, int col)> &cell,
                    const QString &text, int lastRow);
