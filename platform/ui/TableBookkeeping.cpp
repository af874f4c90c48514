/*
 * Computes where the rows of a table lie and where a batch of changes moves them. TableLayout adds
 * up the heights once, in its constructor, and then answers lookups from the stored positions.
 * TableRowMap::make() checks a batch against the counts before and after it and returns either a
 * map or a message; after() then reads the new place of a row from that map. Sections and rows are
 * matched by the same helper, survivors().
 */
#include "ui/TableBookkeeping.h"

#include <algorithm>
#include <cstddef>
#include <tuple>

namespace ui {

namespace {

std::size_t at(int index)
{
    return static_cast<std::size_t>(index);
}

// The places before that survive, mapped in order onto the places after that were not inserted.
std::vector<int> survivors(int before, const std::set<int>& gone, const std::set<int>& inserted)
{
    // Deleted places keep -1. With 4 places before, 1 deleted and 0 inserted, the result is {1,
    // -1, 2, 3}: old place 0 moves to 1 because the new place 0 is taken.
    std::vector<int> map(at(before), -1);
    int next = 0;
    for (int i = 0; i < before; ++i) {
        if (gone.count(i))
            continue;
        while (inserted.count(next))
            ++next;
        map[at(i)] = next++;
    }
    return map;
}

} // namespace

// ---- Layout ----

TableLayout::TableLayout(double tableHeaderHeight, std::vector<Section> sections)
    : m_top(tableHeaderHeight)
{
    double y = tableHeaderHeight;
    for (auto& heights : sections) {
        Placed placed;
        placed.y = y;
        for (double h : heights.rowHeights) {
            // The offset is taken before the row's own height is added, so the first row is at 0.
            // With a table header of 100 and a section of header 20, rows 44 and 44 and footer 10,
            // the offsets are 0 and 44, and the next section starts at 218.
            placed.rowOffsets.push_back(placed.rowsHeight);
            placed.rowsHeight += h;
        }
        // Moved only after the loop has read the row heights; from here on they must be read
        // through placed.
        placed.heights = std::move(heights);
        y += placed.heights.headerHeight + placed.rowsHeight + placed.heights.footerHeight;
        m_sections.push_back(std::move(placed));
    }
}

int TableLayout::numberOfRows(int section) const
{
    if (section < 0 || section >= numberOfSections())
        return 0;
    return static_cast<int>(m_sections[at(section)].heights.rowHeights.size());
}

std::optional<TableSpan> TableLayout::section(int section) const
{
    if (section < 0 || section >= numberOfSections())
        return std::nullopt;
    const Placed& s = m_sections[at(section)];
    return TableSpan {s.y, s.heights.headerHeight + s.rowsHeight + s.heights.footerHeight};
}

std::optional<TableSpan> TableLayout::header(int section) const
{
    if (section < 0 || section >= numberOfSections())
        return std::nullopt;
    const Placed& s = m_sections[at(section)];
    return TableSpan {s.y, s.heights.headerHeight};
}

std::optional<TableSpan> TableLayout::footer(int section) const
{
    // The parameter hides the method of the same name, hence this->.
    const auto whole = this->section(section);
    if (!whole)
        return std::nullopt;
    const double h = m_sections[at(section)].heights.footerHeight;
    return TableSpan {whole->maxY() - h, h};
}

std::optional<TableSpan> TableLayout::row(IndexPath indexPath) const
{
    // numberOfRows() gives 0 for a section that is not there, so this test covers a bad section as
    // well, and the indexing below stays in range.
    if (indexPath.row < 0 || indexPath.row >= numberOfRows(indexPath.section))
        return std::nullopt;
    const Placed& s = m_sections[at(indexPath.section)];
    return TableSpan {s.y + s.heights.headerHeight + s.rowOffsets[at(indexPath.row)],
        s.heights.rowHeights[at(indexPath.row)]};
}

double TableLayout::sectionsEnd() const
{
    return m_sections.empty() ? m_top : section(numberOfSections() - 1)->maxY();
}

std::optional<IndexPath> TableLayout::rowAt(double y) const
{
    for (int s = 0; s < numberOfSections(); ++s) {
        const Placed& sec = m_sections[at(s)];
        const double top = sec.y + sec.heights.headerHeight;
        // Both ends are half open: a height on the border of two rows belongs to the lower one,
        // and a row of height 0 is not found.
        if (y < top || y >= top + sec.rowsHeight)
            continue;
        for (std::size_t r = 0; r < sec.rowOffsets.size(); ++r)
            if (y >= top + sec.rowOffsets[r] && y < top + sec.rowOffsets[r] + sec.heights.rowHeights[r])
                return IndexPath {s, static_cast<int>(r)};
    }
    return std::nullopt;
}

std::vector<IndexPath> TableLayout::rowsMeeting(double top, double bottom) const
{
    std::vector<IndexPath> rows;
    for (int s = 0; s < numberOfSections(); ++s) {
        const auto whole = section(s);
        // Sections outside the band are skipped without looking at their rows. The comparisons are
        // strict, so a row that only touches the band's edge is left out.
        if (!(whole->y < bottom && top < whole->maxY()))
            continue;
        for (int r = 0; r < numberOfRows(s); ++r) {
            const auto span = row({s, r});
            if (span->y < bottom && top < span->maxY())
                rows.push_back({s, r});
        }
    }
    return rows;
}

// ---- Batch updates ----

std::variant<TableRowMap, std::string> TableRowMap::make(const TableUpdates& updates,
    const std::vector<int>& rowsBefore, int sectionsAfter, const std::function<int(int section)>& rowsAfter)
{
    const int sectionsBefore = static_cast<int>(rowsBefore.size());
    auto badSection = [](const std::set<int>& sections, int count) {
        return std::find_if(sections.begin(), sections.end(), [&](int s) { return s < 0 || s >= count; });
    };
    // Places are checked before the counts. Deletions and reloads are held against the number of
    // sections before the batch, insertions against the number after it.
    for (auto [sections, count, verb] : {std::tuple {&updates.deletedSections, sectionsBefore, "delete"},
             std::tuple {&updates.reloadedSections, sectionsBefore, "reload"},
             std::tuple {&updates.insertedSections, sectionsAfter, "insert"}}) {
        if (auto bad = badSection(*sections, count); bad != sections->end())
            return std::string("attempt to ") + verb + " section " + std::to_string(*bad) + " of "
                + std::to_string(count);
    }
    const int deletedSections = static_cast<int>(updates.deletedSections.size());
    const int insertedSections = static_cast<int>(updates.insertedSections.size());
    // With 3 sections before, 1 deleted and 2 inserted, there must be 4. Reloads do not change the
    // count.
    if (sectionsAfter != sectionsBefore - deletedSections + insertedSections)
        return "invalid number of sections: " + std::to_string(sectionsAfter) + " after the update, "
            + std::to_string(sectionsBefore) + " before, " + std::to_string(insertedSections) + " inserted, "
            + std::to_string(deletedSections) + " deleted";

    TableRowMap map;
    map.m_sections = survivors(sectionsBefore, updates.deletedSections, updates.insertedSections);
    map.m_rows.resize(at(sectionsBefore));
    for (int s = 0; s < sectionsBefore; ++s) {
        const int ns = map.m_sections[at(s)];
        // The row list of such a section stays empty, so after() finds none of its rows. Row
        // changes named in it by their old place are passed over.
        if (ns < 0 || updates.reloadedSections.count(s))
            continue;
        const int oldRows = rowsBefore[at(s)];
        // A negative count is taken as 0.
        const int newRows = std::max(0, rowsAfter(ns));
        std::set<int> deleted, inserted;
        // Deletions are matched by the old section number s, insertions further down by the new
        // number ns, since the two differ once sections have moved.
        for (const auto& ip : updates.deletedRows) {
            if (ip.section != s)
                continue;
            if (ip.row < 0 || ip.row >= oldRows)
                return "attempt to delete row " + std::to_string(ip.row) + " from section "
                    + std::to_string(s) + ", which had " + std::to_string(oldRows)
                    + " rows before the update";
            deleted.insert(ip.row);
        }
        for (const auto& ip : updates.insertedRows) {
            if (ip.section != ns)
                continue;
            if (ip.row < 0 || ip.row >= newRows)
                return "attempt to insert row " + std::to_string(ip.row) + " into section "
                    + std::to_string(ns) + ", which has " + std::to_string(newRows)
                    + " rows after the update";
            inserted.insert(ip.row);
        }
        for (const auto& ip : updates.reloadedRows)
            if (ip.section == s && (ip.row < 0 || ip.row >= oldRows))
                return "attempt to reload row " + std::to_string(ip.row) + " of section " + std::to_string(s)
                    + ", which had " + std::to_string(oldRows) + " rows before the update";
        // With 5 rows before, 2 deleted and 1 inserted, 4 are expected.
        const int expected = oldRows - static_cast<int>(deleted.size()) + static_cast<int>(inserted.size());
        if (newRows != expected)
            return "invalid number of rows in section " + std::to_string(ns) + ": " + std::to_string(newRows)
                + " after the update, " + std::to_string(oldRows) + " before, "
                + std::to_string(inserted.size()) + " inserted, " + std::to_string(deleted.size())
                + " deleted";
        auto& rows = map.m_rows[at(s)];
        rows = survivors(oldRows, deleted, inserted);
        // Reloaded rows are struck out last, as they still take up a place: reloading row 1 of 3
        // gives {0, -1, 2}, with row 2 unmoved. The indexes were checked above.
        for (const auto& ip : updates.reloadedRows)
            if (ip.section == s)
                rows[at(ip.row)] = -1;
    }
    return map;
}

std::optional<IndexPath> TableRowMap::after(IndexPath before) const
{
    if (before.section < 0 || before.section >= static_cast<int>(m_sections.size()))
        return std::nullopt;
    const int section = m_sections[at(before.section)];
    const auto& rows = m_rows[at(before.section)];
    // The size test also catches deleted and reloaded sections, whose row lists are empty.
    if (section < 0 || before.row < 0 || before.row >= static_cast<int>(rows.size())
        || rows[at(before.row)] < 0)
        return std::nullopt;
    return IndexPath {section, rows[at(before.row)]};
}

} // namespace ui
