/*
 * Checks Base64 coding both ways against the RFC 4648 vectors and the system's base64 command,
 * then the texts that decoding refuses or tolerates. Decoding returns an optional, so a refused
 * text differs from one that stands for no bytes.
 */
#include "crypto/ZelBase64.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

fnd::Data bytes(std::string_view text)
{
    return fnd::Data(text.begin(), text.end());
}

TEST(ZelBase64, Rfc4648Vectors)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, coded] : vectors) {
        EXPECT_EQ(ZelBase64::encode(bytes(plain)), coded);
        const std::string_view p(plain);
        // The overload with pointer and length has to agree with the one that takes data.
        EXPECT_EQ(ZelBase64::encode(reinterpret_cast<const std::uint8_t*>(p.data()), p.size()), coded);
        EXPECT_EQ(ZelBase64::decode(coded), bytes(plain)) << coded;
    }
}

TEST(ZelBase64, EveryByteValueMatchesTheSystemCoderWithoutLineBreaks)
{
    fnd::Data all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<std::uint8_t>(255 - i));
    // A writable array, because mkstemp replaces the X characters in place.
    char path[] = "/tmp/zelbase64-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, all.data(), all.size()), 256);
    close(fd);
    std::string reference;
    // -w0 turns off the command's line wrapping, so the two results can be compared whole.
    if (FILE* p = popen(("base64 -w0 " + std::string(path)).c_str(), "r")) {
        char buffer[512];
        while (const std::size_t n = fread(buffer, 1, sizeof buffer, p))
            reference.append(buffer, n);
        pclose(p);
    }
    unlink(path);
    // 256 bytes make 85 groups of three and one byte over, so 86 groups of four characters. A
    // failed command also stops here.
    ASSERT_EQ(reference.size(), 344u);

    const std::string coded = ZelBase64::encode(all);
    EXPECT_EQ(coded, reference);
    EXPECT_EQ(coded.find('\n'), std::string::npos);
    EXPECT_EQ(ZelBase64::decode(coded), all);
}

TEST(ZelBase64, DecodeEdgeCases)
{
    // In "Z!==" the Z is 25 and the second character counts as 0, so the byte is 25 * 4 = 100, the
    // letter d. The zero bytes of the last case need an explicit length.
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"", ""},
        {"Zg=", std::nullopt}, // length not a multiple of 4
        {"Zm9vY", std::nullopt},
        {"====", std::nullopt}, // more padding than a group can have
        {"A===", std::nullopt},
        {"Zm9v====", std::nullopt},
        {"Zg==", "f"},
        {"Z!==", "d"}, // a character outside the alphabet reads as 0
        {"Zm9\xC3\xA9", std::nullopt}, // no ASCII form
        {"AAAA", std::string(3, '\0')},
    };
    for (const auto& [text, expected] : cases) {
        const auto decoded = ZelBase64::decode(text);
        if (!expected) {
            EXPECT_FALSE(decoded) << text;
            continue;
        }
        ASSERT_TRUE(decoded) << text;
        EXPECT_EQ(*decoded, bytes(*expected)) << text;
    }
}

} // namespace
