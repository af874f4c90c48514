/*
 * Builds the pieces the dialogs are laid out from and counts the lines a text needs. A dialog adds
 * the body first, places its own views over it, and at the end passes the bottom of its content to
 * stretchTo to learn the total height.
 */
#include "dialogs/DialogParts.h"

#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <algorithm>

namespace dialogparts {

AlertBody AlertBody::addTo(ui::View& parent)
{
    AlertBody body;
    body.top = ui::ImageView::create(ui::Rect {0, 0, kDialogWidth, kTopPieceHeight});
    body.top->setImage(ui::Image::named("alert_top.png"));
    // The height of 20 lasts until stretchTo sets one that fits the content.
    body.middle = ui::ImageView::create(ui::Rect {0, kTopPieceHeight, kDialogWidth, 20});
    body.middle->setImage(ui::Image::named("alert_middle.png"));
    body.bottom = ui::ImageView::create(ui::Rect {0, kTopPieceHeight + 20, kDialogWidth, kBottomPieceHeight});
    body.bottom->setImage(ui::Image::named("alert_bottom.png"));
    // Each insertion at index 0 goes beneath the one before, so going backwards leaves top,
    // middle, bottom counted from the back, all under what parent already holds.
    for (auto* piece : {&body.bottom, &body.middle, &body.top})
        parent.insertSubview(*piece, 0);
    return body;
}

double AlertBody::stretchTo(double contentBottom) const
{
    // The middle piece is set first because the bottom piece is placed by its new end. A
    // contentBottom of 137 gives a middle of 97, the bottom piece at 137 and a result of 157; a
    // value above the middle's top gives height 0, not a negative one.
    setHeight(*middle, std::max(0.0, contentBottom - middle->frame().y()));
    setY(*bottom, middle->frame().maxY());
    return bottom->frame().maxY();
}

void setY(ui::View& view, double y)
{
    const ui::Rect f = view.frame();
    view.setFrame({f.x(), y, f.width(), f.height()});
}

void setHeight(ui::View& view, double height)
{
    const ui::Rect f = view.frame();
    view.setFrame({f.x(), f.y(), f.width(), height});
}

std::shared_ptr<ui::Label> makeLabel(ui::Rect frame, ui::Font font, ui::TextAlignment alignment)
{
    auto label = ui::Label::create(frame);
    label->setBackgroundColor(ui::Color::clear());
    label->setTextColor(ui::Color::whiteColor());
    label->setFont(std::move(font));
    label->setTextAlignment(alignment);
    return label;
}

std::shared_ptr<ui::Button> makeButton(ui::Rect frame, ButtonKind kind)
{
    // The pictures for ButtonKind::Only, which stay unless one of the other two kinds is asked
    // for.
    const char* normal = "alert_btn_only.png";
    const char* pressed = "alert_btn_only_cl.png";
    if (kind == ButtonKind::Cancel) {
        normal = "alert_btn_cancel.png";
        pressed = "alert_btn_cancel_cl.png";
    } else if (kind == ButtonKind::Determine) {
        normal = "alert_btn_ok.png";
        pressed = "alert_btn_ok_cl.png";
    }
    auto button = ui::Button::create(frame, ui::ButtonType::Custom);
    button->setBackgroundImage(ui::Image::named(normal), ui::ControlState::Normal);
    button->setBackgroundImage(ui::Image::named(pressed), ui::ControlState::Highlighted);
    button->setTitleColor(ui::Color::whiteColor(), ui::ControlState::Normal);
    button->titleLabel()->setFont(ui::Font::boldSystem(16));
    return button;
}

int lineCount(double oneLineWidth, double labelWidth)
{
    // Fractions are cut off before dividing: for a label of 260, a width of 520.9 counts as 520
    // and gives 2, while 521 gives 3. A width below one point gives 0 lines.
    const long w = static_cast<long>(oneLineWidth);
    const long W = static_cast<long>(labelWidth);
    // Keeps a label narrower than one point from causing a division by zero.
    if (W <= 0)
        return 0;
    return static_cast<int>(w / W + (w % W > 0 ? 1 : 0));
}

} // namespace dialogparts
