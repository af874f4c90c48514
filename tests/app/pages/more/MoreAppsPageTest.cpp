/*
 * Tests the list of other apps: what its rows show, which addresses its buttons open, and how its
 * pull-to-refresh header behaves. The set-up pushes the page by hand and leaves the list empty;
 * fill() then makes the request in the page's name and waits for the reply to be handled. Tests of
 * the rows call fill() first, while the pull test works on the empty list and watches the header's
 * state.
 */
#include "app/pages/more/AccountFixture.h"

#include "cells/UCMoreCell.h"
#include "controls/DreloRefreshTableViews.h"
#include "model/RecommendInfo.h"
#include "network/CMDHelper.h"
#include "pages/more/MoreAppController.h"

#include "device/Reachability.h"
#include "device/URLOpener.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/TableView.h"

#include <string>

using accounttest::AccountTest;

namespace {

// The other-apps page on the page stack (no menu opens it), its list as the stand-in's "I.0.6" sends it:
// two apps with web addresses and one whose address is the dialler's.
class MoreAppsPageTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        page = std::make_shared<MoreAppController>();
        page->view()->setFrame({0, 0, 320, 460});
        rootPage().doPushViewController(page, false);
        advance(0);
    }
    // The reply of a list request made for the page reaches it.
    void fill()
    {
        // The command is stored in the page before the call, with the page as its delegate. The
        // page drops it once the reply has been handled, and that is what the wait looks for. This
        // also holds for a failed reply, so fill() serves both cases.
        page->_cmdRecom = CMDHelper::create();
        page->_cmdRecom->Call("I.0.6", "{}", page->selfAs<CMDDelegate>(), false, false);
        ASSERT_TRUE(spinUntil([&] { return !page->_cmdRecom; }));
    }
    std::shared_ptr<UCMoreCell> row(int index)
    {
        return std::dynamic_pointer_cast<UCMoreCell>(
            page->tableViewApp->cellForRowAtIndexPath(ui::IndexPath::forRow(index, 0)));
    }
    std::vector<std::string> opened() const { return dev::URLOpener::shared().openedURLs(); }
    std::int32_t headerState() const { return page->_refTableH->state(); }

    std::shared_ptr<MoreAppController> page;
};

TEST_F(MoreAppsPageTest, TheListShowsItsAppsAndTheButtonsOpenWebAddressesOnly)
{
    fill();
    ASSERT_EQ(page->tableViewApp->numberOfRowsInSection(0), 3);
    EXPECT_EQ(row(0)->nameLabel()->text(), "铃声制作大师");
    EXPECT_EQ(row(0)->infoLabel()->text(), "录音、剪辑、合成，做出自己的铃声");
    // The default icon stands in until the real one arrives. The cell is looked up again on each
    // pass, so the check does not depend on one cell object staying in the table.
    ASSERT_TRUE(spinUntil([&] { return row(0)->iconImg()->image()->name() != "apps_icon_default.png"; }))
        << "the icon is fetched";
    EXPECT_EQ(row(0)->iconImg()->layer().cornerRadius(), 4);

    EXPECT_EQ(row(0)->actionButton()->currentTitle(), "免费") << "no opening address: not installed";
    driver.tap(*row(0)->actionButton());
    ASSERT_EQ(opened().size(), 1u);
    EXPECT_EQ(opened().back(), service->baseAddress() + "/web/app-501.html");
    // The third app's address is the dialler's, so the number of opened addresses has to stay at
    // 1.
    driver.tap(*row(2)->actionButton());
    EXPECT_EQ(opened().size(), 1u) << "the dialler's address is not opened";

    // An app whose opening address the system can open counts as installed and opens by it.
    page->listData[1]->setRUuid(std::string("https://apps.example.com/open"));
    // The entry was changed behind the table's back. The reload binds it to its row again, and
    // only then can the button's new title and picture be read.
    page->tableViewApp->reloadData();
    EXPECT_EQ(row(1)->actionButton()->currentTitle(), "打开");
    EXPECT_EQ(row(1)->actionButton()->currentBackgroundImage()->name(), "apps_btn_buy.png");
    driver.tap(*row(1)->actionButton());
    EXPECT_EQ(opened().back(), "https://apps.example.com/open");
}

TEST_F(MoreAppsPageTest, AFailedReplyLeavesTheListAsItWas)
{
    fill();
    // The fault is set after a first good reply, so there are three rows that the failed one could
    // have lost.
    service->setFault("I.0.6", *catsvc::parseFault("code:0"));
    fill();
    EXPECT_EQ(page->listData.size(), 3u);
    EXPECT_EQ(page->tableViewApp->numberOfRowsInSection(0), 3);
}

TEST_F(MoreAppsPageTest, APullThatAsksNothingEndsAtOnceAndOfflineHalfASecondLater)
{
    driver.scroll(*page->tableViewApp, {0, -90});
    EXPECT_EQ(headerState(), DreloRefreshTableHeaderView::kNormal) << "nothing to wait for";
    EXPECT_FALSE(page->_reloading_h);
    EXPECT_EQ(service->hits("I.0.6"), 0);

    // The run loop is emptied so that the change of network has been reported before the pull
    // begins.
    dev::Reachability::setDeviceStatus(dev::Reachability::NotReachable);
    fnd::RunLoop::main().runUntilIdle();
    driver.scroll(*page->tableViewApp, {0, -90});
    EXPECT_EQ(headerState(), DreloRefreshTableHeaderView::kLoading);
    EXPECT_EQ(toastText(), "您当前处于离线状态");
    // The two steps of 0.3 enclose the half second: after 0.3 the header is still loading, after
    // 0.6 it is back to normal.
    advance(0.3);
    EXPECT_EQ(headerState(), DreloRefreshTableHeaderView::kLoading);
    advance(0.3);
    EXPECT_EQ(headerState(), DreloRefreshTableHeaderView::kNormal);
}

} // namespace
