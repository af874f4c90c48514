/*
 * Builds and starts service commands through CMDs and checks both the helper each call hands back
 * and the replies that follow. The first test works offline on a table: each row makes its call,
 * then the service name, exact argument text, start kind and cache flags are compared. The other
 * two go through to the fixture's service, one following the life of an upload whose helper is not
 * returned, the other reading the data of four replies. Replies gather in the fixture's recorder,
 * so the tests look at them only after runUntilIdle or waitForReplies.
 */
#include "network/CMDs.h"

#include "app/model/RecordTesting.h"
#include "app/network/ServiceFixture.h"
#include "model/Global.h"
#include "model/UserInfo.h"

#include "foundation/Bundle.h"
#include "foundation/Files.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace {

using Kind = CMDHelper::StartKind;

// Pins the time zone and the preferred languages, because both end up in the argument text that
// the tests compare character by character.
class CMDsTest : public nettest::ServiceFixture {
protected:
    void SetUp() override
    {
        nettest::ServiceFixture::SetUp();
        // In POSIX notation "CST-8" is eight hours ahead of UTC. The instant 1300000000 is
        // 07:06:40 UTC on 2011-03-13, so check_in is expected to write "2011-03-13 15:06:40".
        m_zone.emplace("CST-8");
        // Two languages are stored, and check_in is expected to report just the first, "zh-Hans",
        // as its sysinfo.
        fnd::UserDefaults::standard().setObject(fnd::Value::array({"zh-Hans", "en"}), "AppleLanguages");
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp. Left to the destructor, the zone would end only
        // after the base TearDown had already run.
        m_zone.reset();
        nettest::ServiceFixture::TearDown();
    }

private:
    // Optional so that the scope can begin in SetUp and end in TearDown instead of following the
    // life of the fixture object.
    std::optional<recordtest::ZoneScope> m_zone;
};

