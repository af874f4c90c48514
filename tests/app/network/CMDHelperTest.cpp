/*
 * Runs CMDHelper calls against a test service and checks where the answer comes from: the network,
 * the cache file or nowhere. A call reports to the recorder on a later turn of the run loop, so
 * replies may be read only after waitForReplies(). Call, Call_refDate and Call_baseData are the
 * three ways to start one. Loops reuse one recorder, one service and one cache file, so each round
 * first clears or replaces what the previous one left.
 */
#include "network/CMDHelper.h"

#include "app/network/ReferenceSigner.h"
#include "app/network/ServiceFixture.h"
#include "common/Notices.h"
#include "model/Global.h"
#include "model/UserInfo.h"
#include "network/setUtil.h"
#include "support/TestServer.h"

#include "foundation/DateFormat.h"
#include "foundation/Files.h"
#include "foundation/Json.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "foundation/Strings.h"
#include "ui/Application.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

using nettest::Recorder;

// The spelling counts, not just the meaning: even one added space would change the digest and so
// the cache file's name, and the constant below would have to follow.
constexpr const char* kRecommend = R"({"position":"2"})";
// MD5 of "get_recommend_" + kRecommend, by md5sum.
constexpr const char* kRecommendCache = "565E6B7E6104B7FE5296ACF819016159";
// The code 1 makes this a valid success that the cache may deliver. The msg tells it apart from an
// answer of the service.
constexpr const char* kPlanted = R"({"code":1,"msg":"planted","data":{"list":[]}})";

class CMDHelperTest : public nettest::ServiceFixture {
protected:
    void SetUp() override
    {
        nettest::ServiceFixture::SetUp();
        // The count is static and may already be above zero, so tests look at the difference from
        // this start.
        m_activityAtStart = NetworkActivity::count();
    }

    // hasCache says whether the call has a cache file at all; isCache asks for that file to be
    // tried before the network. With hasCache false, isCache has no effect.
    std::shared_ptr<CMDHelper> recommend(bool isCache, bool hasCache)
    {
        auto helper = CMDHelper::create();
        helper->Call("get_recommend", kRecommend, recorder, isCache, hasCache);
        return helper;
    }
    std::string recommendCache() const { return cacheFile(kRecommendCache); }
    int hits() const { return service->hits("get_recommend"); }
    // The indicator's holders added since the test began.
    int activity() const { return NetworkActivity::count() - m_activityAtStart; }

private:
    int m_activityAtStart {0};
};

TEST_F(CMDHelperTest, ACodeOneReplyIsKeptByteForByteAndAnswersTheNextCall)
{
    auto first = recommend(false, true);
    EXPECT_TRUE(recorder->replies.empty()) << "never told inside the call";
    ASSERT_TRUE(waitForReplies());
    // This is a copy on purpose: the second reply makes the vector grow, which can move its
    // elements and leave a reference dangling.
    const auto reply = recorder->replies[0];
    EXPECT_EQ(reply.helper, first.get());
    EXPECT_EQ(reply.cmd, "get_recommend");
    EXPECT_EQ(reply.data["code"].intValue(), 1);
    EXPECT_GT(reply.data["data"]["list"].size(), 0u);
    EXPECT_EQ(first->position(), "2");
    EXPECT_EQ(first->cacheFileName2(), std::string("MirdalSetupF_Caches/Cache/") + kRecommendCache + ".json");
    const auto kept = readFile(recommendCache());
    ASSERT_TRUE(kept);
    // The file is compared with the raw body of a direct request, so parsing and writing the JSON
    // anew would fail here if it changed a single byte.
    EXPECT_EQ(*kept, fetch(CMDHelper::getVelquinCMDUri("get_recommend", kRecommend)));
    first->cancelConnect();
    // Taken after the direct fetch above, so that only the second call could raise the count.
    const int hitsBefore = hits();

    auto second = recommend(true, true);
    EXPECT_EQ(recorder->replies.size(), 1u) << "a cache answer comes later too";
    fnd::RunLoop::main().runUntilIdle();
    ASSERT_EQ(recorder->replies.size(), 2u);
    EXPECT_EQ(recorder->replies[1].helper, second.get());
    EXPECT_EQ(recorder->replies[1].data, reply.data);
    EXPECT_EQ(hits(), hitsBefore) << "the second call never reached the service";
}

