/*
 * Tests a single settings row outside its page, bound by title to the cache, message, sign-out and
 * Weibo rows in turn. Each test prepares stored state such as files, the login, user defaults or
 * the keychain, calls bindData() and reads the labels and buttons; the cell does not follow later
 * changes to that state until it is bound again or its own button is used. A second fixture builds
 * on the first and sends the older message reply through the cell, to see how it merges with a
 * list loaded from disk.
 */
#include "app/network/ServiceFixture.h"

#include "cells/PageCellBackground.h"
#include "cells/UCSettingCell.h"
#include "common/RootHooks.h"
#include "dialogs/BYDialog.h"
#include "model/Global.h"
#include "model/MsgInfo.h"
#include "network/MsgList.h"

#include "foundation/Files.h"
#include "foundation/Keychain.h"
#include "foundation/PropertyList.h"
#include "foundation/UserDefaults.h"
#include "ui/Button.h"
#include "ui/FontMetrics.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TestDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// One settings row on screen, as a page shows it, against the stand-in service.
class SettingCellTest : public nettest::ServiceFixture {
protected:
    void SetUp() override
    {
        nettest::ServiceFixture::SetUp();
        // The fixed metrics are in force before the cell is made, so text widths are the same on
        // every machine and the frame checks can use exact numbers.
        metrics = std::make_shared<ui::FixedFontMetrics>(1.0);
        ui::FontMetrics::setCurrent(metrics);
        window = ui::Window::create();
        window->makeKeyAndVisible();
        cell = UCSettingCell::create();
        cell->setFrame({10, 100, 300, 44});
        window->addSubview(cell);
    }
    void TearDown() override
    {
        // The cell and the window are let go before the base fixture takes down the service that
        // the cell's requests use.
        cell.reset();
        window.reset();
        nettest::ServiceFixture::TearDown();
    }
    void answer(const std::string& title)
    {
        // The first pause gives the dialog time to appear before its button is looked up, the
        // second lets the answer take effect before the caller reads the cell.
        advance(0.5);
        ASSERT_TRUE(driver.findButton(title)) << title;
        driver.tap(*driver.findButton(title));
        advance(0.5);
    }
    bool grouped() const
    {
        // The cast gives null both for a missing background and for one of another class, so
        // either counts as not grouped.
        return dynamic_cast<PageCellBackground*>(cell->backgroundView().get()) != nullptr;
    }

    std::shared_ptr<ui::FixedFontMetrics> metrics;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<UCSettingCell> cell;
    ui::TestDriver driver;
};

TEST_F(SettingCellTest, TheCacheSizeReadsInKilobytesUpToOneMegabyte)
{
    // Zero is written with one decimal, the other sizes with two. Exactly 1048576 bytes still
    // reads as 1024.00K; one byte more switches to megabytes and reads 1.00M.
    struct Case {
        std::int64_t bytes;
        const char* text;
    } const cases[]
        = {{0, "0.0K"}, {1536, "1.50K"}, {1048576, "1024.00K"}, {1048577, "1.00M"}, {2097152, "2.00M"}};
    for (const auto& c : cases)
        EXPECT_EQ(UCSettingCell::cacheSizeText(c.bytes), c.text) << c.bytes;

    // The row measures the folder's files; an empty folder offers nothing to clear.
    const std::string folder = UCSettingCell::cacheFolderPath();
    fnd::files::createDirectories(folder);
    cell->bindData("缓存文件");
    EXPECT_EQ(cell->labelSmall->text(), "0.0K");
    EXPECT_EQ(cell->buttonNormal->currentTitle(), "已清除");
    EXPECT_FALSE(cell->buttonNormal->isEnabled());
    fnd::files::write(folder + "/a.json", std::string(1024, 'a'));
    // Together the files hold 1024 + 1048576 = 1049600 bytes. That is just over one megabyte, so
    // the row shows 1.00M.
    fnd::files::write(folder + "/b.jpg", std::string(1024 * 1024, 'b'));
    cell->bindData("缓存文件");
    EXPECT_EQ(cell->labelSmall->text(), "1.00M");
    EXPECT_TRUE(cell->buttonNormal->isEnabled());
    // The size sits 6 points after the title, 22 points wider than its text (fixed metrics: 13 a character).
    EXPECT_EQ(cell->labelSmall->frame().x(), cell->labelName->frame().maxX() + 6);
    // "1.00M" has five characters, so the width is 5 * 13 + 22 = 87 points.
    EXPECT_EQ(cell->labelSmall->frame().width(), 5 * 13 + 22);
}

