#pragma once

// CellMenuRows: where the action menu row of a ring list goes when a row is tapped. The menu row stands
// directly below the ring row it belongs to and is counted like any other row; index 0 means "no menu"
// (a menu row always has a ring row above it). A tap on a ring row opens the menu under it, a tap on the
// ring whose menu is open closes it, a tap on another ring moves it there. Kept apart from the page, so
// the index arithmetic (the tapped row moves up by one when the old menu row above it goes) is tested as
// data.

#include <optional>

struct CellMenuSwitch {
    // The row that goes (the old menu row), in the rows as they were.
    std::optional<int> deleteRow;
    // The row that comes (the new menu row), in the rows as they are afterwards.
    std::optional<int> insertRow;
    // The index of the open menu row afterwards; 0 when none is open.
    int lastRowIdx {0};
    // The ring row whose menu closed (the row above the old menu row), in the rows as they were.
    std::optional<int> closedRingRow;

    bool closes() const { return deleteRow && !insertRow; }
    bool moves() const { return deleteRow && insertRow; }
    bool opens() const { return !deleteRow && insertRow; }
};

// The switch for a tap on row idx while the menu row is at lastRowIdx (0: none open).
CellMenuSwitch switchCellMenu(int lastRowIdx, int idx);
