/*
 * Checks a table view against a data source that the tests can change: which cells it makes, keeps
 * and reuses, how batches of updates move them, and how it answers taps, swipes and scrolling. The
 * fixture connects one Rows object as both data source and delegate of a table 440 points high.
 * Rows are 44 points high by default, so ten fit on the screen, and most of the positions below
 * follow from that. The data has to be changed before the table is told, because the table
 * compares its old row counts with what the data source now says. Cells are compared by pointer to
 * tell a kept cell from a new one.
 */
#include "UiTest.h"

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TableView.h"

#include <stdexcept>
#include <string>
#include <vector>

using namespace ui;

namespace {

// Rows are texts; each cell is made (or reused) with the row's text; counts what it was asked.
struct Rows : TableViewDataSource, TableViewDelegate {
    std::vector<std::vector<std::string>> sections {{}};
    std::string identifier {"Row"};
    // Counts the requests since the object was made and is not reset, so tests that fill the table
    // first compare it with an earlier reading.
    int cellsAsked {0};
    std::vector<IndexPath> selected;
    std::vector<IndexPath> committed;
    // Decides whether the table may offer to delete rows at all.
    bool editable {false};
    // When set, this is the height of row 0 in each section; the other rows return no value and
    // get the table's own height.
    std::optional<double> tallRowHeight;

    int numberOfSections(TableView&) override { return static_cast<int>(sections.size()); }
    int numberOfRowsInSection(TableView&, int s) override { return static_cast<int>(sections[s].size()); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, IndexPath ip) override
    {
        ++cellsAsked;
        // A cell that has left the screen is taken first and a new one is made only if there is
        // none. The text is set in both cases, since a reused cell still shows its old row.
        auto cell = t.dequeueReusableCellWithIdentifier(identifier);
        if (!cell)
            cell = TableViewCell::create(TableViewCellStyle::Default, identifier);
        cell->textLabel()->setText(sections[ip.section][ip.row]);
        return cell;
    }
    std::optional<double> heightForRowAtIndexPath(TableView&, IndexPath ip) override
    {
        if (tallRowHeight && ip.row == 0)
            return tallRowHeight;
        return std::nullopt;
    }
    void didSelectRowAtIndexPath(TableView&, IndexPath ip) override { selected.push_back(ip); }
    bool respondsToCommitEditingStyle() const override { return editable; }
    void commitEditingStyle(TableView& t, TableViewCellEditingStyle, IndexPath ip) override
    {
        committed.push_back(ip);
        // The text goes before the table hears of it: the deletion below is a batch of its own,
        // and the data source must already report one row fewer when the table checks the counts.
        sections[ip.section].erase(sections[ip.section].begin() + ip.row);
        t.deleteRowsAtIndexPaths({ip}, TableViewRowAnimation::Middle);
    }
};

class TableViewTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        window = showWindow();
        rows = std::make_shared<Rows>();
        table = TableView::create({0, 0, 320, 440});
        table->setDataSource(rows);
        table->setDelegate(rows);
        window->addSubview(table);
    }
    void fill(int n)
    {
        // Replaces the whole content with one section. The reload must come after the change, or
        // the table would still hold the old counts.
        rows->sections = {{}};
        for (int i = 0; i < n; ++i)
            rows->sections[0].push_back("row " + std::to_string(i));
        table->reloadData();
    }
    std::vector<std::string> shownTexts() const
    {
        // The tests compare this list with the rows in order, so they count on visibleCells going
        // from top to bottom.
        std::vector<std::string> out;
        for (auto& c : table->visibleCells())
            out.push_back(c->textLabel()->text());
        return out;
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<Rows> rows;
    std::shared_ptr<TableView> table;
};

TEST_F(TableViewTest, KeepsCellsOnlyForRowsOnScreenAndNeverAsksForOthers)
{
    fill(30);
    EXPECT_EQ(table->visibleCells().size(), 10u) << "440 points of 44-point rows";
    EXPECT_EQ(rows->cellsAsked, 10);
    EXPECT_EQ(table->contentSize().height, 30 * 44);
    EXPECT_NE(table->cellForRowAtIndexPath({0, 9}), nullptr);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 10}), nullptr);
    EXPECT_EQ(rows->cellsAsked, 10) << "cellForRowAtIndexPath does not ask the data source";

    auto first = table->cellForRowAtIndexPath({0, 0});
    // At 220 points rows 5 to 14 are on screen. Rows 0 to 4 have left and their five cells serve
    // rows 10 to 14; the cell of row 0 is expected in row 14.
    table->setContentOffset({0, 44 * 5});
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr);
    EXPECT_EQ(shownTexts().front(), "row 5");
    auto reused = table->cellForRowAtIndexPath({0, 14});
    EXPECT_EQ(reused, first) << "a cell that left the screen is handed out again";
}

