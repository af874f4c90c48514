/*
 * Thumbnail work runs in one direction: captureImage picks a centred crop with the target's
 * proportions, cropImage copies those pixels out of the source's row-major buffer, and scaleToSize
 * draws the copy stretched to the final size. Each step can also be used alone and answers null
 * when it has nothing to produce, so a caller must test the result.
 */
#include "common/ImageScale.h"

#include "ui/GraphicsContext.h"
#include "ui/Image.h"

#include <algorithm>
#include <cmath>
#include <vector>

std::shared_ptr<ui::Image> scaleToSize(const ui::Image& image, ui::Size size)
{
    // Written as a negated comparison so that a NaN side is refused along with zero and negative
    // ones.
    if (!(size.width > 0) || !(size.height > 0))
        return nullptr;
    auto context = ui::GraphicsContext::forImage(size, false, 1);
    context->drawImage(image, {0, 0, size.width, size.height});
    return context->makeImage();
}

std::shared_ptr<ui::Image> cropImage(const ui::Image& image, ui::Rect rect)
{
    // The start is rounded down and the end up: x 1.5 with width 2 ends at 3.5, so columns 1 to 3
    // are copied. Clamping to the picture keeps the row iterators below inside the buffer.
    const int left = std::max(0, static_cast<int>(std::floor(rect.x())));
    const int top = std::max(0, static_cast<int>(std::floor(rect.y())));
    const int right = std::min(image.pixelWidth(), static_cast<int>(std::ceil(rect.maxX())));
    const int bottom = std::min(image.pixelHeight(), static_cast<int>(std::ceil(rect.maxY())));
    if (right <= left || bottom <= top)
        return nullptr;
    const int width = right - left;
    std::vector<std::uint32_t> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(bottom - top));
    const auto& source = image.pixels();
    for (int y = top; y < bottom; ++y) {
        const auto row = source.begin() + static_cast<std::ptrdiff_t>(y) * image.pixelWidth();
        pixels.insert(pixels.end(), row + left, row + right);
    }
    return ui::Image::fromPixels(width, bottom - top, std::move(pixels), 1);
}

std::shared_ptr<ui::Image> captureImage(const ui::Image& image, ui::Size size)
{
    const double w = image.pixelWidth(), h = image.pixelHeight();
    if (w <= 0 || h <= 0 || !(size.width > 0) || !(size.height > 0))
        return nullptr;
    // The smaller ratio of source to target is the largest crop that still fits. For 200 × 100
    // into 50 × 50, rw is 4 and rh is 2, so the crop is 100 × 100 starting at x 50.
    const double rw = w / size.width, rh = h / size.height;
    ui::Rect crop;
    if (rh > rw)
        crop = {0, (h - rw * size.height) * 0.5, w, rw * size.height};
    else
        crop = {(w - rh * size.width) * 0.5, 0, rh * size.width, h};
    const auto cropped = cropImage(image, crop);
    return cropped ? scaleToSize(*cropped, size) : nullptr;
}
