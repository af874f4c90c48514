#pragma once

// Pango helpers shared by the metrics and the drawing of text (internal to the toolkit).

#include "ui/Font.h"
#include "ui/Geometry.h"

#include <string_view>

typedef struct _PangoLayout PangoLayout;
typedef struct _cairo cairo_t;

namespace ui::pango {

// A layout of text in font on a measuring context (or on cr when given); the caller unrefs it.
PangoLayout* makeLayout(std::string_view text, const Font& font, cairo_t* cr = nullptr);
// Wrapping at width (points) for the wrapping modes; ellipsizing or clipping otherwise.
void applyBreakMode(PangoLayout* layout, double width, LineBreakMode mode, int maxLines);
Size logicalSize(PangoLayout* layout);
// The height of the first n lines (all lines when n <= 0).
double heightOfLines(PangoLayout* layout, int n);
// The height of the first lines that fit in maxHeight together, but never fewer than one line.
double heightOfLinesWithin(PangoLayout* layout, double maxHeight);

} // namespace ui::pango
