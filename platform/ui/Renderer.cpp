/*
 * Walks view and layer trees recursively and paints them into a Cairo-backed context. For each
 * node it moves to local coordinates, opens a group if the node is translucent, then paints the
 * backdrop, its own content, its children and finally the border. Saves and restores, and group
 * begins and ends, must nest exactly, because a child draws in the state its parent left. The
 * screen and single-view entry points lay out first and then use the same recursion.
 */
#include "ui/Renderer.h"

#include "ui/Application.h"
#include "ui/GraphicsContext.h"
#include "ui/Image.h"
#include "ui/Layer.h"
#include "ui/Screen.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <algorithm>
#include <cairo.h>

namespace ui {

namespace {

ContentMode modeForGravity(ContentsGravity g)
{
    switch (g) {
    case ContentsGravity::Resize:
        return ContentMode::ScaleToFill;
    case ContentsGravity::ResizeAspect:
        return ContentMode::ScaleAspectFit;
    case ContentsGravity::ResizeAspectFill:
        return ContentMode::ScaleAspectFill;
    case ContentsGravity::Center:
        return ContentMode::Center;
    case ContentsGravity::Top:
        return ContentMode::Top;
    case ContentsGravity::Bottom:
        return ContentMode::Bottom;
    case ContentsGravity::Left:
        return ContentMode::Left;
    case ContentsGravity::Right:
        return ContentMode::Right;
    }
    // Reached only by a value outside the enumerators, which is treated as Resize.
    return ContentMode::ScaleToFill;
}

void drawShadow(GraphicsContext& ctx, const Layer& layer, Rect r)
{
    if (layer.shadowOpacity() <= 0)
        return;
    // A soft edge of a few rings stands in for the blur.
    int rings = std::max(1, static_cast<int>(layer.shadowRadius()));
    Rect base = r.offsetBy(layer.shadowOffset().width, layer.shadowOffset().height);
    // Goes from the largest ring inwards, so the overlap is darkest in the middle. Radius 3 and
    // opacity 0.5 give rings grown by 2, 1 and 0 points, each with 0.5 / 4 = 0.125 of the colour's
    // alpha. A radius below 1 still gives one ring.
    for (int i = rings; i >= 1; --i) {
        ctx.beginPath();
        ctx.addRoundedRect(base.insetBy(-i + 1, -i + 1), layer.cornerRadius() + i - 1);
        ctx.setFillColor(
            layer.shadowColor().withAlpha(layer.shadowColor().alpha * layer.shadowOpacity() / (rings + 1)));
        ctx.fillPath();
    }
}

void drawBorder(GraphicsContext& ctx, const Layer& layer, Rect r)
{
    if (layer.borderWidth() <= 0 || layer.borderColor().isClear())
        return;
    double w = layer.borderWidth();
    ctx.beginPath();
    // A stroke straddles its path, so the path moves in by half the width to keep the border
    // inside r. A width of 2 on a 100 by 40 rectangle strokes a path of 98 by 38, with the corner
    // radius reduced by 1.
    ctx.addRoundedRect(r.insetBy(w / 2, w / 2), std::max(0.0, layer.cornerRadius() - w / 2));
    ctx.setLineWidth(w);
    ctx.setStrokeColor(layer.borderColor());
    ctx.strokePath();
}

// What a layer shows under its own drawing: the shadow, the rounded mask, the background and the contents.
void drawBackdrop(GraphicsContext& ctx, const Layer& layer, Rect r, const Color& background)
{
    // The shadow comes before the clip, which would cut off the part outside r. The clip is not
    // undone here: it goes on to limit the contents and children until the caller's state is
    // restored.
    drawShadow(ctx, layer, r);
    if (layer.masksToBounds()) {
        ctx.beginPath();
        ctx.addRoundedRect(r, layer.cornerRadius());
        ctx.clip();
    }
    if (!background.isClear()) {
        ctx.beginPath();
        ctx.addRoundedRect(r, layer.cornerRadius());
        ctx.fillWithColor(background);
    }
    if (auto& img = layer.contents())
        ctx.drawImage(*img, r, modeForGravity(layer.contentsGravity()));
}

// Fades the node as a whole. At alpha 0.5, two overlapping opaque children stay opaque to each
// other and the result is blended once. Applying alpha to each child would let the lower one show
// through.
void beginGroup(GraphicsContext& ctx, double alpha)
{
    if (alpha < 1)
        cairo_push_group(ctx.cairo());
}

// Needs the same alpha that beginGroup got, or the pushes and pops no longer pair up.
void endGroup(GraphicsContext& ctx, double alpha)
{
    if (alpha < 1) {
        cairo_pop_group_to_source(ctx.cairo());
        cairo_paint_with_alpha(ctx.cairo(), alpha);
    }
}

} // namespace

void Renderer::drawLayer(GraphicsContext& ctx, Layer& layer)
{
    if (layer.isHidden() || layer.opacity() < 0.01)
        return;
    Rect f = layer.frame();
    Rect local {0, 0, f.width(), f.height()};
    ctx.save();
    // Moving to the centre, transforming and moving back by half the size makes the layer turn and
    // scale about its middle.
    ctx.translate(f.midX(), f.midY());
    ctx.concat(layer.transform());
    ctx.translate(-f.width() / 2, -f.height() / 2);
    beginGroup(ctx, layer.opacity());
    drawBackdrop(ctx, layer, local, layer.backgroundColor());
    // A copy, so sorting by z position does not reorder the layer's own list. The stable sort
    // keeps list order for equal positions.
    auto subs = layer.sublayers();
    std::stable_sort(subs.begin(), subs.end(),
        [](const auto& a, const auto& b) { return a->zPosition() < b->zPosition(); });
    for (auto& s : subs)
        drawLayer(ctx, *s);
    drawBorder(ctx, layer, local);
    endGroup(ctx, layer.opacity());
    ctx.restore();
}

void Renderer::drawView(GraphicsContext& ctx, View& view)
{
    if (view.isHidden() || view.alpha() < 0.01)
        return;
    Rect b = view.bounds();
    Point c = view.center();
    Layer& layer = view.layer();
    ctx.save();
    ctx.translate(c.x, c.y);
    ctx.concat(view.transform());
    // Uses the middle of the bounds, origin included, which is how a bounds origin scrolls
    // content. With bounds (0, 50, 100, 100) and centre (50, 50), the content point (0, 50) lands
    // at (0, 0) in the superview.
    ctx.translate(-b.midX(), -b.midY());
    beginGroup(ctx, view.alpha());
    drawBackdrop(ctx, layer, b, view.backgroundColor());
    // Colours, clips or transforms that drawRect leaves behind must not reach the sublayers and
    // subviews.
    ctx.save();
    view.drawRect(ctx, b);
    ctx.restore();
    for (auto& s : layer.sublayers())
        drawLayer(ctx, *s);
    auto subviews = view.subviews();
    std::stable_sort(subviews.begin(), subviews.end(),
        [](const auto& a, const auto& b) { return a->layer().zPosition() < b->layer().zPosition(); });
    for (auto& s : subviews)
        drawView(ctx, *s);
    // Comes after the children, so the border lies over them at the edges.
    drawBorder(ctx, layer, b);
    endGroup(ctx, view.alpha());
    ctx.restore();
}

std::shared_ptr<Image> Renderer::renderScreen(double scale)
{
    auto& app = Application::shared();
    // Frames must be up to date before drawing, since drawView only reads them.
    app.layoutWindows();
    Rect screen = Screen::main().bounds();
    auto ctx = GraphicsContext::forImage(screen.size, false, scale);
    ctx->setFillColor(Color::black());
    ctx->fillRect(screen);
    for (auto& w : app.windows())
        drawView(*ctx, *w);
    return ctx->makeImage();
}

std::shared_ptr<Image> Renderer::renderView(View& view, double scale)
{
    view.layoutIfNeeded();
    Rect b = view.bounds();
    auto ctx = GraphicsContext::forImage(b.size, false, scale);
    // Place the view so that its bounds fill the image, whatever its frame and transform.
    ctx->translate(-b.x(), -b.y());
    ctx->translate(b.midX(), b.midY());
    // Together with the moves around it, this cancels the placement drawView is about to apply,
    // leaving only the shift by the bounds origin. It needs an invertible transform. Alpha and
    // hidden are not cancelled, so a hidden view draws nothing.
    ctx->concat(view.transform().inverted());
    ctx->translate(-view.center().x, -view.center().y);
    drawView(*ctx, view);
    return ctx->makeImage();
}

bool Renderer::writeScreenPNG(const std::string& path, double scale)
{
    auto img = renderScreen(scale);
    // False both when no image was made and when writing it failed.
    return img && img->writePNG(path);
}

} // namespace ui
