#pragma once

// ui::TableView: rows in sections on a scroll view. It asks its data source for counts and cells and its
// delegate for heights, and keeps cells only for the rows on screen: cellForRowAtIndexPath gives the cell
// on screen or null and never asks the data source. Cells with a reuse identifier go back to a pool
// when they leave the screen. reloadData is synchronous.
//
// Batch updates (beginUpdates/endUpdates, or a single insert/delete/reload): deletions and reloads name
// rows as they were before, insertions as they are after. At the end the table checks, per section and
// for the sections, that the data source's new count is the old count less the deletions plus the
// insertions, and throws std::logic_error when it is not, as the platform does: the application has lost
// track of its own rows. Cells of surviving rows stay the same objects, shifted to their new rows; only
// inserted and reloaded rows (and rows newly on screen) ask the data source.
//
// A horizontal swipe on a row shows its delete button when the data source takes edits; a tap on it
// commits the deletion through the data source. A tap on a row selects it (delegate asked first).
// Section headers of a plain table stay at the top while their section scrolls under them.
//
// Where rows lie and where a batch moves them is kept by TableLayout and TableRowMap (TableBookkeeping.h);
// the view asks, places and routes touches.

#include "ui/ScrollView.h"
#include "ui/TableBookkeeping.h"
#include "ui/TableViewCell.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class Label;
class SwipeGestureRecognizer;
class TableView;

// The title a section index may list for the search field (drawn as a magnifier); the data source decides
// where it leads.
inline constexpr std::string_view TableViewIndexSearch = "{search}";

enum class TableViewStyle { Plain, Grouped };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewCellSeparatorStyle { None, SingleLine, SingleLineEtched };

// numberOfRowsInSection and cellForRowAtIndexPath are required; the rest is optional.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView&) { return 1; }
    virtual int numberOfRowsInSection(TableView&, int section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath indexPath) = 0;
    virtual std::optional<std::string> titleForHeaderInSection(TableView&, int) { return std::nullopt; }
    virtual std::optional<std::string> titleForFooterInSection(TableView&, int) { return std::nullopt; }
    virtual bool canEditRowAtIndexPath(TableView&, IndexPath) { return true; }
    // A data source that commits edits answers true here; only then does a swipe offer deletion.
    virtual bool respondsToCommitEditingStyle() const { return false; }
    virtual void commitEditingStyle(TableView&, TableViewCellEditingStyle, IndexPath) { }
    // The section index on the right edge; empty for none.
    virtual std::vector<std::string> sectionIndexTitles(TableView&) { return {}; }
    virtual int sectionForSectionIndexTitle(TableView&, const std::string& /*title*/, int index)
    {
        return index;
    }
};

// Every operation is optional.
class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<double> heightForRowAtIndexPath(TableView&, IndexPath) { return std::nullopt; }
    virtual std::optional<double> heightForHeaderInSection(TableView&, int) { return std::nullopt; }
    virtual std::optional<double> heightForFooterInSection(TableView&, int) { return std::nullopt; }
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView&, int) { return nullptr; }
    virtual std::shared_ptr<View> viewForFooterInSection(TableView&, int) { return nullptr; }
    virtual void willDisplayCell(TableView&, TableViewCell&, IndexPath) { }
    // Another row, or none to refuse the selection.
    virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView&, IndexPath indexPath)
    {
        return indexPath;
    }
    virtual void didSelectRowAtIndexPath(TableView&, IndexPath) { }
    virtual void didDeselectRowAtIndexPath(TableView&, IndexPath) { }
    virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView&, IndexPath)
    {
        return TableViewCellEditingStyle::Delete;
    }
    virtual std::string titleForDeleteConfirmationButton(TableView&, IndexPath) { return "删除"; }
    virtual void willBeginEditingRowAtIndexPath(TableView&, IndexPath) { }
    virtual void didEndEditingRowAtIndexPath(TableView&, IndexPath) { }
};

class TableView : public ScrollView {
public:
    explicit TableView(Rect frame = {}, TableViewStyle style = TableViewStyle::Plain);
    static std::shared_ptr<TableView> create(Rect frame = {}, TableViewStyle style = TableViewStyle::Plain)
    {
        return std::make_shared<TableView>(frame, style);
    }
    ~TableView() override;