TEST_F(SettingCellTest, ClearingAMissingFolderStillMarksTheRowCleared)
{
    const std::string folder = UCSettingCell::cacheFolderPath();
    fnd::files::createDirectories(folder);
    fnd::files::write(folder + "/a.json", std::string(2048, 'a'));
    cell->bindData("缓存文件");
    ASSERT_EQ(cell->labelSmall->text(), "2.00K");
    // The folder goes after the row has measured it, so the button is still enabled but the
    // clearing finds nothing to remove.
    fnd::files::remove(folder);
    driver.tap(*cell->buttonNormal);
    answer("是");
    EXPECT_EQ(cell->labelSmall->text(), "2.00K") << "nothing was removed: the size stays";
    EXPECT_EQ(cell->buttonNormal->currentTitle(), "已清除");
    EXPECT_FALSE(cell->buttonNormal->isEnabled());
}

TEST_F(SettingCellTest, AKeptCellShowsOnlyWhatItsNewTitleAsksFor)
{
    // One cell is bound to several titles in a row, as happens when a table reuses its cells.
    // Whatever one title sets, the next must undo, which is why the checks after each binding also
    // look for leftovers.
    Global::setMessageUnreadCount(3);
    cell->bindData("消息");
    EXPECT_FALSE(cell->labelSmall->isHidden());
    EXPECT_EQ(cell->labelSmall->text(), "3");
    ASSERT_TRUE(cell->imgIcon->image());
    EXPECT_EQ(cell->imgIcon->image()->name(), "more_icon_msg.png");

    Global::setLogin(std::string("新浪微博5566"), std::string("1"), std::nullopt, false);
    cell->bindData("注销");
    EXPECT_FALSE(grouped());
    EXPECT_EQ(cell->getName(), "注销") << "a Weibo login without a screen name keeps the row's name";
    EXPECT_EQ(cell->labelSmall->text(), "新浪微博5566");
    EXPECT_EQ(cell->labelName->frame().x(), 64);
    // This place for the button belongs to the sign-out row alone; the next binding has to move it
    // away again.
    EXPECT_EQ(cell->buttonNext->frame(), (ui::Rect {34, 7, 30, 30}));
    EXPECT_FALSE(cell->imgIcon->image()) << "the logout row has no icon";

    cell->bindData("设置");
    EXPECT_TRUE(cell->labelSmall->isHidden()) << "no badge, size or account left over";
    EXPECT_TRUE(grouped()) << "the grouped background is back";
    EXPECT_NE(cell->labelName->frame().x(), 64);
    EXPECT_NE(cell->buttonNext->frame(), (ui::Rect {34, 7, 30, 30}));
    EXPECT_EQ(cell->buttonNext->currentImage()->name(), "more_icon_next.png");
    EXPECT_EQ(cell->imgIcon->image()->name(), "more_icon_set.png");

    Global::setMessageUnreadCount(0);
    cell->bindData("消息");
    EXPECT_TRUE(cell->labelSmall->isHidden()) << "no badge for no unread message";

    // A Weibo account with a screen name shows that name; a long one is cut to 150 points.
    fnd::UserDefaults::standard().setObject(fnd::Value(std::string(40, 'w')), "screen_name");
    cell->bindData("注销");
    EXPECT_EQ(cell->labelSmall->text(), std::string(40, 'w'));
    // Forty characters at 13 points each would take 520 points, so the limit of 150 applies. Only
    // the frame is limited, the text itself stays whole.
    EXPECT_EQ(cell->labelSmall->frame().width(), 150);
    EXPECT_EQ(cell->labelSmall->frame().x(), cell->labelName->frame().maxX());
}