TEST_F(CMDHelperTest, OfflineTheCacheAnswersSilentlyOrNothingDoesAndTheUserIsTold)
{
    struct Case {
        bool cacheFile;
        bool delivered;
        bool offlineNotice;
    };
    for (const Case c : {Case {true, true, false}, Case {false, false, true}}) {
        SCOPED_TRACE(c.cacheFile);
        recorder->replies.clear();
        fnd::files::remove(recommendCache());
        if (c.cacheFile)
            writeFile(recommendCache(), kPlanted);
        setOnline(false);
        // isCache is false, so the call does not ask for the cache first. Offline, the file is
        // used all the same, because nothing else could answer.
        auto helper = recommend(false, true);
        ASSERT_TRUE(waitForReplies());
        // Without a cache file the delegate is still called, but with null data, from which msg
        // reads as an empty text.
        EXPECT_EQ(recorder->replies[0].data["msg"].stringValue(), c.delivered ? "planted" : "");
        EXPECT_EQ(recorder->replies[0].data.isNull(), !c.delivered);
        EXPECT_EQ(toastShowing(), c.offlineNotice);
        EXPECT_EQ(toastText(), c.offlineNotice ? "您当前处于离线状态" : "");
        advance(3); // the notice hides itself
    }
    EXPECT_EQ(hits(), 0);
}

TEST_F(CMDHelperTest, AFailedTransferFallsBackToTheCacheFile)
{
    struct Case {
        catsvc::Fault fault;
        bool planted;
        bool hasCache;
        bool delivered;
    };
    catsvc::Fault status500;
    status500.httpStatus = 500;
    catsvc::Fault status404;
    status404.httpStatus = 404;
    const Case cases[] = {
        {status500, true, true, true},
        {status404, true, true, true},
        {status500, false, true, false},
        // A call that keeps no cache file never reads one, also not now.
        {status500, true, false, false},
    };
    for (const auto& c : cases) {
        // Packs the row into one number for the failure text: status 500, planted and with cache
        // gives 5000 + 2 + 1 = 5003, and the last row, which keeps no cache, gives 5002.
        SCOPED_TRACE(c.fault.httpStatus * 10 + c.planted * 2 + c.hasCache);
        recorder->replies.clear();
        service->setFault("get_recommend", c.fault);
        fnd::files::remove(recommendCache());
        if (c.planted)
            writeFile(recommendCache(), kPlanted);
        // Reset for each row, so that the check after the answer speaks of this row's failure and
        // not of an earlier one.
        setUtil::setError_counts(false);
        auto helper = recommend(false, c.hasCache);
        // The notice shows between the failure and the answer, which hides it again.
        const auto noticed = [&] { return toastText() == "您的网络有问题"; };
        // Waiting also stops at a reply, so a notice that never came fails the test at once. The
        // second noticed() then tells which of the two ended the wait.
        EXPECT_TRUE(spinUntil([&] { return noticed() || !recorder->replies.empty(); }) && noticed());
        ASSERT_TRUE(waitForReplies());
        EXPECT_EQ(recorder->replies[0].data["msg"].stringValue(), c.delivered ? "planted" : "");
        EXPECT_EQ(recorder->replies[0].data.isNull(), !c.delivered);
        EXPECT_TRUE(setUtil::isFirst_netError());
        // A failed transfer must neither overwrite nor remove the file it falls back to, and must
        // not create one where there was none.
        EXPECT_EQ(
            readFile(recommendCache()), c.planted ? std::optional<std::string>(kPlanted) : std::nullopt);
        EXPECT_EQ(activity(), 0);
        advance(3);
    }
    // A service that cannot be reached fails the same way.
    recorder->replies.clear();
    writeFile(recommendCache(), kPlanted);
    // With the service stopped there is no HTTP status at all, unlike in the rows above, yet the
    // planted file must still be delivered.
    service->stop();
    auto helper = recommend(false, true);
    ASSERT_TRUE(waitForReplies());
    EXPECT_EQ(recorder->replies[0].data["msg"].stringValue(), "planted");
}