TEST_F(CMDsTest, EachServiceFillsItsTemplateAndStartsWithItsCacheFlags)
{
    // Must come before the table runs: the calls below really start, and offline they are answered
    // without reaching the service.
    setOnline(false);
    const std::string ver = fnd::Bundle::main().version();
    ASSERT_FALSE(ver.empty());
    const fnd::Date date {1300000000.0};
    // Differs from the "1" that the get_message row passes, so the expected datetime shows which
    // of the two was used.
    Global::setMessageDate("1299990000000");
    // The device's own number reaches the defaults through the global domain.
    fnd::Settings::shared().set("PhoneNumber", "");
    // One call with everything expected of its helper. The call is stored as a function, so
    // building the table starts nothing; args is a std::string because some rows splice the bundle
    // version into it.
    struct Case {
        std::function<CMDs::Helper()> call;
        const char* service;
        std::string args;
        Kind kind;
        bool isCache;
        bool hasCache;
    };
    const auto& d = recorder;
    // Row order matters. The first check_in expects an empty time2 and mobile, and the second row
    // stores values for both when it is called, so swapping the two would break the first.
    const Case cases[] = {
        {[&] { return CMDs::CMD_check_in(d, std::nullopt); }, "check_in",
            R"({"ver":")" + ver
                + R"(","token":"","time1":"2011-03-13 15:06:40","time2":"","mobile":"","sysinfo":"zh-Hans"})",
            Kind::Plain, false, false},
        {[&] {
             // Set inside the call, not before the table, so that these defaults do not exist yet
             // while the first check_in runs.
             fnd::UserDefaults::standard().setObject("2011-03-12 09:00:00", "checkin_terminate");
             fnd::UserDefaults::standard().setObject("+86 138 0000 0000", "SBFormattedPhoneNumber");
             return CMDs::CMD_check_in(d, "tok");
         },
            "check_in",
            R"({"ver":")" + ver
                + R"(","token":"tok","time1":"2011-03-13 15:06:40","time2":"2011-03-12 09:00:00","mobile":"+86 138 0000 0000","sysinfo":"zh-Hans"})",
            Kind::Plain, false, false},
        {[&] { return CMDs::CMD_login(d, 1, "a\"b", "p'w", "", 1); }, "login",
            R"({"type":"1","user":"a\"b","password":"p'w","token":"","autoregister":"1"})", Kind::Plain,
            false, false},
        {[&] { return CMDs::CMD_get_partlist(d, "-1", -1, 1, 2, -1, -1, 0, -1, false, true); },
            "get_partlist",
            R"({"superiorid":"-1","level":"-1","type":"1","childobjtype":"2","sptype":"-1","purview":"-1","start":"0","records":"-1"})",
            Kind::Plain, false, true},
        {[&] { return CMDs::CMD_get_partlist_refDate(d, "7", 2, 1, 3, 0, 0, 20, 10, std::nullopt, true); },
            "get_partlist",
            R"({"superiorid":"7","level":"2","type":"1","childobjtype":"3","sptype":"0","purview":"0","start":"20","records":"10"})",
            Kind::Dated, true, true},
        {[&] { return CMDs::CMD_get_recommend(d, "4,5", true, false); }, "get_recommend",
            R"({"position":"4,5"})", Kind::Plain, true, false},
        {[&] { return CMDs::CMD_search_content(d, "夏夜", "1", "21", 40, 20, false, true); },
            "search_content", R"({"key":"夏夜","keytype":"1","restype":"21","start":"40","records":"20"})",
            Kind::Plain, false, true},
        // One of the three templates with a blank after each comma; no cache file yet, so no cache answer.
        {[&] { return CMDs::CMD_get_toplist(d, 1, 2, 101, 40, 20, date, true); }, "get_toplist",
            R"({"toptype":"1", "objtype":"2", "superiorid":"101", "start":"40", "records":"20"})",
            Kind::Dated, false, true},
        // The stored message date, whatever the argument says.
        {[&] { return CMDs::CMD_get_message(d, "1", false, true); }, "get_message",
            R"({"datetime":"1299990000000","aid":"13"})", Kind::Plain, false, true},
        // Mutating services keep no cache, whatever the caller passes.
        {[&] {
             // The picture text "QUJD+/==" is missing from the expected arguments on purpose: it
             // travels apart from them and is compared through baseData() in the loop.
             return CMDs::CMD_set_userinfo(
                 d, 1, "nick", "a@b.c", "138", 21, "QUJD+/==", "jpg", "0", true, true);
         },
            "set_userinfo",
            R"({"istruemobile":"1","nickname":"nick","email":"a@b.c","mobile":"138","headtype":"21","picformat":"jpg","btype":"0"})",
            Kind::BaseData, false, false},
        {[&] { return CMDs::CMD_send_vcode(d, "13800000000"); }, "send_vcode", R"({"mobile":"13800000000"})",
            Kind::Plain, false, false},
        {[&] { return CMDs::CMD_feedback(d, "好 'x'"); }, "feedback",
            R"({"content":"好 'x'", "ver":")" + ver + R"("})", Kind::Plain, false, false},
        {[&] { return CMDs::CMD_get_ringinfo(d, 7, true, true); }, "get_ringinfo", R"({"ringid":"7"})",
            Kind::Plain, true, true},
        {[&] { return CMDs::CMD_get_uploadurl(d, "my ring"); }, "get_uploadurl",
            R"({"filename":"my ring.m4r"})", Kind::Plain, false, false},
        {[&] { return CMDs::CMD_upload_userring(d, "u", "t", "i", 1, 0); }, "upload_userring",
            R"({"url":"u","title":"t","introduction":"i","type":"1","ispublic":"0"})", Kind::Plain, false,
            false},
        {[&] { return CMDs::CMD_setting_user_crbt(d, 7, 1, "138", 1, true, true); }, "setting_user_crbt",
            R"({"ringid":"7","type":"1","caller":"138","isdefault":"1"})", Kind::Plain, false, false},
        {[&] { return CMDs::CMD_get_userring_list(d, "1", 0, 20, false, true); }, "get_userring_list",
            R"({"state":"1","start":"0","records":"20"})", Kind::Plain, false, true},
        {[&] { return CMDs::CMD_get_play(d, "7", 3, 0, 1); }, "get_play",
            R"({"ringid":"7","filetype":"3","type":"0","source":"1"})", Kind::Plain, false, false},
        {[&] { return CMDs::CMD_get_listen(d, "7", 1, 0, 2); }, "get_listen",
            R"({"ringid":"7","filetype":"1","type":"0","source":"2"})", Kind::Plain, false, false},
        {[&] { return CMDs::CMD_do_upload(d, "http://u", "sig", "pol", "/tmp/f.m4r"); }, "do_upload", "",
            Kind::PostWithUrl, false, false},
    };
    for (const auto& c : cases) {
        // The row's call runs here, one row at a time. The handle lasts for one pass only, so the
        // helpers have to get their answers later without the test holding them.
        const auto helper = c.call();
        ASSERT_TRUE(helper) << c.service;
        EXPECT_EQ(helper->service(), c.service);
        EXPECT_EQ(helper->arguments(), c.args) << c.service;
        EXPECT_EQ(helper->startKind(), c.kind) << c.service;
        EXPECT_EQ(helper->isCache(), c.isCache) << c.service;
        EXPECT_EQ(helper->hasCache(), c.hasCache) << c.service;
        // Only the set_userinfo row has this kind. Its "+", "/" and "=" must come through
        // unescaped.
        if (c.kind == Kind::BaseData) {
            EXPECT_EQ(helper->baseData(), "QUJD+/==");
        }
        // Compared as a std::string, since == on the plain pointer would compare addresses and not
        // text.
        if (std::string(c.service) == "get_recommend") {
            EXPECT_EQ(helper->position(), "4,5");
        }
    }
    // Lets the pending answers arrive before they are counted.
    fnd::RunLoop::main().runUntilIdle();
    // Offline, each started call is answered once with nothing; the prepared upload sends nothing.
    EXPECT_EQ(recorder->replies.size(), std::size(cases) - 1);
    // Hit counts cannot be negative, so a sum of 0 means that none of the three was reached.
    EXPECT_EQ(service->hits("check_in") + service->hits("login") + service->hits("get_partlist"), 0);
}

