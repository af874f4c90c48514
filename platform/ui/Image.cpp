/*
 * Loads, keeps and encodes bitmaps held as packed 32-bit ARGB words with premultiplied colour, the
 * layout Cairo uses. Loading runs from a name to a path to bytes, whose first few bytes choose the
 * PNG or JPEG decoder; failure at any of these steps gives null. Named images are shared through
 * one cache, which is emptied when the resource directory changes. Encoding goes the other way,
 * through Cairo for PNG and libjpeg for JPEG.
 */
#include "ui/Image.h"

#include "foundation/Bundle.h"
#include "foundation/Files.h"
#include "ui/GraphicsContext.h"

#include <algorithm>
#include <bit>
#include <cairo.h>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <map>

namespace ui {

namespace {

// A function-local static is built on first use, so it is ready even when called during static
// initialisation.
std::string& resourceDirOverride()
{
    static std::string dir;
    return dir;
}

// The transparent comparator lets named() look up a string_view without building a string.
std::map<std::string, std::shared_ptr<Image>, std::less<>>& namedCache()
{
    static std::map<std::string, std::shared_ptr<Image>, std::less<>> cache;
    return cache;
}

// Read position in bytes that the reader borrows; they must stay alive while decoding runs.
struct PngReader {
    const fnd::Data* data;
    std::size_t offset {0};
};

cairo_status_t readPngChunk(void* closure, unsigned char* out, unsigned int length)
{
    auto* r = static_cast<PngReader*>(closure);
    // Cairo expects exactly the length it asked for, so a file that ends early is reported as an
    // error rather than filled in part.
    if (r->offset + length > r->data->size())
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->data->data() + r->offset, length);
    r->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t writePngChunk(void* closure, const unsigned char* in, unsigned int length)
{
    auto* out = static_cast<fnd::Data*>(closure);
    out->insert(out->end(), in, in + length);
    return CAIRO_STATUS_SUCCESS;
}

std::shared_ptr<Image> decodePng(const fnd::Data& bytes)
{
    PngReader reader {&bytes};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readPngChunk, &reader);
    // Cairo returns a surface in an error state rather than null, so the status is what to check
    // and the destroy below is valid either way.
    auto image = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS ? imageFromSurface(s, 1.0) : nullptr;
    cairo_surface_destroy(s);
    return image;
}

// mgr must stay the first member: libjpeg hands back a pointer to it, which jpegErrorExit() casts
// to the whole struct.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg requires that this handler not return, and its default one ends the process. The jump
// goes back to the setjmp of the running decode or encode.
void jpegErrorExit(j_common_ptr info)
{
    auto* err = reinterpret_cast<JpegError*>(info->err);
    std::longjmp(err->jump, 1);
}

// Keeps libjpeg's warnings and trace messages off the error output. Data that causes only warnings
// still decodes.
void jpegSilence(j_common_ptr, int)
{
}

std::shared_ptr<Image> decodeJpeg(const fnd::Data& bytes)
{
    jpeg_decompress_struct info {};
    JpegError err {};
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.emit_message = jpegSilence;
    // Everything the jump may skip is plain C state or allocated before the jump point.
    std::vector<std::uint32_t> px;
    // setjmp gives 0 when first passed and 1 after an error jumps back. It must come before the
    // first libjpeg call that can fail.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    // Opaque ARGB words straight from the decoder: the bytes B, G, R, 255 (A, R, G, B where the high byte
    // comes first).
    info.out_color_space = std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    // The output colour space has to be chosen after the header is read, which sets a default, and
    // before this call. The output size is read only afterwards.
    jpeg_start_decompress(&info);
    int w = static_cast<int>(info.output_width);
    int h = static_cast<int>(info.output_height);
    px.resize(static_cast<std::size_t>(w) * h);
    while (info.output_scanline < info.output_height) {
        // Each read advances output_scanline, so the row pointer is worked out anew each time
        // round.
        JSAMPROW rows[1]
            = {reinterpret_cast<JSAMPROW>(&px[static_cast<std::size_t>(info.output_scanline) * w])};
        jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return std::make_shared<Image>(w, h, std::move(px), 1.0);
}

std::string defaultResourceDir()
{
    // The bundle's pictures (the resources folder the bundle was pointed at, else the source tree's).
    return fnd::Bundle::main().resourcesPath() + "/images";
}

} // namespace

Image::Image(int width, int height, std::vector<std::uint32_t> argb, double scale)
    : m_width(width)
    , m_height(height)
    , m_scale(scale > 0 ? scale : 1)
    , m_pixels(std::move(argb))
{
    // Forces exactly width * height words, adding zeros or dropping extras, so that indexing by
    // row stays within the vector. A negative side counts as zero.
    m_pixels.resize(static_cast<std::size_t>(std::max(0, width)) * std::max(0, height));
}

std::shared_ptr<Image> Image::named(std::string_view name)
{
    if (name.empty())
        return nullptr;
    auto& cache = namedCache();
    // Callers asking for the same name share one Image object.
    if (auto it = cache.find(name); it != cache.end())
        return it->second;
    // Refuses names that could climb out of the resource directory.
    if (name.find("..") != std::string_view::npos)
        return nullptr;
    std::string dir = resourceDirectory();
    std::string path = dir + "/" + std::string(name);
    auto img = fromFile(path);
    // A name without a dot gets a second try as PNG: "icon" is tried as it stands and then as
    // "icon.png", while "icon.jpg" is tried once.
    if (!img && name.find('.') == std::string_view::npos)
        img = fromFile(path + ".png");
    // Failures are not cached, so a later call looks at the disk again.
    if (!img)
        return nullptr;
    img->m_name = std::string(name);
    cache.emplace(std::string(name), img);
    return img;
}

std::shared_ptr<Image> Image::fromData(const fnd::Data& bytes)
{
    static const unsigned char pngSig[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    // The sizes are tested first, so short input is not read past its end. The content decides the
    // format, whatever the file is called.
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), pngSig, 8) == 0)
        return decodePng(bytes);
    if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff)
        return decodeJpeg(bytes);
    return nullptr;
}

