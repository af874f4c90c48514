#pragma once

// The bookkeeping of a table view, apart from the view: where its sections and rows lie (TableLayout) and
// where a batch update moves each row (TableRowMap). Pure data, so that it is tested as tables; TableView
// asks its data source and delegate for counts and heights, feeds them in, and places cells and section
// views where these say.

#include <compare>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace ui {

struct IndexPath {
    int section {0};
    int row {0};
    static IndexPath forRow(int row, int section) { return {section, row}; }
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

// A vertical extent in the table's content.
struct TableSpan {
    double y {0};
    double height {0};
    double maxY() const { return y + height; }
    friend bool operator==(const TableSpan&, const TableSpan&) = default;
};

// The sections top to bottom below the table header, each its header, its rows and its footer.
class TableLayout {
public:
    struct Section {
        double headerHeight {0};
        std::vector<double> rowHeights;
        double footerHeight {0};
    };

    TableLayout() = default;
    TableLayout(double tableHeaderHeight, std::vector<Section> sections);

    int numberOfSections() const { return static_cast<int>(m_sections.size()); }
    // 0 for a section that is not there.
    int numberOfRows(int section) const;
    // None for a section or row that is not there.
    std::optional<TableSpan> section(int section) const;
    std::optional<TableSpan> header(int section) const;
    std::optional<TableSpan> footer(int section) const;
    std::optional<TableSpan> row(IndexPath indexPath) const;
    // Where the table footer starts: below the last section, or below the table header.
    double sectionsEnd() const;
    // The row that holds the height y (headers and footers hold none).
    std::optional<IndexPath> rowAt(double y) const;
    // The rows that reach into the open band (top, bottom), in order.
    std::vector<IndexPath> rowsMeeting(double top, double bottom) const;

private:
    struct Placed {
        double y {0};
        Section heights;
        std::vector<double> rowOffsets; // from the end of the header
        double rowsHeight {0};
    };
    double m_top {0};
    std::vector<Placed> m_sections;
};

// The changes of one batch as the application names them: deletions and reloads by their place before the
// batch, insertions by their place after it.
struct TableUpdates {
    std::set<int> deletedSections {};
    std::set<int> insertedSections {};
    std::set<int> reloadedSections {};
    std::set<IndexPath> deletedRows {};
    std::set<IndexPath> insertedRows {};
    std::set<IndexPath> reloadedRows {};
};

// Where each row before a batch is after it. Surviving sections and rows keep their order and fill the
// places that were not inserted.
class TableRowMap {
public:
    // The map of a batch, given the rows of each section before it, the number of sections after it and the
    // rows of a section after it (asked for surviving sections only). When the batch names a place that is
    // not there, or the counts after are not those before less the deletions plus the insertions, the
    // platform's message of the fault instead.
    static std::variant<TableRowMap, std::string> make(const TableUpdates& updates,
        const std::vector<int>& rowsBefore, int sectionsAfter,
        const std::function<int(int section)>& rowsAfter);

    // None for a row that was deleted or reloaded, in a deleted or reloaded section, or never there.
    std::optional<IndexPath> after(IndexPath before) const;

private:
    std::vector<int> m_sections; // the section after, or -1
    std::vector<std::vector<int>> m_rows; // per section before: the row after, or -1
};

} // namespace ui
