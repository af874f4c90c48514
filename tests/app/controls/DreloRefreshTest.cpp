/*
 * Drives the pull-down header and the pull-up footer with simulated touches on a 400 point high
 * table and checks their state, texts, the table's inset and the loads they ask for. A touch
 * scrolls the table, the table tells its delegate, and the delegate passes the event to the views,
 * which ask their own delegate whether a load runs before they start one. In both views state 1 is
 * at rest, 0 is armed (a release would load) and 2 is loading. A load ends only when the finished
 * method is called, and advance() lets the animations run in between.
 */
#include "app/shell/PageFixture.h"

#include "controls/DreloRefreshTableViews.h"
#include "shell/PageBase.h"

#include "ui/ActivityIndicator.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/ScrollView.h"

#include <numbers>

using pagetest::PageTest;

namespace {

// A page's side of the pull views: it counts the loads it was asked for, answers whether one runs as the
// test says, and may end a load inside the very call that starts it.
struct Loader : DreloRefreshTableHeaderDelegate, DreloRefreshTableFootDelegate {
    int headerLoads {0};
    int footLoads {0};
    bool loading {false};
    std::function<void()> onLoad;
    void dreloRefreshTableHeaderDidTriggerRefresh(DreloRefreshTableHeaderView*) override
    {
        ++headerLoads;
        if (onLoad)
            onLoad();
    }
    bool dreloRefreshTableHeaderDataSourceIsLoading(DreloRefreshTableHeaderView*) override { return loading; }
    void dreloRefreshTableFootDidTriggerRefresh(DreloRefreshTableFootView*) override { ++footLoads; }
    bool dreloRefreshTableFootDataSourceIsLoading(DreloRefreshTableFootView*) override { return loading; }
};

// Forwards the scroll events as list pages do.
struct Forwarder : ui::ScrollViewDelegate {
    // Plain pointers that keep nothing alive: a view must exist as long as the table can still
    // send scroll events here. Either may be null, since most tests add just one of the two.
    DreloRefreshTableHeaderView* header {nullptr};
    DreloRefreshTableFootView* foot {nullptr};
    void scrollViewDidScroll(ui::ScrollView& s) override
    {
        if (header)
            header->dreloRefreshScrollViewDidScroll(s);
        if (foot)
            foot->dreloRefreshScrollViewDidScroll(s);
    }
    void scrollViewDidEndDragging(ui::ScrollView& s, bool) override
    {
        if (header)
            header->dreloRefreshScrollViewDidEndDragging(s);
        if (foot)
            foot->dreloRefreshScrollViewDidEndDragging(s);
    }
};

class DreloRefreshTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        table = ui::ScrollView::create({0, 40, 320, 400});
        // 1000 points of content in a 400 point table put the last rest position at offset 600.
        table->setContentSize({320, 1000});
        table->setAlwaysBounceVertical(true); // as a table does
        window->addSubview(table);
        loader = std::make_shared<Loader>();
        forwarder = std::make_shared<Forwarder>();
        table->setDelegate(forwarder);
    }
    std::shared_ptr<DreloRefreshTableHeaderView> addHeader()
    {
        // The header ends at y 0, directly above the content, so only a pull past the top brings
        // it into view.
        auto header = DreloRefreshTableHeaderView::initWithFrame({0, -400, 320, 400});
        header->setDelegate(loader);
        table->addSubview(header);
        forwarder->header = header.get();
        return header;
    }
    std::shared_ptr<DreloRefreshTableFootView> addFoot(double y)
    {
        auto foot = DreloRefreshTableFootView::initWithFrame({0, y, 320, 40});
        foot->setDelegate(loader);
        table->addSubview(foot);
        forwarder->foot = foot.get();
        return foot;
    }
    // The finger on the table, moved by dy (down is positive: a pull-down).
    void hold(double dy)
    {
        // The finger stays down afterwards, so the test decides when to call touchUp(). Distances
        // count from the start at y 200, not from the last position: hold(66) followed by
        // moveTo(30) is a pull of 30, not of 96.
        driver.touchDown({160, 200});
        driver.touchMove({160, 200 + dy / 2});
        driver.touchMove({160, 200 + dy});
    }
    void moveTo(double dy) { driver.touchMove({160, 200 + dy}); }

    std::shared_ptr<ui::ScrollView> table;
    std::shared_ptr<Loader> loader;
    std::shared_ptr<Forwarder> forwarder;
};

