// Replies carry what the pages read, from the catalogue, paged by the command's own arguments.

#include "ServiceTestSupport.h"

#include <set>

using nlohmann::json;

namespace cattest {
namespace {

// Adds nothing to ServiceTest; it only gives these tests a suite name of their own.
class CommandsTest : public ServiceTest { };

// One request and one place to check in its reply. Several rows may repeat a request to look at
// different places.
struct ShapeCase {
    const char* service;
    std::map<std::string, std::string> args;
    const char* pointer; // JSON pointer into the reply
    json expected; // value, or for a string "type:..." the JSON type name
};

TEST_F(CommandsTest, RepliesHaveTheShapesThePagesRead)
{
    // List positions in the pointers count within the page, not the whole result. With 45 matches,
    // start 40 and records 20, the page holds five rows, so /data/list/4 is the last match. With
    // start 2 and records 3, /data/list/2 is the fifth match overall.
    const ShapeCase cases[] = {
        {"check_in", {{"ver", "2.0"}}, "/code", 1},
        {"check_in", {{"ver", "2.0"}}, "/data/isupdate", 0},
        {"check_in", {{"ver", "2.0"}}, "/data/updateaddress", ""},
        {"get_partlist", {{"superiorid", "-1"}, {"childobjtype", "2"}, {"records", "-1"}},
            "/data/total_count", 4},
        {"get_partlist", {{"superiorid", "-1"}, {"childobjtype", "3"}, {"records", "-1"}},
            "/data/list/0/type", 1},
        {"get_partlist", {{"superiorid", "-1"}, {"childobjtype", "4"}, {"records", "-1"}},
            "/data/list/0/partid", 301},
        {"get_partlist", {{"superiorid", "103"}, {"childobjtype", "0"}}, "/data/list/1/name", "方言段子"},
        {"get_toplist",
            {{"toptype", "1"}, {"objtype", "1"}, {"superiorid", "102"}, {"start", "0"}, {"records", "20"}},
            "/data/list/0/type", 2},
        {"get_toplist",
            {{"toptype", "1"}, {"objtype", "0"}, {"superiorid", "103"}, {"start", "0"}, {"records", "20"}},
            "/data/list/0/type", 1}, // the sub-categories come first
        {"get_toplist", {{"toptype", "1"}, {"superiorid", "999"}, {"start", "0"}, {"records", "20"}},
            "/data/total_count", 0},
        {"get_recommend", {{"position", "2"}}, "/data/list/0/type", 3},
        {"get_recommend", {{"position", "4,5"}}, "/data/total_count", 5},
        {"get_recommend", {{"position", "10,11"}}, "/data/list/2/position", 11},
        {"search_content",
            {{"key", "夏夜"}, {"keytype", "1"}, {"restype", "21"}, {"start", "0"}, {"records", "20"}},
            "/data/list/0/name", "夏夜微风"},
        {"search_content", {{"key", "节日合唱团"}, {"restype", "22"}, {"start", "0"}, {"records", "20"}},
            "/data/total_count", 8},
        {"search_content", {{"key", "节日合唱团"}, {"restype", "21"}, {"start", "2"}, {"records", "3"}},
            "/data/list/2/name", "端午龙舟"},
        {"search_content", {{"key", ""}, {"restype", "21"}}, "/data/total_count", 0},
        // A tag matches whole: "流行" tags 45 rings (none named so); "流" is no tag.
        {"search_content", {{"key", "流行"}, {"restype", "21"}, {"start", "40"}, {"records", "20"}},
            "/data/total_count", 45},
        {"search_content", {{"key", "流行"}, {"restype", "21"}, {"start", "40"}, {"records", "20"}},
            "/data/list/4/name", "夜空烟火"},
        {"search_content", {{"key", "流"}, {"restype", "21"}}, "/data/total_count", 0},
        {"get_message", {{"datetime", "0"}, {"aid", "13"}}, "/data/list/0/objid", 9004}, // newest first
        {"get_message", {{"datetime", "1700200000000"}, {"aid", "13"}}, "/data/list/0/address", ""},
        {"get_message", {{"datetime", "0"}, {"aid", "13"}}, "/data/time", "type:string"},
        {"get_message", {{"datetime", "0"}, {"aid", "99"}}, "/code", 0},
        {"send_vcode", {{"mobile", "13800000000"}}, "/data/vcode", "type:string"},
        {"send_vcode", {{"mobile", "12345"}}, "/code", 0},
        {"feedback", {{"content", "好用"}, {"ver", "2.0"}}, "/code", 1},
        {"feedback", {{"content", ""}, {"ver", "2.0"}}, "/code", 0},
        {"record_point_upload",
            {{"machine", "iPhone_4.3.3"}, {"ver", "2.0"}, {"user_state", "0"}, {"point", "200"}}, "/code", 1},
        {"get_ringinfo", {{"ringid", "1046"}}, "/data/name", "侠客行"},
        {"get_ringinfo", {{"ringid", "7"}}, "/code", 0},
        {"get_uploadurl", {{"filename", "mine.m4r"}}, "/data/policy", "type:string"},
        {"setting_user_crbt", {{"ringid", "1001"}, {"type", "1"}, {"caller", ""}, {"isdefault", "1"}},
            "/code", 1},
        {"get_userring_list", {{"state", "0"}, {"start", "0"}, {"records", "20"}}, "/data/total_count", 0},
        {"A.S.3", {{"objIDs", "1001"}, {"objType", "0"}, {"outs", "time"}}, "/list/0/time", "type:string"},
        {"I.0.6", {}, "/data/total_count", 3},
        {"I.0.6", {}, "/data/list/2/url", "tel:10086"},
        {"I.0.7", {}, "/data/list/0/id", 9001}, // the older shape: "id", the time as text
        {"I.0.7", {}, "/data/list/0/time", "type:string"},
        {"no_such_service", {}, "/code", 0},
    };
    for (const auto& c : cases) {
        json body = reply(c.service, c.args);
        // A reply that is no object ends the test here, before the pointer lookups below that rely
        // on one.
        ASSERT_TRUE(body.is_object()) << c.service;
        json::json_pointer pointer(c.pointer);
        // This has to come before the lookup: operator[] on a json that isn't const creates a
        // missing member as null, so the failure would show a null and not the missing field.
        ASSERT_TRUE(body.contains(pointer)) << c.service << " " << c.pointer << ": " << body.dump();
        const json& actual = body[pointer];
        // rfind with position 0 is a "starts with" test. An expected "type:string" is compared
        // with "type:" plus the JSON type name, for values that change from run to run, while an
        // expected "" goes to the else branch and must match exactly.
        if (c.expected.is_string() && c.expected.get<std::string>().rfind("type:", 0) == 0)
            EXPECT_EQ(std::string("type:") + actual.type_name(), c.expected.get<std::string>()) << c.service;
        else
            EXPECT_EQ(actual, c.expected) << c.service << " " << c.pointer;
        // The whole body is searched, so a leftover ${BASE} in any field fails, even if the case
        // looks at another one.
        EXPECT_EQ(body.dump().find("${BASE}"), std::string::npos) << c.service;
    }
}

TEST_F(CommandsTest, RingRowsCarryTheTrackFieldsWithAddressesOfThisService)
{
    json ring = reply("get_ringinfo", {{"ringid", "1001"}})["data"];
    // Only the presence of these fields is checked here, so a null or an empty value would pass.
    for (const char* key : {"objid", "name", "artname", "picpath", "mp3playtime", "m4rplaytime",
             "ringm4rsize", "ringdownnum", "ringtestnum", "addtime", "type", "ringsource", "trkSpid"})
        EXPECT_TRUE(ring.contains(key)) << key;
    EXPECT_EQ(ring["objid"], 1001);
    // The address is built from baseAddress() because the service's port isn't fixed in the test.
    // The request below uses the path alone, since httpGet takes the port separately.
    EXPECT_EQ(ring["picpath"], service->baseAddress() + "/pics/ring/1001.jpg");
    HttpResponse picture = httpGet(port, "/pics/ring/1001.jpg");
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.header("Content-Type"), "image/jpeg");
}

TEST_F(CommandsTest, TopListPagesBySortWithoutGapsOrRepeats)
{
    // The two values ask for the two sort orders checked below: "1" by ringdownnum and "2" by
    // addtime, both from high to low.
    for (const char* toptype : {"1", "2"}) {
        std::vector<json> rows;
        std::vector<size_t> sizes;
        // The last start lies past the 45 rows on purpose: the pages hold 20, 20, 5 and 0 rows, so
        // a start beyond the end must give an empty list and no error.
        for (const char* start : {"0", "20", "40", "60"}) {
            json data = reply("get_toplist",
                {{"toptype", toptype}, {"objtype", "1"}, {"superiorid", "101"}, {"start", start},
                    {"records", "20"}})["data"];
            // total_count is the size of the whole list and not of the page, so it stays 45 even
            // on the empty last page.
            EXPECT_EQ(data["total_count"], 45);
            sizes.push_back(data["list"].size());
            for (const auto& row : data["list"])
                rows.push_back(row);
        }
        EXPECT_EQ(sizes, (std::vector<size_t> {20, 20, 5, 0})) << toptype;
        std::set<int> ids;
        for (const auto& row : rows)
            ids.insert(row["objid"].get<int>());
        // The set drops duplicates. The pages add up to 45 rows, so 45 distinct ids mean that no
        // ring came twice and none was left out between pages.
        EXPECT_EQ(ids.size(), 45u);
        for (size_t i = 1; i < rows.size(); ++i) {
            // ringdownnum is sent as text and has to be compared as a number, since "9" would sort
            // above "10" as text. addtime is already a JSON number. Equal neighbours are allowed
            // in both orders.
            if (std::string(toptype) == "1")
                EXPECT_GE(std::stoi(rows[i - 1]["ringdownnum"].get<std::string>()),
                    std::stoi(rows[i]["ringdownnum"].get<std::string>()));
            else
                EXPECT_GE(rows[i - 1]["addtime"].get<long long>(), rows[i]["addtime"].get<long long>());
        }
    }
}

TEST_F(CommandsTest, CatalogueHoldsThreeSetupsWithManyRings)
{
    // A set, so that a ring listed under several categories counts once towards the total.
    std::set<int> rings;
    for (const char* childobjtype : {"2", "3", "4"}) {
        json categories = reply(
            "get_partlist", {{"superiorid", "-1"}, {"childobjtype", childobjtype}, {"records", "-1"}});
        ASSERT_GE(categories["data"]["list"].size(), 3u) << childobjtype;
        for (const auto& node : categories["data"]["list"]) {
            // No objtype is sent, so the reply may mix other kinds of row with the rings. The
            // check for type 2 below keeps only the rings.
            json list = reply("get_toplist",
                {{"toptype", "1"}, {"superiorid", std::to_string(node["partid"].get<int>())},
                    {"records", "-1"}});
            for (const auto& row : list["data"]["list"])
                if (row["type"] == 2)
                    rings.insert(row["objid"].get<int>());
        }
    }
    EXPECT_GE(rings.size(), 50u);
}

TEST_F(CommandsTest, LoginRegistersTheDeviceAndProfileChangesComeBack)
{
    // User and password are empty, so autoregister is what lets this login succeed and return a
    // user.
    json first = reply(
        "login", {{"type", "1"}, {"user", ""}, {"password", ""}, {"token", "t"}, {"autoregister", "1"}});
    ASSERT_EQ(first["code"], 1);
    std::string uid = first["data"]["uid"];
    EXPECT_FALSE(uid.empty());
    for (const char* key :
        {"username", "nickname", "picpath", "mobile", "email", "type", "istruemobile", "btype"})
        EXPECT_TRUE(first["data"].contains(key)) << key;
    // This login leaves out user, password and token, and must still find the uid made above
    // instead of registering a second user.
    EXPECT_EQ(
        reply("login", {{"type", "1"}, {"autoregister", "1"}})["data"]["uid"], uid); // same device, same user
    // Another usercode with autoregister 0 has no user to return, so the answer is code 0 and not
    // a fresh registration.
    EXPECT_EQ(reply("login", {{"type", "1"}, {"usercode", "OTHER"}, {"autoregister", "0"}})["code"], 0);

    // A picture whose Base64 text holds "+", "/" and line feeds, above the usual form-size limits.
    std::string jpeg = "\xFF\xD8\xFF\xE0";
    // 131 is odd, so i * 131 taken modulo 256 runs through all 256 byte values before it repeats:
    // 0, 131, 6 and so on. The picture therefore holds zero bytes and high bytes too, 12004 bytes
    // in all with the four at the front.
    for (int i = 0; i < 12000; ++i)
        jpeg.push_back(static_cast<char>((i * 131) & 0xFF));
    // Python builds the same 12004 bytes, so the formula here and in the loop above must stay the
    // same. encodebytes breaks its output after every 76 characters, which gives 16008 Base64
    // characters plus the line feeds.
    std::string base64 = runCommand("python3 -c \"import base64,sys;"
                                    "d=bytes([0xFF,0xD8,0xFF,0xE0]+[(i*131)&255 for i in range(12000)]);"
                                    "sys.stdout.write(base64.encodebytes(d).decode())\"");
    // These two checks guard the sample itself: without a "+" and a line feed in the text, the
    // upload below would no longer try the difficult characters.
    ASSERT_NE(base64.find('+'), std::string::npos);
    ASSERT_NE(base64.find('\n'), std::string::npos);
    // The picture is appended after signedQuery has done its work, so it isn't among the signed
    // arguments and isn't percent-encoded. Ordinary form decoding turns a bare "+" into a space,
    // yet the service must still recover the exact bytes.
    std::string body
        = signedQuery("set_userinfo",
              {{"uid", uid}, {"istruemobile", "1"}, {"nickname", "小明"}, {"email", "a@b.c"},
                  {"mobile", "13800000000"}, {"headtype", "21"}, {"picformat", "jpg"}, {"btype", "0"}})
        + "&headpic=" + base64;
    HttpResponse saved = httpPost(port, entryPath(), body);
    ASSERT_EQ(saved.status, 200);
    json data = saved.json()["data"];
    ASSERT_TRUE(data["picpath"].is_string());
    std::string picpath = data["picpath"];
    // rfind with position 0 checks that the address starts with the service's own. The substr
    // below relies on this to cut it down to a path.
    ASSERT_EQ(picpath.rfind(service->baseAddress(), 0), 0u) << picpath;
    HttpResponse picture = httpGet(port, picpath.substr(service->baseAddress().size()));
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.header("Content-Type"), "image/jpeg");
    // The bytes are compared inside EXPECT_TRUE, so a failure prints the size and not 12 KB of
    // binary data.
    EXPECT_TRUE(picture.body == jpeg) << picture.body.size();