TEST_F(CMDHelperTest, RepliesThatAreNoSuccessAreDeliveredAsTheyAreAndNeverKept)
{
    struct Case {
        catsvc::FaultBody body;
        std::optional<int> code;
        bool delivered;
    };
    // A JSON object with code 0 reaches the delegate whole, so the caller can read the code. Text
    // that is not JSON and a JSON array both arrive as null, since a reply has to be an object.
    const Case cases[] = {
        {catsvc::FaultBody::Reply, 0, true},
        {catsvc::FaultBody::NotJson, std::nullopt, false},
        {catsvc::FaultBody::JsonArray, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.body));
        recorder->replies.clear();
        catsvc::Fault fault;
        fault.body = c.body;
        fault.replyCode = c.code;
        service->setFault("get_recommend", fault);
        auto helper = recommend(false, true);
        ASSERT_TRUE(waitForReplies());
        EXPECT_EQ(recorder->replies[0].data.isNull(), !c.delivered);
        if (c.delivered) {
            EXPECT_EQ(recorder->replies[0].data["code"].intValue(), 0);
        }
        // A kept code 0 would be handed out again by later calls as if it were a good answer.
        EXPECT_FALSE(fnd::files::exists(recommendCache()));
    }
}

TEST_F(CMDHelperTest, ACacheFileThatHoldsNoSuccessIsRemovedAndCountsAsMissing)
{
    // In turn: an empty file, text that is not JSON, an array, an object without a code, a reply
    // with code 0, and bytes that are not valid UTF-8.
    const char* contents[] = {"", "garbage", "[1,2]", "{}", R"({"code":0,"msg":"","data":null})", "\xff\xfe"};
    for (const bool online : {true, false}) {
        setOnline(online);
        for (const char* content : contents) {
            SCOPED_TRACE(std::string(online ? "online " : "offline ") + content);
            recorder->replies.clear();
            service->resetHits();
            writeFile(recommendCache(), content);
            // The cache is asked for first. Online, the useless file leads to exactly one request,
            // whose answer replaces it; offline, the file is removed and the delegate gets null.
            auto helper = recommend(true, true);
            ASSERT_TRUE(waitForReplies());
            if (online) {
                EXPECT_EQ(recorder->replies[0].data["code"].intValue(), 1);
                EXPECT_EQ(hits(), 1);
                EXPECT_NE(readFile(recommendCache()), std::optional<std::string>(content));
            } else {
                EXPECT_TRUE(recorder->replies[0].data.isNull());
                EXPECT_FALSE(fnd::files::exists(recommendCache()));
            }
        }
    }
}

TEST_F(CMDHelperTest, TheDatedStartTakesTheCacheOnlyWhenWrittenSinceTheDate)
{
    const double ref = 1300000500.0;
    struct Case {
        // Seconds by which the file is older than the reference date; a negative number means that
        // it was written later.
        double writtenBefore;
        bool noDate;
        bool fromCache;
    };
    // Half a second too early still counts as fresh, two seconds do not. Without a date the age is
    // ignored, so even a file an hour old is taken.
    const Case cases[]
        = {{0.5, false, true}, {2.0, false, false}, {-10.0, false, true}, {3600.0, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.writtenBefore);
        recorder->replies.clear();
        service->resetHits();
        writeFile(recommendCache(), kPlanted);
        ASSERT_TRUE(support::setModificationTime(recommendCache(), ref - c.writtenBefore));
        auto helper = CMDHelper::create();
        helper->Call_refDate("get_recommend", kRecommend, recorder,
            c.noDate ? std::nullopt : std::optional(fnd::Date {ref}), true);
        EXPECT_EQ(helper->startKind(), CMDHelper::StartKind::Dated);
        // The choice between file and network is already made when the start returns, before any
        // answer arrives.
        EXPECT_EQ(helper->isCache(), c.fromCache);
        ASSERT_TRUE(waitForReplies());
        EXPECT_EQ(recorder->replies[0].data["msg"].stringValue() == "planted", c.fromCache);
        EXPECT_EQ(hits(), c.fromCache ? 0 : 1);
    }
}

