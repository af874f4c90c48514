#include "foundation/Crypto.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace {

struct DigestCase {
    std::string_view input;
    const char* hex;
};

TEST(Crypto, Md5HexMatchesKnownDigests)
{
    // Reference digests from an independent implementation (Python's hashlib).
    using namespace std::string_view_literals;
    const DigestCase cases[] = {
        {""sv, "D41D8CD98F00B204E9800998ECF8427E"},
        {"abc"sv, "900150983CD24FB0D6963F7D28E17F72"},
        {"The quick brown fox jumps over the lazy dog"sv, "9E107D9D372BB6826BD81D3542A419D6"},
        {"铃声"sv, "B7656E18492CBB1A3EBB7F665289AAF9"},
        {"a\0b"sv, "70350F6027BCE3713F6B76473084309B"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fnd::md5Hex(c.input), c.hex) << "input: " << c.input;
}

TEST(Crypto, UuidStringIsUpperCaseWithHyphensAndFresh)
{
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string id = fnd::uuidString();
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 50u);
}

} // namespace
