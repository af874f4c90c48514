/*
 * Checks the action sheet's layout and its life on the screen: slide in, tap, report, slide out.
 * Sheets share one dimming window, which has to stay fully visible while any sheet shows and go
 * with the last one. A tap begins the dismissal before the delegate hears of it, and several tests
 * depend on that order. Model values such as frame and alpha change at once, while views are
 * removed only after the animation, so tests check both before and after moving the clock.
 */
#include "DialogFixture.h"

#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

using dialogtest::DialogTest;

namespace {

class ZELActionSheetTest : public DialogTest {
protected:
    // The sheet most tests use: no title, two choices and a cancel button, reporting to the shared
    // recorder.
    std::shared_ptr<ZELActionSheet> pictureSheet()
    {
        return ZELActionSheet::initWithTitle(std::nullopt, recorder, "取消", {"拍照", "从相册选择"});
    }
    // Finds a button by its normal title, or returns null. The sheet owns the button, so the
    // pointer is good only while the sheet lives; the tests dereference it and must ask for a
    // title that exists.
    static ui::Button* button(const ZELActionSheet& sheet, std::string_view title)
    {
        for (auto& b : sheet.buttons())
            if (b->titleForState(ui::ControlState::Normal) == title)
                return b.get();
        return nullptr;
    }
};

TEST_F(ZELActionSheetTest, LayoutFollowsTheTitleAndTheButtons)
{
    using Text = std::optional<std::string>;
    struct Case {
        Text title;
        Text cancel;
        std::vector<std::string> others;
        // Each button adds 58 points to a base of 39, or of 55 with a title: three buttons give 39
        // + 174 = 213 without a title and 55 + 174 = 229 with one.
        double height;
        // The first button is at 25, or at 51 below a title, and the other choices follow 58
        // apart. The cancel button comes 64 after the last choice, as in 83 + 64 = 147.
        std::vector<double> buttonYs;
        // Choices count from 1 in the order given; the cancel button comes last and has tag 0.
        std::vector<int> tags;
    };
    const Case cases[] = {
        {std::nullopt, "取消", {"拍照", "从相册选择"}, 213, {25, 83, 147}, {1, 2, 0}},
        {"设置铃声", std::nullopt, {"设为来电铃声"}, 113, {51}, {1}},
        {std::nullopt, std::nullopt, {"甲", "乙"}, 155, {25, 83}, {1, 2}},
        {"", "取消", {"甲"}, 155, {25, 89}, {1, 0}},
        {"设置铃声", "取消", {"甲", "乙"}, 229, {51, 109, 173}, {1, 2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        auto sheet = ZELActionSheet::initWithTitle(c.title, recorder, c.cancel, c.others);
        sheet->show();
        // The frame is already the final one right after show(), with its lower edge on the bottom
        // of the screen: a height of 213 starts at 480 - 213 = 267.
        EXPECT_EQ(sheet->frame(), (ui::Rect {0, 480 - c.height, 320, c.height}));
        ASSERT_EQ(sheet->buttons().size(), c.buttonYs.size());
        for (std::size_t i = 0; i < c.buttonYs.size(); ++i) {
            EXPECT_EQ(sheet->buttons()[i]->frame(), (ui::Rect {10, c.buttonYs[i], 300, 45})) << i;
            EXPECT_EQ(sheet->buttons()[i]->tag(), c.tags[i]) << i;
        }
        // The order of the subviews is part of the check: background first, the sheen over it,
        // then the title label if there is one.
        auto* background = dynamic_cast<ui::ImageView*>(sheet->subviews()[0].get());
        ASSERT_NE(background, nullptr);
        EXPECT_EQ(background->image()->name(), "alert_bg2.png");
        EXPECT_EQ(background->frame(), sheet->bounds());
        auto* sheen = dynamic_cast<ui::ImageView*>(sheet->subviews()[1].get());
        ASSERT_NE(sheen, nullptr);
        EXPECT_EQ(sheen->image()->name(), "alert_bg2_mask.png");
        EXPECT_EQ(sheen->frame(), (ui::Rect {0, 0, 320, 23}));
        // Without a title the third subview is no label, so the cast gives null.
        auto* label = dynamic_cast<ui::Label*>(sheet->subviews()[2].get());
        // An empty title counts as none, as the row with "" expects.
        const bool titled = c.title && !c.title->empty();
        ASSERT_EQ(label != nullptr, titled);
        if (label) {
            EXPECT_EQ(label->text(), *c.title);
            EXPECT_EQ(label->frame(), (ui::Rect {0, 25, 320, 14}));
        }
        sheet->dismissAnimated(false);
    }
}

TEST_F(ZELActionSheetTest, ShowTapHideCycle)
{
    auto sheet = pictureSheet();
    sheet->show();
    auto dimming = ZELActionSheet::maskWindow();
    ASSERT_NE(dimming, nullptr);
    // One above the status bar level, so the status bar is dimmed too.
    EXPECT_EQ(dimming->windowLevel(), ui::WindowLevelStatusBar + 1);
    EXPECT_TRUE(dimming->isKeyWindow());
    EXPECT_EQ(dimming->backgroundColor(), ui::Color::white(0, 0.5));
    EXPECT_NE(dimming.get(), BYDialog::maskWindow().get());

    // In the middle of the slide-in. The tap must not reach the sheet, and must not fall through
    // to the application's window either.
    advance(0.1);
    driver.tap(*button(*sheet, "拍照"));
    EXPECT_TRUE(recorder->reports.empty()) << "no touches while the sheet slides in";
    EXPECT_EQ(tapsBehind, 0);

    // Brings the total to 0.31 s, when the sheet accepts touches.
    advance(0.21);
    EXPECT_EQ(driver.tap(*button(*sheet, "拍照")), button(*sheet, "拍照"));
    ASSERT_EQ(recorder->reports.size(), 1u);
    EXPECT_EQ(recorder->reports[0].title, "拍照");
    EXPECT_FALSE(recorder->reports[0].senderStillShowing) << "the dismissal began before the report";
    // The frame is below the screen at once; the sheet stays in the window until the animation
    // ends.
    EXPECT_EQ(sheet->frame().y(), 480) << "sliding out";

    advance(0.31);
    EXPECT_EQ(sheet->superview(), nullptr);
    EXPECT_EQ(ZELActionSheet::maskWindow(), nullptr);
    // This reference would keep the window alive; it is given up before testing that touches reach
    // the application again.
    dimming.reset();
    driver.tap(*behind);
    EXPECT_EQ(tapsBehind, 1);
}

TEST_F(ZELActionSheetTest, DisabledOtherButtonsLeaveTheCancelButtonWorking)
{
    auto sheet = pictureSheet();
    // Set before show(), so the sheet appears with its choices already disabled.
    sheet->setOtherButtonEnable(false);
    sheet->show();
    advance(0.31);
    // Only the cancel button has tag 0, so it alone must stay enabled.
    for (auto& b : sheet->buttons())
        EXPECT_EQ(b->isEnabled(), b->tag() == 0) << b->tag();
    // A disabled choice neither reports nor dismisses the sheet.
    driver.tap(*button(*sheet, "拍照"));
    EXPECT_TRUE(recorder->reports.empty());
    EXPECT_TRUE(sheet->isShowing());
    driver.tap(*button(*sheet, "取消"));
    ASSERT_EQ(recorder->reports.size(), 1u);
    EXPECT_EQ(recorder->reports[0].title, "取消");
    EXPECT_FALSE(sheet->isShowing());
}

TEST_F(ZELActionSheetTest, ASheetShownFromTheFirstSheetsReportStaysOnScreen)
{
    std::shared_ptr<ZELActionSheet> second;
    recorder->onReport = [&] {
        recorder->onReport = nullptr;
        second
            = ZELActionSheet::initWithTitle("设置铃声", recorder, "取消", {"设为来电铃声", "设为短信铃声"});
        second->show();
    };
    auto first = pictureSheet();
    first->show();
    advance(0.31);
    driver.tap(*button(*first, "从相册选择"));
    ASSERT_NE(second, nullptr);
    // The first sheet's dismissal had begun to fade the shared window before its report; showing
    // the second sheet inside that report must undo the fade.
    EXPECT_EQ(ZELActionSheet::maskWindow()->alpha(), 1) << "the new sheet takes the fade back";

    // The first sheet's removal completes now. It must take away only itself, because the window
    // now carries the second sheet.
    advance(0.31);
    EXPECT_EQ(first->superview(), nullptr);
    ASSERT_NE(ZELActionSheet::maskWindow(), nullptr);
    EXPECT_TRUE(ui::TestDriver::isOnScreen(*second));
    EXPECT_EQ(second->frame().y(), 480 - second->frame().height());

    driver.tap(*button(*second, "设为短信铃声"));
    ASSERT_EQ(recorder->reports.size(), 2u);
    EXPECT_EQ(recorder->reports[1].title, "设为短信铃声");
    advance(0.31);
    EXPECT_EQ(ZELActionSheet::maskWindow(), nullptr) << "the window goes with the last sheet";
}

TEST_F(ZELActionSheetTest, TheWindowDoesNotFadeWhileAnotherSheetStillShows)
{
    // Both sheets are in the same window, the later one on top.
    auto below = pictureSheet();
    below->show();
    auto above = ZELActionSheet::initWithTitle("设置铃声", recorder, "取消", {"设为来电铃声"});
    above->show();
    advance(0.31);
    auto dimming = ZELActionSheet::maskWindow();
    ASSERT_NE(dimming, nullptr);

    EXPECT_EQ(driver.tap(*button(*above, "设为来电铃声")), button(*above, "设为来电铃声"));
    EXPECT_EQ(dimming->alpha(), 1) << "the sheet below still shows";
    advance(0.31);
    EXPECT_EQ(above->superview(), nullptr);
    // Still the same window object, not a new one made for the remaining sheet.
    EXPECT_EQ(ZELActionSheet::maskWindow(), dimming);
    EXPECT_EQ(dimming->alpha(), 1);
    EXPECT_TRUE(ui::TestDriver::isOnScreen(*below));

    // The last one takes the window with it.
    EXPECT_EQ(driver.tap(*button(*below, "拍照")), button(*below, "拍照"));
    // Now no sheet is left showing, so the fade begins with the tap, and the window goes when the
    // time is up.
    EXPECT_EQ(dimming->alpha(), 0);
    advance(0.31);
    EXPECT_EQ(ZELActionSheet::maskWindow(), nullptr);
    ASSERT_EQ(recorder->reports.size(), 2u);
    EXPECT_EQ(recorder->reports[0].title, "设为来电铃声");
    EXPECT_EQ(recorder->reports[1].title, "拍照");
}

} // namespace