    // A new login reads the profile back, which shows that set_userinfo stored it and didn't
    // merely echo it. istruemobile was sent as the text "1" and returns as a number.
    json again = reply("login", {{"type", "1"}, {"autoregister", "1"}})["data"];
    EXPECT_EQ(again["nickname"], "小明");
    EXPECT_EQ(again["istruemobile"], 1);
    EXPECT_EQ(again["picpath"], picpath);
    EXPECT_EQ(reply("set_userinfo", {{"uid", "0"}, {"headtype", "22"}})["code"], 0);

    // Each user keeps only the last picture, and a picture is at most 1 MiB: memory stays bounded.
    const auto upload = [&](const std::string& bytes) {
        // Only the length of bytes is used: Python writes the four leading bytes and then that
        // many "x". A length of 100 gives a picture of 104 bytes.
        const std::string text
            = runCommand("python3 -c \"import base64,sys;sys.stdout.write(base64.b64encode("
                         "bytes([0xFF,0xD8,0xFF,0xE0])+b'x'*"
                + std::to_string(bytes.size()) + ").decode())\"");
        return httpPost(port, entryPath(),
            signedQuery("set_userinfo", {{"uid", uid}, {"headtype", "21"}, {"picformat", "jpg"}})
                + "&headpic=" + text)
            .json();
    };
    const json next = upload(std::string(100, 'x'));
    ASSERT_EQ(next["code"], 1);
    // A new picture gets a new address, and the old address must stop answering.
    EXPECT_NE(next["data"]["picpath"], picpath);
    EXPECT_EQ(httpGet(port, picpath.substr(service->baseAddress().size())).status, 404);
    // 1 << 20 is 1048576, and the four leading bytes bring the picture to 1048580, just over the
    // limit of 1 MiB.
    EXPECT_EQ(upload(std::string(1 << 20, 'x'))["msg"], "头像过大");
    // The refused upload must leave the picture before it in place, so the address from the
    // 100-byte upload still answers.
    EXPECT_EQ(httpGet(port, next["data"]["picpath"].get<std::string>().substr(service->baseAddress().size()))
                  .status,
        200);
}

