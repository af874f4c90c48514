#pragma once

// The first Latin letter of the Mandarin reading of each character from U+4E00 to U+9FA5, in code-point
// order: one of the 23 letters a-h, j-t and w-z. Made at build time (tools/pinyin-letters).

#include <cstddef>

inline constexpr char32_t FirstLetterBase = 0x4E00;
inline constexpr std::size_t FirstLetterCount = 20902;

extern const char firstLetterArray[FirstLetterCount];
