#pragma once

// ui::GraphicsContext: the drawing calls views use in drawRect and the renderer uses for everything, on
// Cairo. Coordinates are the view's (origin at the top left, y down, as the toolkit's drawing contexts are
// set up); images and text are drawn upright in the current coordinates. An arc's clockwise flag keeps
// the toolkit's meaning in such a flipped context: false turns clockwise on the screen.
// An image context draws into a new bitmap that makeImage() turns into a ui::Image.

#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/Geometry.h"
#include "ui/View.h"

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class Image;

enum class BlendMode { Normal, Copy, Clear, Multiply };

class GraphicsContext {
public:
    // Draws into cr (not owned).
    explicit GraphicsContext(cairo_t* cr);
    // A new bitmap of size points at scale; transparent unless opaque (then white).
    static std::unique_ptr<GraphicsContext> forImage(Size size, bool opaque = false, double scale = 1);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    // The bitmap drawn so far (image contexts only; null otherwise).
    std::shared_ptr<Image> makeImage() const;
    cairo_t* cairo() const { return m_cr; }

    void save();
    void restore();
    void translate(double dx, double dy);
    void scale(double sx, double sy);
    void rotate(double radians);
    void concat(const AffineTransform& t);
    // Multiplies the alpha of what is drawn after (until restore).
    void setAlpha(double alpha);
    double alpha() const;
    void setBlendMode(BlendMode mode);
    void setFillColor(const Color& color);
    void setStrokeColor(const Color& color);
    void setLineWidth(double width);

    // Paths.
    void beginPath();
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void addRect(Rect rect);
    void addRoundedRect(Rect rect, double radius);
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    // Tangent arc from the current point towards (x1, y1), then towards (x2, y2).
    void addArcToPoint(double x1, double y1, double x2, double y2, double radius);
    void closePath();
    void fillPath();
    void strokePath();
    // Intersects the clip with the current path (which is consumed).
    void clip();
    void clipToRect(Rect rect);

    // What is drawn until the matching end goes to a layer of its own, which is then composited as a whole
    // (as a view's own backing store is): a copy or clear blend inside it erases only what the layer drew.
    void beginTransparencyLayer();
    void endTransparencyLayer();

    void fillRect(Rect rect);
    void strokeRect(Rect rect);
    void clearRect(Rect rect);

    // A linear gradient through the stops (location 0..1, colour) from start to end; nothing is painted
    // before start or after end unless extended.
    void drawLinearGradient(const std::vector<std::pair<double, Color>>& stops, Point start, Point end,
        bool extendBefore = false, bool extendAfter = false);

    // Scaled to fill rect (a stretchable image keeps its caps).
    void drawImage(const Image& image, Rect rect);
    // Placed in rect as a view with that content mode places it.
    void drawImage(const Image& image, Rect rect, ContentMode mode);
    // The image tiled from the origin over rect.
    void drawPattern(const Image& image, Rect rect);
    // A colour that may be a pattern, filling the current path.
    void fillWithColor(const Color& color);

    // Text laid out in rect (wrapped for the wrapping modes, up to numberOfLines, 0 for any), centred
    // vertically as a label centres its text.
    void drawText(std::string_view text, const Font& font, const Color& color, Rect rect,
        TextAlignment alignment, LineBreakMode mode, int numberOfLines);

private:
    cairo_t* m_cr;
    cairo_surface_t* m_surface {nullptr};
    double m_scale {1};
    Color m_fill {Color::black()};
    Color m_stroke {Color::black()};
    std::vector<double> m_alphaStack;
    double m_alpha {1};
};

// Wraps an image's pixels as a Cairo surface (the caller destroys it).
cairo_surface_t* surfaceForImage(const Image& image);
// Copies an image surface's pixels into an image at scale (a surface without alpha comes out opaque).
std::shared_ptr<Image> imageFromSurface(cairo_surface_t* surface, double scale);

} // namespace ui