TEST_F(CommandsTest, UploadedRingJoinsTheUsersOwnList)
{
    std::string uid = reply("login", {{"type", "1"}, {"autoregister", "1"}})["data"]["uid"];
    std::map<std::string, std::string> args = {{"uid", uid}, {"url", ""}, {"title", "我的铃声"},
        {"introduction", "自己做的"}, {"type", "1"}, {"ispublic", "1"}};
    // "%%%" is no valid percent-encoding, so the request is refused as a whole. The count of 1
    // further down also shows that this attempt added no ring.
    HttpResponse refused
        = httpPost(port, entryPath(), signedQuery("upload_userring", args) + "&ringvalue=%%%");
    EXPECT_EQ(refused.status, 400);
    HttpResponse uploaded
        = httpPost(port, entryPath(), signedQuery("upload_userring", args) + "&ringvalue=AAAA%2B%2F8%3D");
    ASSERT_EQ(uploaded.status, 200);
    EXPECT_EQ(uploaded.json()["code"], 1);
    // The value must arrive decoded exactly once: %2B becomes "+", %2F becomes "/" and %3D becomes
    // "=".
    EXPECT_EQ(service->lastRequest("upload_userring")->extraValue, "AAAA+/8=");
    json list = reply(
        "get_userring_list", {{"uid", uid}, {"state", "0"}, {"start", "0"}, {"records", "20"}})["data"];
    ASSERT_EQ(list["total_count"], 1);
    EXPECT_EQ(list["list"][0]["name"], "我的铃声");
    // The id returned by the upload is the one under which the list shows the ring.
    EXPECT_EQ(list["list"][0]["objid"], uploaded.json()["data"]["ringid"]);
}

