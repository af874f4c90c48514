#include "app/pages/more/AccountFixture.h"

#include "cells/UCMessageCell.h"
#include "model/Global.h"
#include "model/MsgInfo.h"
#include "network/MsgList.h"
#include "pages/more/MessageController.h"
#include "pages/ring/RingListController.h"

#include "device/URLOpener.h"
#include "foundation/PropertyList.h"
#include "ui/TableView.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

using accounttest::AccountTest;

namespace {

// The stand-in's messages: the catalogue's five (types 1, 2, 3 with a web address, 0 and a pinned one) and
// two newer ones: a type 3 whose address is the dialler's, a type 2 without a bracketed name.
class MessagePageTest : public AccountTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the posts below use its service. Both posts
        // come before the page opens, so the list it loads already holds them.
        AccountTest::SetUp();
        service->postMessage({{"objid", 9102}, {"title", "新栏目"}, {"content", "没有名字的栏目"},
            {"type", 2}, {"address", "404"}, {"time", 1700500000000LL}});
        service->postMessage({{"objid", 9101}, {"title", "客服热线"}, {"content", "拨打客服热线"},
            {"type", 3}, {"address", "tel:10086"}, {"time", 1700400000000LL}});
        hub = &openHub();
        hub->openMessages();
        slide();
        page = top<MessageController>();
        ASSERT_TRUE(page);
        // Five catalogue messages and the two posted above make seven rows. Waiting for the rows
        // themselves keeps a test from tapping a table that is still empty.
        ASSERT_TRUE(spinUntil([&] { return table().numberOfRowsInSection(0) == 7; }));
        advance(0);
    }
    ui::TableView& table() { return *page->tableViewMessage; }
    // A row number is the message's index in the shared list, so this relies on the table showing
    // that list in order. An unknown title records a failure and still returns 0, which means the
    // caller goes on with the first row.
    std::int32_t rowOf(const std::string& title)
    {
        const auto& list = MsgList::instance()->getMsgList();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i]->mTitle() == title)
                return static_cast<std::int32_t>(i);
        ADD_FAILURE() << title << " is not listed";
        return 0;
    }
    // The row of that message, brought on screen.
    std::shared_ptr<UCMessageCell> cell(const std::string& title)
    {
        // The scroll is not animated, so the row is already in place when its cell is asked for.
        // The result is null if there is no cell or it has another type.
        const auto path = ui::IndexPath::forRow(rowOf(title), 0);
        table().scrollToRowAtIndexPath(path, ui::TableViewScrollPosition::Middle, false);
        return std::dynamic_pointer_cast<UCMessageCell>(table().cellForRowAtIndexPath(path));
    }
    void tapMessage(const std::string& title)
    {
        auto row = cell(title);
        // A failed ASSERT leaves only this helper: no tap is made, but the calling test carries on
        // to its next line.
        ASSERT_TRUE(row);
        driver.tap(*row->labelTitle);
        slide();
    }
    void swipeDelete(const std::string& title)
    {
        auto row = cell(title);
        ASSERT_TRUE(row);
        // The swipe to the left only uncovers the confirmation button. The message goes when that
        // button is tapped.
        driver.swipe(*row, -80, 0);
        ASSERT_TRUE(row->deleteConfirmationButton());
        driver.tap(*row->deleteConfirmationButton());
        slide();
    }
    bool unreadLook(const std::string& title)
    {
        // Unread is told from the time label's colour, whose green part is then 197/255, about
        // 0.7725. The small tolerance allows for rounding in the stored colour.
        const ui::Color colour = cell(title)->labelTime->backgroundColor();
        return std::abs(colour.green - 197 / 255.0) < 1e-6;
    }
    std::size_t opened() const { return dev::URLOpener::shared().openedURLs().size(); }

    AccountHomeController* hub {nullptr};
    std::shared_ptr<MessageController> page;
};

