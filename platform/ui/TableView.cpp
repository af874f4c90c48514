/*
 * Lays out rows in sections on a scroll view and holds cells for the rows that meet its bounds.
 * computeLayout asks the data source and delegate for counts, heights and section views and
 * rebuilds m_layout; updateVisibleCells then compares the bounds with m_visible, pools the cells
 * that left and asks for those that came in. reloadData and applyUpdates run the two in that
 * order, while scrolling repeats the second against the layout already held. The keys of m_visible
 * and m_selected must use the numbering of m_layout, so a batch renumbers them before it builds
 * the new layout.
 */
#include "ui/TableView.h"

#include "ui/GestureRecognizer.h"
#include "ui/GraphicsContext.h"
#include "ui/Label.h"
#include "ui/Touch.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace ui {

// The section index on the right edge: touching a title scrolls to its section.
class TableView::IndexView : public View {
public:
    explicit IndexView(TableView& table)
        : m_table(&table)
    {
        setBackgroundColor(Color::clear());
    }
    std::vector<std::string> titles;
    // Not owning: the table holds this view through m_indexView, so an owning pointer back would
    // be a cycle.
    TableView* m_table;

    // Divides the height evenly among the titles and clamps, so a finger sliding past either end
    // stays on the first or last title. With 26 titles in 260 points a step is 10: y 57 gives 5, y
    // 300 gives 30 and is clamped to 25. Gives -1 when there are no titles, which go() ignores.
    int indexAt(Point p) const
    {
        if (titles.empty())
            return -1;
        double step = bounds().height() / double(titles.size());
        return std::clamp(static_cast<int>(p.y / step), 0, static_cast<int>(titles.size()) - 1);
    }
    void touchesBegan(const Touch& t) override { go(t); }
    void touchesMoved(const Touch& t) override { go(t); }
    void touchesEnded(const Touch&) override { }
    void touchesCancelled(const Touch&) override { }
    // Runs for the first touch and for each move, so sliding along the strip keeps scrolling the
    // table.
    void go(const Touch& t)
    {
        int i = indexAt(t.locationInView(this));
        if (i >= 0 && m_table)
            m_table->scrollToSectionIndex(i);
    }
    void drawRect(GraphicsContext& ctx, Rect) override
    {
        if (titles.empty())
            return;
        // The same step as in indexAt, so the title drawn under the finger is the one that is
        // chosen.
        double step = bounds().height() / double(titles.size());
        for (std::size_t i = 0; i < titles.size(); ++i) {
            const Rect cell {0, step * double(i), bounds().width(), step};
            if (titles[i] == TableViewIndexSearch) {
                drawMagnifier(ctx, cell, std::min(12.0, step));
                continue;
            }
            // The font shrinks with the step so that neighbouring titles do not overlap: at most
            // 12 points, but 10 when 26 titles share 260 points.
            ctx.drawText(titles[i], Font::boldSystem(std::min(12.0, step)), Color::white(0.4), cell,
                TextAlignment::Center, LineBreakMode::Clip, 1);
        }
    }
    static void drawMagnifier(GraphicsContext& ctx, Rect cell, double size)
    {
        const double r = size * 0.28;
        const Point c {cell.midX() - size * 0.08, cell.midY() - size * 0.08};
        ctx.setStrokeColor(Color::white(0.4));
        ctx.setLineWidth(std::max(1.0, size / 8));
        ctx.beginPath();
        ctx.addArc(c, r, 0, 6.283185307179586, false);
        ctx.strokePath();
        // A new path, so that the ring is not stroked a second time with the handle.
        ctx.beginPath();
        // On the diagonal, 0.7 r in both x and y is about 0.99 r from the centre, so the handle
        // starts on the ring.
        ctx.moveTo(c.x + r * 0.7, c.y + r * 0.7);
        ctx.lineTo(c.x + r * 1.8, c.y + r * 1.8);
        ctx.strokePath();
    }
};