TEST_F(CommandsTest, MessagesNewerThanTheDateAreSentWithThePinnedOneAndAPostedOneArrives)
{
    json all = reply("get_message", {{"datetime", "0"}, {"aid", "13"}})["data"];
    ASSERT_EQ(all["list"].size(), 5u);
    // The list runs from newest to oldest, so being pinned doesn't move this message to the front.
    EXPECT_EQ(all["list"][4]["objid"], 9000); // pinned, and the oldest
    EXPECT_FALSE(all["list"][4].contains("pinned"));
    // The time of the reply is text, and it is what the client sends back as datetime in its next
    // request, as done below.
    EXPECT_GE(std::stoll(all["time"].get<std::string>()), 1700300000000LL);
    std::string next = all["time"];
    json again = reply("get_message", {{"datetime", next}, {"aid", "13"}})["data"]["list"];
    // Nothing is newer than the time just returned, so only the pinned message remains. It is sent
    // whatever the date.
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]["objid"], 9000);
    // No time is given, so the service has to supply one. It must be later than 1700300000000 for
    // the message to appear in the list requested below.
    service->postMessage(
        {{"title", "新消息"}, {"content", "[热门推荐]更新"}, {"type", 1}, {"address", "101"}});
    json fresh = reply("get_message", {{"datetime", "1700300000000"}, {"aid", "13"}})["data"]["list"];
    ASSERT_EQ(fresh.size(), 2u);
    EXPECT_EQ(fresh[0]["title"], "新消息");
    // The time of a single message is a number, unlike the time of the whole reply, which is text.
    EXPECT_TRUE(fresh[0]["time"].is_number_integer());
    EXPECT_EQ(fresh[1]["objid"], 9000);
}

