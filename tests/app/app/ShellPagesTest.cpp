/*
 * Checks how the root page moves between its pages: the two home tabs, the library entries, the
 * install hint, the friend pages and the stack that slides them in and out. The fixture launches
 * the application in SetUp, so a test begins on the home page. Taps go through the driver, and
 * slides end when slide() moves the virtual clock, which lets a test look at the stack in the
 * middle of one. Two further tests cover start-up work: the delayed crash handler and a toast
 * asked for before there is a root page.
 */
#include "app/app/ShellFixture.h"

#include "app/InstallDebController.h"
#include "app/MainViewController.h"
#include "app/PlaceholderPage.h"
#include "contacts/ABContact.h"
#include "model/TemplateInfo.h"
#include "pages/library/LibHomeController.h"
#include "pages/people/FriendDetailController.h"
#include "pages/people/FriendManagerController.h"

#include "device/Recorders.h"
#include "device/URLOpener.h"
#include "foundation/Bundle.h"
#include "foundation/Settings.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Window.h"

#include <csignal>

using shelltest::ShellTest;

namespace {

class ShellPagesTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // Records the running version as already seen, so that the first-run guide does not cover
        // the home page. It has to happen after the base SetUp has prepared the root and before
        // launch(), which decides about the guide.
        fnd::UserDefaults::standard().setObject(
            fnd::Value(fnd::Bundle::main().version()), "_last_cur_version");
        launch();
    }
    MainViewController& home() { return *rootPage().mainHome(); }
    // Lets a slide of the stack end.
    void slide() { advance(0.4); }
    static std::vector<std::string> pageViews() { return dev::Analytics::shared().pageViews(); }
};

// The selected tab's button is disabled, so the first tap must change nothing. Switching swaps
// which view sits in viewBody: the view that left has no superview, but its controller lives on,
// and the same friends page is found after switching back.
TEST_F(ShellPagesTest, TheHomeTabsSwitchTheBodyAndOnlyTheOtherTabCanBeTapped)
{
    ASSERT_FALSE(home().friendManager());
    EXPECT_FALSE(home().aimuBtn->isEnabled());
    driver.tap(*driver.findButton("设置铃声"));
    EXPECT_FALSE(home().friendManager()) << "the selected tab takes no tap";

    driver.tap(*driver.findButton("好友管理"));
    auto friends = home().friendManager();
    ASSERT_TRUE(friends);
    EXPECT_EQ(friends->view()->superview(), home().viewBody.get());
    EXPECT_FALSE(home().viewVelquin->superview());
    EXPECT_EQ(friends->view()->frame(), (ui::Rect {0, 0, 320, 364}));
    EXPECT_FALSE(home().friendBtn->isEnabled());
    EXPECT_TRUE(home().aimuBtn->isEnabled());
    EXPECT_EQ(pageViews().back(), "/好友管理");

    driver.tap(*driver.findButton("设置铃声"));
    EXPECT_EQ(home().viewVelquin->superview(), home().viewBody.get());
    EXPECT_FALSE(friends->view()->superview());
    EXPECT_EQ(home().friendManager(), friends) << "the friends page is kept";
    EXPECT_EQ(pageViews().back(), "/设置铃声");
    EXPECT_FALSE(driver.findLabel("设置彩铃")) << "the ring-back entry is not offered";
}

TEST_F(ShellPagesTest, AnEntryChoosesTheCategoryAndAReturnHomeResetsIt)
{
    struct Case {
        const char* entry;
        std::int32_t category;
    } const cases[] = {{"设置来电铃声", 1}, {"设置短信铃声", 2}};
    // Both cases run in one launch. The second therefore also shows that category 1 from the first
    // entry does not linger, neither in Global nor in the library home's own copy.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        driver.tap(*driver.findLabel(c.entry));
        slide();
        EXPECT_EQ(Global::getCurrentSetupCategory(), c.category);
        auto library = rootPage().libHome();
        ASSERT_TRUE(library);
        EXPECT_EQ(rootPage().currentController(), library);
        EXPECT_EQ(library->_curSetupCategory, c.category) << "the library home loads the entry's category";
        driver.tap(*driver.findButton("返回"));
        slide();
        EXPECT_EQ(rootPage().currentController(), rootPage().mainHome());
        EXPECT_EQ(Global::getCurrentSetupCategory(), 0);
    }
}

