/*
 * Checks the arithmetic behind a table view without making any view. TableLayout turns heights
 * into positions and answers which rows lie at a point or in a band. TableRowMap takes a batch of
 * updates with the row counts before and after it, and either tells where each old row went or
 * refuses the batch with a message. The cases sit in tables, and the helper mapped turns both
 * outcomes of a batch into one string so that they can be compared the same way.
 */
#include "ui/TableBookkeeping.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

using ui::IndexPath;
using ui::TableLayout;
using ui::TableRowMap;
using ui::TableSpan;
using ui::TableUpdates;

// A table header of 10, then: a section with header 22, rows 44 and 30, footer 5; an empty section with
// neither header nor footer; a section with header 22, one row of 0 and one of 44, footer 22.
TableLayout sampleLayout()
{
    return TableLayout(10, {{22, {44, 30}, 5}, {0, {}, 0}, {22, {0, 44}, 22}});
}

TEST(TableLayout, SectionsHeadersRowsAndFootersFollowEachOtherBelowTheTableHeader)
{
    const TableLayout layout = sampleLayout();
    EXPECT_EQ(layout.numberOfSections(), 3);
    EXPECT_EQ(layout.numberOfRows(0), 2);
    EXPECT_EQ(layout.numberOfRows(1), 0);
    // A section that does not exist counts as having no rows; it is not an error.
    EXPECT_EQ(layout.numberOfRows(7), 0);

    struct Case {
        const char* what;
        std::optional<TableSpan> got, expected;
    };
    // A span is a start and a length. Section 0 starts below the table header at 10, its rows at
    // 10 + 22 = 32 and 32 + 44 = 76, its footer at 76 + 30 = 106, and it ends at 111. The empty
    // section takes no room, so section 2 starts at 111 as well. Its header puts both of its rows
    // at 133, as the first has no height, and its footer runs from 177 to 199.
    const Case cases[] = {
        {"section 0", layout.section(0), TableSpan {10, 101}},
        {"header 0", layout.header(0), TableSpan {10, 22}},
        {"row 0.0", layout.row({0, 0}), TableSpan {32, 44}},
        {"row 0.1", layout.row({0, 1}), TableSpan {76, 30}},
        {"footer 0", layout.footer(0), TableSpan {106, 5}},
        {"empty section 1", layout.section(1), TableSpan {111, 0}},
        {"its footer", layout.footer(1), TableSpan {111, 0}},
        {"section 2", layout.section(2), TableSpan {111, 88}},
        {"row 2.0 of no height", layout.row({2, 0}), TableSpan {133, 0}},
        {"row 2.1", layout.row({2, 1}), TableSpan {133, 44}},
        {"footer 2", layout.footer(2), TableSpan {177, 22}},
        {"no section 3", layout.section(3), std::nullopt},
        {"no section -1", layout.header(-1), std::nullopt},
        {"no footer 3", layout.footer(3), std::nullopt},
        {"no row 0.2", layout.row({0, 2}), std::nullopt},
        {"no row 1.0", layout.row({1, 0}), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
    EXPECT_EQ(layout.sectionsEnd(), 199);
    EXPECT_EQ(TableLayout(10, {}).sectionsEnd(), 10) << "no sections: the footer follows the table header";
}

TEST(TableLayout, OnlyRowsHoldAPointAndABandMeetsTheRowsReachingIntoIt)
{
    const TableLayout layout = sampleLayout();
    struct Hit {
        double y;
        std::optional<IndexPath> row;
    };
    // A row holds its top edge but not its bottom edge, so exactly one of two neighbours answers
    // for the line between them. Headers, footers and the space past the end give no row.
    const Hit hits[] = {
        {5, std::nullopt}, // the table header
        {20, std::nullopt}, // a section header
        {32, IndexPath {0, 0}},
        {75.9, IndexPath {0, 0}},
        {76, IndexPath {0, 1}}, // a row's far edge belongs to the next
        {106, std::nullopt}, // a footer
        {133, IndexPath {2, 1}}, // a row of no height holds nothing
        {177, std::nullopt},
        {500, std::nullopt},
    };
    for (const Hit& h : hits)
        EXPECT_EQ(layout.rowAt(h.y), h.row) << h.y;

    struct Band {
        double top, bottom;
        std::vector<IndexPath> rows;
    };
    // Touching an edge is not enough: the band from 106 to 133 begins where row 0.1 ends and stops
    // where both rows of section 2 start, so it meets none. A row of no height counts only when it
    // lies strictly inside, as 133 does between 132 and 134.
    const Band bands[] = {
        {0, 32, {}}, // ends where the first row starts
        {0, 33, {{0, 0}}},
        {75, 77, {{0, 0}, {0, 1}}},
        {106, 133, {}},
        {132, 134, {{2, 0}, {2, 1}}}, // a row of no height inside the band meets it
        {0, 1000, {{0, 0}, {0, 1}, {2, 0}, {2, 1}}},
        {177, 1000, {}},
    };
    for (const Band& b : bands)
        EXPECT_EQ(layout.rowsMeeting(b.top, b.bottom), b.rows) << b.top << "-" << b.bottom;
}

// Each row before the batch as "s.r>s.r" or "s.r>-", or the fault the batch was refused with.
std::string mapped(
    const TableUpdates& updates, const std::vector<int>& rowsBefore, const std::vector<int>& rowsAfter)
{
    // The counts before are passed as a list, those after through a callback, much as a table asks
    // its data source. The at() throws if a section past the new end is ever asked for.
    auto made = TableRowMap::make(updates, rowsBefore, static_cast<int>(rowsAfter.size()),
        [&](int s) { return rowsAfter.at(static_cast<std::size_t>(s)); });
    // make returns either the map or the text of the fault. The prefix keeps a refusal from
    // looking like a mapping.
    if (auto* fault = std::get_if<std::string>(&made))
        return "fault: " + *fault;
    const TableRowMap& map = std::get<TableRowMap>(made);
    std::string text;
    for (int s = 0; s < static_cast<int>(rowsBefore.size()); ++s)
        for (int r = 0; r < rowsBefore[static_cast<std::size_t>(s)]; ++r) {
            // No value means that the row did not survive: it was deleted or reloaded, alone or
            // with its section.
            const auto to = map.after({s, r});
            text += (text.empty() ? "" : " ") + std::to_string(s) + "." + std::to_string(r) + ">"
                + (to ? std::to_string(to->section) + "." + std::to_string(to->row) : "-");
        }
    return text;
}

TEST(TableRowMap, SurvivingRowsKeepTheirOrderAndFillThePlacesNotInserted)
{
    struct Case {
        const char* name;
        TableUpdates updates;
        std::vector<int> before, after;
        std::string expected;
    };
    // A reloaded row maps to nothing but still takes up its place, so the rows after it do not
    // move. In the last case section 1 becomes section 0 when the first is deleted. The insertion
    // at 0.0 uses the new numbering and takes the first place there, which leaves 0.1 for the old
    // row 1.0.
    const Case cases[] = {
        {"nothing", {}, {3}, {3}, "0.0>0.0 0.1>0.1 0.2>0.2"},
        {"delete the middle row", {.deletedRows = {{0, 1}}}, {3}, {2}, "0.0>0.0 0.1>- 0.2>0.1"},
        {"insert at the top", {.insertedRows = {{0, 0}}}, {2}, {3}, "0.0>0.1 0.1>0.2"},
        // A deletion names the row before, an insertion the row after: row 0 goes, a row comes at 1.
        {"delete and insert", {.deletedRows = {{0, 0}}, .insertedRows = {{0, 1}}}, {3}, {3},
            "0.0>- 0.1>0.0 0.2>0.2"},
        {"reload a row", {.reloadedRows = {{0, 1}}}, {3}, {3}, "0.0>0.0 0.1>- 0.2>0.2"},
        {"insert a section before", {.insertedSections = {0}}, {2}, {4, 2}, "0.0>1.0 0.1>1.1"},
        {"delete the first section", {.deletedSections = {0}}, {1, 2}, {2}, "0.0>- 1.0>0.0 1.1>0.1"},
        {"reload a section with new rows", {.reloadedSections = {1}}, {1, 2}, {1, 5}, "0.0>0.0 1.0>- 1.1>-"},
        {"rows of a moved section", {.deletedSections = {0}, .insertedRows = {{0, 0}}}, {1, 1}, {2},
            "0.0>- 1.0>0.1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mapped(c.updates, c.before, c.after), c.expected) << c.name;
}

TEST(TableRowMap, ABatchThatLosesTrackOfItsRowsIsRefusedWithTheFault)
{
    struct Case {
        TableUpdates updates;
        std::vector<int> before, after;
        std::string fault;
    };
    // Rows after must equal rows before plus inserted minus deleted; the first case has 4 where 3
    // + 0 - 0 is 3. Deletions and reloads are checked against the counts before the batch,
    // insertions against those after it. Indices start at 0, so row 3 is already out of range in a
    // section of 3 rows. The same rules hold for sections.
    const Case cases[] = {
        {{}, {3}, {4},
            "invalid number of rows in section 0: 4 after the update, 3 before, 0 inserted, 0 deleted"},
        {{.deletedRows = {{0, 3}}}, {3}, {2},
            "attempt to delete row 3 from section 0, which had 3 rows before the update"},
        {{.insertedRows = {{0, 3}}}, {2}, {3},
            "attempt to insert row 3 into section 0, which has 3 rows after the update"},
        {{.reloadedRows = {{0, -1}}}, {2}, {2},
            "attempt to reload row -1 of section 0, which had 2 rows before the update"},
        {{}, {1}, {1, 1}, "invalid number of sections: 2 after the update, 1 before, 0 inserted, 0 deleted"},
        {{.deletedSections = {1}}, {1}, {}, "attempt to delete section 1 of 1"},
        {{.reloadedSections = {2}}, {1}, {1}, "attempt to reload section 2 of 1"},
        {{.insertedSections = {2}}, {1}, {1, 1}, "attempt to insert section 2 of 2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mapped(c.updates, c.before, c.after), "fault: " + c.fault);
}

} // namespace