TEST_F(CMDHelperTest, ACallWithoutCacheNeitherReadsNorWritesOne)
{
    writeFile(recommendCache(), kPlanted);
    // isCache is true here, but with hasCache false it must be ignored: there is no file name, and
    // the request goes to the service.
    auto helper = recommend(true, false);
    EXPECT_FALSE(helper->cacheFileName2());
    ASSERT_TRUE(waitForReplies());
    EXPECT_NE(recorder->replies[0].data["msg"].stringValue(), "planted");
    EXPECT_EQ(hits(), 1);
    // The service's answer was a success and would normally be kept. The planted text must still
    // be there, unchanged.
    EXPECT_EQ(readFile(recommendCache()), std::optional<std::string>(kPlanted));
}

TEST_F(CMDHelperTest, TheLoadingNoticeShowsForPageCallsAndTheAnswerHidesIt)
{
    struct Case {
        const char* service;
        const char* args;
        bool shownWhileLoading;
        bool hiddenByTheAnswer;
    };
    const Case cases[] = {
        {"get_recommend", kRecommend, true, true},
        {"get_partlist", R"({"superiorid":"-1","childobjtype":"2"})", true, true},
        {"check_in", R"({"ver":"2.0"})", false, true},
        {"login", R"({"type":"1","autoregister":"1"})", false, true},
        {"get_message", R"({"datetime":"0","aid":"13"})", false, true},
        // The statistics upload leaves whatever notice a page shows.
        {"record_point_upload", R"({"point":"1"})", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.service);
        recorder->replies.clear();
        // Shows another notice and takes it down again, so that a text left from the previous row
        // cannot be mistaken for this call's own.
        Notices::showLoading(false, "别的", false);
        Notices::hiddeLoad_anyway();
        auto helper = CMDHelper::create();
        helper->Call(c.service, c.args, recorder, false, false);
        EXPECT_EQ(toastText(), c.shownWhileLoading ? "正在获取数据..." : "");
        // Puts a notice up again before the answer, so there is something to hide even for the
        // services that show none themselves. Otherwise the last check would pass without the
        // answer doing anything.
        Notices::showLoading(false, c.shownWhileLoading ? "正在获取数据..." : "别的", false);
        ASSERT_TRUE(waitForReplies());
        EXPECT_EQ(toastShowing(), !c.hiddenByTheAnswer);
    }
}

TEST_F(CMDHelperTest, ServicesThatChangeSomethingNeverKeepTheirReply)
{
    struct Case {
        const char* service;
        const char* args;
    };
    const Case cases[] = {
        {"set_userinfo", R"({"nickname":"n","headtype":"22"})"},
        {"setting_user_crbt", R"({"ringid":"101","type":"1","caller":"","isdefault":"1"})"},
        {"upload_userring", R"({"url":"u","title":"t","introduction":"i","type":"1","ispublic":"0"})"},
        {"feedback", R"({"content":"好", "ver":"1.0"})"},
        {"login", R"({"type":"1","user":"","password":"","token":"","autoregister":"1"})"},
        {"send_vcode", R"({"mobile":"13800000000"})"},
        {"record_point_upload", R"({"machine":"iPhone_4.3.3", "ver":"2.0", "user_state":"0", "point":"1"})"},
    };
    std::vector<std::shared_ptr<CMDHelper>> helpers;
    for (const auto& c : cases) {
        auto helper = CMDHelper::create();
        // Both cache flags are asked for, and the helper must switch both off because of the
        // service's name. Reading such a call from a file would skip the change it is meant to
        // make.
        helper->Call(c.service, c.args, recorder, true, true);
        EXPECT_FALSE(helper->hasCache()) << c.service;
        EXPECT_FALSE(helper->isCache()) << c.service;
        EXPECT_FALSE(helper->cacheFileName2()) << c.service;
        // Holds the helpers until the replies are in, as all these calls run at the same time.
        helpers.push_back(helper);
    }
    ASSERT_TRUE(waitForReplies(std::size(cases)));
    int successes = 0;
    for (const auto& reply : recorder->replies)
        successes += reply.data["code"].intValue() == 1;
    EXPECT_GE(successes, 4) << "successful replies, which would otherwise be kept";
    // Cutting a sample path at its last slash gives the folder of the cache files, so the check
    // finds a kept reply under any name.
    const std::string folder = cacheFile("x").substr(0, cacheFile("x").rfind('/'));
    EXPECT_TRUE(fnd::files::list(folder).empty());
}

