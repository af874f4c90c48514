/*
 * Drives the message list against the catalogue service and checks that its parts stay in step:
 * the merged list, the unread count in Global, the badge reported to the root page, and the stored
 * file, which Python reads back. fetch() starts a request and spins until the action has raised
 * told, so it suits fetches that end by telling the target. Where nobody is told, a test waits on
 * the service's hit count or the list's size instead.
 */
#include "network/MsgList.h"

#include "app/network/ServiceFixture.h"
#include "common/RootHooks.h"
#include "model/Global.h"
#include "model/MsgInfo.h"

#include "foundation/Files.h"
#include "foundation/Json.h"
#include "foundation/PropertyList.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class MsgListTest : public nettest::ServiceFixture {
protected:
    std::shared_ptr<MsgList> list() { return MsgList::instance(); }
    // Fetches and waits until the action has run (or, told, the fetch has ended).
    void fetch()
    {
        // Compared with the value before the call, as told keeps counting over several fetches in
        // one test.
        const int before = told;
        list()->getMsgListCallBack(target, [this] { ++told; });
        ASSERT_TRUE(spinUntil([&] { return told > before; }));
    }
    std::vector<std::int32_t> ids()
    {
        std::vector<std::int32_t> found;
        for (const auto& m : list()->getMsgList())
            found.push_back(m->mID());
        return found;
    }
    std::shared_ptr<MsgInfo> message(std::int32_t id)
    {
        for (const auto& m : list()->getMsgList())
            if (m->mID() == id)
                return m;
        return nullptr;
    }
    // The last count the root page's badge was given.
    std::int32_t badge() const
    {
        const auto calls = RootHooks::shared().calls("doSetMsgCount");
        // -100 means the badge was not set at all, so it cannot be mistaken for a real count, 0
        // included.
        return calls.empty() ? -100 : calls.back().argument.intValue();
    }
    // "Message.json" as Python's plistlib reads it.
    fnd::Value storedIndependently()
    {
        const std::string command = "python3 -c 'import json,plistlib,sys; "
                                    "print(json.dumps(plistlib.load(open(sys.argv[1], \"rb\"))))' '"
            + fnd::files::resolve(MsgList::listFilePath()) + "'";
        // Python turns the property list into JSON, which keeps true and false apart from numbers;
        // output that is not JSON gives a default Value.
        return fnd::json::parse(support::commandOutput(command)).value_or(fnd::Value());
    }

    std::shared_ptr<int> target {std::make_shared<int>(0)};
    int told {0};
};

TEST_F(MsgListTest, TwoFetchesMergeByIdAndTheCountFollowsReadsAndDeletes)
{
    fetch();
    // Newest first; the pinned message (the oldest) comes with every reply.
    EXPECT_EQ(ids(), (std::vector<std::int32_t> {9004, 9003, 9002, 9001, 9000}));
    EXPECT_EQ(Global::getMessageUnreadCount(), 5);
    EXPECT_EQ(badge(), 5);
    EXPECT_EQ(RootHooks::shared().calls("setApplicationIconBadgeNumber").back().argument.intValue(), 0);
    EXPECT_GT(std::stoll(Global::getMessageDate()), 1700300000000LL);

    const fnd::Value stored = storedIndependently();
    ASSERT_EQ(stored.size(), 5u);
    EXPECT_EQ(stored[0]["objid"].intValue(), 9004);
    EXPECT_EQ(stored[0]["time"].longLongValue(), 1700300000000LL);
    EXPECT_EQ(stored[0]["isNew"], fnd::Value(true));
    EXPECT_EQ(stored[0]["hasRead"], fnd::Value(false));
    EXPECT_EQ(stored[2]["address"].stringValue(), "202");

    // Read on the message page, then a second fetch brings a new message and the pinned one again.
    list()->readMsg(message(9000));
    list()->readMsg(message(9003));
    // Reading 9003 a second time must not lower the count again: 5 - 2 = 3, not 2.
    list()->readMsg(message(9003));
    EXPECT_EQ(badge(), 3);
    service->postMessage(
        {{"title", "新消息"}, {"content", "[热门推荐]更新"}, {"type", 1}, {"address", "101"}});
    fetch();
    // Five held and one new. The pinned 9000 comes again but merges into the message with its id.
    ASSERT_EQ(ids().size(), 6u);
    EXPECT_EQ(ids().back(), 9000);
    EXPECT_TRUE(message(9000)->hasRead()) << "the message held keeps its read state";
    // Three were left unread and the new message makes four; the returning 9000 stays read.
    EXPECT_EQ(Global::getMessageUnreadCount(), 4);
    EXPECT_EQ(badge(), 4);

    // Deleting every unread message brings the count to 0, and no further.
    const auto all = list()->getMsgList();
    // The loop walks a copy, so deleting from the list inside it does not disturb the walk.
    for (const auto& m : all)
        list()->deleteMsg(m);
    list()->deleteMsg(all.front());
    EXPECT_TRUE(list()->getMsgList().empty());
    EXPECT_EQ(Global::getMessageUnreadCount(), 0);
    EXPECT_EQ(badge(), 0);
    for (const auto& call : RootHooks::shared().calls("doSetMsgCount"))
        EXPECT_GE(call.argument.intValue(), 0);
}