TEST_F(TableViewTest, CellsWithoutIdentifierAreNeverReused)
{
    rows->identifier = "";
    fill(30);
    auto first = table->cellForRowAtIndexPath({0, 0});
    // The test gives up its own reference, so the cell lives on only if something else holds it.
    // At 880 points the screen shows rows 20 to 29, and an expired pointer proves that the cell
    // was let go and not kept for reuse.
    std::weak_ptr<TableViewCell> weak = first;
    first.reset();
    table->setContentOffset({0, 44 * 20});
    EXPECT_TRUE(weak.expired());
}

TEST_F(TableViewTest, BatchUpdateKeepsSurvivingCellsAndAsksOnlyForNewRows)
{
    fill(5);
    auto cellOf = [&](int row) { return table->cellForRowAtIndexPath({0, row}); };
    // Holding the five cells keeps the deleted ones alive too, so they can still be looked up
    // after the batch, and no new cell can turn up at an old address.
    auto c0 = cellOf(0), c1 = cellOf(1), c2 = cellOf(2), c3 = cellOf(3), c4 = cellOf(4);
    int asked = rows->cellsAsked;

    // Delete rows 1 and 3 (indices before), insert at 0 and 2 (indices after).
    rows->sections[0] = {"new A", "row 0", "new B", "row 2", "row 4"};
    table->beginUpdates();
    table->deleteRowsAtIndexPaths({{0, 1}, {0, 3}}, TableViewRowAnimation::Middle);
    table->insertRowsAtIndexPaths({{0, 0}, {0, 2}}, TableViewRowAnimation::Middle);
    table->endUpdates();

    EXPECT_EQ(rows->cellsAsked - asked, 2) << "only the inserted rows ask";
    EXPECT_EQ(cellOf(1), c0);
    EXPECT_EQ(cellOf(3), c2);
    EXPECT_EQ(cellOf(4), c4);
    EXPECT_EQ(shownTexts(), (std::vector<std::string> {"new A", "row 0", "new B", "row 2", "row 4"}));
    EXPECT_EQ(table->indexPathForCell(*c4), (IndexPath {0, 4}));
    // The deleted cells still exist, but the table no longer knows a row for them.
    EXPECT_FALSE(table->indexPathForCell(*c1));
    EXPECT_FALSE(table->indexPathForCell(*c3));
    EXPECT_EQ(table->contentSize().height, 5 * 44);
}

TEST_F(TableViewTest, ReloadedRowAsksAgainAndContentSizeFollowsNewHeights)
{
    fill(3);
    int asked = rows->cellsAsked;
    rows->sections[0][1] = "changed";
    // The height changes for row 0 while only row 1 is reloaded. The table has to ask for the
    // heights again even so: 100 + 44 + 44 is 188, and row 2 starts at 144. A new height alone
    // does not make it ask for the cell of row 0.
    rows->tallRowHeight = 100;
    table->reloadRowsAtIndexPaths({{0, 1}}, TableViewRowAnimation::None);
    EXPECT_EQ(rows->cellsAsked - asked, 1);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->textLabel()->text(), "changed");
    EXPECT_EQ(table->contentSize().height, 100 + 44 + 44);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 2}), Rect(0, 144, 320, 44));
}

