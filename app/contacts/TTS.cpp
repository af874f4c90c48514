/*
 * Turns Chinese text into pinyin by plain text search in a dictionary kept in file-level state.
 * The input is cut into UTF-8 pieces, and each ideograph's piece goes down from field picking to
 * entry lookup to the lazily read text. A piece without a reading is copied unchanged, so a
 * failure at any level costs one character, not the string.
 */
#include "contacts/TTS.h"

#include "foundation/Bundle.h"
#include "foundation/Files.h"

#include <unicode/utf8.h>

#include <cstdint>
#include <vector>

namespace {

std::optional<std::string> s_dict;
// Kept apart from s_dict so that a failed read counts as done and is not repeated for each
// character.
bool s_loaded {false};
std::optional<std::string> s_path;

bool isIdeograph(UChar32 c)
{
    return c >= 0x4E00 && c <= 0x9FA5;
}

} // namespace

// The reference is to the shared s_dict, which pinyinForString() empties at its end; keep no views
// into the text beyond that.
const std::optional<std::string>& TTS::dict()
{
    if (!s_loaded) {
        const std::string path = s_path ? *s_path : fnd::Bundle::main().resourcePath("dict.txt");
        s_dict = path.empty() ? std::nullopt : fnd::files::readText(path);
        s_loaded = true;
    }
    return s_dict;
}

std::optional<std::string> TTS::getPinyinWith(std::string_view character)
{
    const auto& text = dict();
    if (!text || character.empty())
        return std::nullopt;
    const auto at = text->find(character);
    if (at == std::string::npos)
        return std::nullopt;
    const auto open = text->find('[', at);
    const auto close = text->find(']', at);
    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::nullopt;
    return text->substr(open + 1, close - open - 1);
}

std::optional<std::string> TTS::pinyinFor(std::string_view character)
{
    const auto fields = getPinyinWith(character);
    if (!fields)
        return std::nullopt;
    const auto comma = fields->find(',');
    if (comma == std::string::npos)
        return std::nullopt;
    // For "zhong1,zhong1" there is no second comma, so the count comes from npos and substr() cuts
    // it at the end of the text. For "a1,b1,c1" the commas at 2 and 5 give a count of 2, "b1".
    std::string second = fields->substr(comma + 1, fields->find(',', comma + 1) - comma - 1);
    if (second.empty())
        return std::nullopt;
    // Less its last character (whole, however many bytes it takes).
    auto end = static_cast<std::int32_t>(second.size());
    // Steps back over one whole code point, so "zhong1" goes from 6 to 5 bytes; it needs the
    // non-empty text checked above.
    U8_BACK_1(reinterpret_cast<const std::uint8_t*>(second.data()), 0, end);
    second.resize(static_cast<std::size_t>(end));
    return second;
}

std::string TTS::pinyinForString(const std::string& text)
{
    struct Piece {
        std::string_view bytes;
        bool ideograph;
    };
    std::vector<Piece> pieces;
    bool any = false;
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c = 0;
        // Moves i past one code point; malformed bytes give a negative c, so they count as no
        // ideograph and are copied as they are.
        U8_NEXT(text.data(), i, length, c);
        pieces.push_back({std::string_view(text).substr(
                              static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)),
            isIdeograph(c)});
        any = any || pieces.back().ideograph;
    }
    if (!any)
        return text;
    std::string result;
    for (const auto& piece : pieces) {
        const auto reading = piece.ideograph ? pinyinFor(piece.bytes) : std::nullopt;
        result += reading ? *reading : std::string(piece.bytes);
    }
    s_dict.reset();
    s_loaded = false;
    return result;
}

void TTS::setDictionaryPathForTests(std::optional<std::string> path)
{
    s_path = std::move(path);
    s_dict.reset();
    s_loaded = false;
}
