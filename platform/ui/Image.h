#pragma once

// ui::Image: an immutable bitmap in points (premultiplied ARGB, 32 bits a pixel) decoded from PNG or JPEG,
// loaded by name from the bundle's pictures or made by drawing. An image loaded by name remembers the name,
// so that code and tests can tell which picture a view shows. Cap insets make a stretchable image: the
// renderer keeps the caps and stretches the middle, as the toolkit's stretchable images do.

#include "foundation/Value.h"
#include "ui/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class Image {
public:
    // The picture of that name under the resource directory ("bg.png"; ".png" is tried when the name has no
    // extension). Loaded once and shared; null when there is no such picture or it cannot be decoded.
    static std::shared_ptr<Image> named(std::string_view name);
    // PNG or JPEG bytes (told apart by their signature); null when undecodable.
    static std::shared_ptr<Image> fromData(const fnd::Data& bytes);
    static std::shared_ptr<Image> fromFile(const std::string& path);
    // Premultiplied ARGB pixels, row by row, width * height of them.
    static std::shared_ptr<Image> fromPixels(
        int width, int height, std::vector<std::uint32_t> argb, double scale = 1);

    // Where named() looks. Defaults to the bundle's "images" folder (resources/images).
    static void setResourceDirectory(std::string dir);
    static std::string resourceDirectory();
    static void clearCache();

    const std::string& name() const { return m_name; }
    Size size() const { return {m_width / m_scale, m_height / m_scale}; }
    double scale() const { return m_scale; }
    int pixelWidth() const { return m_width; }
    int pixelHeight() const { return m_height; }
    const std::vector<std::uint32_t>& pixels() const { return m_pixels; }
    std::uint32_t pixelAt(int x, int y) const;

    // A copy of this image whose middle stretches (left and top caps, a middle of one point, as the
    // toolkit's stretchable images have); it keeps the name.
    std::shared_ptr<Image> stretchable(int leftCapWidth, int topCapHeight) const;
    std::shared_ptr<Image> resizable(EdgeInsets caps) const;
    const EdgeInsets& capInsets() const { return m_caps; }
    bool isStretchable() const { return m_stretchable; }

    std::optional<fnd::Data> pngData() const;
    // quality from 0 to 1.
    std::optional<fnd::Data> jpegData(double quality) const;
    bool writePNG(const std::string& path) const;

    Image(int width, int height, std::vector<std::uint32_t> argb, double scale);

private:
    std::string m_name;
    int m_width {0};
    int m_height {0};
    double m_scale {1};
    std::vector<std::uint32_t> m_pixels;
    EdgeInsets m_caps;
    bool m_stretchable {false};
};

} // namespace ui