TEST_F(TableViewTest, UpdateWhoseCountsDoNotAddUpFailsLoudly)
{
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> after;
        std::function<void(TableView&)> update;
    };
    // The table starts from three rows in one section each time. The counts then clash: 2 rows
    // with nothing deleted, 3 rows with one inserted where 4 are due, 1 row with one deleted where
    // 2 are due, and a second section that was not announced.
    const Case cases[] = {
        {"row removed without delete", {{"a", "b"}}, [](TableView&) {}},
        {"insert but data unchanged", {{"a", "b", "c"}},
            [](TableView& t) {
                t.insertRowsAtIndexPaths({{0, 3}}, TableViewRowAnimation::Middle);
            }},
        {"delete counted twice", {{"a"}},
            [](TableView& t) {
                t.deleteRowsAtIndexPaths({{0, 1}}, TableViewRowAnimation::None);
            }},
        {"section added without insert", {{"a", "b", "c"}, {}}, [](TableView&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reload brings table and data back into agreement, so that a case does not start from
        // what the one before it left behind.
        rows->sections = {{"a", "b", "c"}};
        table->reloadData();
        rows->sections = c.after;
        EXPECT_THROW(
            {
                table->beginUpdates();
                c.update(*table);
                table->endUpdates();
            },
            std::logic_error);
    }
}

TEST_F(TableViewTest, SectionsInsertAndDeleteMoveTheRowsAfterThem)
{
    rows->sections = {{"a0"}, {"b0", "b1"}};
    table->reloadData();
    auto b1 = table->cellForRowAtIndexPath({1, 1});
    rows->sections = {{"new"}, {"b0", "b1"}};
    table->beginUpdates();
    // The deletion names section 0 of the old table, the insertion section 0 of the new one.
    // Together they replace the first section, while section 1 keeps its number and must keep its
    // cells.
    table->deleteSections({0}, TableViewRowAnimation::Fade);
    table->insertSections({0}, TableViewRowAnimation::Fade);
    table->endUpdates();
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 1}), b1);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->textLabel()->text(), "new");
}

TEST_F(TableViewTest, TapSelectsTheRowUnderTheFinger)
{
    fill(5);
    // The tap lands at 108, inside row 2, which runs from 88 to 132. The later tap at 196 hits row
    // 4 and must take the selection away from row 2.
    driver.tap({160, 44 * 2 + 20});
    EXPECT_EQ(rows->selected, (std::vector<IndexPath> {IndexPath {0, 2}}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 2})->isSelected());
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath {0, 2}));
    driver.tap({160, 44 * 4 + 20});
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 2})->isSelected());
    // Deselecting by code clears the selection but reports nothing, so the record still holds just
    // the two taps.
    table->deselectRowAtIndexPath({0, 4}, false);
    EXPECT_FALSE(table->indexPathForSelectedRow());
    EXPECT_EQ(rows->selected.size(), 2u);
}

TEST_F(TableViewTest, ARowThatTakesNoTouchesIsNotSelected)
{
    fill(5);
    table->cellForRowAtIndexPath({0, 2})->setUserInteractionEnabled(false);
    driver.tap({160, 44 * 2 + 20});
    EXPECT_TRUE(rows->selected.empty());
    // The tap on the next row shows that only the one cell was closed to touches and that the
    // table still selects.
    driver.tap({160, 44 * 3 + 20});
    EXPECT_EQ(rows->selected, (std::vector<IndexPath> {IndexPath {0, 3}}));
}

TEST_F(TableViewTest, DragScrollsWithoutSelecting)
{
    fill(30);
    driver.scroll(*table, {0, 100});
    EXPECT_EQ(table->contentOffset().y, 100);
    EXPECT_TRUE(rows->selected.empty());
}

TEST_F(TableViewTest, SwipeOffersDeletionOnlyWhenTheDataSourceCommitsEdits)
{
    fill(5);
    auto cell = table->cellForRowAtIndexPath({0, 1});
    driver.swipe(*cell, -80, 0);
    EXPECT_FALSE(cell->showingDeleteConfirmation()) << "no commit, no delete button";

    // The flag changes long after the data source was set, so the table cannot go by an answer it
    // got back then.
    rows->editable = true;
    driver.swipe(*cell, -80, 0);
    ASSERT_TRUE(cell->showingDeleteConfirmation());
    EXPECT_TRUE(rows->selected.empty());
    // The cell has to be fetched before the deletion, to show afterwards that the same cell has
    // moved up from row 2 to row 1.
    auto row2 = table->cellForRowAtIndexPath({0, 2});
    // The tap on the button reaches commitEditingStyle, which removes the text and then the row,
    // so four rows are left.
    driver.tap(*cell->deleteConfirmationButton());
    EXPECT_EQ(rows->committed, (std::vector<IndexPath> {IndexPath {0, 1}}));
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1}), row2);

    // A swipe to the right opens the button as well.
    driver.swipe(*row2, 80, 0);
    ASSERT_TRUE(row2->showingDeleteConfirmation());
    // This lands at 152, in row 3, the last of the four rows left, while the button is open in row
    // 1. The tap is used up by closing it.
    driver.tap({160, 44 * 3 + 20});
    EXPECT_FALSE(row2->showingDeleteConfirmation()) << "a tap elsewhere takes the button away";
    EXPECT_TRUE(rows->selected.empty()) << "and selects nothing";
}