namespace {

// The strip lies over the rows: rectOf gives cells the full width of the bounds, index or not.
constexpr double IndexWidth = 30;

// Holds a flag true for the length of a scope. The destructor clears it on every way out,
// including an exception thrown while the data source is being asked; otherwise the table would
// never update its cells again.
struct Reentry {
    bool& flag;
    explicit Reentry(bool& f)
        : flag(f)
    {
        flag = true;
    }
    ~Reentry() { flag = false; }
};

// Never returns, so applyUpdates may take the row map out of the variant right after the call.
[[noreturn]] void failUpdate(const std::string& what)
{
    throw std::logic_error("Invalid table update: " + what);
}

// One change of a batch; alone, it is a batch of its own.
template<class T> void recordUpdate(TableView& table, std::set<T>& into, const std::vector<T>& items)
{
    // Outside a batch the depth goes 0, 1, 0 and endUpdates applies the change at once; inside one
    // it goes 1, 2, 1 and the change is only recorded. The insertion must stand between the two
    // calls, since endUpdates empties the set that into refers to. A row named twice counts once.
    table.beginUpdates();
    into.insert(items.begin(), items.end());
    table.endUpdates();
}

} // namespace

TableView::TableView(Rect frame, TableViewStyle style)
    : ScrollView(frame)
    , m_style(style)
{
    setAlwaysBounceVertical(true);
    setBackgroundColor(style == TableViewStyle::Grouped ? Color::rgba(0.77, 0.8, 0.85) : Color::whiteColor());
    // Replaces the default of 22 for both heights; in this style every section gets them, even
    // without a title, which keeps the groups apart.
    if (style == TableViewStyle::Grouped) {
        m_headerHeight = 10;
        m_footerHeight = 10;
    }
    m_swipe = std::make_shared<SwipeGestureRecognizer>();
    m_swipe->setDirection(SwipeDirection::Left | SwipeDirection::Right);
    // The lambda captures nothing and finds the table through the view its recognizer is attached
    // to.
    m_swipe->addTarget(this, [](GestureRecognizer& r) {
        if (auto* t = dynamic_cast<TableView*>(r.view()))
            t->swiped();
    });
    addGestureRecognizer(m_swipe);
}

TableView::~TableView() = default;

// The delegate is kept twice: typed in m_tableDelegate for the table's own questions, and in the
// base class for scrolling. Both must be set together.
void TableView::setDelegate(const std::shared_ptr<TableViewDelegate>& d)
{
    m_tableDelegate = d;
    ScrollView::setDelegate(d);
}

// The rows start below this view, so a change moves every row and the cells on screen must be
// placed again. Its height is read in computeLayout: a view resized later does not move the rows
// until the next layout.
void TableView::setTableHeaderView(std::shared_ptr<View> view)
{
    replaceSubview(m_tableHeader, std::move(view));
    if (m_loaded) {
        computeLayout();
        updateVisibleCells();
    }
}

void TableView::setTableFooterView(std::shared_ptr<View> view)
{
    replaceSubview(m_tableFooter, std::move(view));
    // The footer lies below the last section, so no row moves and the cells can stay as they are.
    if (m_loaded)
        computeLayout();
}

void TableView::setBackgroundView(std::shared_ptr<View> view)
{
    // The background takes no touches, so they reach the table; it goes in at index 0, behind the
    // cells.
    if (view)
        view->setUserInteractionEnabled(false);
    replaceSubview(m_backgroundView, std::move(view), 0);
    setNeedsLayout();
}

// Only cells on screen are told here; others get m_editing when updateVisibleCells brings them in.
// An open delete button is closed first, which also ends that row's editing for the delegate.
void TableView::setEditing(bool editing, bool animated)
{
    m_editing = editing;
    hideDeleteConfirmation();
    for (auto& [ip, cell] : m_visible)
        cell->setEditing(editing, animated);
}

