/*
 * Binds three simple cells and checks their layout, colours and text. Text widths are fixed
 * through the fixture's metrics before a cell is bound, so label positions can be compared
 * exactly. Cells are also bound a second time, because a used cell must not keep the width or the
 * background of its earlier binding.
 */
#include "app/shell/PageFixture.h"

#include "cells/PlainCells.h"

#include "ui/Label.h"
#include "ui/TextView.h"

using pagetest::PageTest;

namespace {

class PlainCellsTest : public PageTest { };

TEST_F(PlainCellsTest, TheInfoLabelStartsWhereTheNameEnds)
{
    auto cell = UCMonthInfoCell::create();
    // Read before binding, since the name's left edge is the fixed point from which the info label
    // is placed.
    const double nameX = cell->labelName->frame().x();
    // A size is registered for a text together with its font, so each label's own font has to be
    // passed. The name then takes 75 points and the info 33, which puts the info at nameX + 75.
    metrics->setLineSize("本月下载：", cell->labelName->font(), {75, 18});
    metrics->setLineSize("12 首", cell->labelInfo->font(), {33, 18});
    fnd::Dictionary info {{"name", fnd::Value("本月下载：")}, {"info", fnd::Value("12 首")}};
    cell->bindData(fnd::Value(info));
    EXPECT_EQ(cell->labelName->frame().width(), 75);
    EXPECT_EQ(cell->labelInfo->frame().x(), nameX + 75);
    EXPECT_EQ(cell->labelInfo->frame().width(), 33);
    EXPECT_EQ(cell->labelInfo->frame().y(), cell->labelName->frame().y());

    info["name"] = fnd::Value("");
    cell->bindData(fnd::Value(info));
    EXPECT_EQ(cell->labelName->frame().width(), 0);
    EXPECT_EQ(cell->labelInfo->frame().x(), nameX) << "an empty name puts the info where the name was";
}

TEST_F(PlainCellsTest, AButtonRowBoundTwiceHasOneBackgroundOfEachKind)
{
    auto cell = UCButtonCell::create();
    cell->bindData("意见反馈");
    // Kept so that the later checks can tell a replaced background from one that was merely
    // recoloured.
    const auto firstBackground = cell->backgroundView();
    cell->bindData("关于我们");
    ASSERT_NE(cell->backgroundView(), nullptr);
    ASSERT_NE(cell->selectedBackgroundView(), nullptr);
    EXPECT_NE(cell->backgroundView(), firstBackground) << "replaced";
    EXPECT_EQ(
        cell->backgroundView()->backgroundColor(), ui::Color::rgba(4 / 255.0, 166 / 255.0, 192 / 255.0));
    EXPECT_EQ(cell->selectedBackgroundView()->backgroundColor(), ui::Color::rgba(0, 104 / 255.0, 56 / 255.0));
    for (const auto& background : {cell->backgroundView(), cell->selectedBackgroundView()}) {
        EXPECT_EQ(background->layer().cornerRadius(), 10);
        EXPECT_TRUE(background->clipsToBounds());
    }
    int backgrounds = 0;
    // The old background weighs 100 and the current one 1, so a single sum answers two questions.
    // The old one left beside the new gives 101 and fails, and so does the new one added twice,
    // which gives 2. A sum of 0 passes, so the current background need not be a direct subview.
    for (const auto& sub : cell->subviews())
        backgrounds += sub == firstBackground ? 100 : (sub == cell->backgroundView() ? 1 : 0);
    EXPECT_LE(backgrounds, 1) << "the first background is gone from the row";
    EXPECT_EQ(cell->labelName->text(), "关于我们");
    EXPECT_EQ(cell->labelName->textColor(), ui::Color::whiteColor());

    auto text = UCTextViewCell::create();
    text->bindData("换个铃音，换个心情");
    EXPECT_EQ(text->textViewContent->text(), "换个铃音，换个心情");
    EXPECT_EQ(text->textViewContent->font(), ui::Font::system(14));
}

} // namespace