TEST_F(CommandsTest, SomeRingsHaveALyricAndTheOthersNone)
{
    json lyric = reply("A.S.3", {{"objIDs", "1003"}, {"objType", "0"}, {"outs", "time"}});
    EXPECT_EQ(lyric["code"], 1);
    // The text keeps its line feeds, and one line may carry two time stamps, as the second does
    // here.
    EXPECT_EQ(lyric["list"][0]["time"],
        "[00:00.30]雨后彩虹\n[00:01.80][00:05.40]雨停了 天晴了\n[00:03.60]彩虹挂在山那边");
    // A ring without a lyric is told apart by code 0 together with an empty list.
    json none = reply("A.S.3", {{"objIDs", "1004"}, {"objType", "0"}, {"outs", "time"}});
    EXPECT_EQ(none["code"], 0);
    EXPECT_TRUE(none["list"].empty());
}

TEST_F(CommandsTest, CheckInAnnouncesTheUpdatePackageWhenSwitchedOn)
{
    // No address is passed, so the service offers its own package, and the reply must name exactly
    // that address.
    service->setUpdateOffer(true, 1);
    json data = reply("check_in", {{"ver", "2.0"}})["data"];
    EXPECT_EQ(data["isupdate"], 1);
    std::string address = data["updateaddress"];
    EXPECT_EQ(address, service->updatePackageAddress());
    EXPECT_EQ(address.substr(address.size() - 4), ".zip");
    HttpResponse package = httpGet(port, address.substr(service->baseAddress().size()));
    EXPECT_EQ(package.status, 200);
    EXPECT_EQ(package.header("Content-Type"), "application/zip");
    EXPECT_GE(package.body.size(), 51200u);
    // An address given as the third argument takes the place of the service's own package in the
    // reply.
    service->setUpdateOffer(true, 0, "http://example.invalid/page.html");
    EXPECT_EQ(reply("check_in", {})["data"]["updateaddress"], "http://example.invalid/page.html");
    // Switching the offer off must also clear the address set just before, so nothing of it
    // lingers in later replies.
    service->setUpdateOffer(false);
    EXPECT_EQ(reply("check_in", {})["data"]["updateaddress"], "");
}

} // namespace
} // namespace cattest
