/*
 * Compares digests, identifiers and Base64 text with known values or forms. The digest and Base64
 * cases pair fixed input with expected output, while the random identifiers can only be checked
 * for their shape and for not repeating.
 */
#include "foundation/Crypto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

namespace {

struct DigestCase {
    // A view with its own length, because one input has a zero byte in the middle and a C string
    // would end there.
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
    // The fixed 4 is the version digit of a random UUID, and 8, 9, A or B its variant digit.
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

TEST(Crypto, Base64LinesBreakAfterEveryFullLine)
{
    // 57 bytes make exactly one 76-character line, which then ends in a line feed; Python's base64 is the
    // reference for the characters.
    std::string bytes;
    for (int i = 0; i < 200; ++i)
        bytes.push_back(static_cast<char>(i * 7));
    struct Case {
        std::size_t length;
        std::size_t lines; // line feeds
        // Four for each started group of three bytes: 58 bytes make 20 groups, hence 80
        // characters, 76 on the first line and 4 on the second.
        std::size_t chars; // Base64 characters
    } const cases[]
        = {{0, 0, 0}, {1, 0, 4}, {54, 0, 72}, {57, 1, 76}, {58, 1, 80}, {114, 2, 152}, {200, 3, 268}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string text = fnd::base64Lines(std::string_view(bytes).substr(0, c.length), 76);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(c.lines));
        EXPECT_EQ(text.size(), c.chars + c.lines);
        std::size_t at = 0;
        // Visits only lines closed by a line feed; a shorter rest is covered by the size check
        // above.
        for (std::size_t next; (next = text.find('\n', at)) != std::string::npos; at = next + 1)
            EXPECT_EQ(next - at, 76u);
    }
    EXPECT_EQ(fnd::base64Lines("\xff\xd8\xff", 76), "/9j/");
    // A width of 0 means no line breaks at all.
    EXPECT_EQ(fnd::base64Lines("ab", 0), "YWI=");
    EXPECT_EQ(fnd::base64Lines(std::string(57, 'a'), 0).find('\n'), std::string::npos);
}
