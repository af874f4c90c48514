/*
 * Checks two pages reached from the settings hub. The about page must show a version line built
 * from the bundle and real body text, and the help page's dots must follow its picture scroller.
 */
#include "app/pages/more/AccountFixture.h"

#include "controls/UIPicPageControl.h"
#include "pages/more/AboutController.h"
#include "pages/more/HelpController.h"

#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/ScrollView.h"
#include "ui/TextView.h"

using accounttest::AccountTest;

namespace {

using HelpAboutTest = AccountTest;

TEST_F(HelpAboutTest, TheAboutPageNamesTheClientVersion)
{
    openHub();
    tapAndSlide("关于我们");
    auto about = top<AboutController>();
    ASSERT_TRUE(about);
    EXPECT_TRUE(shows("Velquin v" + fnd::Bundle::main().version() + " beta"));
    EXPECT_FALSE(about->txtContent->text().empty());
    EXPECT_NE(about->txtContent->text(), "关于文字") << "a key without a table's text is not shown as is";
    tapAndSlide("返回");
    EXPECT_TRUE(top<AccountHomeController>());
}

TEST_F(HelpAboutTest, TheHelpDotsFollowTheScrollingAndStayWithinThePictures)
{
    // The page changes at half a picture. With pictures 256 points wide, 127.9 still counts as
    // page 0 and 128 already as page 1. Offsets past either end are held to the first or last
    // page: -200 gives 0 and 1200 gives 4.
    struct Case {
        double x;
        int page;
    } const cases[] = {{0, 0}, {127.9, 0}, {128, 1}, {256, 1}, {1024, 4}, {-200, 0}, {1200, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(HelpController::pageForOffset(c.x, HelpController::kPageWidth), c.page) << c.x;

    openHub();
    tapAndSlide("帮助");
    auto help = top<HelpController>();
    ASSERT_TRUE(help);
    EXPECT_EQ(help->scrollView->contentSize(), (ui::Size {1280, 384}));
    EXPECT_FALSE(help->pageControl->isUserInteractionEnabled());
    // A drag of 200 ends past the halfway mark of 128, so the scroller settles on 256 and not back
    // on 0.
    driver.scroll(*help->scrollView, {200, 0});
    advance(1.0);
    EXPECT_EQ(help->scrollView->contentOffset().x, 256) << "one picture on";
    ASSERT_EQ(help->pageControl->currentPage(), 1);
    const auto& dots = help->pageControl->dots();
    ASSERT_EQ(dots.size(), 5u);
    EXPECT_EQ(dots[1]->image()->name(), "icon_page_cl.png");
    EXPECT_EQ(dots[0]->image()->name(), "icon_page.png");
}

} // namespace
