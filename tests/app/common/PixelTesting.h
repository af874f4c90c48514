#pragma once

// Pictures made and read pixel by pixel, for the tests of what the application draws and scales.

#include "ui/Image.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pixeltesting {

struct Pixel {
    unsigned a, r, g, b;
};

inline Pixel pixel(const ui::Image& image, int x, int y)
{
    const std::uint32_t p = image.pixelAt(x, y);
    return {p >> 24, (p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff};
}

// A picture of vertical stripes of equal width, one for each ARGB colour of columns, left to right.
inline std::shared_ptr<ui::Image> solidImage(int width, int height, const std::vector<std::uint32_t>& columns)
{
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(columns[static_cast<std::size_t>(x * static_cast<int>(columns.size()) / width)]);
    return ui::Image::fromPixels(width, height, std::move(pixels));
}

} // namespace pixeltesting