    TableViewStyle style() const { return m_style; }
    std::shared_ptr<TableViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(const std::shared_ptr<TableViewDataSource>& d) { m_dataSource = d; }
    std::shared_ptr<TableViewDelegate> tableDelegate() const { return m_tableDelegate.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(const std::shared_ptr<TableViewDelegate>& d);

    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double h) { m_rowHeight = h; }
    double sectionHeaderHeight() const { return m_headerHeight; }
    void setSectionHeaderHeight(double h) { m_headerHeight = h; }
    double sectionFooterHeight() const { return m_footerHeight; }
    void setSectionFooterHeight(double h) { m_footerHeight = h; }
    const std::shared_ptr<View>& tableHeaderView() const { return m_tableHeader; }
    void setTableHeaderView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& tableFooterView() const { return m_tableFooter; }
    void setTableFooterView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<View> view);
    TableViewCellSeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(TableViewCellSeparatorStyle s) { m_separatorStyle = s; }
    const Color& separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(Color c) { m_separatorColor = std::move(c); }
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool on) { m_allowsSelection = on; }
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing, bool animated = false);

    // Asks for everything again and rebuilds the cells on screen, at once.
    void reloadData();
    int numberOfSections() const { return m_layout.numberOfSections(); }
    int numberOfRowsInSection(int section) const { return m_layout.numberOfRows(section); }

    Rect rectForSection(int section) const;
    Rect rectForHeaderInSection(int section) const;
    Rect rectForFooterInSection(int section) const;
    Rect rectForRowAtIndexPath(IndexPath indexPath) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point point) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    // In row order.
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    // The cell on screen for that row, or null.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath indexPath) const;
    // A kept cell with that identifier (after prepareForReuse), or null.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    void scrollToRowAtIndexPath(IndexPath indexPath, TableViewScrollPosition position, bool animated);
    void selectRowAtIndexPath(
        std::optional<IndexPath> indexPath, bool animated, TableViewScrollPosition position);
    void deselectRowAtIndexPath(IndexPath indexPath, bool animated);
    std::optional<IndexPath> indexPathForSelectedRow() const { return m_selected; }

    void beginUpdates();
    // Throws std::logic_error when the counts do not add up.
    void endUpdates();
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void insertSections(const std::vector<int>& sections, TableViewRowAnimation animation);
    void deleteSections(const std::vector<int>& sections, TableViewRowAnimation animation);
    void reloadSections(const std::vector<int>& sections, TableViewRowAnimation animation);

    // The section index titles shown (empty: no index), and the index view itself for the driver.
    const std::vector<std::string>& sectionIndexTitles() const { return m_indexTitles; }
    View* sectionIndexView() const { return m_indexView.get(); }

    void layoutSubviews() override;
    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;

protected:
    void contentOffsetDidChange() override;

private:
    class IndexView;
    struct SectionViews {
        std::shared_ptr<View> header;
        std::shared_ptr<View> footer;
    };
    void computeLayout();
    void updateVisibleCells();
    void placeSupplementaryViews();
    void enqueue(std::shared_ptr<TableViewCell> cell);
    void applyUpdates(const TableUpdates& updates);
    Rect rectOf(const std::optional<TableSpan>& span) const;
    void swiped();
    void hideDeleteConfirmation();
    void scrollToSectionIndex(int index);

    TableViewStyle m_style;
    std::weak_ptr<TableViewDataSource> m_dataSource;
    std::weak_ptr<TableViewDelegate> m_tableDelegate;
    double m_rowHeight {44};
    double m_headerHeight {22};
    double m_footerHeight {22};
    std::shared_ptr<View> m_tableHeader;
    std::shared_ptr<View> m_tableFooter;
    std::shared_ptr<View> m_backgroundView;
    TableViewCellSeparatorStyle m_separatorStyle {TableViewCellSeparatorStyle::SingleLine};
    Color m_separatorColor {Color::white(0.88)};
    bool m_allowsSelection {true};
    bool m_editing {false};
    bool m_loaded {false};
    bool m_updatingCells {false};
    TableLayout m_layout;
    std::vector<SectionViews> m_sectionViews;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> m_visible;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> m_reuse;
    std::optional<IndexPath> m_selected;
    std::optional<IndexPath> m_touchedRow;
    std::weak_ptr<TableViewCell> m_deleteCell;
    std::optional<IndexPath> m_deleteRow;
    bool m_touchConsumed {false};
    int m_updateDepth {0};
    TableUpdates m_pending;
    std::vector<std::string> m_indexTitles;
    std::shared_ptr<View> m_indexView;
    std::shared_ptr<SwipeGestureRecognizer> m_swipe;
};

} // namespace ui
