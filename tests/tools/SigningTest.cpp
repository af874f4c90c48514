// The service accepts exactly the requests signed with the shared key, whichever escaping the client used.

#include "ServiceTestSupport.h"

using nlohmann::json;

namespace cattest {
namespace {

// uid is a JSON number here and the other fields are text; a case may assign over a key, as when
// uid becomes 4321.
json baseArgs(const std::string& service)
{
    return json {{"appid", "13"}, {"usercode", "DEV-0001"}, {"uid", 0}, {"cid", "0"},
        {"timespan", "1300000000123"}, {"service", service}};
}

class SigningTest : public ServiceTest { };

struct SignedCase {
    const char* name;
    json extra; // arguments beyond the added ones
    bool lenient; // first key raw, lenient escaping for the rest
    const char* checkedKey; // an argument that must arrive decoded exactly
};

// Python signs each of these requests, so neither the service's code nor the C++ test signer
// vouches for the hash. The status shows that the hash held, the recorded argument that the value
// was decoded exactly.
TEST_F(SigningTest, AcceptsIndependentlySignedRequestsAndDecodesValuesExactly)
{
    const SignedCase cases[] = {
        {"strict plus and space", {{"mobile", "+86 138 0000 0000"}, {"ver", "2.0"}}, false, "mobile"},
        {"raw plus under lenient escaping", {{"mobile", "+86 138 0000 0000"}, {"ver", "2.0"}}, true,
            "mobile"},
        {"search key strict", {{"key", "a b&c+d/e?f=g"}, {"keytype", "1"}}, true, "key"},
        {"non-ASCII", {{"key", "夏夜微风"}, {"restype", "21"}}, false, "key"},
        {"first key aid raw", {{"aid", "13"}, {"datetime", "0"}}, true, "aid"},
        {"signed user id", {{"uid", 4321}, {"content", "好的"}}, false, "uid"},
        {"empty value", {{"token", ""}, {"ver", "2.0"}}, true, "token"},
    };
    for (const auto& c : cases) {
        json args = baseArgs("check_in");
        for (const auto& [key, value] : c.extra.items())
            args[key] = value;
        std::string query = pythonSignedQuery(args, "vq8Lr2Tn", c.lenient);
        HttpResponse response = httpGet(port, entryPath() + "?" + query);
        EXPECT_EQ(response.status, 200) << c.name << ": " << query;
        auto recorded = service->lastRequest("check_in");
        ASSERT_TRUE(recorded) << c.name;
        const json& expected = args[c.checkedKey];
        // Arguments are recorded as text, so a numeric uid of 4321 is compared as "4321". Calling
        // dump() on a string would add quotation marks, hence the split.
        std::string text = expected.is_string() ? expected.get<std::string>() : expected.dump();
        EXPECT_EQ(recorded->args[c.checkedKey], text) << c.name;
    }
    EXPECT_EQ(service->refusals(), 0);
}

TEST_F(SigningTest, TestSignerAgreesWithPython)
{
    std::map<std::string, std::string> args = {{"key", "x+y z/é"}, {"start", "0"}, {"records", "20"}};
    json pyArgs = baseArgs("search_content");
    // Whole query strings are compared, so the fields signedQuery fills in by default must have
    // the same values here; baseArgs has another usercode.
    pyArgs["usercode"] = "TEST-DEVICE";
    pyArgs["uid"] = "0"; // the test signer sends every value as text
    for (const auto& [key, value] : args)
        pyArgs[key] = value;
    EXPECT_EQ(signedQuery("search_content", args), pythonSignedQuery(pyArgs, "vq8Lr2Tn", false));
}

// Signatures that do not hold must give 403 and malformed queries 400, and neither may count as a
// hit. Several of the bad queries are cut and joined from a valid one, so that a single thing
// differs.
TEST_F(SigningTest, RefusesRequestsWhoseSignatureDoesNotHold)
{
    // Both helpers split at the last "&hash=", so they rely on the signer putting the hash at the
    // end; 6 is the length of that separator.
    auto unsignedOf = [](const std::string& query) { return query.substr(0, query.rfind("&hash=")); };
    auto hashOf = [](const std::string& query) { return query.substr(query.rfind("&hash=") + 6); };
    std::string good = signedQuery("feedback", {{"content", "hello"}, {"ver", "2.0"}});
    std::string lowerHash = hashOf(good);
    // The digits stay and the letters change case, so a comparison that ignored case would let
    // this hash through.
    for (char& c : lowerHash)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Signed over "a b"; sent with "+" where a form decoder would read a space.
    std::string spaced = signedQuery("feedback", {{"content", "a b"}});
    std::string plussed = spaced;
    // The hash still covers "a b", but the text sent becomes a+b. Read literally, the plus gives
    // another value and the signature must fail; a decoder that made it a space would accept it.
    plussed.replace(plussed.find("%20"), 3, "+");
    struct {
        const char* name;
        std::string query;
        int status;
    } const cases[] = {
        {"no hash", unsignedOf(good), 403},
        {"lower-case hash", unsignedOf(good) + "&hash=" + lowerHash, 403},
        {"value changed after signing",
            unsignedOf(signedQuery("feedback", {{"content", "hellp"}, {"ver", "2.0"}}))
                + "&hash=" + hashOf(good),
            403},
        {"argument added after signing", unsignedOf(good) + "&point=1&hash=" + hashOf(good), 403},
        {"other key", signedQuery("feedback", {{"content", "hello"}}, "wrongkey"), 403},
        {"other application", signedQuery("feedback", {{"appid", "14"}, {"content", "hello"}}), 403},
        {"plus is not a space", plussed, 403},
        {"repeated key", unsignedOf(good) + "&content=x&hash=" + hashOf(good), 400},
        {"broken escape", unsignedOf(good) + "&x=%G1&hash=" + hashOf(good), 400},
        {"no query", "", 403},
    };
    int expectedRefusals = 0;
    for (const auto& c : cases) {
        HttpResponse response = httpGet(port, entryPath() + "?" + c.query);
        EXPECT_EQ(response.status, c.status) << c.name;
        EXPECT_EQ(response.json().value("code", -1), 0) << c.name;
        // The comparison adds 1 for a 403 and 0 for a 400, which gives 8 refusals from 10
        // requests: malformed queries are not counted as refusals.
        expectedRefusals += c.status == 403;
    }
    EXPECT_EQ(service->hits("feedback"), 0);
    EXPECT_EQ(service->refusals(), expectedRefusals);
    EXPECT_EQ(httpGet(port, entryPath() + "?" + good).status, 200);
    EXPECT_EQ(httpGet(port, entryPath() + "?" + spaced).status, 200);
    EXPECT_EQ(service->hits("feedback"), 2);
}

// headpic is appended after the finished hash, so the request passes only if the service leaves
// that field out of its digest while still recording it.
TEST_F(SigningTest, FormBodyCarriesItsExtraFieldOutsideTheSignature)
{
    // Base64 with "+", "/", "=" and line feeds, once raw and once strictly escaped.
    const std::string picture = "/9j/4AAQ+SkZJRg==\n";
    json args = baseArgs("feedback");
    args["content"] = "a+b";
    // Both spellings must decode to the same picture: a raw "+" stays a plus, "%2B" becomes one,
    // and "%0A" becomes the closing line feed.
    for (bool escaped : {false, true}) {
        std::string body = pythonSignedQuery(args, "vq8Lr2Tn", false)
            + "&headpic=" + (escaped ? "%2F9j%2F4AAQ%2BSkZJRg%3D%3D%0A" : picture);
        HttpResponse response = httpPost(port, entryPath(), body);
        EXPECT_EQ(response.status, 200) << escaped;
        auto recorded = service->lastRequest("feedback");
        ASSERT_TRUE(recorded);
        EXPECT_EQ(recorded->method, "POST");
        EXPECT_EQ(recorded->args["content"], "a+b");
        EXPECT_EQ(recorded->extraName, "headpic");
        EXPECT_EQ(recorded->extraValue, picture) << escaped;
        EXPECT_EQ(recorded->headers["content-type"], "application/x-www-form-urlencoded");
    }
}

} // namespace
} // namespace cattest
