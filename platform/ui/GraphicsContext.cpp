/*
 * Turns drawing calls into Cairo calls on m_cr and adds what Cairo has no direct call for: a
 * running alpha, tangent arcs, nine-part image stretching and vertically centred text. Path calls
 * collect geometry in the Cairo context until a fill, stroke or clip consumes it. Alpha lives in
 * m_alpha and is multiplied into the source at paint time, so save() and restore() must move it in
 * step with Cairo's own state. Pixels enter through surfaceForImage() and leave through
 * imageFromSurface().
 */
#include "ui/GraphicsContext.h"

#include "ui/Image.h"
#include "ui/PangoText.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <pango/pangocairo.h>

namespace ui {

// The surface borrows the image's pixels without copying them, so the image must outlive it. The
// const_cast is there because Cairo takes a mutable pointer. Rows are packed at width * 4 bytes,
// which suits ARGB32 as its rows need only four-byte alignment.
cairo_surface_t* surfaceForImage(const Image& image)
{
    return cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(image.pixels().data())),
        CAIRO_FORMAT_ARGB32, image.pixelWidth(), image.pixelHeight(), image.pixelWidth() * 4);
}

std::shared_ptr<Image> imageFromSurface(cairo_surface_t* surface, double scale)
{
    // Pending drawing must reach the pixel memory before it is read directly.
    cairo_surface_flush(surface);
    int w = cairo_image_surface_get_width(surface);
    int h = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    bool opaque = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        // Rows are located by the stride in bytes, which may be larger than w * 4, while the
        // output is packed.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        auto out = px.begin() + static_cast<long>(y) * w;
        // RGB24 leaves the top byte of each word undefined, so it is forced to 255. Copied as it
        // is, it would be taken for alpha.
        if (opaque)
            std::transform(row, row + w, out, [](std::uint32_t p) { return p | 0xff000000u; });
        else
            std::copy(row, row + w, out);
    }
    return Image::fromPixels(w, h, std::move(px), scale);
}

GraphicsContext::GraphicsContext(cairo_t* cr)
    : m_cr(cr)
{
}

