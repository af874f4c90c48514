/*
 * Checks how ContactSelCreate lays out chips in a 290-point view and reports back to its delegate.
 * Each test fixes the width of every name through the fake metrics, runs a layout, then reads the
 * chip frames straight from the view's subviews. The delegate records each height and deleted
 * contact, so a missing or repeated report shows up as well as a wrong one. A name's width has to
 * be set before the layout that measures it.
 */
#include "app/shell/PageFixture.h"

#include "contacts/ABContact.h"
#include "pages/people/ContactSelCreate.h"

#include "ui/Button.h"
#include "ui/Label.h"

using pagetest::PageTest;

namespace {

// The chips laid out in a 290-point view with names of given widths (the fixed metric measures each name).
class ContactSelCreateTest : public PageTest {
protected:
    struct Reports : ContactSelCreateDelegate {
        std::vector<std::shared_ptr<ABContact>> deleted;
        std::vector<double> heights;
        void CallBackOnItemClick(const std::shared_ptr<ABContact>& contact) override
        {
            deleted.push_back(contact);
        }
        void CallBackOnLoadFinished(double height) override { heights.push_back(height); }
    };

    void SetUp() override
    {
        PageTest::SetUp();
        view = ui::View::create({0, 0, 290, 0});
        window->addSubview(view);
        chips = std::make_shared<ContactSelCreate>();
        chips->setDelegate(reports);
    }
    void TearDown() override
    {
        chips.reset();
        PageTest::TearDown();
    }
    // A contact whose display name is that many points wide in the chips' font.
    std::shared_ptr<ABContact> person(const std::string& name, double width)
    {
        auto contact = ABContact::contact();
        contact->setFirstname(name);
        // Widths are stored by text and font, so two contacts with the same name would share the
        // width set last.
        metrics->setLineSize(name, ui::Font::system(14), {width, 17});
        return contact;
    }
    // As the picker does: the view takes the height the chips report.
    void layout(const ContactSelCreate::Contacts& list)
    {
        chips->doCreateWithArr(list, *view);
        view->setFrame({0, 0, 290, chips->contentHeight()});
    }
    std::vector<ui::Rect> frames() const
    {
        std::vector<ui::Rect> out;
        for (const auto& chip : view->subviews())
            out.push_back(chip->frame());
        return out;
    }

    std::shared_ptr<Reports> reports = std::make_shared<Reports>();
    std::shared_ptr<ui::View> view;
    std::shared_ptr<ContactSelCreate> chips;
};

TEST_F(ContactSelCreateTest, AChipIsItsNameAndThirtyOnePointsLeftAlignedInWrappingRows)
{
    // A chip is 31 points wider than its name, and rows are 28 points apart. Names of 100 and 128
    // give 131 + 159 = 290, which still fits; 129 makes 291 and wraps. Two rows end at 31 + 25 =
    // 56, and 3 points below give the height 59. The 400-point name is cut to the view's 290.
    struct Case {
        const char* what;
        std::vector<double> widths;
        std::vector<ui::Rect> frames;
        double height;
    } const cases[] = {
        {"none", {}, {}, 0},
        {"one", {40}, {{0, 3, 71, 25}}, 31},
        {"two in a row, left-aligned", {40, 100}, {{0, 3, 71, 25}, {71, 3, 131, 25}}, 31},
        {"a row that fills the width exactly stays one row", {100, 128}, {{0, 3, 131, 25}, {131, 3, 159, 25}},
            31},
        {"one point more wraps", {100, 129}, {{0, 3, 131, 25}, {0, 31, 160, 25}}, 59},
        {"three rows", {200, 200, 200}, {{0, 3, 231, 25}, {0, 31, 231, 25}, {0, 59, 231, 25}}, 87},
        {"a name wider than the view takes a row of its own", {30, 400, 30},
            {{0, 3, 61, 25}, {0, 31, 290, 25}, {0, 59, 61, 25}}, 87},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ContactSelCreate::Contacts list;
        // The index keeps the names distinct, so that 30, 400 and 30 stay three separate widths.
        for (std::size_t i = 0; i < c.widths.size(); ++i)
            list.push_back(person("名" + std::to_string(i), c.widths[i]));
        // Cleared so that the comparison below also proves one report per layout, even for an
        // empty list, which reports 0.
        reports->heights.clear();
        layout(list);
        EXPECT_EQ(frames(), c.frames);
        EXPECT_EQ(reports->heights, std::vector<double> {c.height});
        EXPECT_EQ(chips->contentHeight(), c.height);
    }
}

TEST_F(ContactSelCreateTest, EachChipHoldsItsNameAndADeleteButtonThatReportsItsContact)
{
    const ContactSelCreate::Contacts list {person("甲", 40), person("乙", 60), person("丙", 50)};
    layout(list);
    const auto& chip = view->subviews().at(1);
    ASSERT_EQ(chip->subviews().size(), 2u);
    auto label = std::dynamic_pointer_cast<ui::Label>(chip->subviews()[0]);
    auto button = std::dynamic_pointer_cast<ui::Button>(chip->subviews()[1]);
    ASSERT_TRUE(label && button);
    EXPECT_EQ(label->frame(), (ui::Rect {12, 0, 60, 25}));
    EXPECT_EQ(label->text(), "乙");
    // The name ends at 12 + 60 = 72, the button starts 2 points later and ends at 88, and 3 points
    // remain to the chip's edge at 91. Vertically (25 - 14) / 2 = 5.5 centres it.
    EXPECT_EQ(button->frame(), (ui::Rect {74, 5.5, 14, 14}));

    driver.tap(*view->subviews().at(2)->subviews().at(1));
    ASSERT_EQ(reports->deleted.size(), 1u);
    EXPECT_EQ(reports->deleted.front(), list[2]);

    layout({});
    EXPECT_TRUE(view->subviews().empty()) << "a new layout replaces every chip";
}

} // namespace