std::shared_ptr<Image> Image::fromFile(const std::string& path)
{
    auto bytes = fnd::files::read(path);
    if (!bytes)
        return nullptr;
    return fromData(*bytes);
}

std::shared_ptr<Image> Image::fromPixels(int width, int height, std::vector<std::uint32_t> argb, double scale)
{
    // Stricter than the constructor, which accepts an empty size.
    if (width <= 0 || height <= 0)
        return nullptr;
    return std::make_shared<Image>(width, height, std::move(argb), scale);
}

void Image::setResourceDirectory(std::string dir)
{
    resourceDirOverride() = std::move(dir);
    // Cached names were resolved against the old directory. Images that callers still hold stay
    // alive through their shared pointers.
    clearCache();
}

std::string Image::resourceDirectory()
{
    return resourceDirOverride().empty() ? defaultResourceDir() : resourceDirOverride();
}

void Image::clearCache()
{
    namedCache().clear();
}

std::uint32_t Image::pixelAt(int x, int y) const
{
    // Positions outside the image read as transparent. Coordinates are pixels, not points.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    return m_pixels[static_cast<std::size_t>(y) * m_width + x];
}

std::shared_ptr<Image> Image::stretchable(int leftCapWidth, int topCapHeight) const
{
    Size s = size();
    EdgeInsets caps {double(topCapHeight), double(leftCapWidth), 0, 0};
    // A zero cap means "do not stretch that way"; otherwise the middle is one point wide.
    caps.right = leftCapWidth > 0 ? std::max(0.0, s.width - leftCapWidth - 1) : 0;
    caps.bottom = topCapHeight > 0 ? std::max(0.0, s.height - topCapHeight - 1) : 0;
    return resizable(caps);
}

std::shared_ptr<Image> Image::resizable(EdgeInsets caps) const
{
    // Works on a copy, so a shared image from the cache keeps its own caps.
    auto copy = std::make_shared<Image>(*this);
    copy->m_caps = caps;
    copy->m_stretchable = true;
    return copy;
}

std::optional<fnd::Data> Image::pngData() const
{
    // The surface borrows this image's pixels and is destroyed before returning. The scale is not
    // passed to the writer.
    cairo_surface_t* s = surfaceForImage(*this);
    fnd::Data out;
    cairo_status_t st = cairo_surface_write_to_png_stream(s, writePngChunk, &out);
    cairo_surface_destroy(s);
    if (st != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    return out;
}

std::optional<fnd::Data> Image::jpegData(double quality) const
{
    jpeg_compress_struct info {};
    JpegError err {};
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.emit_message = jpegSilence;
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    // Allocated before setjmp, so that an error jump does not skip its destructor. It is reused
    // for each line.
    std::vector<unsigned char> row(static_cast<std::size_t>(m_width) * 3);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return std::nullopt;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = static_cast<JDIMENSION>(m_width);
    info.image_height = static_cast<JDIMENSION>(m_height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // Maps 0..1 to 0..100, rounded to the nearest: 0.5 gives 50. Values outside the range are
    // clamped.
    int q = static_cast<int>(std::clamp(quality, 0.0, 1.0) * 100 + 0.5);
    jpeg_set_quality(&info, q, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        int y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < m_width; ++x) {
            std::uint32_t p = m_pixels[static_cast<std::size_t>(y) * m_width + x];
            // JPEG has no alpha, so the premultiplied colour is divided by it and the alpha
            // dropped. A red of 64 at alpha 128 becomes 64 * 255 / 128 = 127. Fully transparent
            // pixels come out black, and the minimum guards against a colour larger than its
            // alpha.
            unsigned a = p >> 24;
            auto un
                = [a](unsigned v) { return static_cast<unsigned char>(a ? std::min(255u, v * 255 / a) : 0); };
            row[static_cast<std::size_t>(x) * 3] = un((p >> 16) & 0xff);
            row[static_cast<std::size_t>(x) * 3 + 1] = un((p >> 8) & 0xff);
            row[static_cast<std::size_t>(x) * 3 + 2] = un(p & 0xff);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    // Finishing writes out the remaining data and sets the final buffer and length, so the copy
    // must wait for it. libjpeg allocates the buffer with malloc and leaves freeing it to the
    // caller.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    fnd::Data out(buffer, buffer + length);
    std::free(buffer);
    return out;
}

bool Image::writePNG(const std::string& path) const
{
    auto bytes = pngData();
    // If encoding fails, no file is written.
    return bytes && fnd::files::write(path, *bytes);
}

} // namespace ui