TEST_F(TableViewTest, ScrollToRowWithPositionNoneMovesJustEnough)
{
    fill(30);
    // Row 12 ends at 13 * 44 = 572, so its bottom edge meets that of the screen at an offset of
    // 572 - 440 = 132. Row 5, from 220 to 264, is then already visible. Row 1 starts at 44, above
    // the screen, so the table moves back just far enough to bring its top edge into view.
    table->scrollToRowAtIndexPath({0, 12}, TableViewScrollPosition::None, false);
    EXPECT_EQ(table->contentOffset().y, 13 * 44 - 440);
    table->scrollToRowAtIndexPath({0, 5}, TableViewScrollPosition::None, false);
    EXPECT_EQ(table->contentOffset().y, 13 * 44 - 440) << "a row on screen does not move the table";
    table->scrollToRowAtIndexPath({0, 1}, TableViewScrollPosition::None, false);
    EXPECT_EQ(table->contentOffset().y, 44);
}

TEST_F(TableViewTest, TableHostsOtherSubviewsAndKeepsThem)
{
    // The label sits above the first row, at a negative position, where it shows only when the
    // table is pulled down. Two reloads follow, and neither may remove or move it.
    auto header = Label::create({0, -65, 320, 65}, "下拉刷新");
    table->addSubview(header);
    fill(3);
    table->reloadData();
    EXPECT_EQ(header->superview(), table.get());
    EXPECT_EQ(header->frame().y(), -65);
}

TEST_F(TableViewTest, SectionIndexScrollsToTheSectionTouched)
{
    struct Indexed : Rows {
        std::vector<std::string> sectionIndexTitles(TableView&) override { return {"A", "B", "C"}; }
        int sectionForSectionIndexTitle(TableView&, const std::string& title, int) override
        {
            return title == "C" ? 2 : 0;
        }
    };
    auto indexed = std::make_shared<Indexed>();
    indexed->sections = {std::vector<std::string>(10, "a"), std::vector<std::string>(10, "b"),
        std::vector<std::string>(10, "c")};
    table->setDataSource(indexed);
    table->reloadData();
    ASSERT_NE(table->sectionIndexView(), nullptr);
    // The point is in the index along the right edge and close to its lower end, where the last of
    // the three titles stands. "C" leads to section 2, which starts after twenty rows at 880; that
    // is also as far as the table can scroll, 1320 - 440.
    driver.tap({310, 440 - 10});
    EXPECT_EQ(table->contentOffset().y, table->rectForSection(2).y());
    // The index view lies inside the scrolled content, so its frame must move along with the
    // offset to seem fixed.
    EXPECT_EQ(table->sectionIndexView()->frame().y(), table->contentOffset().y)
        << "the index stays on screen";
    EXPECT_TRUE(indexed->selected.empty());
}

TEST_F(TableViewTest, PlainSectionHeaderStaysOnTopWhileItsSectionScrolls)
{
    struct Titled : Rows {
        std::optional<std::string> titleForHeaderInSection(TableView&, int s) override
        {
            return s == 0 ? "A" : "B";
        }
    };
    auto titled = std::make_shared<Titled>();
    titled->sections = {std::vector<std::string>(10, "a"), std::vector<std::string>(10, "b")};
    table->setDataSource(titled);
    table->setDelegate(titled);
    table->reloadData();
    // The row texts are small letters, so the only label reading "A" is the header of the first
    // section.
    auto headerA = driver.findLabel("A");
    ASSERT_NE(headerA, nullptr);
    EXPECT_EQ(headerA->frame(), Rect(0, 0, 320, 22));
    table->setContentOffset({0, 100});
    EXPECT_EQ(headerA->frame().y(), 100);
    EXPECT_EQ(driver.viewAt({160, 10}), headerA) << "the header covers the row under it";
    // Section 0 ends at 22 + 440 = 462, and at this offset of 452 only its last 10 points are
    // visible. The header is 22 high and may not reach past its section, so it sits at 440, partly
    // above the screen.
    table->setContentOffset({0, 22 + 440 - 10});
    EXPECT_EQ(headerA->frame().y(), 22 + 440 - 22) << "pushed up by the end of its section";
    // Only the view moves; the place of the header in the layout stays at the start of its
    // section.
    EXPECT_EQ(table->rectForHeaderInSection(0).y(), 0);
}

} // namespace