// Asks for all counts, heights and section views again, and replaces m_sectionViews, m_layout, the
// content size and the index. It does not touch cells: callers follow with updateVisibleCells when
// rows may have moved.
void TableView::computeLayout()
{
    auto ds = dataSource();
    auto d = tableDelegate();
    // The old views must leave the table before the list is cleared, since after that nothing here
    // could find them to remove them.
    for (auto& views : m_sectionViews) {
        if (views.header)
            views.header->removeFromSuperview();
        if (views.footer)
            views.footer->removeFromSuperview();
    }
    m_sectionViews.clear();
    int n = ds ? std::max(0, ds->numberOfSections(*this)) : 0;
    std::vector<TableLayout::Section> heights;
    for (int s = 0; s < n; ++s) {
        TableLayout::Section sec;
        SectionViews views;
        auto title = ds->titleForHeaderInSection(*this, s);
        views.header = d ? d->viewForHeaderInSection(*this, s) : nullptr;
        // The delegate's view wins over the title; the label is made only when there is no view
        // and the title is not empty.
        if (!views.header && title && !title->empty()) {
            auto label = Label::create({}, *title);
            label->setFont(Font::boldSystem(m_style == TableViewStyle::Grouped ? 17 : 18));
            label->setTextColor(
                m_style == TableViewStyle::Grouped ? Color::rgba(0.3, 0.34, 0.42) : Color::whiteColor());
            label->setBackgroundColor(
                m_style == TableViewStyle::Grouped ? Color::clear() : Color::rgba(0.55, 0.6, 0.67, 0.9));
            // A header takes the touches on it, so that the rows passing under it do not.
            label->setUserInteractionEnabled(true);
            views.header = label;
        }
        auto hh = d ? d->heightForHeaderInSection(*this, s) : std::nullopt;
        // The delegate's height comes first, even if it is 0. Otherwise a plain section with
        // neither view nor title takes no room, while a grouped one always gets m_headerHeight. An
        // empty title makes no label but still reserves the height.
        sec.headerHeight
            = hh ? *hh : ((views.header || title || m_style == TableViewStyle::Grouped) ? m_headerHeight : 0);
        int rows = std::max(0, ds->numberOfRowsInSection(*this, s));
        for (int r = 0; r < rows; ++r) {
            auto h = d ? d->heightForRowAtIndexPath(*this, {s, r}) : std::nullopt;
            sec.rowHeights.push_back(h ? *h : m_rowHeight);
        }
        auto footTitle = ds->titleForFooterInSection(*this, s);
        views.footer = d ? d->viewForFooterInSection(*this, s) : nullptr;
        if (!views.footer && footTitle && !footTitle->empty()) {
            auto label = Label::create({}, *footTitle);
            label->setFont(Font::system(15));
            label->setBackgroundColor(Color::clear());
            label->setTextAlignment(TextAlignment::Center);
            label->setUserInteractionEnabled(true);
            views.footer = label;
        }
        auto fh = d ? d->heightForFooterInSection(*this, s) : std::nullopt;
        sec.footerHeight
            = fh ? *fh : ((views.footer || m_style == TableViewStyle::Grouped) ? m_footerHeight : 0);
        heights.push_back(std::move(sec));
        m_sectionViews.push_back(std::move(views));
    }
    // Must have as many sections as m_sectionViews, which placeSupplementaryViews indexes by the
    // layout's section numbers. The table header's height is where the first section begins.
    m_layout = TableLayout(m_tableHeader ? m_tableHeader->frame().height() : 0, std::move(heights));
    double footer = m_tableFooter ? m_tableFooter->frame().height() : 0;
    setContentSize({bounds().width(), m_layout.sectionsEnd() + footer});
    m_indexTitles = ds ? ds->sectionIndexTitles(*this) : std::vector<std::string> {};
    if (!m_indexTitles.empty()) {
        if (!m_indexView)
            m_indexView = std::make_shared<IndexView>(*this);
        // The cast holds because IndexView is the one type ever stored in m_indexView.
        static_cast<IndexView*>(m_indexView.get())->titles = m_indexTitles;
        addSubview(m_indexView);
    } else if (m_indexView) {
        m_indexView->removeFromSuperview();
        m_indexView.reset();
    }
    placeSupplementaryViews();
}

