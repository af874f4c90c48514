#include "network/CMDHelper.h"

#include "app/network/ReferenceSigner.h"

#include "model/Global.h"
#include "model/UserInfo.h"
#include "support/TestRoot.h"

#include "foundation/DateFormat.h"
#include "foundation/Strings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* service;
    const char* args;
    const char* uid;
    const char* hash; // checked with md5sum over the raw values and the key
};

class CMDHelperSigningTest : public support::DeviceTest {
protected:
    fnd::Dictionary settingsOverrides() const override
    {
        return {{"ServiceAddress", "http://127.0.0.1:18080"}, {"ApplicationID", "13"},
            {"RequestHashKey", "K8K8K8K8"}, {"DeviceIdentifier", "DEV-0001"}};
    }
    void SetUp() override
    {
        support::DeviceTest::SetUp();
        env().setWallTime(1300000000.123);
    }

    static void signIn(const char* uid)
    {
        if (!uid) {
            Global::setUserInfo(nullptr);
            return;
        }
        auto user = std::make_shared<UserInfo>();
        user->setUid(std::string(uid));
        Global::setUserInfo(user);
    }

    // The reference addresses of the cases, one per line.
    std::vector<std::string> reference(const std::vector<Case>& cases)
    {
        std::vector<signtest::Call> calls;
        for (const auto& c : cases)
            calls.push_back({c.service, c.args, c.uid ? fnd::intValue(c.uid) : 0, std::nullopt});
        return signtest::reference(
            {"http://127.0.0.1:18080", "13", "DEV-0001", "1300000000123", "K8K8K8K8"}, calls, root().path());
    }
};

TEST_F(CMDHelperSigningTest, AddressesAndHashesMatchAnIndependentSigner)
{
    const std::vector<Case> cases = {
        // "key" and every other value escaped alike; the first key "appid".
        {"search_content",
            R"({"key":"a b&c+d/e?f=g","keytype":"1","restype":"1","start":"0","records":"20"})", nullptr,
            "0861692BB584F671B0E9068267F15B24"},
        // The first key is "aid".
        {"get_message", R"({"datetime":"1300000000000","aid":"13"})", nullptr,
            "E3E3D7DB44958761ED0383D55959850A"},
        // The first key's value needs escaping too.
        {"get_ringinfo", R"({"aaa":"1 2&3=4","ringid":"5"})", nullptr, "B8D15EBE6E5C305F695AF6FDD48055F7"},
        // "_" sorts before "c": user_state before usercode.
        {"record_point_upload", R"({"machine":"iPhone_4.3", "ver":"1.0", "user_state":"0", "point":"200"})",
            nullptr, "38553C78454ED5D09C172416136F4860"},
        // A "+" that a form decoder would turn into a space, an empty value, time1 < time2 < timespan.
        {"check_in",
            R"({"ver":"1.0","token":"","time1":"2011-03-13 15:06:40","time2":"","mobile":"+86 138 0000 0000","sysinfo":"zh-Hans"})",
            nullptr, "42A7DFA6AA7B7BD68BF0FF3277B87A48"},
        // Non-ASCII and "&", "=", "?", "/", "#", "%" in an ordinary value; uid a signed-in number.
        {"feedback", R"({"content":"a b&c+d/e?f=g #%好", "ver":"1.0"})", "4321",
            "042C2E3E57956EEB00D04857DDB4AC08"},
        // A quote inside valid JSON stays a quote.
        {"feedback", R"({"content":"O'Brien", "ver":"1.0"})", nullptr, "AAF73E10DF0C3DD6CC361D85586E6A58"},
        {"feedback", R"({"content":"say \"hi\"", "ver":"1.0"})", nullptr, "51AC12DBF84D56209987EAF579D8BC3D"},
        // Single-quoted text is read after the replacement; a number is signed as "%d".
        {"A.S.3", "{'objIDs':'7','objType':0,'outs':'time'}", nullptr, "56818556FE71F267AF6449FBFF93342D"},
        // Not JSON at all: only the fields the request adds.
        {"feedback", "not json", nullptr, "CFF422B9F2AAC7F7ECB4A68EFE7CCBE9"},
        // The added fields replace the caller's.
        {"get_ringinfo", R"({"ringid":"5","uid":"99","appid":"7","service":"x"})", "4321",
            "FB46EB7CCBF7008C74BF8E079A6514B5"},
    };
    const auto expected = reference(cases);
    ASSERT_EQ(expected.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        signIn(cases[i].uid);
        const std::string url = CMDHelper::getVelquinCMDUri(cases[i].service, cases[i].args);
        EXPECT_EQ(url, expected[i]) << cases[i].args;
        EXPECT_TRUE(url.ends_with(std::string("&hash=") + cases[i].hash)) << url;
    }
}

TEST_F(CMDHelperSigningTest, ExactAddressOfAValueThatCouldSplitTheQuery)
{
    signIn("4321");
    EXPECT_EQ(CMDHelper::getVelquinCMDUri("feedback", R"({"content":"a&uid=1", "ver":"1.0"})"),
        "http://127.0.0.1:18080/velquin/phone.htm?appid=13&cid=0&content=a%26uid%3D1&service=feedback"
        "&timespan=1300000000123&uid=4321&usercode=DEV-0001&ver=1.0&hash=6366CA87A9BA7B669C18786BB7E06740");
    EXPECT_EQ(CMDHelper::getMD5("abc"), "900150983CD24FB0D6963F7D28E17F72");
}

} // namespace
