#include "pages/ring/CellMenuRows.h"

CellMenuSwitch switchCellMenu(int lastRowIdx, int idx)
{
    CellMenuSwitch s;
    if (lastRowIdx < 1) {
        s.insertRow = idx + 1;
        s.lastRowIdx = idx + 1;
        return s;
    }
    const int m = lastRowIdx;
    s.deleteRow = m;
    s.closedRingRow = m - 1;
    if (m - 1 == idx)
        return s; // the tapped ring's own menu: closed
    // Removing the old menu row moved a tapped row below it up by one.
    const int n = m < idx ? idx : idx + 1;
    s.insertRow = n;
    s.lastRowIdx = n;
    return s;
}