// Runs on each scroll step as well as after a layout, because pinned headers, the background and
// the index must follow the bounds, whose origin moves with the content. Section views are added
// to the table here the first time they are placed.
void TableView::placeSupplementaryViews()
{
    double w = bounds().width();
    if (m_tableHeader)
        m_tableHeader->setFrame({0, 0, w, m_tableHeader->frame().height()});
    for (int s = 0; s < numberOfSections(); ++s) {
        const SectionViews& views = m_sectionViews[static_cast<std::size_t>(s)];
        if (views.header) {
            Rect r = rectForHeaderInSection(s);
            if (m_style == TableViewStyle::Plain) {
                // Plain headers stay at the top of the screen while their section passes under them.
                double top = bounds().y() + contentInset().top;
                // The lowest place at which the header still fits in its section, so the next
                // header pushes it out. For a section from 100 to 300 with a header of 22, last is
                // 278: with top at 50 the header stays at 100, with top at 150 it sits at 150,
                // with top at 290 it stops at 278.
                double last = rectForSection(s).maxY() - r.height();
                if (top > r.y())
                    r.origin.y = std::max(r.y(), std::min(top, last));
            }
            views.header->setFrame(r);
            if (views.header->superview() != this)
                addSubview(views.header);
        }
        if (views.footer) {
            views.footer->setFrame(rectForFooterInSection(s));
            if (views.footer->superview() != this)
                addSubview(views.footer);
        }
    }
    if (m_tableFooter)
        m_tableFooter->setFrame({0, m_layout.sectionsEnd(), w, m_tableFooter->frame().height()});
    if (m_backgroundView)
        m_backgroundView->setFrame(bounds());
    if (m_indexView) {
        Rect b = bounds();
        m_indexView->setFrame({b.maxX() - IndexWidth, b.y(), IndexWidth, b.height()});
        // Cells and headers may have been added since, and the index must stay above them to be
        // seen and touched.
        bringSubviewToFront(m_indexView.get());
    }
}

// A section or row the layout does not know gives an empty rectangle, which scrollToRowAtIndexPath
// takes as a sign to do nothing.
Rect TableView::rectOf(const std::optional<TableSpan>& span) const
{
    return span ? Rect {0, span->y, bounds().width(), span->height} : Rect {};
}

Rect TableView::rectForSection(int section) const
{
    return rectOf(m_layout.section(section));
}

Rect TableView::rectForHeaderInSection(int section) const
{
    return rectOf(m_layout.header(section));
}

Rect TableView::rectForFooterInSection(int section) const
{
    return rectOf(m_layout.footer(section));
}

Rect TableView::rectForRowAtIndexPath(IndexPath ip) const
{
    return rectOf(m_layout.row(ip));
}

// Only the height of the point counts; x is ignored, so a point beside a row still finds it.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const
{
    return m_layout.rowAt(p.y);
}