TEST_F(CMDsTest, TheStatisticsUploadKeepsItselfUntilItsReplyAndNoLonger)
{
    // Weak on purpose: a shared pointer held here would keep the upload alive and make the expiry
    // check below fail.
    std::weak_ptr<CMDHelper> upload;
    std::string args;
    // The call returns no helper, so the reply is the one moment when the test can get at it. Both
    // locals are captured by reference and are valid only within this test body.
    recorder->onReply = [&](CMDHelper* helper) {
        upload = helper->weak_from_this();
        args = helper->arguments();
    };
    CMDs::CMD_record_point_upload(recorder, 200);
    ASSERT_TRUE(waitForReplies());
    EXPECT_EQ(recorder->replies[0].cmd, "record_point_upload");
    EXPECT_EQ(recorder->replies[0].data["code"].intValue(), 1);
    // This template has a blank after each comma, and the text is compared exactly.
    EXPECT_EQ(args,
        R"({"machine":"iPhone_4.3.3", "ver":")" + fnd::Bundle::main().version()
            + R"(", "user_state":"0", "point":"200"})");
    // A weak pointer that was never set counts as expired too; the args comparison above is what
    // proves that the callback ran.
    EXPECT_TRUE(upload.expired());
    // The same arguments as the service received them, so the encoding on the way is covered as
    // well as the text built by the helper.
    const auto request = service->lastRequest("record_point_upload");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->args.at("point"), "200");
    EXPECT_EQ(request->args.at("user_state"), "0");
}

TEST_F(CMDsTest, TheStartOfTheMainRoadAgainstTheService)
{
    // The four handles are kept so that the connections can be cancelled at the end.
    auto checkIn = CMDs::CMD_check_in(recorder, std::nullopt);
    auto login = CMDs::CMD_login(recorder, 1, "", "", "", 1);
    auto recommend = CMDs::CMD_get_recommend(recorder, "4,5", false, true);
    auto categories = CMDs::CMD_get_partlist(recorder, "-1", -1, 1, 2, -1, -1, 0, -1, false, true);
    ASSERT_TRUE(waitForReplies(4));
    // Keyed by service name, so the checks do not depend on the order in which the four replies
    // arrive.
    std::map<std::string, fnd::Value> byService;
    for (const auto& reply : recorder->replies) {
        EXPECT_EQ(reply.data["code"].intValue(), 1) << reply.cmd;
        byService[reply.cmd] = reply.data["data"];
    }
    EXPECT_TRUE(byService["check_in"].has("isupdate"));
    // A missing uid and an empty one both fail here, as value_or turns the first into the second.
    EXPECT_FALSE(UserInfo().initByJson(byService["login"]).uid().value_or("").empty());
    EXPECT_GT(byService["get_recommend"]["list"].size(), 0u);
    EXPECT_GT(byService["get_partlist"]["list"].size(), 0u);
    // The call passed -1 as records, and the list must then hold as many entries as total_count
    // states. The cast avoids comparing a signed with an unsigned number.
    EXPECT_EQ(static_cast<int>(byService["get_partlist"]["list"].size()),
        byService["get_partlist"]["total_count"].intValue());
    // Asked last, once the four replies are in, so it covers all of their requests.
    EXPECT_EQ(service->refusals(), 0);
    for (const auto& helper : {checkIn, login, recommend, categories})
        helper->cancelConnect();
}

} // namespace