TEST_F(ShellPagesTest, TheInstallHintOpensThePackageManagerWhenThereIsOne)
{
    rootPage().gotoInstallDebHome();
    slide();
    ASSERT_EQ(rootPage().currentController(), rootPage().installDeb());
    driver.tap(*driver.findButton("前往软件源安装"));
    EXPECT_EQ(dev::URLOpener::shared().openedURLs(), (std::vector<std::string> {"cydia://search/Velquin"}));

    // Takes the package manager's scheme out of those the device can open. The recorder keeps
    // earlier URLs, so a second tap without effect leaves the size at 1, not 0.
    fnd::Settings::shared().set("URLSchemes", fnd::Value::array({"http", "https"}));
    driver.tap(*driver.findButton("前往软件源安装"));
    EXPECT_EQ(dev::URLOpener::shared().openedURLs().size(), 1u)
        << "without the package manager nothing happens";
    driver.tap(*driver.findButton("返回"));
    slide();
    EXPECT_EQ(rootPage().currentController(), rootPage().mainHome());
}

TEST_F(ShellPagesTest, FriendRoutesShareOnePageAndPopToFriendDetailInsertsItAboveHome)
{
    auto& page = rootPage();
    EXPECT_FALSE(page.getFriendDetail());
    page.gotoFriendDetailWithTid(-1);
    slide();
    auto detail = page.getFriendDetail();
    ASSERT_TRUE(detail);
    ASSERT_TRUE(page.friendDetail()->templateInfo());
    EXPECT_EQ(page.friendDetail()->templateInfo()->tid(), -1);
    page.gotoFriendDetailWithRecID(3);
    slide();
    EXPECT_EQ(page.getFriendDetail(), detail);
    // The second route bound the same page to the contact, in place of the "me" template.
    EXPECT_FALSE(page.friendDetail()->templateInfo());
    ASSERT_TRUE(page.friendDetail()->contact());
    EXPECT_EQ(page.friendDetail()->contact()->recordID(), 3);

    // Going home without animation leaves no slide running, so the settings page is pushed at once
    // and the user centre waits behind it. That is why two slides follow.
    page.doPopToRootViewControllerAnimated(false);
    page.gotoSettingView();
    page.gotoUserCenter();
    slide();
    slide();
    page.popToFriendDetail();
    // The stack was home, settings, user centre. The detail page is inserted at index 1, giving
    // four entries while the pop slides. Once the slide ends, the two pages above it are dropped
    // and home and detail remain.
    EXPECT_EQ(page.allControllers().size(), 4u);
    EXPECT_EQ(page.allControllers()[1], detail);
    slide();
    EXPECT_EQ(page.allControllers().size(), 2u);
    EXPECT_EQ(page.currentController(), detail);
}

TEST_F(ShellPagesTest, ThePageStackQueuesWhatComesDuringASlide)
{
    auto& page = rootPage();
    page.gotoSettingView();
    page.gotoUserCenter(); // asked for while the first slide runs
    // Home and settings make 2: the user centre is queued and not yet in the stack. It enters when
    // the first slide ends, giving 3, and needs a second slide to arrive.
    EXPECT_EQ(page.allControllers().size(), 2u);
    slide();
    EXPECT_EQ(page.allControllers().size(), 3u);
    slide();
    EXPECT_EQ(page.currentController(), page.placeholder("UserCenterController"));
    // Only the top page's view stays in the stack.
    int shown = 0;
    // isViewLoaded() is asked first, so that counting does not itself call view() on a page whose
    // view has not been made.
    for (const auto& entry : page.allControllers())
        shown += entry->isViewLoaded() && entry->view()->superview() ? 1 : 0;
    EXPECT_EQ(shown, 1);
}

TEST_F(ShellPagesTest, TheCrashHandlerComesTwoSecondsAfterStartUp)
{
    struct sigaction current { };
    // With a null new action sigaction() only reads the current handler, so looking at it changes
    // nothing. The launch in SetUp leaves the virtual clock short of the two seconds, which
    // advance(2.0) then completes.
    sigaction(SIGSEGV, nullptr, &current);
    // Whatever was there before (the default, or a sanitizer's own) is not ours yet.
    EXPECT_NE(current.sa_handler, &SignalHandler);
    advance(2.0);
    sigaction(SIGSEGV, nullptr, &current);
    EXPECT_EQ(current.sa_handler, &SignalHandler);
}

TEST_F(ShellPagesTest, AToastAskedForBeforeTheRootPageComesUpWithIt)
{
    // Ends the run that SetUp started. It must come before the toast is asked for, because
    // endRun() resets the shared instances; launch() does not, so the request survives until the
    // new root page can take the view.
    endRun();
    Notices::showLoading(true, "正在加载...", false);
    launch();
    ASSERT_TRUE(Notices::loadingToast());
    EXPECT_EQ(Notices::loadingToast()->superview(), rootPage().view().get());
    EXPECT_TRUE(driver.findLabel("正在加载..."));
}

} // namespace
