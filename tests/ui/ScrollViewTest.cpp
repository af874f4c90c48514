/*
 * Drives a scroll view by touches and by direct calls, and checks where the content rests and
 * which delegate callbacks arrive in which order. The fixture puts one scroll view in a window and
 * attaches a Recorder, which logs the callbacks and the vertical offsets. The offset takes its
 * final value at once, while the callbacks that end a deceleration or an animation wait until the
 * driver moves the clock on. Hooks in the Recorder let a test change the scroll view from inside a
 * callback.
 */
#include "UiTest.h"

#include "ui/ScrollView.h"

#include <string>
#include <vector>

using namespace ui;

namespace {

// Each hook runs after its event has been recorded and before the callback returns, so whatever it
// changes is seen by the scroll view while it is still handling that event. Only the vertical
// offset is kept; the paging test reads x from the view itself.
struct Recorder : ScrollViewDelegate {
    std::vector<std::string> log;
    std::vector<double> offsets;
    std::function<void(ScrollView&)> onEndDragging;
    std::function<void(ScrollView&)> onScroll;
    void scrollViewDidScroll(ScrollView& s) override
    {
        offsets.push_back(s.contentOffset().y);
        if (onScroll)
            onScroll(s);
    }
    void scrollViewWillBeginDragging(ScrollView&) override { log.push_back("begin"); }
    void scrollViewDidEndDragging(ScrollView& s, bool decelerate) override
    {
        log.push_back(decelerate ? "end(decelerate)" : "end");
        if (onEndDragging)
            onEndDragging(s);
    }
    void scrollViewDidEndDecelerating(ScrollView&) override { log.push_back("stopped"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { log.push_back("animation done"); }
};

class ScrollViewTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        window = showWindow();
        scroll = ScrollView::create({0, 0, 320, 400});
        // With 400 of 1000 points visible, the vertical offset ranges from 0 to 600 as long as
        // there is no inset.
        scroll->setContentSize({320, 1000});
        recorder = std::make_shared<Recorder>();
        scroll->setDelegate(recorder);
        window->addSubview(scroll);
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<Recorder> recorder;
};

TEST_F(ScrollViewTest, DidScrollOnlyOnRealChangeSoResettingFromItDoesNotRecurse)
{
    int calls = 0;
    recorder->onScroll = [&](ScrollView& s) {
        ++calls;
        s.setContentOffset({0, 0}); // resets whatever happened, as the guide page does
    };
    scroll->setContentOffset({0, 0});
    EXPECT_EQ(calls, 0);
    // The move to 30 makes the first call. The reset inside it changes the offset back to 0 and
    // makes the second, whose own reset changes nothing and so ends the chain.
    scroll->setContentOffset({0, 30});
    EXPECT_EQ(calls, 2) << "the move and the reset, then nothing";
    EXPECT_EQ(scroll->contentOffset().y, 0);
}

TEST_F(ScrollViewTest, DragMovesTheContentWithTheFingerAndPastTheEnd)
{
    driver.scroll(*scroll, {0, 120});
    EXPECT_EQ(scroll->contentOffset().y, 120);
    EXPECT_EQ(recorder->log, (std::vector<std::string> {"begin", "end"}));
    EXPECT_FALSE(scroll->isDragging());

    recorder->log.clear();
    // Starting at 120, a drag of 600 reaches 720, which is 120 past the limit. The offset returns
    // to 600, and both values appear in the record.
    driver.scroll(*scroll, {0, 600}, true);
    EXPECT_EQ(recorder->log, (std::vector<std::string> {"begin", "end(decelerate)"}));
    EXPECT_EQ(scroll->contentOffset().y, 600) << "comes back into range at once";
    EXPECT_NE(std::find(recorder->offsets.begin(), recorder->offsets.end(), 720), recorder->offsets.end())
        << "the finger took it past the end first";
    driver.advance(0.3);
    EXPECT_EQ(recorder->log.back(), "stopped");
}

TEST_F(ScrollViewTest, RestingPlaceUsesTheInsetSetWhileTheDragEnds)
{
    // The inset is set inside the end of the drag, and the resting place must be worked out after
    // that. With a top inset of 60 the lowest offset is -60, so -70 settles there and not at 0.
    // The drag is no fling, yet it reports deceleration because it ended out of range.
    recorder->onEndDragging = [](ScrollView& s) {
        if (s.contentOffset().y <= -65)
            s.setContentInset({60, 0, 0, 0});
    };
    driver.scroll(*scroll, {0, -70});
    EXPECT_EQ(recorder->log, (std::vector<std::string> {"begin", "end(decelerate)"}));
    EXPECT_EQ(scroll->contentOffset().y, -60);
    driver.advance(0.3);
    EXPECT_EQ(recorder->log.back(), "stopped");
}

TEST_F(ScrollViewTest, InsetChangePullsTheOffsetBackOnlyWhenNotDraggingAndNotWhenEqual)
{
    scroll->setContentInset({60, 0, 0, 0});
    scroll->setContentOffset({0, -60});
    recorder->offsets.clear();
    scroll->setContentInset({60, 0, 0, 0});
    EXPECT_TRUE(recorder->offsets.empty()) << "an equal inset does nothing";
    // Without the inset the lowest offset is 0 again, so -60 is pulled back with one report.
    scroll->setContentInset({});
    EXPECT_EQ(recorder->offsets, std::vector<double> {0});

    driver.touchDown({160, 100});
    // The finger goes 40 points down from the top, which takes the offset to -40, out of range. A
    // changed inset must not correct that until the finger lets go.
    driver.touchMove({160, 140});
    ASSERT_TRUE(scroll->isDragging());
    EXPECT_EQ(scroll->contentOffset().y, -40);
    scroll->setContentInset({0, 0, 40, 0});
    EXPECT_EQ(scroll->contentOffset().y, -40) << "the finger holds it";
    driver.touchCancel();
}

TEST_F(ScrollViewTest, AnimatedOffsetEndsWithItsCallback)
{
    scroll->setContentOffset({0, 200}, true);
    EXPECT_EQ(scroll->contentOffset().y, 200);
    EXPECT_TRUE(recorder->log.empty());
    driver.advance(0.3);
    EXPECT_EQ(recorder->log, std::vector<std::string> {"animation done"});
    // The view is already at 200, so a second "animation done" must not come, however long the
    // clock runs.
    scroll->setContentOffset({0, 200}, true);
    driver.advance(1);
    EXPECT_EQ(recorder->log.size(), 1u) << "no move, no animation";
}

TEST_F(ScrollViewTest, PagingComesToRestOnAPage)
{
    // Four pages of 320 lie side by side, and the content is no higher than the view.
    scroll->setContentSize({320 * 4, 400});
    scroll->setPagingEnabled(true);
    // 100 is less than half a page and falls back to 0, while 200 is more than half and goes on to
    // 320. From there 60 more would fall back too, but the fling carries it to 640.
    driver.scroll(*scroll, {100, 0});
    EXPECT_EQ(scroll->contentOffset().x, 0);
    driver.scroll(*scroll, {200, 0});
    EXPECT_EQ(scroll->contentOffset().x, 320);
    driver.scroll(*scroll, {60, 0}, true);
    EXPECT_EQ(scroll->contentOffset().x, 640) << "a fling goes to the next page";
}

} // namespace
