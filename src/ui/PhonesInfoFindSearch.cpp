/*
 * Finds the next cell whose text contains the search string, ignoring case, scanning column by
 * column from column 1 and wrapping once to the top.
 */
#include "PhonesInfoFindSearch.h"

TFindHit FindInGrid(int rowCount, int colCount, const std::function<QString(int row, int col)> &cell,
                    const QString &text, int lastRow) {
    if (text.isEmpty() || rowCount <= 0) return {};
    auto scan = [&](int from, int to) -> TFindHit {
        for (int c = 1; c < colCount; ++c)
            for (int r = from; r <= to && r < rowCount; ++r)
                if (cell(r, c).contains(text, Qt::CaseInsensitive)) return {r, c};
        return {};
    };
    // An out-of-range lastRow is treated as -1, so the search starts at row 0 and skips the wrap
    // pass.
    if (lastRow < -1 || lastRow >= rowCount) lastRow = -1;
    TFindHit hit = scan(lastRow + 1, rowCount - 1);
    if (hit.Row < 0 && lastRow >= 0) hit = scan(0, lastRow);
    return hit;
}
