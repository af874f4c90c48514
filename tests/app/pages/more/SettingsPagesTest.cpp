/*
 * Walks through the settings pages as a user does, from the hub's rows to the page behind each,
 * and checks the effect on stored settings, requests, files and the login. The tests prepare cache
 * files or a login before openHub(), because rows are built and sizes measured when a page is
 * shown. They then move with tapAndSlide(), going back through 返回. Several tests leave a page and
 * open it again to see that a row reflects what is stored by then.
 */
#include "app/pages/more/AccountFixture.h"

#include "cells/UCSettingCell.h"
#include "downloads/DownList.h"
#include "model/Global.h"
#include "network/CMDs.h"
#include "pages/more/AboutController.h"
#include "pages/more/FeedController.h"
#include "pages/more/HelpController.h"
#include "pages/more/HelpSetRingController.h"
#include "pages/ring/LocalLibHomeController.h"

#include "device/Reachability.h"
#include "device/Recorders.h"
#include "foundation/Files.h"
#include "foundation/Keychain.h"
#include "ui/AlertView.h"
#include "ui/Switch.h"
#include "ui/TestDriver.h"

#include <string>
#include <vector>

using accounttest::AccountTest;

namespace {

// Adds helpers for the cache folder, the network state and the feedback page to the shared account
// fixture.
class SettingsPagesTest : public AccountTest {
protected:
    std::string cacheFolder() const { return UCSettingCell::cacheFolderPath(); }
    // Makes the folder first, since it may not exist yet, then writes one file of exactly the
    // given size, so the expected size text can be worked out from it.
    void fillCache(std::size_t bytes)
    {
        fnd::files::createDirectories(cacheFolder());
        ASSERT_TRUE(fnd::files::write(cacheFolder() + "/filled.json", std::string(bytes, 'x')));
    }
    std::shared_ptr<UCSettingCell> row(SettingListPage& page, const std::string& title)
    {
        return page.visibleCellNamed(title);
    }
    // The device's network, as its monitor reports it.
    void network(int status)
    {
        // Setting the status is not enough by itself: the run loop must run until idle for the
        // change to be reported.
        dev::Reachability::setDeviceStatus(status);
        fnd::RunLoop::main().runUntilIdle();
    }
    // Writes a feedback text and sends it, then lets the reply come (or not).
    void sendFeedback(const std::string& text)
    {
        // Must be called with the hub on top, as it starts from the hub's feedback row.
        tap("意见反馈");
        slide();
        driver.type(text);
        tap("提交");
        // The wait ends when the page has closed or when it holds no request any more. The second
        // case covers text that was not sent, where the page stays open. The result of the wait is
        // not checked here, so the callers look at the service's hits.
        spinUntil([&] { return !top<FeedController>() || !top<FeedController>()->feedHelper; });
        advance(1.5);
    }
};

TEST_F(SettingsPagesTest, TheHubOpensThePageBehindEachRow)
{
    auto& hub = openHub();
    EXPECT_EQ(top<AccountHomeController>().get(), &hub);
    using Sections = std::vector<std::vector<std::string>>;
    EXPECT_EQ(hub.sections(), (Sections {{"本地铃声管理"}, {"设置"}, {"帮助", "意见反馈", "关于我们"}}))
        << "no user signed in: no sign-out row";
    EXPECT_EQ(dev::Analytics::shared().pageViews().back(), "/系统设置");

    // Most rows must open the very page object the hub holds, not just one of the same type. The
    // local ring row is checked by type only, and its null page view means that no page view is
    // compared for it.
    struct Case {
        const char* row;
        std::function<bool()> onTop;
        const char* pageView;
    } const cases[] = {
        {"设置", [&] { return top<HelpSetRingController>() == hub.helpSetRing(); }, "/系统设置/设置"},
        {"帮助", [&] { return top<HelpController>() == hub.helpController(); }, "/系统设置/帮助"},
        {"意见反馈", [&] { return top<FeedController>() == hub.feedBackController(); }, "/系统设置/意见反馈"},
        {"关于我们", [&] { return top<AboutController>() == hub.aboutController(); }, "/系统设置/关于我们"},
        {"本地铃声管理", [&] { return top<LocalLibHomeController>() != nullptr; }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // Each turn begins and ends on the hub, so the next row can be tapped without opening the
        // hub again.
        tapAndSlide(c.row);
        EXPECT_TRUE(c.onTop());
        if (c.pageView) {
            EXPECT_EQ(dev::Analytics::shared().pageViews().back(), c.pageView);
        }
        tapAndSlide("返回");
        EXPECT_EQ(top<AccountHomeController>().get(), &hub);
    }
    EXPECT_EQ(hub.tableViewSetting()->indexPathForSelectedRow(), std::nullopt) << "rows are deselected";
}

TEST_F(SettingsPagesTest, TheWifiOnlySwitchDecidesWhetherTheApplicationGoesOnlineOnCellular)
{
    openHub();
    tapAndSlide("设置");
    auto settings = top<HelpSetRingController>();
    ASSERT_TRUE(settings);
    auto wifiRow = row(*settings, "只在WiFi下使用");
    ASSERT_TRUE(wifiRow);
    EXPECT_FALSE(wifiRow->switchNormal->isOn());

    driver.tap(*wifiRow->switchNormal);
    // The setting is checked in two places: in setUtil, which the application asks, and in the
    // user defaults, where it is stored.
    EXPECT_TRUE(setUtil::getOnlyUserOnWifi());
    EXPECT_TRUE(fnd::UserDefaults::standard().boolForKey("_onlyUserOnWifi"));
    // With the switch on, a cellular connection counts as no connection, so the feedback below
    // ends in the offline message without reaching the service.
    network(dev::Reachability::ReachableViaWWAN);
    EXPECT_FALSE(setUtil::canConnectNet());
    tapAndSlide("返回");
    sendFeedback("只用无线网络");
    EXPECT_EQ(service->hits("feedback"), 0) << "nothing is sent over the cellular network";
    EXPECT_EQ(toastText(), "您当前处于离线状态");
    ASSERT_TRUE(top<FeedController>()) << "the page stays for another try";
    tapAndSlide("返回");

    tapAndSlide("设置");
    // The cell is looked up again after the page has been reopened, so that the row now on screen
    // is read and not one kept from the first visit.
    wifiRow = row(*settings, "只在WiFi下使用");
    EXPECT_TRUE(wifiRow->switchNormal->isOn()) << "the row shows the stored setting";
    driver.tap(*wifiRow->switchNormal);
    EXPECT_FALSE(setUtil::getOnlyUserOnWifi());
    // The network is still cellular here. Only the switch has changed, so the feedback that
    // follows is the first to arrive, and the hits go from 0 to 1.
    EXPECT_TRUE(setUtil::canConnectNet());
    tapAndSlide("返回");
    sendFeedback("蜂窝网络也可以");
    EXPECT_EQ(service->hits("feedback"), 1);
}

TEST_F(SettingsPagesTest, TheCacheSizeShowsAndClearingEmptiesTheFolderThatLaterCachingStillUses)
{
    // 1536 bytes are 1.5 times 1024, hence the "1.50K" below. The file is there before the page
    // opens, so the row measures it on its first binding.
    fillCache(1536);
    openHub();
    tapAndSlide("设置");
    auto settings = top<HelpSetRingController>();
    ASSERT_TRUE(settings);
    auto cacheRow = row(*settings, "缓存文件");
    ASSERT_TRUE(cacheRow);
    EXPECT_EQ(cacheRow->labelSmall->text(), "1.50K");
    EXPECT_FALSE(cacheRow->labelSmall->isHidden());
    EXPECT_EQ(cacheRow->buttonNormal->currentTitle(), "清除");

    // The first round answers 否 and the file must survive; the second answers 是 and empties the
    // folder.
    tap("清除");
    slide();
    tap("否");
    slide();
    EXPECT_TRUE(fnd::files::exists(cacheFolder() + "/filled.json")) << "only 是 clears";
    tap("清除");
    slide();
    EXPECT_TRUE(shows("是否清除缓存?"));
    tap("是");
    slide();
    // Straight after clearing, the text stands in brackets. A row bound afresh to an empty folder
    // shows "0.0K" without them, as the end of this test checks.
    EXPECT_EQ(cacheRow->labelSmall->text(), "(0.0K)");
    EXPECT_EQ(cacheRow->buttonNormal->currentTitle(), "已清除");
    EXPECT_FALSE(cacheRow->buttonNormal->isEnabled());
    EXPECT_TRUE(fnd::files::isDirectory(cacheFolder())) << "the folder stays for the caches";
    EXPECT_TRUE(fnd::files::list(cacheFolder()).empty());

    // A reply cached afterwards lands in the folder, and the next visit of the page measures it.
    auto request = CMDs::CMD_get_recommend(recorder, "4,5", false, true);
    ASSERT_TRUE(waitForReplies());
    EXPECT_FALSE(fnd::files::list(cacheFolder()).empty());
    // The size is measured when the page is shown, so the test leaves and comes back before
    // reading the row again.
    tapAndSlide("返回");
    tapAndSlide("设置");
    cacheRow = row(*settings, "缓存文件");
    // The size of the cached reply is not fixed here, so the check is only that it is no longer
    // zero.
    EXPECT_NE(cacheRow->labelSmall->text(), "0.0K");
    EXPECT_EQ(cacheRow->buttonNormal->currentTitle(), "清除");
    EXPECT_TRUE(cacheRow->buttonNormal->isEnabled());

    // An empty folder shows "0.0K" and offers nothing to clear; tapping a row of this page changes nothing.
    for (const auto& name : fnd::files::list(cacheFolder()))
        fnd::files::remove(cacheFolder() + "/" + name);
    tapAndSlide("返回");
    tapAndSlide("设置");
    cacheRow = row(*settings, "缓存文件");
    EXPECT_EQ(cacheRow->labelSmall->text(), "0.0K");
    EXPECT_FALSE(cacheRow->buttonNormal->isEnabled());
    tap("缓存文件");
    EXPECT_EQ(top<HelpSetRingController>(), settings);
    EXPECT_TRUE(BYDialog::dialogStack().empty());
}

TEST_F(SettingsPagesTest, SigningOutKeepsTheLoginNameAndForgetsTheUserAndTheWeiboAccount)
{
    // The login is stored with a password and with the remember flag on, and a Weibo account is
    // added, so that each later check has something that signing out must remove.
    Global::setLogin(std::string("vq10001"), std::string("10001"), std::string("secret1"), true);
    fnd::UserDefaults::standard().setObject(fnd::Value("1234567"), "sina_username");
    fnd::UserDefaults::standard().setObject(fnd::Value("微博用户"), "screen_name");
    fnd::Keychain::shared().setText("authData", "authData", R"({"oauth_token":"t"})");

    auto& hub = openHub();
    auto logoutRow = hub.visibleCellNamed("注销");
    ASSERT_TRUE(logoutRow) << "a signed-in user gets a sign-out row";
    EXPECT_EQ(logoutRow->labelSmall->text(), "vq10001");

    tap("注销");
    slide();
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    // Button 0 is 否: the alert closes and the login stays.
    driver.tap(*ui::AlertView::visibleAlerts().front()->buttonAtIndex(0));
    slide();
    EXPECT_TRUE(Global::isLogin()) << "否 keeps the user";

    tap("注销");
    slide();
    // The alert is fetched anew because the second tap on the row opened another one. Its first
    // other button is the one that confirms.
    auto alert = ui::AlertView::visibleAlerts().front();
    driver.tap(*alert->buttonAtIndex(alert->firstOtherButtonIndex()));
    slide();
    // The name outlives the sign-out while the password and the remember flag go, so a stored
    // login name alone does not mean that someone is signed in.
    EXPECT_EQ(Global::loginName(), std::optional<std::string>("vq10001"));
    EXPECT_FALSE(Global::isLogin());
    EXPECT_EQ(Global::password(), std::nullopt);
    EXPECT_FALSE(Global::remLogin());
    EXPECT_TRUE(fnd::UserDefaults::standard().objectForKey("sina_username").isNull());
    EXPECT_TRUE(fnd::UserDefaults::standard().objectForKey("screen_name").isNull());
    EXPECT_EQ(fnd::Keychain::shared().text("authData", "authData"), std::nullopt);
    EXPECT_TRUE(fnd::files::exists(DownList::listFilePath())) << "the download list was saved first";
    EXPECT_EQ(toastText(), "注销成功");
    EXPECT_FALSE(hub.visibleCellNamed("注销")) << "the rows were built again";
}

} // namespace