TEST_F(CMDHelperTest, AStalledBodyFailsAfterThirtyIdleSeconds)
{
    catsvc::Fault stall;
    stall.stallAt = 10;
    service->setFault("get_recommend", stall);
    auto helper = recommend(false, false);
    // The first ten bytes must have arrived before the clock is moved, because the idle time
    // counts from the last data.
    ASSERT_TRUE(spinUntil([&] { return helper->receivedBytes().size() == 10; }));
    EXPECT_EQ(activity(), 1);
    EXPECT_TRUE(ui::Application::shared().isNetworkActivityIndicatorVisible());
    // 29.9 seconds stay just below the limit of thirty, and the 0.2 that follow bring the total to
    // 30.1.
    advance(29.9);
    EXPECT_TRUE(recorder->replies.empty());
    advance(0.2);
    ASSERT_TRUE(waitForReplies());
    EXPECT_TRUE(recorder->replies[0].data.isNull());
    EXPECT_FALSE(helper->isConnecting());
    EXPECT_EQ(activity(), 0);
    EXPECT_FALSE(ui::Application::shared().isNetworkActivityIndicatorVisible());
    // Lets go of the reply that the service is still holding back.
    service->releaseStalls();
}

TEST_F(CMDHelperTest, ASlowDripIsNoIdleTransfer)
{
    const auto body = fetch(CMDHelper::getVelquinCMDUri("get_recommend", kRecommend));
    ASSERT_GT(body.size(), 40u);
    catsvc::Fault drip;
    // Cuts the body into four pieces at most: 100 bytes would give pieces of 26, 26, 26 and 22.
    drip.dripBytes = static_cast<int>(body.size() / 4 + 1);
    drip.dripIntervalMs = 0;
    service->setFault("get_recommend", drip);
    auto helper = recommend(false, false);
    double idle = 0;
    for (int piece = 0; piece < 8 && recorder->replies.empty(); ++piece) {
        const auto had = helper->receivedBytes().size();
        // Waits for the piece to arrive before time moves on. The reply ends the wait as well,
        // since after the last piece no more bytes come.
        ASSERT_TRUE(
            spinUntil([&] { return helper->receivedBytes().size() > had || !recorder->replies.empty(); }));
        // Twenty seconds are below the limit, but two such pauses make forty. The call survives
        // only if each piece starts the idle time anew.
        advance(20);
        idle += 20;
        service->releaseDrips(1);
    }
    ASSERT_TRUE(waitForReplies());
    // Makes sure that the pauses really added up to more than the limit; otherwise the success
    // below would prove nothing.
    EXPECT_GT(idle, 30);
    EXPECT_EQ(recorder->replies[0].data["code"].intValue(), 1);
}

