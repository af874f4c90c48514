#pragma once

// A colour in the device RGB space with alpha, or a pattern made of an image (a tiled background).

#include <memory>

namespace ui {

class Image;

struct Color {
    double red {0};
    double green {0};
    double blue {0};
    double alpha {0};
    // When set, the colour paints this image tiled from the view's origin.
    std::shared_ptr<Image> pattern;

    friend bool operator==(const Color&, const Color&) = default;

    static Color rgba(double r, double g, double b, double a = 1) { return {r, g, b, a, nullptr}; }
    static Color white(double w, double a = 1) { return {w, w, w, a, nullptr}; }
    static Color clear() { return {}; }
    static Color black() { return white(0); }
    static Color whiteColor() { return white(1); }
    static Color gray() { return white(0.5); }
    static Color lightGray() { return white(2.0 / 3.0); }
    static Color darkGray() { return white(1.0 / 3.0); }
    static Color patternImage(std::shared_ptr<Image> image)
    {
        Color c = white(1);
        c.pattern = std::move(image);
        return c;
    }
    Color withAlpha(double a) const
    {
        Color c = *this;
        c.alpha = a;
        return c;
    }
    bool isClear() const { return alpha <= 0 && !pattern; }
};

} // namespace ui
