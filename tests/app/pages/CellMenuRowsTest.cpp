/*
 * Checks switchCellMenu, which turns the open menu's row and a tapped row into the row to delete,
 * the row to insert, the menu's new row and the ring whose menu closed.
 */
#include "pages/ring/CellMenuRows.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct Case {
    const char* what;
    // 0 means no open menu; a menu stands under a ring, so its own row is at least 1.
    int lastRowIdx;
    int tapped;
    std::optional<int> deleteRow;
    std::optional<int> insertRow;
    int lastAfter;
    // Counted before the delete: a menu at 4 belongs to ring row 3.
    std::optional<int> closedRingRow;
};

class CellMenuRowsTest : public ::testing::TestWithParam<Case> { };

TEST_P(CellMenuRowsTest, PlacesTheMenuRowUnderTheTappedRing)
{
    const Case& c = GetParam();
    const CellMenuSwitch s = switchCellMenu(c.lastRowIdx, c.tapped);
    EXPECT_EQ(s.deleteRow, c.deleteRow);
    EXPECT_EQ(s.insertRow, c.insertRow);
    EXPECT_EQ(s.lastRowIdx, c.lastAfter);
    EXPECT_EQ(s.closedRingRow, c.closedRingRow);
}

INSTANTIATE_TEST_SUITE_P(Taps, CellMenuRowsTest,
    ::testing::Values(Case {"opens under row 3", 0, 3, std::nullopt, 4, 4, std::nullopt},
        Case {"opens under the first row", 0, 0, std::nullopt, 1, 1, std::nullopt},
        Case {"closes on its own ring", 4, 3, 4, std::nullopt, 0, 3},
        // Row 6 moves up to 5 once the menu at 4 is gone; the menu goes under it, at 6.
        Case {"moves down past itself", 4, 6, 4, 6, 6, 3},
        Case {"moves to the row just below", 4, 5, 4, 5, 5, 3}, Case {"moves up", 4, 1, 4, 2, 2, 3},
        Case {"moves to the first row", 2, 0, 2, 1, 1, 1}),
    [](const auto& info) {
        // Test names may not contain spaces, so they become underscores.
        std::string name = info.param.what;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        return name;
    });

} // namespace
