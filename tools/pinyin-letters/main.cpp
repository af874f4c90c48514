// Writes the first-letter table of the contact index: for each of U+4E00..U+9FA5, the first Latin letter of
// the character's Mandarin reading, as ICU's Han-Latin transliterator gives it. Run by the build, so the
// table is made, not typed; a character without a reading takes the letter of its reading listed below.
//
//     pinyin_letters OUTPUT.cpp

#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr char32_t first = 0x4E00;
constexpr char32_t last = 0x9FA5;

// Characters the transliterator leaves as they are: units of measure written as one character, and a
// character borrowed from Japanese, by the reading of the words they stand for.
const std::map<char32_t, char> readings {
    {0x5159, 's'}, // 兙 shíkè, decagram
    {0x5161, 'b'}, // 兡 bǎikè, hectogram
    {0x55E7, 'j'}, // 嗧 jiālún, gallon
    {0x685B, 'k'}, // 桛 kasei, a reel (Japanese)
    {0x70EA, 'z'}, // 烪 zhēng
    {0x74E7, 's'}, // 瓧 shíwǎ, decawatt
    {0x74F0, 'f'}, // 瓰 fēnwǎ, deciwatt
    {0x74F1, 'm'}, // 瓱 máowǎ, milliwatt
    {0x74FC, 'l'}, // 瓼 líwǎ, centiwatt
    {0x7505, 'l'}, // 甅 líwǎ, centiwatt
};

// Mandarin syllables never begin with i, u or v.
bool isInitial(char c)
{
    return c >= 'a' && c <= 'z' && c != 'i' && c != 'u' && c != 'v';
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pinyin_letters OUTPUT.cpp\n");
        return 2;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> latin(
        icu::Transliterator::createInstance("Han-Latin; Latin-ASCII; Lower", UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !latin) {
        std::fprintf(stderr, "pinyin_letters: no Han-Latin transliterator (%s)\n", u_errorName(status));
        return 1;
    }
    std::string letters;
    int missing = 0;
    for (char32_t c = first; c <= last; ++c) {
        icu::UnicodeString text(static_cast<UChar32>(c));
        latin->transliterate(text);
        std::string reading;
        text.toUTF8String(reading);
        char letter = reading.empty() ? 0 : reading[0];
        if (!isInitial(letter)) {
            const auto it = readings.find(c);
            letter = it == readings.end() ? 0 : it->second;
        }
        if (!isInitial(letter)) {
            std::fprintf(stderr, "pinyin_letters: no reading for U+%04X\n", static_cast<unsigned>(c));
            ++missing;
        }
        letters += letter;
    }
    if (missing)
        return 1;

    std::FILE* out = std::fopen(argv[1], "w");
    if (!out)
        return 1;
    std::fprintf(out,
        "// Made by tools/pinyin-letters from ICU %s's Han-Latin transliterator; do not edit.\n\n"
        "#include \"contacts/FirstLetters.h\"\n\n"
        "const char firstLetterArray[FirstLetterCount] = {\n",
        U_ICU_VERSION);
    for (std::size_t i = 0; i < letters.size(); i += 32) {
        std::fputs("   ", out);
        for (std::size_t j = i; j < i + 32 && j < letters.size(); ++j)
            std::fprintf(out, " '%c',", letters[j]);
        std::fputs("\n", out);
    }
    std::fputs("};\n", out);
    return std::fclose(out) == 0 ? 0 : 1;
}