TEST_F(DreloRefreshTest, ReleasingAtSixtyFivePointsOrMoreReloads)
{
    // The limit itself counts: 64 points fall short, 65 already load.
    const std::pair<double, int> cases[] = {{64, 0}, {65, 1}, {66, 1}};
    for (const auto& [pull, loads] : cases) {
        SCOPED_TRACE(pull);
        loader->headerLoads = 0;
        auto header = addHeader();
        hold(pull);
        // The content follows the finger one to one, so a pull of 64 gives offset -64 and the
        // cases can be read as offsets.
        EXPECT_EQ(table->contentOffset().y, -pull);
        driver.touchUp();
        EXPECT_EQ(loader->headerLoads, loads);
        EXPECT_EQ(header->state(), loads ? 2 : 1);
        // While it loads, an inset of 60 holds the table open; a pull that fell short leaves none.
        EXPECT_EQ(table->contentInset().top, loads ? 60 : 0);
        advance(1);
        // Ends the load and lets the inset close, so that the next case starts from a table at
        // rest. After the short pull there is no load to end, and the call does no harm.
        header->dreloRefreshScrollViewDataSourceDidFinishedLoading(*table);
        advance(1);
        header->removeFromSuperview();
    }
}

TEST_F(DreloRefreshTest, TheHeaderFollowsThePullAndKeepsTheTableOpenWhileLoading)
{
    auto header = addHeader();
    EXPECT_EQ(header->tag(), -99);
    EXPECT_EQ(header->statusLabel().text(), "下拉刷新");
    hold(66);
    EXPECT_EQ(header->state(), 0);
    EXPECT_EQ(header->statusLabel().text(), "松开即刷新");
    EXPECT_NEAR(header->arrowImage().transform().rotationAngle(), std::numbers::pi, 1e-9);
    moveTo(30);
    EXPECT_EQ(header->state(), 1);
    EXPECT_EQ(header->arrowImage().transform(), ui::AffineTransform::identity());
    moveTo(70);
    // The offset jumps from -70 to 10 in one event, so no event reports a position between the
    // limit and the top. The header must still drop back from armed to rest.
    moveTo(-10); // back past the rest position in one move
    EXPECT_EQ(header->state(), 1);
    moveTo(80);
    driver.touchUp();
    EXPECT_EQ(header->statusLabel().text(), "加载数据");
    EXPECT_TRUE(header->activityView().isAnimating());
    EXPECT_TRUE(header->arrowImage().isHidden());

    // Pulls while it loads change nothing but the inset, which follows the pull up to 60.
    loader->loading = true;
    advance(1);
    // The released table comes to rest at the inset of 60, and the next drag starts from there.
    ASSERT_EQ(table->contentOffset().y, -60);
    // From -60, 30 points up give offset -30 and an inset of 30. Moving on to 40 points down gives
    // -100, where the inset stops at 60.
    hold(-30); // up to offset -30
    EXPECT_EQ(table->contentInset().top, 30);
    moveTo(40); // down to offset -100
    EXPECT_EQ(table->contentInset().top, 60);
    EXPECT_EQ(header->state(), 2);
    driver.touchUp();
    // This release was at offset -100, well past the limit, but a running load is not started
    // twice.
    EXPECT_EQ(loader->headerLoads, 1);

    loader->loading = false;
    header->dreloRefreshScrollViewDataSourceDidFinishedLoading(*table);
    EXPECT_EQ(header->state(), 1);
    advance(0.31);
    EXPECT_EQ(table->contentInset(), ui::EdgeInsets {});
}

TEST_F(DreloRefreshTest, AskingTheDelegateDecides)
{
    // A delegate that does not answer is not loading; one that says it is loading gets no reload.
    auto silent = std::make_shared<DreloRefreshTableHeaderDelegate>();
    auto header = addHeader();
    header->setDelegate(silent);
    hold(70);
    driver.touchUp();
    // The delegate overrides nothing, so its default answers let the header go on to loading.
    EXPECT_EQ(header->state(), 2);
    header->dreloRefreshScrollViewDataSourceDidFinishedLoading(*table);
    advance(1);

    header->setDelegate(loader);
    loader->loading = true;
    hold(70);
    // A pull of 70 would arm the header, but while the delegate reports a load it does not even
    // leave the rest state.
    EXPECT_EQ(header->state(), 1);
    driver.touchUp();
    EXPECT_EQ(loader->headerLoads, 0);
    advance(1);

    // A load that ends inside the call that starts it leaves the header at rest.
    loader->loading = false;
    // The finish comes before the trigger call has returned. If the header entered its loading
    // state only after that call, it would stay at state 2 with the table held open, and nothing
    // would end it.
    loader->onLoad = [&] { header->dreloRefreshScrollViewDataSourceDidFinishedLoading(*table); };
    hold(70);
    driver.touchUp();
    EXPECT_EQ(loader->headerLoads, 1);
    EXPECT_EQ(header->state(), 1);
    advance(1);
    EXPECT_EQ(table->contentInset(), ui::EdgeInsets {});
}