TEST_F(CMDHelperTest, AnEndedCallIsNeverAnswered)
{
    // Each stage ends the call at another point of its life; the object must then go quietly.
    enum class Stage { JustStarted, AnswerQueuedOffline, AnswerQueuedFromCache, MidTransfer };
    for (const Stage stage :
        {Stage::JustStarted, Stage::AnswerQueuedOffline, Stage::AnswerQueuedFromCache, Stage::MidTransfer}) {
        SCOPED_TRACE(static_cast<int>(stage));
        setOnline(stage != Stage::AnswerQueuedOffline);
        fnd::files::remove(recommendCache());
        if (stage == Stage::AnswerQueuedFromCache)
            writeFile(recommendCache(), kPlanted);
        catsvc::Fault stall;
        stall.stallAt = 10;
        if (stage == Stage::MidTransfer)
            service->setFault("get_recommend", stall);
        else
            service->clearFaults();
        // The same start serves all stages: with a planted file the cache answers, without one the
        // call goes to the network, or offline gets an empty answer.
        auto helper = recommend(true, true);
        std::weak_ptr<CMDHelper> weak = helper;
        if (stage == Stage::MidTransfer) {
            ASSERT_TRUE(spinUntil([&] { return helper->receivedBytes().size() == 10; }));
        }
        helper->cancelConnect();
        // Ending a call twice must do no harm, as an owner may not know that it has ended already.
        helper->cancelConnect();
        EXPECT_TRUE(helper->isEnded());
        // Gives up the test's own reference first, so that the weak pointer below shows whether a
        // timer or a queued answer still holds the call.
        helper.reset();
        // Sixty seconds are well past the idle limit of thirty, so a timer left running would have
        // fired by then.
        advance(60);
        fnd::RunLoop::main().runUntilIdle();
        EXPECT_TRUE(weak.expired()) << "nothing holds an ended call once its queued answer is dropped";
        EXPECT_TRUE(recorder->replies.empty());
        EXPECT_EQ(activity(), 0);
        service->releaseStalls();
    }
}

TEST_F(CMDHelperTest, TheDelegateMayEndAndLetGoOfTheCallInsideItsCallback)
{
    auto helper = recommend(false, true);
    std::weak_ptr<CMDHelper> weak = helper;
    // helper is captured by reference, so the callback drops the test's own pointer while the call
    // is still delivering. Something else has to hold the object until the callback returns, or
    // the lines after the reset would use freed memory.
    recorder->onReply = [&](CMDHelper* h) {
        h->cancelConnect();
        helper.reset();
        // Still alive until the callback returns.
        EXPECT_FALSE(weak.expired());
        EXPECT_EQ(h->service(), "get_recommend");
    };
    ASSERT_TRUE(waitForReplies());
    EXPECT_TRUE(weak.expired());
}

TEST_F(CMDHelperTest, ADelegateThatIsGoneIsNotTold)
{
    auto helper = recommend(false, false);
    std::weak_ptr<Recorder> gone = recorder;
    recorder.reset();
    // No reply can be recorded here, so the end of the connection is what the test waits for.
    ASSERT_TRUE(spinUntil([&] { return !helper->isConnecting(); }));
    fnd::RunLoop::main().runUntilIdle();
    // The call must not keep its delegate alive. The request itself still goes out, as the one hit
    // shows.
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(hits(), 1);
    recorder = std::make_shared<Recorder>();
}