// Compares the objects themselves, so it gives the row a cell stands for now, or none once the
// cell has left the screen.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const
{
    for (auto& [ip, c] : m_visible)
        if (c.get() == &cell)
            return ip;
    return std::nullopt;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const
{
    std::vector<IndexPath> out;
    for (auto& [ip, c] : m_visible)
        out.push_back(ip);
    return out;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const
{
    std::vector<std::shared_ptr<TableViewCell>> out;
    for (auto& [ip, c] : m_visible)
        out.push_back(c);
    return out;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(IndexPath ip) const
{
    auto it = m_visible.find(ip);
    return it == m_visible.end() ? nullptr : it->second;
}

// Takes the cell last put back, and takes it out of the pool so that it cannot serve two rows.
// Highlight, selection and delete button are cleared before prepareForReuse, so the cell's own
// hook runs on a neutral cell.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier)
{
    auto it = m_reuse.find(identifier);
    if (identifier.empty() || it == m_reuse.end() || it->second.empty())
        return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    cell->setHighlighted(false, false);
    cell->setSelected(false, false);
    cell->hideDeleteConfirmation();
    cell->prepareForReuse();
    return cell;
}

// A cell without an identifier is taken off the table but not pooled, as no request could ever
// name it.
void TableView::enqueue(std::shared_ptr<TableViewCell> cell)
{
    if (!cell)
        return;
    cell->removeFromSuperview();
    if (!cell->reuseIdentifier().empty())
        m_reuse[cell->reuseIdentifier()].push_back(std::move(cell));
}

// Brings m_visible in line with the bounds: first the rows that left, then those that came in.
// Rows already on screen keep their cell and are only given their frame again.
void TableView::updateVisibleCells()
{
    // The data source or delegate may scroll the table while being asked for a cell, which leads
    // back here; the inner call returns so that m_visible is not changed under the running loops.
    if (m_updatingCells || !m_loaded)
        return;
    Reentry guard(m_updatingCells);
    auto ds = dataSource();
    auto d = tableDelegate();
    Rect visible = bounds();
    std::set<IndexPath> wanted;
    for (const IndexPath& ip : m_layout.rowsMeeting(visible.minY(), visible.maxY()))
        if (rectForRowAtIndexPath(ip).intersects(visible))
            wanted.insert(ip);
    // Leaving cells are pooled before any new one is asked for, so the data source can dequeue
    // them for the rows just coming in.
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        if (!wanted.count(it->first)) {
            auto cell = it->second;
            it = m_visible.erase(it);
            enqueue(std::move(cell));
        } else {
            ++it;
        }
    }
    // New cells go in directly above the background, or at the very back without one, and so stay
    // beneath section headers and the index.
    std::size_t bottom = m_backgroundView && m_backgroundView->superview() == this ? 1 : 0;
    for (auto& ip : wanted) {
        Rect r = rectForRowAtIndexPath(ip);
        if (auto it = m_visible.find(ip); it != m_visible.end()) {
            it->second->setFrame(r);
            continue;
        }
        if (!ds)
            break;
        auto cell = ds->cellForRowAtIndexPath(*this, ip);
        if (!cell)
            throw std::logic_error("The table's data source returned no cell for section "
                + std::to_string(ip.section) + " row " + std::to_string(ip.row));
        cell->setFrame(r);
        // A new or reused cell knows nothing of the table's state. This is also how a row selected
        // while off screen gets its look when it appears.
        cell->setSelected(m_selected && *m_selected == ip, false);
        cell->setEditing(m_editing, false);
        insertSubview(cell, bottom);
        m_visible[ip] = cell;
        // Comes last, so that what the delegate changes on the cell is not overwritten by the
        // settings above.
        if (d)
            d->willDisplayCell(*this, *cell, ip);
    }
}

// Drops selection, touched row and any open batch, since their row numbers may mean nothing in the
// new data. An endUpdates still to come finds depth 0 and does nothing.
void TableView::reloadData()
{
    hideDeleteConfirmation();
    // The old cells go to the pool before updateVisibleCells runs, so the data source can use them
    // again at once.
    auto old = std::move(m_visible);
    m_visible.clear();
    for (auto& [ip, cell] : old)
        enqueue(cell);
    m_selected.reset();
    m_touchedRow.reset();
    m_pending = {};
    m_updateDepth = 0;
    // Must be set before updateVisibleCells, which does nothing on a table that is not loaded.
    m_loaded = true;
    computeLayout();
    updateVisibleCells();
}

// The first layout loads the data; later ones only fit the content to a changed width and place
// views and cells, without asking for counts or heights again.
void TableView::layoutSubviews()
{
    if (!m_loaded) {
        reloadData();
        return;
    }
    if (contentSize().width != bounds().width())
        setContentSize({bounds().width(), contentSize().height});
    placeSupplementaryViews();
    updateVisibleCells();
}

void TableView::contentOffsetDidChange()
{
    if (!m_loaded)
        return;
    placeSupplementaryViews();
    updateVisibleCells();
}

void TableView::scrollToRowAtIndexPath(IndexPath ip, TableViewScrollPosition position, bool animated)
{
    Rect r = rectForRowAtIndexPath(ip);
    // A row of height 0 still has the table's width and passes; only the empty rectangle of an
    // unknown row stops here.
    if (r.height() <= 0 && r.width() <= 0)
        return;
    Rect b = bounds();
    double y = b.y();
    switch (position) {
    // Scrolls no further than needed. With bounds from 0 to 400, a row from 420 to 464 gives y 64,
    // and a row fully in view leaves y as it was.
    case TableViewScrollPosition::None:
        if (r.minY() < b.minY())
            y = r.minY();
        else if (r.maxY() > b.maxY())
            y = r.maxY() - b.height();
        break;
    case TableViewScrollPosition::Top:
        y = r.minY();
        break;
    case TableViewScrollPosition::Middle:
        y = r.midY() - b.height() / 2;
        break;
    case TableViewScrollPosition::Bottom:
        y = r.maxY() - b.height();
        break;
    }
    setContentOffset({b.x(), clampedOffset({b.x(), y}).y}, animated);
}

void TableView::scrollToSectionIndex(int index)
{
    auto ds = dataSource();
    if (!ds || index < 0 || index >= static_cast<int>(m_indexTitles.size()))
        return;
    // The data source decides where a title leads, so its answer is checked against the sections
    // of the current layout.
    int section
        = ds->sectionForSectionIndexTitle(*this, m_indexTitles[static_cast<std::size_t>(index)], index);
    if (section < 0 || section >= numberOfSections())
        return;
    Point o = contentOffset();
    setContentOffset({o.x, clampedOffset({o.x, rectForSection(section).y()}).y});
}

// Selection from code: unlike a tap, it makes no delegate call. None clears the selection. The row
// need not be on screen, as m_selected alone records it.
void TableView::selectRowAtIndexPath(
    std::optional<IndexPath> ip, bool animated, TableViewScrollPosition position)
{
    if (m_selected)
        if (auto cell = cellForRowAtIndexPath(*m_selected))
            cell->setSelected(false, animated);
    m_selected = ip;
    if (!ip)
        return;
    if (auto cell = cellForRowAtIndexPath(*ip))
        cell->setSelected(true, animated);
    if (position != TableViewScrollPosition::None)
        scrollToRowAtIndexPath(*ip, position, animated);
}

// m_selected is cleared only if it names this row, but the row's cell loses its selected look
// either way.
void TableView::deselectRowAtIndexPath(IndexPath ip, bool animated)
{
    if (m_selected && *m_selected == ip)
        m_selected.reset();
    if (auto cell = cellForRowAtIndexPath(ip))
        cell->setSelected(false, animated);
}

// Batch updates.

void TableView::beginUpdates()
{
    ++m_updateDepth;
}

void TableView::endUpdates()
{
    // A call without a matching beginUpdates is ignored, so the depth never goes below 0.
    if (m_updateDepth == 0)
        return;
    if (--m_updateDepth > 0)
        return;
    // The batch is taken out before it is applied, so a batch that throws is not left behind to be
    // mixed into the next one.
    TableUpdates updates = std::move(m_pending);
    m_pending = {};
    applyUpdates(updates);
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation)
{
    recordUpdate(*this, m_pending.insertedRows, paths);
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation)
{
    recordUpdate(*this, m_pending.deletedRows, paths);
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation)
{
    recordUpdate(*this, m_pending.reloadedRows, paths);
}

void TableView::insertSections(const std::vector<int>& sections, TableViewRowAnimation)
{
    recordUpdate(*this, m_pending.insertedSections, sections);
}

void TableView::deleteSections(const std::vector<int>& sections, TableViewRowAnimation)
{
    recordUpdate(*this, m_pending.deletedSections, sections);
}

void TableView::reloadSections(const std::vector<int>& sections, TableViewRowAnimation)
{
    recordUpdate(*this, m_pending.reloadedSections, sections);
}

// Checks the batch against the data source's new counts, then renumbers the cells on screen and
// the selection, and last lays out anew. The check comes first, so when it throws, cells,
// selection and layout are still the old ones.
void TableView::applyUpdates(const TableUpdates& updates)
{
    auto ds = dataSource();
    if (!m_loaded || !ds) {
        reloadData();
        return;
    }
    // Still the counts from before the batch: m_layout is not rebuilt until computeLayout below.
    std::vector<int> rowsBefore;
    for (int s = 0; s < numberOfSections(); ++s)
        rowsBefore.push_back(numberOfRowsInSection(s));
    auto made = TableRowMap::make(updates, rowsBefore, std::max(0, ds->numberOfSections(*this)),
        [&](int section) { return ds->numberOfRowsInSection(*this, section); });
    if (auto* fault = std::get_if<std::string>(&made))
        failUpdate(*fault);
    const TableRowMap& map = std::get<TableRowMap>(made);

    hideDeleteConfirmation();
    std::map<IndexPath, std::shared_ptr<TableViewCell>> kept;
    std::vector<std::shared_ptr<TableViewCell>> dropped;
    // If row 1 of section 0 is deleted, the cell of row 2 is kept under row 1 and that of row 3
    // under row 2, while the cell of row 1 has no new place and is dropped.
    for (auto& [ip, cell] : m_visible) {
        if (auto to = map.after(ip))
            kept[*to] = cell;
        else
            dropped.push_back(cell);
    }
    if (m_selected)
        m_selected = map.after(*m_selected);
    // The new keys must be in place before updateVisibleCells, which keeps a cell whose key is
    // wanted and asks the data source for each wanted row without one.
    m_visible = std::move(kept);
    computeLayout();
    updateVisibleCells();
    // The cells of deleted rows leave only now, so that they are not handed out for the rows just inserted.
    for (auto& cell : dropped)
        enqueue(cell);
}

// Touches.

void TableView::touchesBegan(const Touch& touch)
{
    m_touchConsumed = false;
    // While a delete button is open, a touch that reaches the table only closes it;
    // m_touchConsumed makes touchesEnded ignore the rest of that touch.
    if (m_deleteRow || !m_deleteCell.expired()) {
        hideDeleteConfirmation();
        m_touchConsumed = true;
        return;
    }
    m_touchedRow.reset();
    if (!m_allowsSelection || m_editing)
        return;
    auto ip = indexPathForRowAtPoint(touch.locationInView(this));
    if (!ip)
        return;
    auto cell = cellForRowAtIndexPath(*ip);
    // A row that takes no touches cannot be selected either (the touch only passed through it).
    if (cell && !cell->isUserInteractionEnabled())
        return;
    m_touchedRow = ip;
    if (cell)
        cell->setHighlighted(true, false);
}

void TableView::touchesMoved(const Touch&)
{
}

// Selects only if the finger lifts on the row where it went down. The order is: ask the delegate,
// deselect the old row, then select the new one.
void TableView::touchesEnded(const Touch& touch)
{
    if (m_touchConsumed || !m_touchedRow)
        return;
    IndexPath touched = *m_touchedRow;
    m_touchedRow.reset();
    if (auto cell = cellForRowAtIndexPath(touched))
        cell->setHighlighted(false, false);
    auto ip = indexPathForRowAtPoint(touch.locationInView(this));
    if (!ip || *ip != touched)
        return;
    // Keeps the table alive until the end, as a delegate call may release its last other owner.
    auto keep = sharedSelf();
    auto d = tableDelegate();
    std::optional<IndexPath> target = ip;
    // The delegate may name another row or none; without a delegate the tapped row is taken.
    if (d)
        target = d->willSelectRowAtIndexPath(*this, *ip);
    if (!target)
        return;
    // Tapping the selected row again skips the deselection but still reports
    // didSelectRowAtIndexPath.
    if (m_selected && *m_selected != *target) {
        IndexPath previous = *m_selected;
        // Cleared before the delegate hears of it, so indexPathForSelectedRow gives none during
        // didDeselectRowAtIndexPath.
        m_selected.reset();
        if (auto cell = cellForRowAtIndexPath(previous))
            cell->setSelected(false, false);
        if (d)
            d->didDeselectRowAtIndexPath(*this, previous);
    }
    m_selected = target;
    if (auto cell = cellForRowAtIndexPath(*target))
        cell->setSelected(true, false);
    if (d)
        d->didSelectRowAtIndexPath(*this, *target);
}

void TableView::touchesCancelled(const Touch&)
{
    if (m_touchedRow)
        if (auto cell = cellForRowAtIndexPath(*m_touchedRow))
            cell->setHighlighted(false, false);
    m_touchedRow.reset();
}

// Opens the delete button on the swiped row, if the data source commits edits, the table is not in
// editing mode, the row can be edited and the delegate, if there is one, gives it the Delete
// style.
void TableView::swiped()
{
    auto ds = dataSource();
    if (!ds || !ds->respondsToCommitEditingStyle() || m_editing)
        return;
    auto ip = indexPathForRowAtPoint(m_swipe->locationInView(this));
    if (!ip || !ds->canEditRowAtIndexPath(*this, *ip))
        return;
    auto d = tableDelegate();
    if (d && d->editingStyleForRowAtIndexPath(*this, *ip) != TableViewCellEditingStyle::Delete)
        return;
    auto cell = cellForRowAtIndexPath(*ip);
    if (!cell)
        return;
    // Closes a button open on another row first, so that its didEndEditingRowAtIndexPath comes
    // before the new row's willBeginEditingRowAtIndexPath.
    hideDeleteConfirmation();
    m_deleteRow = ip;
    m_deleteCell = cell;
    if (d)
        d->willBeginEditingRowAtIndexPath(*this, *ip);
    std::string title = d ? d->titleForDeleteConfirmationButton(*this, *ip) : "删除";
    // The action given to the cell holds table and cell weakly: the table owns the cell, so strong
    // references from the action could keep both alive for good.
    std::weak_ptr<View> weakTable = weak_from_this();
    std::weak_ptr<TableViewCell> weakCell = cell;
    cell->showDeleteConfirmation(title, [weakTable, weakCell] {
        auto table = std::static_pointer_cast<TableView>(weakTable.lock());
        auto c = weakCell.lock();
        if (!table || !c)
            return;
        // Looked up at the tap, not at the swipe, so the row committed is the one the cell stands
        // for now. If the cell has left the screen, nothing is committed.
        auto at = table->indexPathForCell(*c);
        auto source = table->dataSource();
        if (!at || !source)
            return;
        source->commitEditingStyle(*table, TableViewCellEditingStyle::Delete, *at);
        // Needed when the commit did not update the table; if it did, the button is already closed
        // and this call finds nothing to do.
        table->hideDeleteConfirmation();
    });
}

// Both members are cleared before the cell and the delegate are called, so a call that leads back
// here finds nothing and didEndEditingRowAtIndexPath is sent once per opened button. The row is
// told even if its cell is gone.
void TableView::hideDeleteConfirmation()
{
    auto cell = m_deleteCell.lock();
    auto row = m_deleteRow;
    m_deleteCell.reset();
    m_deleteRow.reset();
    if (cell)
        cell->hideDeleteConfirmation();
    if (row)
        if (auto d = tableDelegate())
            d->didEndEditingRowAtIndexPath(*this, *row);
}

} // namespace ui