TEST_F(DreloRefreshTest, TheFooterAsksForTheNextPageFortyPointsPastTheEnd)
{
    auto foot = addFoot(1000);
    EXPECT_EQ(foot->statusLabel().text(), "上拉加载更多");
    table->setContentOffset({0, 600});
    // The limit is 640: offset 639 stays at rest, and 641 after the next move arms the footer.
    hold(-39); // offset 639, t = 1000 - 400 + 40
    EXPECT_EQ(foot->state(), 1);
    moveTo(-41);
    EXPECT_EQ(foot->state(), 0);
    EXPECT_EQ(foot->statusLabel().text(), "释放立即加载");
    driver.touchUp();
    EXPECT_EQ(loader->footLoads, 1);
    EXPECT_EQ(foot->state(), 2);
    EXPECT_EQ(foot->statusLabel().text(), "正在加载...");
    EXPECT_TRUE(foot->activityView().isAnimating());
    EXPECT_EQ(table->contentInset().bottom, 40);

    // Finishing keeps the table where it is; the next drag takes the inset away.
    foot->dreloRefreshScrollViewDataSourceDidFinishedLoading(*table);
    advance(1);
    EXPECT_EQ(foot->state(), 1);
    EXPECT_EQ(table->contentInset().bottom, 40);
    // The drag only has to move the table; the inset is gone while the finger is still down.
    hold(20);
    EXPECT_EQ(table->contentInset(), ui::EdgeInsets {});
    driver.touchUp();
}

TEST_F(DreloRefreshTest, OnAShortListAnyPullArmsTheFooter)
{
    table->setContentSize({320, 200});
    auto foot = addFoot(200);
    // Here t is -160, so even the rest offset 0 lies past it, and the direction of the drag does
    // not matter.
    hold(30); // a pull down: offset -30 is past t = 200 - 400 + 40
    EXPECT_EQ(foot->state(), 0);
    driver.touchUp();
    EXPECT_EQ(loader->footLoads, 1);
}

// A list page with both views, routing the table's events through the base page.
class ShortListPage : public PageBase, public ui::ScrollViewDelegate {
public:
    void scrollViewDidScroll(ui::ScrollView& s) override { refreshScrollViewDidScroll(s); }
    void scrollViewDidEndDragging(ui::ScrollView& s, bool) override { refreshScrollViewDidEndDragging(s); }
    void dreloRefreshTableHeaderDidTriggerRefresh(DreloRefreshTableHeaderView*) override
    {
        // Set inside the trigger call, so the flag already stands when the same release reaches
        // the footer.
        _reloading_h = true;
        ++reloads;
    }
    void dreloRefreshTableFootDidTriggerRefresh(DreloRefreshTableFootView*) override
    {
        _reloading_f = true;
        ++nextPages;
    }
    int reloads {0};
    int nextPages {0};
};

TEST_F(DreloRefreshTest, APullThatReachesBothViewsStartsOneLoad)
{
    auto page = std::make_shared<ShortListPage>();
    table->setContentSize({320, 200});
    table->setDelegate(page->selfAs<ui::ScrollViewDelegate>());
    page->makeRefreshHeader(*table);
    page->placeRefreshFoot(*table, 200);
    // Offset -70 is past the header's limit of 65 points and also past the footer's t of -160, so
    // one release could start both loads.
    hold(70);
    driver.touchUp();
    EXPECT_EQ(page->reloads, 1);
    EXPECT_EQ(page->nextPages, 0) << "the footer sees a load running";
    EXPECT_EQ(page->_refTableF->state(), 1);

    // The flag belongs to the page, which set it in its own override, so the test clears it
    // besides telling the header that the load ended.
    page->_reloading_h = false;
    page->_refTableH->dreloRefreshScrollViewDataSourceDidFinishedLoading(*table);
    advance(1);
    page->removeRefreshFoot(*table);
    EXPECT_EQ(page->_refTableF, nullptr);
    EXPECT_EQ(table->contentInset(), ui::EdgeInsets {});
}

} // namespace
