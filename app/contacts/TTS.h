#pragma once

// TTS: whole pinyin readings of Chinese characters from the dictionary resource "dict.txt", in which each
// character with an entry is followed, before any other "[", by its bracketed field list whose second field
// is the reading and one more character (a tone digit): "中[zhong1,zhong1]". The text is read on first use
// and let go after every pinyinForString(). A malformed entry gives no reading, and the character stays.

#include <optional>
#include <string>
#include <string_view>

class TTS {
public:
    TTS() = delete;

    // The dictionary text, read on first use; none without the resource.
    static const std::optional<std::string>& dict();
    // What lies between the brackets of the character's entry; none without one.
    static std::optional<std::string> getPinyinWith(std::string_view character);
    // The second field less its last character; none when the entry has fewer than two fields or an empty
    // one.
    static std::optional<std::string> pinyinFor(std::string_view character);
    // The text with each character of U+4E00..U+9FA5 replaced by its reading (kept when it has none). A text
    // without such a character comes back as it is, and nothing is read.
    static std::string pinyinForString(const std::string& text);

    // Where the dictionary is read from (tests); none: the bundle's "dict.txt".
    static void setDictionaryPathForTests(std::optional<std::string> path);
};
