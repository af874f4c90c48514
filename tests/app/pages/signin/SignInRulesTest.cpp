// The pure rules of the sign-in: the OAuth 1.0 signature against the worked example of its definition and
// the provider's own check, the PIN in a page's text, the e-mail pattern.

#include "pages/signin/InputChecks.h"
#include "social/OAuthSignature.h"
#include "social/SinaWeiboSDK.h"

#include "OAuth1.h"

#include <gtest/gtest.h>

namespace {

TEST(OAuthSignatureTest, TheWorkedExampleSignsAsDefinedAndAsTheProviderChecks)
{
    // The photos example of the protocol's definition: its base string and signature.
    fnd::URLRequest request("http://photos.example.net/photos?file=vacation.jpg&size=original");
    OAuthSignature::sign(request,
        {"dpf43f3p2l4k3l03", "kd94hf93k423kf44", "nnch734d00sl2jdk", "pfkkdhi9sl3r4s00"}, {}, "chapoH",
        "137131202");
    const std::string header = *request.headers.value("Authorization");
    EXPECT_NE(header.find("oauth_signature=\"MdpQcU8iPSUjWoN%2FUDMsK2sui9I%3D\""), std::string::npos)
        << header;

    // The provider's reading of the same request agrees.
    oauthsvc::Params params;
    ASSERT_TRUE(oauthsvc::parseAuthorization(header, params));
    params.emplace_back("file", "vacation.jpg");
    params.emplace_back("size", "original");
    std::string sent;
    for (const auto& [name, value] : params)
        if (name == "oauth_signature")
            sent = value;
    EXPECT_EQ(oauthsvc::sign(oauthsvc::baseString("GET", "http://photos.example.net/photos", params),
                  "kd94hf93k423kf44", "pfkkdhi9sl3r4s00"),
        sent);

    // Form bodies count, strict escaping of both sides, and the default port is left out.
    EXPECT_EQ(OAuthSignature::baseURI("HTTP://Example.COM:80/r%20v/X?id=123"), "http://example.com/r%20v/X");
    EXPECT_EQ(OAuthSignature::baseString(
                  "post", "http://example.com/request", {{"b5", "=%3D"}, {"a3", "a"}, {"c@", ""}}),
        "POST&http%3A%2F%2Fexample.com%2Frequest&a3%3Da%26b5%3D%253D%25253D%26c%2540%3D");
}

TEST(PinTest, OnlyARunOfExactlySixAsciiDigitsFollowedByMoreText)
{
    struct Case {
        const char* text;
        std::optional<std::string> pin;
    };
    for (const auto& c :
        std::initializer_list<Case> {{"授权码：123456。", "123456"}, {"1234567 word 654321 end", "654321"},
            {"only at the end 123456", std::nullopt}, {"PIN 12345 and 1234567", std::nullopt},
            {"code 246810授权", "246810"}, {"全角１２３４５６。", std::nullopt}, {"", std::nullopt}})
        EXPECT_EQ(SinaWeiboSDK::locateAuthPin(c.text), c.pin) << c.text;
}

TEST(InputChecksTest, EmailAddressesAsTheAccountPagesTakeThem)
{
    for (const char* good : {"a@example.com", "first.last+tag@mail.example.cn", "用户@例子.中国"})
        EXPECT_TRUE(inputchecks::isEmailAddress(good)) << good;
    for (const char* bad :
        {"", "a@example", "@example.com", "a b@example.com", " a@example.com", "a@example.toolong1"})
        EXPECT_FALSE(inputchecks::isEmailAddress(bad)) << bad;
}

} // namespace