TEST_F(CMDHelperTest, APostSendsTheSignedFieldsAsAFormBodyWithItsExtraField)
{
    // A plain server shows exactly what went out.
    support::TestServer server;
    server.post("/velquin/phone.htm", [](const support::TestRequest&) {
        return support::TestReply::text(
            R"({"code":1,"msg":"","data":{"picpath":"p"}})", 200, "application/json");
    });
    // The address is read from the settings, so changing it before the call is enough to send the
    // request to this server.
    fnd::Settings::shared().set("ServiceAddress", server.baseAddress());

    // Base64 carries "+", "/" and "="; it is long enough to go out in several pieces.
    std::string picture;
    // Adds pieces such as "ab+/c0=" and "ab+/c1=" until the text reaches 200000 characters. The
    // running number makes lost or swapped parts visible.
    for (int i = 0; picture.size() < 200000; ++i)
        picture += "ab+/c" + std::to_string(i) + "=";
    const std::string args = R"({"istruemobile":"1","nickname":"a&b","headtype":"21","btype":"0"})";
    // Stops the clock at a known moment: these seconds become the 1300000000123 milliseconds given
    // to the reference signer below, and the time is part of what is signed.
    env().setWallTime(1300000000.123);
    auto helper = CMDHelper::create();
    helper->Call_baseData("set_userinfo", args, recorder, picture, false, false);
    EXPECT_EQ(helper->startKind(), CMDHelper::StartKind::BaseData);
    ASSERT_TRUE(waitForReplies());
    const auto seen = server.last();
    ASSERT_TRUE(seen);

    // The body as the service reads it, built without our signer or escaper.
    const auto& settings = fnd::Settings::shared();
    // With an extra field the reference signer gives the form body instead of an address, which is
    // why the address is left empty. The 0 stands for nobody signed in.
    const auto reference = signtest::reference(
        {"", settings.string("ApplicationID"), Global::getDeviceIdentifier(), "1300000000123",
            settings.string("RequestHashKey")},
        {{"set_userinfo", args, 0, std::pair<std::string, std::string>("headpic", picture)}}, root().path());
    ASSERT_EQ(reference.size(), 1u);
    const std::string& expectedBody = reference[0];
    EXPECT_EQ(seen->method, "POST");
    EXPECT_EQ(seen->target, "/velquin/phone.htm");
    EXPECT_EQ(seen->body.size(), expectedBody.size());
    // Compared as a plain condition, so that a mismatch does not print two texts of over 200000
    // characters.
    EXPECT_TRUE(seen->body == expectedBody) << "the body differs";
    EXPECT_EQ(seen->headerValue("Content-Type"), "application/x-www-form-urlencoded");
    // HTTP clients may announce a large body with this header and wait for the server's consent;
    // the request must go out without it.
    EXPECT_FALSE(seen->header("Expect"));
    EXPECT_EQ(recorder->replies[0].data["data"]["picpath"].stringValue(), "p");
    ASSERT_FALSE(recorder->uploads.empty());
    EXPECT_EQ(recorder->uploads.back().service, "set_userinfo");
    // The last progress report has to cover the whole escaped body, which is longer than the
    // picture alone.
    EXPECT_EQ(recorder->uploads.back().sent, static_cast<std::int32_t>(expectedBody.size()));
    EXPECT_EQ(recorder->uploads.back().total, static_cast<std::int32_t>(expectedBody.size()));
    // Progress may repeat a value but must not go back.
    for (size_t i = 1; i < recorder->uploads.size(); ++i)
        EXPECT_LE(recorder->uploads[i - 1].sent, recorder->uploads[i].sent);
}

TEST_F(CMDHelperTest, TheServiceAcceptsAPostAndReadsItsExtraField)
{
    // The service keeps profiles of signed-in users only.
    auto login = CMDHelper::create();
    login->Call("login", R"({"type":"1","user":"","password":"","token":"","autoregister":"1"})", recorder,
        false, false);
    ASSERT_TRUE(waitForReplies());
    auto user = std::make_shared<UserInfo>();
    user->initByJson(recorder->replies[0].data["data"]);
    // Stops here if the login gave no uid, because the profile call would then fail for a reason
    // that has nothing to do with the form body.
    ASSERT_NE(user->uid().value_or(""), "");
    // Has to come before the second call, whose signed fields take the uid from the global user.
    Global::setUserInfo(user);
    recorder->replies.clear();

    // Contains "+", "/" and "=". An unescaped "+" would reach the service as a space, and the
    // comparison below would fail.
    const std::string picture = "iVBORw0KGgo+/A==";
    auto helper = CMDHelper::create();
    helper->Call_baseData("set_userinfo",
        R"({"istruemobile":"0","nickname":"好 友","email":"a@b.c","mobile":"","headtype":"22","picformat":"png","btype":"0"})",
        recorder, picture, false, false);
    ASSERT_TRUE(waitForReplies());
    EXPECT_EQ(recorder->replies[0].data["code"].intValue(), 1);
    const auto request = service->lastRequest("set_userinfo");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->extraName, "headpic");
    EXPECT_EQ(request->extraValue, picture);
    EXPECT_EQ(request->args.at("nickname"), "好 友");
    // Covers the login as well: the service turned down neither of the two requests.
    EXPECT_EQ(service->refusals(), 0);
}

} // namespace
