#pragma once

// The parts the dialogs' interface builders share: the alert's body in three pictures (the top and the
// bottom keep their corners, the middle stretches to the content), labels, and buttons in the alert's look.

#include "ui/Font.h"
#include "ui/Geometry.h"

#include <memory>

namespace ui {
class Button;
class ImageView;
class Label;
class View;
} // namespace ui

namespace dialogparts {

inline constexpr double kDialogWidth = 280;
inline constexpr double kTopPieceHeight = 40;
inline constexpr double kBottomPieceHeight = 20;

struct AlertBody {
    std::shared_ptr<ui::ImageView> top;
    std::shared_ptr<ui::ImageView> middle;
    std::shared_ptr<ui::ImageView> bottom;

    // Adds the three pieces, in that order, at the back of parent.
    static AlertBody addTo(ui::View& parent);
    // Stretches the middle piece down to contentBottom and puts the bottom piece under it; returns where
    // the bottom piece ends (the dialog's height).
    double stretchTo(double contentBottom) const;
};

// Moves a view to y, or gives it a new height, keeping the rest of its frame.
void setY(ui::View& view, double y);
void setHeight(ui::View& view, double height);

// A label on a clear background in white.
std::shared_ptr<ui::Label> makeLabel(ui::Rect frame, ui::Font font, ui::TextAlignment alignment);

enum class ButtonKind { Cancel, Determine, Only };
std::shared_ptr<ui::Button> makeButton(ui::Rect frame, ButtonKind kind);

// The lines a text of one-line width w takes in a label W wide, on whole points: w / W, plus one when
// w mod W is positive.
int lineCount(double oneLineWidth, double labelWidth);

} // namespace dialogparts
