#pragma once

// ui::Renderer: draws what is on the screen (the shown windows, back to front) or one view tree into an
// image with Cairo: backgrounds (colours and pattern images), rounded corners and masking, borders, simple
// shadows, layer contents, each view's own drawing (images, text with Pango), in subview order with the
// layers' z positions as the tie-breaker of drawing order only. PNG screenshots come from here.

#include <memory>
#include <string>

namespace ui {

class GraphicsContext;
class Image;
class Layer;
class View;

class Renderer {
public:
    // The screen (320 by 480 points) at scale.
    static std::shared_ptr<Image> renderScreen(double scale = 1);
    // One view and its subviews in the view's own bounds.
    static std::shared_ptr<Image> renderView(View& view, double scale = 1);
    static bool writeScreenPNG(const std::string& path, double scale = 1);

    // Draws view in its superview's coordinates.
    static void drawView(GraphicsContext& context, View& view);
    // Draws a standalone layer in its superlayer's coordinates.
    static void drawLayer(GraphicsContext& context, Layer& layer);
};

} // namespace ui