std::unique_ptr<GraphicsContext> GraphicsContext::forImage(Size size, bool opaque, double scale)
{
    // Rounding up keeps a partly covered last pixel: 10.2 points at scale 2 give 20.4, hence 21
    // pixels. The minimum of 1 gives an empty size a bitmap too.
    int w = std::max(1, static_cast<int>(std::ceil(size.width * scale)));
    int h = std::max(1, static_cast<int>(std::ceil(size.height * scale)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    if (opaque) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
    // From here on callers draw in points, and Cairo maps them to pixels.
    cairo_scale(cr, scale, scale);
    auto ctx = std::make_unique<GraphicsContext>(cr);
    // A non-null m_surface marks the context as the owner of both Cairo objects. The destructor
    // and makeImage() depend on it.
    ctx->m_surface = surface;
    ctx->m_scale = scale;
    return ctx;
}

GraphicsContext::~GraphicsContext()
{
    // A context wrapped by the public constructor has no surface here, and its cairo_t is left to
    // whoever made it.
    if (m_surface) {
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
}

std::shared_ptr<Image> GraphicsContext::makeImage() const
{
    // The pixels are copied, so drawing that follows does not change an image already handed out.
    return m_surface ? imageFromSurface(m_surface, m_scale) : nullptr;
}

// Cairo keeps the transform, clip, operator and line width, and m_alphaStack keeps the alpha. The
// fill and stroke colours are in neither, so they stay as last set across restore().
void GraphicsContext::save()
{
    cairo_save(m_cr);
    m_alphaStack.push_back(m_alpha);
}

void GraphicsContext::restore()
{
    cairo_restore(m_cr);
    // Without a saved value the current alpha is kept, as there is nothing to return to.
    if (!m_alphaStack.empty()) {
        m_alpha = m_alphaStack.back();
        m_alphaStack.pop_back();
    }
}

void GraphicsContext::translate(double dx, double dy)
{
    cairo_translate(m_cr, dx, dy);
}

void GraphicsContext::scale(double sx, double sy)
{
    // A zero factor gives a matrix that can't be inverted. Cairo would then put the context in an
    // error state and ignore further drawing, so the call is dropped.
    if (sx != 0 && sy != 0)
        cairo_scale(m_cr, sx, sy);
}

void GraphicsContext::rotate(double radians)
{
    cairo_rotate(m_cr, radians);
}

void GraphicsContext::concat(const AffineTransform& t)
{
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    // A zero determinant means a transform without an inverse, which is skipped for the same
    // reason as a zero factor in scale(). Otherwise t applies to coordinates before the transform
    // already in place.
    if (t.a * t.d - t.b * t.c != 0)
        cairo_transform(m_cr, &m);
}

void GraphicsContext::setAlpha(double alpha)
{
    // The new value is relative to the alpha at the last save(), not to the current one, so
    // repeated calls replace each other. With 0.5 saved, setAlpha(0.5) gives 0.25, and
    // setAlpha(0.8) after it gives 0.4.
    m_alpha = std::clamp(alpha, 0.0, 1.0) * (m_alphaStack.empty() ? 1.0 : m_alphaStack.back());
}

double GraphicsContext::alpha() const
{
    return m_alpha;
}

// The operator belongs to Cairo's state, so it holds for later drawing until it is changed or
// restored.
void GraphicsContext::setBlendMode(BlendMode mode)
{
    switch (mode) {
    case BlendMode::Normal:
        cairo_set_operator(m_cr, CAIRO_OPERATOR_OVER);
        break;
    case BlendMode::Copy:
        cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
        break;
    case BlendMode::Clear:
        cairo_set_operator(m_cr, CAIRO_OPERATOR_CLEAR);
        break;
    case BlendMode::Multiply:
        cairo_set_operator(m_cr, CAIRO_OPERATOR_MULTIPLY);
        break;
    }
}

void GraphicsContext::setFillColor(const Color& color)
{
    m_fill = color;
}

void GraphicsContext::setStrokeColor(const Color& color)
{
    m_stroke = color;
}

void GraphicsContext::setLineWidth(double width)
{
    cairo_set_line_width(m_cr, width);
}

void GraphicsContext::beginPath()
{
    cairo_new_path(m_cr);
}

void GraphicsContext::moveTo(double x, double y)
{
    cairo_move_to(m_cr, x, y);
}

void GraphicsContext::lineTo(double x, double y)
{
    cairo_line_to(m_cr, x, y);
}

void GraphicsContext::addRect(Rect r)
{
    cairo_rectangle(m_cr, r.x(), r.y(), r.width(), r.height());
}

void GraphicsContext::addRoundedRect(Rect r, double radius)
{
    // The radius is limited to half the shorter side, so that opposite corners can't overlap: 30
    // on a 100 by 20 rectangle becomes 10.
    radius = std::min({radius, r.width() / 2, r.height() / 2});
    if (radius <= 0) {
        addRect(r);
        return;
    }
    // Without a new sub-path Cairo would draw a line from the current point to the first arc. The
    // arcs then run from the top right corner round by the bottom, and Cairo joins each to the
    // next with a straight side.
    cairo_new_sub_path(m_cr);
    cairo_arc(m_cr, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
    cairo_arc(m_cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
    cairo_arc(m_cr, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
    cairo_arc(m_cr, r.minX() + radius, r.minY() + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(m_cr);
}

// Cairo adds a line from the current point, if there is one, to the start of the arc.
void GraphicsContext::addArc(Point c, double radius, double startAngle, double endAngle, bool clockwise)
{
    if (clockwise)
        cairo_arc_negative(m_cr, c.x, c.y, radius, startAngle, endAngle);
    else
        cairo_arc(m_cr, c.x, c.y, radius, startAngle, endAngle);
}

void GraphicsContext::addArcToPoint(double x1, double y1, double x2, double y2, double radius)
{
    double x0, y0;
    // With no current point there is no incoming line to be tangent to, so the path just starts at
    // the corner.
    if (!cairo_has_current_point(m_cr)) {
        cairo_move_to(m_cr, x1, y1);
        return;
    }
    cairo_get_current_point(m_cr, &x0, &y0);
    // The circle of the radius touching both lines (p0-p1 and p1-p2).
    double ax = x0 - x1, ay = y0 - y1, bx = x2 - x1, by = y2 - y1;
    double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    // A side of no length has no direction, and a radius of zero or less has no arc, so the corner
    // stays sharp.
    if (la == 0 || lb == 0 || radius <= 0) {
        cairo_line_to(m_cr, x1, y1);
        return;
    }
    // Unit vectors from the corner back to the current point and on to (x2, y2). Take (0, 0),
    // corner (10, 0), then (10, 10), radius 2: a is (-1, 0) and b is (0, 1).
    ax /= la;
    ay /= la;
    bx /= lb;
    by /= lb;
    // Rounding can push the product just outside -1..1, where acos gives NaN.
    double cosTheta = std::clamp(ax * bx + ay * by, -1.0, 1.0);
    double theta = std::acos(cosTheta);
    // At angle 0 the tangent below is zero, and at pi the bisector has no length. Both would
    // divide by zero, so a plain line is used.
    if (theta == 0 || std::abs(theta - M_PI) < 1e-9) {
        cairo_line_to(m_cr, x1, y1);
        return;
    }
    // Distance from the corner to both touching points. In the example theta is pi/2 and dist is
    // 2, which puts them at (8, 0) and (10, 2).
    double dist = radius / std::tan(theta / 2);
    double tx0 = x1 + ax * dist, ty0 = y1 + ay * dist;
    double tx1 = x1 + bx * dist, ty1 = y1 + by * dist;
    double bisx = ax + bx, bisy = ay + by;
    double lbis = std::hypot(bisx, bisy);
    // The centre lies on the bisector, this far from the corner: about 2.83 in the example, which
    // gives the centre (8, 2).
    double cd = radius / std::sin(theta / 2);
    double cx = x1 + bisx / lbis * cd, cy = y1 + bisy / lbis * cd;
    double a0 = std::atan2(ty0 - cy, tx0 - cx);
    double a1 = std::atan2(ty1 - cy, tx1 - cx);
    // The sign tells which way the path turns, and so which arc is the short one. The example
    // gives -1, so cairo_arc runs from -pi/2 up to 0.
    double cross = ax * by - ay * bx;
    cairo_line_to(m_cr, tx0, ty0);
    if (cross < 0)
        cairo_arc(m_cr, cx, cy, radius, a0, a1);
    else
        cairo_arc_negative(m_cr, cx, cy, radius, a0, a1);
}

void GraphicsContext::closePath()
{
    cairo_close_path(m_cr);
}

// Fills and consumes the current path. Both ways multiply the colour's alpha by the context's.
void GraphicsContext::fillWithColor(const Color& color)
{
    if (color.pattern) {
        cairo_surface_t* s = surfaceForImage(*color.pattern);
        cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
        // Outside its own area a surface pattern is transparent unless it repeats.
        cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
        double sc = color.pattern->scale();
        cairo_matrix_t m;
        // A pattern matrix maps user space to pattern space, so scaling by sc makes one point
        // cover sc pixels: a tile 20 pixels wide at scale 2 repeats every 10 points.
        cairo_matrix_init_scale(&m, sc, sc);
        cairo_pattern_set_matrix(p, &m);
        cairo_set_source(m_cr, p);
        cairo_save(m_cr);
        // The path becomes a clip and the pattern is painted through it, since cairo_fill takes no
        // separate alpha. The save and restore around it keep that clip from affecting later
        // drawing.
        cairo_clip(m_cr);
        cairo_paint_with_alpha(m_cr, m_alpha * color.alpha);
        cairo_restore(m_cr);
        cairo_new_path(m_cr);
        cairo_pattern_destroy(p);
        cairo_surface_destroy(s);
        return;
    }
    cairo_set_source_rgba(m_cr, color.red, color.green, color.blue, color.alpha * m_alpha);
    cairo_fill(m_cr);
}

void GraphicsContext::fillPath()
{
    fillWithColor(m_fill);
}

void GraphicsContext::strokePath()
{
    cairo_set_source_rgba(m_cr, m_stroke.red, m_stroke.green, m_stroke.blue, m_stroke.alpha * m_alpha);
    cairo_stroke(m_cr);
}

void GraphicsContext::clip()
{
    cairo_clip(m_cr);
}

void GraphicsContext::clipToRect(Rect r)
{
    addRect(r);
    cairo_clip(m_cr);
}

void GraphicsContext::fillRect(Rect r)
{
    // Drops any path in progress, which would otherwise be filled along with the rectangle.
    cairo_new_path(m_cr);
    addRect(r);
    fillPath();
}

void GraphicsContext::strokeRect(Rect r)
{
    cairo_new_path(m_cr);
    addRect(r);
    strokePath();
}

void GraphicsContext::beginTransparencyLayer()
{
    // Saving before the group starts means that changes of alpha made inside the layer end with
    // it. Each begin needs its end, or Cairo's state and m_alphaStack stay one level too deep.
    save();
    cairo_push_group(m_cr);
}

void GraphicsContext::endTransparencyLayer()
{
    // What was drawn inside already carries the context's alpha.
    cairo_pop_group_to_source(m_cr);
    cairo_paint(m_cr);
    // Restoring comes after the paint, and also puts back the source that the popped group
    // replaced.
    restore();
}

void GraphicsContext::clearRect(Rect r)
{
    // Only the operator changes, not m_alpha, so Cairo's own save is enough. The clear operator
    // ignores the source colour and alpha.
    cairo_save(m_cr);
    cairo_set_operator(m_cr, CAIRO_OPERATOR_CLEAR);
    addRect(r);
    cairo_fill(m_cr);
    cairo_restore(m_cr);
}

void GraphicsContext::drawLinearGradient(const std::vector<std::pair<double, Color>>& stops, Point start,
    Point end, bool extendBefore, bool extendAfter)
{
    if (stops.empty())
        return;
    cairo_pattern_t* p = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    for (const auto& [loc, c] : stops)
        cairo_pattern_add_color_stop_rgba(p, loc, c.red, c.green, c.blue, c.alpha * m_alpha);
    // Padding extends both ends at once. Cairo has no one-sided mode, so that case is cut down by
    // the clip below.
    cairo_pattern_set_extend(p, (extendBefore || extendAfter) ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    cairo_save(m_cr);
    if (extendBefore != extendAfter) {
        // Only one side extends: clip away the half-plane of the other.
        double dx = end.x - start.x, dy = end.y - start.y;
        double len = std::hypot(dx, dy);
        // A gradient of no length has no direction to cut across.
        if (len > 0) {
            // (nx, ny) runs along the cut and (sx, sy) towards the side that is kept, each 100000
            // units long to reach past the drawing. For (0, 0) to (10, 0) with extendBefore, the
            // edge is at x = 10 and the kept side runs left to x = -99990.
            double nx = -dy / len * 1e5, ny = dx / len * 1e5;
            Point edge = extendBefore ? end : start;
            double sx = extendBefore ? -dx / len * 1e5 : dx / len * 1e5;
            double sy = extendBefore ? -dy / len * 1e5 : dy / len * 1e5;
            cairo_move_to(m_cr, edge.x + nx, edge.y + ny);
            cairo_line_to(m_cr, edge.x - nx, edge.y - ny);
            cairo_line_to(m_cr, edge.x - nx + sx, edge.y - ny + sy);
            cairo_line_to(m_cr, edge.x + nx + sx, edge.y + ny + sy);
            cairo_close_path(m_cr);
            cairo_clip(m_cr);
        }
    }
    cairo_set_source(m_cr, p);
    cairo_paint(m_cr);
    cairo_restore(m_cr);
    cairo_pattern_destroy(p);
}

namespace {

// Paints one part of an image surface, stretched to dst. src is in points and scale gives the
// pixels per point.
void paintPiece(cairo_t* cr, cairo_surface_t* s, double scale, Rect src, Rect dst, double alpha)
{
    // Empty parts are normal, as with a zero cap. They would lead to a division by zero or a scale
    // of zero.
    if (src.width() <= 0 || src.height() <= 0 || dst.width() <= 0 || dst.height() <= 0)
        return;
    cairo_save(cr);
    cairo_rectangle(cr, dst.x(), dst.y(), dst.width(), dst.height());
    cairo_clip(cr);
    cairo_translate(cr, dst.x(), dst.y());
    // One unit is now one surface pixel: a src 10 points wide at scale 2 has 20 pixels, so a dst
    // 40 wide scales by 2.
    cairo_scale(cr, dst.width() / (src.width() * scale), dst.height() / (src.height() * scale));
    // A surface of the piece alone, so that smoothing never reaches into the neighbouring piece.
    cairo_surface_t* piece = cairo_surface_create_for_rectangle(
        s, src.x() * scale, src.y() * scale, src.width() * scale, src.height() * scale);
    cairo_set_source_surface(cr, piece, 0, 0);
    // Smoothing at the border then reads repeated edge pixels rather than transparency, which
    // would fade the edges and show seams between parts.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
    cairo_surface_destroy(piece);
}

} // namespace

void GraphicsContext::drawImage(const Image& image, Rect rect)
{
    cairo_surface_t* s = surfaceForImage(image);
    Size is = image.size();
    double sc = image.scale();
    if (!image.isStretchable()) {
        paintPiece(m_cr, s, sc, {0, 0, is.width, is.height}, rect, m_alpha);
    } else {
        EdgeInsets c = image.capInsets();
        // In a narrow rect the left cap takes its width first and the right gets what is left.
        // With caps of 8 and 8 in a width of 10, l is 8, r is 2 and the middle is empty.
        double l = std::min(c.left, rect.width()), r = std::min(c.right, std::max(0.0, rect.width() - l));
        double t = std::min(c.top, rect.height()), b = std::min(c.bottom, std::max(0.0, rect.height() - t));
        // Cut positions in the image and in the rect. An image 21 wide with caps of 10, drawn 50
        // wide, has source columns of 10, 1 and 10 that land on 10, 30 and 10.
        double sxs[4] = {0, c.left, is.width - c.right, is.width};
        double sys[4] = {0, c.top, is.height - c.bottom, is.height};
        double dxs[4] = {rect.x(), rect.x() + l, rect.maxX() - r, rect.maxX()};
        double dys[4] = {rect.y(), rect.y() + t, rect.maxY() - b, rect.maxY()};
        // i walks the columns and j the rows. With room for the caps, corners keep their size,
        // edges stretch one way and the centre both.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                paintPiece(m_cr, s, sc, {sxs[i], sys[j], sxs[i + 1] - sxs[i], sys[j + 1] - sys[j]},
                    {dxs[i], dys[j], dxs[i + 1] - dxs[i], dys[j + 1] - dys[j]}, m_alpha);
    }
    cairo_surface_destroy(s);
}

void GraphicsContext::drawImage(const Image& image, Rect rect, ContentMode mode)
{
    Size is = image.size();
    if (is.isEmpty())
        return;
    Rect dst = rect;
    switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
        break;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        double sx = rect.width() / is.width, sy = rect.height() / is.height;
        // The smaller factor shows the whole image and the larger covers the rect. For 100 by 50
        // in 200 by 200 the factors are 2 and 4, so fit gives 200 by 100 and fill gives 400 by
        // 200, both centred.
        double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        Size d {is.width * s, is.height * s};
        dst = {rect.midX() - d.width / 2, rect.midY() - d.height / 2, d.width, d.height};
        break;
    }
    default: {
        // The other modes keep the image's own size. It starts centred, and each side named by the
        // mode then replaces one coordinate.
        double x = rect.midX() - is.width / 2, y = rect.midY() - is.height / 2;
        if (mode == ContentMode::Left || mode == ContentMode::TopLeft || mode == ContentMode::BottomLeft)
            x = rect.x();
        if (mode == ContentMode::Right || mode == ContentMode::TopRight || mode == ContentMode::BottomRight)
            x = rect.maxX() - is.width;
        if (mode == ContentMode::Top || mode == ContentMode::TopLeft || mode == ContentMode::TopRight)
            y = rect.y();
        if (mode == ContentMode::Bottom || mode == ContentMode::BottomLeft
            || mode == ContentMode::BottomRight)
            y = rect.maxY() - is.height;
        dst = {x, y, is.width, is.height};
        break;
    }
    }
    save();
    // Fill and the modes that keep the image's size can reach outside rect.
    clipToRect(rect);
    drawImage(image, dst);
    restore();
}

void GraphicsContext::drawPattern(const Image& image, Rect rect)
{
    cairo_new_path(m_cr);
    addRect(rect);
    // The colour holds its pattern through a shared pointer, so the image is copied into one.
    // Tiles line up with the origin of the coordinates, so moving rect does not move them.
    fillWithColor(Color::patternImage(std::make_shared<Image>(image)));
}

void GraphicsContext::drawText(std::string_view text, const Font& font, const Color& color, Rect rect,
    TextAlignment alignment, LineBreakMode mode, int numberOfLines)
{
    if (text.empty() || rect.width() <= 0)
        return;
    PangoLayout* layout = pango::makeLayout(text, font, m_cr);
    bool single = numberOfLines == 1;
    LineBreakMode effective = mode;
    // A single line can't wrap, so the wrapping modes are replaced by clipping.
    if (single && (mode == LineBreakMode::WordWrap || mode == LineBreakMode::CharacterWrap))
        effective = LineBreakMode::Clip;
    pango::applyBreakMode(layout, rect.width(), effective, numberOfLines);
    if (single)
        pango_layout_set_single_paragraph_mode(layout, TRUE);
    // Pango reports -1 when no width is set. Its alignment then has no box to work in, and x is
    // computed by hand below.
    bool widthSet = pango_layout_get_width(layout) >= 0;
    if (widthSet)
        pango_layout_set_alignment(layout,
            alignment == TextAlignment::Center      ? PANGO_ALIGN_CENTER
                : alignment == TextAlignment::Right ? PANGO_ALIGN_RIGHT
                                                    : PANGO_ALIGN_LEFT);
    Size logical = pango::logicalSize(layout);
    double h = pango::heightOfLines(layout, numberOfLines);
    // Text of several lines that is too tall is measured again against the rect's height. A single
    // line keeps its full height and is trimmed by the clip.
    if (h > rect.height() && numberOfLines != 1)
        h = pango::heightOfLinesWithin(layout, rect.height());
    double x = rect.x();
    if (!widthSet) {
        if (alignment == TextAlignment::Center)
            x = rect.x() + (rect.width() - logical.width) / 2;
        else if (alignment == TextAlignment::Right)
            x = rect.maxX() - logical.width;
    }
    double y = rect.y() + (rect.height() - h) / 2;
    cairo_save(m_cr);
    // The clip covers just the measured height, so laid-out lines beyond it stay hidden.
    cairo_rectangle(m_cr, rect.x(), std::max(rect.y(), y), rect.width(), std::min(h, rect.height()));
    cairo_clip(m_cr);
    cairo_set_source_rgba(m_cr, color.red, color.green, color.blue, color.alpha * m_alpha);
    // Pango draws with the layout's top left corner at the current point.
    cairo_move_to(m_cr, x, y);
    pango_cairo_show_layout(m_cr, layout);
    cairo_restore(m_cr);
    g_object_unref(layout);
}

} // namespace ui
