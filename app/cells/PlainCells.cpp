/*
 * Lays out three simple table rows in code, at a starting width of 320. Each constructor creates
 * the subviews once, and bindData then fills them, so a row can be bound again and again without
 * adding views to its content. What depends on the text or on the current size, such as label
 * widths and button backgrounds, is worked out anew at each binding.
 */
#include "cells/PlainCells.h"

#include "ui/Color.h"
#include "ui/FontMetrics.h"
#include "ui/Label.h"
#include "ui/TextView.h"

namespace {

constexpr double kWidth = 320;
constexpr double kHeight = 44;

std::shared_ptr<ui::View> roundedBackground(ui::Color color, ui::Rect frame)
{
    auto view = ui::View::create(frame);
    view->setBackgroundColor(std::move(color));
    view->layer().setCornerRadius(10);
    view->setClipsToBounds(true);
    // Both dimensions are flexible, so the background follows the cell when its size changes after
    // the binding.
    view->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    return view;
}

// The label's frame with its width the one-line width of its text.
void fitWidthToText(ui::Label& label, double x)
{
    // An empty text gets width 0 without being measured, so a label placed after it starts at the
    // same x.
    const double width
        = label.text().empty() ? 0 : ui::FontMetrics::current().lineSize(label.text(), label.font()).width;
    const ui::Rect frame = label.frame();
    label.setFrame({x, frame.y(), width, frame.height()});
}

} // namespace

// --- UCTextViewCell
// ------------------------------------------------------------------------------------------

std::shared_ptr<UCTextViewCell> UCTextViewCell::create()
{
    return std::make_shared<UCTextViewCell>();
}

UCTextViewCell::UCTextViewCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, "UCTextViewCell")
{
    setFrame({0, 0, kWidth, 120});
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // Leaves 10 points at each side and 5 above and below: 10 + 300 + 10 = 320 and 5 + 110 + 5 =
    // 120.
    textViewContent = ui::TextView::create({10, 5, kWidth - 20, 110});
    textViewContent->setEditable(false);
    textViewContent->setBackgroundColor(ui::Color::clear());
    textViewContent->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    contentView()->addSubview(textViewContent);
}

void UCTextViewCell::bindData(const std::string& text)
{
    textViewContent->setText(text);
    // The constructor sets no font, so the text view has this one only from the first binding on.
    textViewContent->setFont(ui::Font::system(14));
}

// --- UCButtonCell
// --------------------------------------------------------------------------------------------

std::shared_ptr<UCButtonCell> UCButtonCell::create()
{
    return std::make_shared<UCButtonCell>();
}

UCButtonCell::UCButtonCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, "UCButtonCell")
{
    setFrame({0, 0, kWidth, kHeight});
    setBackgroundColor(ui::Color::clear());
    // As high as the whole cell, with 10 points free at each side; only the width is flexible, so
    // a wider cell keeps the text centred.
    labelName = ui::Label::create({10, 0, kWidth - 20, kHeight});
    labelName->setFont(ui::Font::boldSystem(17));
    labelName->setTextAlignment(ui::TextAlignment::Center);
    labelName->setBackgroundColor(ui::Color::clear());
    labelName->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    contentView()->addSubview(labelName);
}

void UCButtonCell::bindData(const std::string& text)
{
    labelName->setText(text);
    labelName->setTextColor(ui::Color::whiteColor());
    // The colour parts run from 0 to 1, hence the division by 255. Both views are built at the
    // cell's present bounds, and separate ones are needed because the table shows them in
    // different states.
    setBackgroundView(roundedBackground(ui::Color::rgba(4 / 255.0, 166 / 255.0, 192 / 255.0), bounds()));
    setSelectedBackgroundView(roundedBackground(ui::Color::rgba(0, 104 / 255.0, 56 / 255.0), bounds()));
}

// --- UCMonthInfoCell
// -----------------------------------------------------------------------------------------

std::shared_ptr<UCMonthInfoCell> UCMonthInfoCell::create()
{
    return std::make_shared<UCMonthInfoCell>();
}

UCMonthInfoCell::UCMonthInfoCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, "UCMonthInfoCell")
{
    setFrame({0, 0, kWidth, kHeight});
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // The labels are 20 high at y 12, which centres them in the 44 points of the row. Their widths
    // of 100 and 200 hold only until the first binding.
    labelName = ui::Label::create({10, 12, 100, 20});
    labelName->setFont(ui::Font::boldSystem(15));
    labelName->setBackgroundColor(ui::Color::clear());
    labelInfo = ui::Label::create({110, 12, 200, 20});
    labelInfo->setFont(ui::Font::system(15));
    labelInfo->setTextColor(ui::Color::darkGray());
    labelInfo->setBackgroundColor(ui::Color::clear());
    contentView()->addSubview(labelName);
    contentView()->addSubview(labelInfo);
}

void UCMonthInfoCell::bindData(const fnd::Value& dic)
{
    labelName->setText(dic["name"].stringValue());
    labelInfo->setText(dic["info"].stringValue());
    // The order matters: the texts must be set before they are measured, and the name must be
    // fitted before the info reads its right edge. A name 50 wide at x 10 ends at 60, and the info
    // starts there.
    fitWidthToText(*labelName, labelName->frame().x());
    fitWidthToText(*labelInfo, labelName->frame().maxX());
}
