/*
 * Builds Pango layouts for text and measures them in points. The same setup serves measuring and
 * drawing: makeLayout sets font and text, applyBreakMode then sets width and truncation, and the
 * size functions read the result. Pango counts in units of 1/PANGO_SCALE point, so widths are
 * multiplied on the way in and extents divided on the way out.
 */
#include "ui/PangoText.h"

#include <cmath>
#include <pango/pangocairo.h>
#include <string>

namespace ui::pango {

namespace {

// Created on first use and kept for the whole run, so measuring needs no cairo surface.
PangoContext* measuringContext()
{
    static PangoContext* context = [] {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        PangoContext* c = pango_font_map_create_context(map);
        // One device unit a point, as on the phone at scale 1.
        pango_cairo_context_set_resolution(c, 72);
        return c;
    }();
    return context;
}

} // namespace

PangoLayout* makeLayout(std::string_view text, const Font& font, cairo_t* cr)
{
    PangoLayout* layout;
    if (cr) {
        layout = pango_cairo_create_layout(cr);
        pango_cairo_context_set_resolution(pango_layout_get_context(layout), 72);
        // The layout already exists when its context's resolution changes, so it has to be told to
        // drop what it computed from the old one.
        pango_layout_context_changed(layout);
    } else {
        layout = pango_layout_new(measuringContext());
    }
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc,
        font.family.empty() ? "Noto Sans CJK SC,Noto Sans,DejaVu Sans,sans-serif" : font.family.c_str());
    pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // Absolute size is in device units, not resolution-dependent points: size 12 becomes 12 * 1024
    // = 12288. Sizes below 1 are raised to 1.
    pango_font_description_set_absolute_size(desc, std::max(1.0, font.pointSize) * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    // The layout holds its own copy of the description, and likewise of the text set below, so
    // neither local has to outlive this call.
    pango_font_description_free(desc);
    std::string s(text);
    pango_layout_set_text(layout, s.c_str(), static_cast<int>(s.size()));
    return layout;
}

// Expects a layout fresh from makeLayout: the wrapping and clipping cases do not switch off
// ellipsizing set by an earlier call.
void applyBreakMode(PangoLayout* layout, double width, LineBreakMode mode, int maxLines)
{
    // Pango reads -1 as no width limit, so a zero or negative width leaves lines unbroken.
    int w = width > 0 ? static_cast<int>(width * PANGO_SCALE) : -1;
    switch (mode) {
    case LineBreakMode::WordWrap:
        pango_layout_set_width(layout, w);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        break;
    case LineBreakMode::CharacterWrap:
        pango_layout_set_width(layout, w);
        pango_layout_set_wrap(layout, PANGO_WRAP_CHAR);
        break;
    case LineBreakMode::Clip:
        pango_layout_set_width(layout, -1);
        break;
    case LineBreakMode::HeadTruncation:
    case LineBreakMode::TailTruncation:
    case LineBreakMode::MiddleTruncation:
        pango_layout_set_width(layout, w);
        pango_layout_set_ellipsize(layout,
            mode == LineBreakMode::HeadTruncation         ? PANGO_ELLIPSIZE_START
                : mode == LineBreakMode::MiddleTruncation ? PANGO_ELLIPSIZE_MIDDLE
                                                          : PANGO_ELLIPSIZE_END);
        break;
    }
    if (maxLines > 0
        && (mode == LineBreakMode::TailTruncation || mode == LineBreakMode::HeadTruncation
            || mode == LineBreakMode::MiddleTruncation)) {
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        // A negative height is a number of lines per paragraph rather than a distance: maxLines 2
        // gives -2, and the ellipsis appears once two lines are full. Without this call, Pango's
        // default of -1 keeps one line per paragraph.
        pango_layout_set_height(layout, -maxLines);
    }
}

Size logicalSize(PangoLayout* layout)
{
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    // Rounded up so that a box of this size never cuts the text.
    return {std::ceil(double(logical.width) / PANGO_SCALE), std::ceil(double(logical.height) / PANGO_SCALE)};
}

double heightOfLines(PangoLayout* layout, int n)
{
    int count = pango_layout_get_line_count(layout);
    if (n <= 0 || n > count)
        n = count;
    double h = 0;
    for (int i = 0; i < n; ++i) {
        PangoLayoutLine* line = pango_layout_get_line_readonly(layout, i);
        PangoRectangle logical;
        pango_layout_line_get_extents(line, nullptr, &logical);
        h += double(logical.height) / PANGO_SCALE;
    }
    // Rounded once, after the sum: two lines of 14.4 give 29, while rounding each would give 30.
    return std::ceil(h);
}

double heightOfLinesWithin(PangoLayout* layout, double maxHeight)
{
    int fit = pango_layout_get_line_count(layout);
    // Drops lines from the end. Three lines of 15 in a maxHeight of 40 come down to two, giving
    // 30; in a maxHeight of 10 one line remains and 15 is returned, more than was asked for.
    while (fit > 1 && heightOfLines(layout, fit) > maxHeight)
        --fit;
    return heightOfLines(layout, fit);
}

} // namespace ui::pango
