#pragma once

// A font as the toolkit names one: the system face at a point size, plain or bold, or a named family.

#include <string>

namespace ui {

struct Font {
    double pointSize {17};
    bool bold {false};
    // Empty: the system face (a CJK-capable sans face).
    std::string family;

    friend bool operator==(const Font&, const Font&) = default;

    static Font system(double size) { return {size, false, {}}; }
    static Font boldSystem(double size) { return {size, true, {}}; }
    static Font named(std::string family, double size) { return {size, false, std::move(family)}; }
};

enum class TextAlignment { Left, Center, Right };

enum class LineBreakMode { WordWrap, CharacterWrap, Clip, HeadTruncation, TailTruncation, MiddleTruncation };

} // namespace ui