TEST_F(MessagePageTest, ATapMarksAMessageReadOnceAndOpensOnlyWebAddresses)
{
    EXPECT_EQ(Global::getMessageUnreadCount(), 7);
    EXPECT_FALSE(rootPage().viewMsgCount()->isHidden());
    ASSERT_TRUE(unreadLook("活动公告"));

    tapMessage("活动公告");
    EXPECT_EQ(Global::getMessageUnreadCount(), 6);
    EXPECT_FALSE(unreadLook("活动公告")) << "the time label turns grey";
    ASSERT_EQ(opened(), 1u);
    EXPECT_EQ(dev::URLOpener::shared().openedURLs().back(), service->baseAddress() + "/web/event.html");
    tapMessage("活动公告");
    EXPECT_EQ(Global::getMessageUnreadCount(), 6) << "a read message counts once";

    // Reading and opening are separate: the count drops from 6 to 5 although no address is opened.
    // The two openings so far both come from the first message, which opens its page again on a
    // second tap.
    tapMessage("客服热线");
    EXPECT_EQ(Global::getMessageUnreadCount(), 5);
    EXPECT_EQ(opened(), 2u) << "the dialler's address is not opened";
    tapMessage("温馨提示");
    EXPECT_EQ(Global::getMessageUnreadCount(), 4);
    EXPECT_EQ(top<MessageController>(), page) << "a message of no kind opens nothing";
}

TEST_F(MessagePageTest, RingMessagesOpenTheNodeTheirAddressNamesUnderTheBracketedName)
{
    // Each row gives the tapped title, the heading expected on the ring list and the node expected
    // in its request. The third message has no brackets in its content, so its heading is the
    // fallback name.
    struct Case {
        const char* title;
        const char* listName;
        const char* node;
    } const cases[]
        = {{"节日祝福", "节日祝福", "202"}, {"新栏目上线", "热门推荐", "101"}, {"新栏目", "新增栏目", "404"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The hits are counted before the tap, so the wait below cannot be met by the request of
        // an earlier case, and lastRequest then belongs to this one.
        const int asked = service->hits("get_toplist");
        tapMessage(c.title);
        auto list = top<RingListController>();
        ASSERT_TRUE(list);
        EXPECT_EQ(list->lblTopDesc->text(), c.listName);
        ASSERT_TRUE(spinUntil([&] { return service->hits("get_toplist") > asked; }));
        EXPECT_EQ(service->lastRequest("get_toplist")->args.at("superiorid"), c.node);
        tapAndSlide("返回");
        EXPECT_EQ(top<MessageController>(), page);
    }

    // The name runs from the first opening bracket to the last closing one, so "a[b]c]d" gives
    // "b]c". Text without brackets gets the fallback name, while an empty pair gives an empty
    // name.
    struct Name {
        const char* text;
        const char* name;
    } const names[]
        = {{"[摇滚精选]本周更新", "摇滚精选"}, {"a[b]c]d", "b]c"}, {"没有括号", "新增栏目"}, {"[]", ""}};
    for (const auto& n : names)
        EXPECT_EQ(MessageController::ringListName(n.text), n.name) << n.text;
}

TEST_F(MessagePageTest, DeletingMessagesLowersTheCountToZeroAndTheBadgeGoes)
{
    // Reading this message first brings the count from 7 to 6, so deleting it must not lower the
    // count again.
    tapMessage("活动公告");
    const std::size_t before = MsgList::instance()->getMsgList().size();
    swipeDelete("活动公告");
    EXPECT_EQ(Global::getMessageUnreadCount(), 6) << "a read message leaves the count as it was";
    EXPECT_EQ(MsgList::instance()->getMsgList().size(), before - 1);
    // These six are still unread, so each deletion takes one off the count, from 6 down to 0.
    for (const char* title : {"新栏目", "客服热线", "温馨提示", "节日祝福", "新栏目上线", "使用须知"})
        swipeDelete(title);
    EXPECT_EQ(Global::getMessageUnreadCount(), 0);
    EXPECT_TRUE(rootPage().viewMsgCount()->isHidden());
    EXPECT_EQ(table().numberOfRowsInSection(0), 0);
}

TEST_F(MessagePageTest, LeavingThePageMarksEveryMessageWithTheOlderReadKey)
{
    // Only one message is read by hand. The other six show that leaving the page marks entries in
    // the file that were never tapped.
    tapMessage("活动公告");
    tapAndSlide("返回");
    EXPECT_TRUE(top<AccountHomeController>());
    // "Message.json" as an independent reader sees it.
    const auto saved = fnd::plist::readFile(MsgList::listFilePath());
    ASSERT_TRUE(saved && saved->isArray());
    ASSERT_EQ(saved->array().size(), 7u);
    for (const auto& entry : saved->array())
        EXPECT_EQ(entry["read"], fnd::Value("YES")) << entry["objid"].intValue();
    EXPECT_EQ(Global::getMessageUnreadCount(), 6) << "the list's own read state stays as it was";

    // The next run counts them read.
    relaunch();
    // Before the relaunch the count in memory was still 6, so this 0 comes from the "read" entries
    // loaded from the file.
    EXPECT_EQ(MsgList::instance()->unreadCount(), 0);
}

} // namespace