TEST_F(SettingCellTest, TheWeiboRowSignsInThroughTheRootPageAndCancellingForgetsTheToken)
{
    // No Weibo account is stored yet, so the button offers to sign in, and the tap is passed to
    // the root page's hook.
    cell->bindData("微博授权");
    EXPECT_EQ(cell->buttonNormal->currentTitle(), "授权");
    driver.tap(*cell->buttonNormal);
    EXPECT_EQ(RootHooks::shared().calls("gotoSinaWeibo").size(), 1u);

    // A signed-in account is imitated by writing its user name, screen name and token directly.
    // The button's title changes only with the binding that follows.
    auto& defaults = fnd::UserDefaults::standard();
    defaults.setObject(fnd::Value("1234567"), "sina_username");
    defaults.setObject(fnd::Value("微博用户"), "screen_name");
    fnd::Keychain::shared().setText("authData", "authData", R"({"oauth_token":"t"})");
    cell->bindData("微博授权");
    EXPECT_EQ(cell->buttonNormal->currentTitle(), "已授权");
    driver.tap(*cell->buttonNormal);
    ASSERT_TRUE(driver.findLabel("是否取消授权?"));
    // The answer 否 must leave the account alone, so the next tap asks the same question again.
    answer("否");
    EXPECT_FALSE(defaults.objectForKey("sina_username").isNull());

    driver.tap(*cell->buttonNormal);
    answer("是");
    EXPECT_EQ(cell->buttonNormal->currentTitle(), "授权");
    EXPECT_TRUE(defaults.objectForKey("sina_username").isNull());
    EXPECT_TRUE(defaults.objectForKey("screen_name").isNull());
    EXPECT_EQ(fnd::Keychain::shared().text("authData", "authData"), std::nullopt);
    // The one call is the sign-in from the start of the test: neither tap on the signed-in row
    // began another.
    EXPECT_EQ(RootHooks::shared().calls("gotoSinaWeibo").size(), 1u);
}

// The older message-list reply, as the stand-in sends it ("id" keys), merged through the shared list.
class OlderMessageReplyTest : public SettingCellTest {
protected:
    // Only collects an entry, in the form MsgInfo itself writes. Nothing reaches the disk until
    // send().
    void store(std::int32_t id, bool read)
    {
        MsgInfo m;
        m.setMID(id);
        m.setMTitle(std::string("stored"));
        m.setHasRead(read);
        entries.push_back(m.toJson());
    }
    void send()
    {
        // The order matters: the file is written, the shared list loads it, and only then is the
        // request made, so the reply meets the stored messages.
        fnd::files::createDirectories(Global::localRecordsPath());
        ASSERT_TRUE(fnd::plist::writeFile(MsgList::listFilePath(), fnd::Value(entries)));
        MsgList::instance()->loadByDisk();
        cell->bindData("消息");
        cell->_cmdMessage = CMDHelper::create();
        // This shared_ptr shares ownership with the cell while pointing to its delegate side, so
        // no second owner is created. The cell drops the command when the reply has been handled,
        // which ends the wait below.
        cell->_cmdMessage->Call("I.0.7", "{}", std::shared_ptr<CMDDelegate>(cell, cell.get()), false, false);
        ASSERT_TRUE(spinUntil([&] { return !cell->_cmdMessage; }));
    }
    std::vector<std::int32_t> ids() const
    {
        std::vector<std::int32_t> found;
        for (const auto& m : MsgList::instance()->getMsgList())
            found.push_back(m->mID());
        return found;
    }
    fnd::Array entries;
};

TEST_F(OlderMessageReplyTest, ListedMessagesCountWhenUnreadAndNewOnesJoinTheList)
{
    // The service lists 9000 to 9004: 9001 is stored read, 9002 stored unread, 7777 is not listed.
    store(9001, true);
    store(9002, false);
    store(7777, false);
    send();
    auto list = ids();
    // The order of the merged list is not part of this test, so the ids are sorted before they are
    // compared.
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (std::vector<std::int32_t> {7777, 9000, 9001, 9002, 9003, 9004}))
        << "nothing is added twice";
    // The unread ones are 9002 and the new 9000, 9003 and 9004. 9001 was stored as read, and 7777
    // is left out although it is stored unread, because the reply does not list it.
    EXPECT_EQ(Global::getMessageUnreadCount(), 4) << "9002 and the three new ones";
    EXPECT_EQ(cell->labelSmall->text(), "4");
    const auto saved = fnd::plist::readFile(MsgList::listFilePath());
    ASSERT_TRUE(saved && saved->isArray());
    EXPECT_EQ(saved->array().size(), 6u) << "saved by the list, in its own shape";
    for (const auto& entry : saved->array())
        EXPECT_TRUE(entry.has("objid"));
}

TEST_F(OlderMessageReplyTest, AFailedReplyLeavesTheFileAsItWas)
{
    store(9001, false);
    service->setFault("I.0.7", *catsvc::parseFault("code:0"));
    fnd::files::createDirectories(Global::localRecordsPath());
    ASSERT_TRUE(fnd::plist::writeFile(MsgList::listFilePath(), fnd::Value(entries)));
    // send() writes the same entries once more before its request, so any difference from this
    // copy would come from handling the failed reply.
    const auto before = fnd::files::read(MsgList::listFilePath());
    send();
    EXPECT_EQ(fnd::files::read(MsgList::listFilePath()), before);
    EXPECT_EQ(ids(), (std::vector<std::int32_t> {9001}));
}

} // namespace