TEST_F(MsgListTest, AReplyWithNullDataChangesNothingAndTellsNobody)
{
    fetch();
    const auto file = fnd::files::read(MsgList::listFilePath());
    const auto calls = RootHooks::shared().calls().size();
    catsvc::Fault noData;
    noData.replyCode = 0;
    service->setFault("get_message", noData);
    const int before = told;
    const int hits = service->hits("get_message");
    list()->getMsgListCallBack(target, [this] { ++told; });
    // A hit shows that the request reached the service, not that its reply was handled, so the
    // loop runs on for 0.3 before anything is compared.
    ASSERT_TRUE(spinUntil([&] { return service->hits("get_message") > hits; }));
    fnd::RunLoop::main().spinUntil([] { return false; }, 0.3);
    EXPECT_EQ(told, before);
    EXPECT_EQ(RootHooks::shared().calls().size(), calls);
    EXPECT_EQ(fnd::files::read(MsgList::listFilePath()), file);
    EXPECT_EQ(ids().size(), 5u);
}

TEST_F(MsgListTest, WithNoReplyTheStoredMessagesAreRecountedAndSortedAndTheTargetTold)
{
    // Stored by an earlier run: out of order, one read by its flag, one by the message page's mark.
    fnd::Array entries;
    // Ids 3 and 4 share a time and keep their stored order, so newest first gives 2, 3, 4, 1.
    // Message 2 is read by its flag and 3 by its mark, which leaves 1 and 4: a count of 2.
    const std::pair<std::int32_t, long long> stored[] = {{1, 1000}, {2, 3000}, {3, 2000}, {4, 2000}};
    for (const auto& [id, time] : stored) {
        MsgInfo m;
        m.setMID(id);
        m.setMDateTime(time);
        m.setHasRead(id == 2);
        fnd::Value entry = m.toJson();
        if (id == 3)
            entry.set("read", "YES");
        entries.push_back(entry);
    }
    fnd::files::createDirectories(Global::localRecordsPath());
    ASSERT_TRUE(fnd::plist::writeFile(MsgList::listFilePath(), fnd::Value(entries)));
    list()->loadByDisk();

    setOnline(false);
    // Offline the fetch still ends by telling the target; without that, fetch() would spin until
    // its wait ran out.
    fetch();
    EXPECT_EQ(ids(), (std::vector<std::int32_t> {2, 3, 4, 1}));
    EXPECT_EQ(Global::getMessageUnreadCount(), 2);
    EXPECT_EQ(badge(), 2);
    // The page's mark counts as the list's own flag and, the list being the file's one writer, stays.
    const fnd::Value saved = storedIndependently();
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved[1]["objid"].intValue(), 3);
    EXPECT_EQ(saved[1]["hasRead"], fnd::Value(true));
    EXPECT_EQ(saved[1]["read"], fnd::Value("YES"));
    EXPECT_FALSE(saved[2].has("read"));

    // After cancelGetMsgCallBack a reply still updates the list but tells nobody.
    setOnline(true);
    list()->getMsgListCallBack(target, [this] { ++told; });
    list()->cancelGetMsgCallBack();
    const int before = told;
    // The reply adds its five messages to the four stored, and its five unread to the two: 9 held,
    // 7 unread.
    ASSERT_TRUE(spinUntil([&] { return ids().size() == 9; }));
    EXPECT_EQ(told, before);
    EXPECT_EQ(Global::getMessageUnreadCount(), 7);
    EXPECT_EQ(storedIndependently().size(), 9u);
}

TEST_F(MsgListTest, AFetchEndsTheOneBeforeIt)
{
    int first = 0;
    // This action counts into its own variable, so told shows the second fetch's action alone.
    list()->getMsgListCallBack(target, [&] { ++first; });
    fetch();
    fnd::RunLoop::main().spinUntil([] { return false; }, 0.3);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(ids().size(), 5u);
}

} // namespace
