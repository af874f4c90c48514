/*
 * Puts a cell menu into a page fixture's window and checks its button titles, the change between
 * its faces and its progress display. Taps go through the driver, and the delegate's log shows
 * which titles and animation marks came back and in what order. A face has to be chosen with one
 * of the init calls before showMenuAnimated has anything to put into the content view. An animated
 * change ends only when the test advances the clock past the 0.3 s push.
 */
#include "app/shell/PageFixture.h"

#include "controls/ZELCellMenu.h"

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"

#include <cmath>
#include <limits>

using pagetest::PageTest;

namespace {

// Titles and animation marks go into one list, so a test can check their order against each other
// as well as their number.
struct MenuListener : ZELCellMenuDelegate {
    std::vector<std::string> heard;
    void CallbackOnClickWithButtonTitle(ZELCellMenu*, const std::string& title) override
    {
        heard.push_back(title);
    }
    void CallbackCellMenuOnAnimationDidStart() override { heard.push_back("start"); }
    void CallbackCellMenuOnAnimationDidStop() override { heard.push_back("stop"); }
};

// A page that answers only the required call.
struct TitlesOnly : ZELCellMenuDelegate {
    std::vector<std::string> heard;
    void CallbackOnClickWithButtonTitle(ZELCellMenu*, const std::string& title) override
    {
        heard.push_back(title);
    }
};

class ZELCellMenuTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        menu = ZELCellMenu::initWithFrame({0, 100, 320, 40});
        listener = std::make_shared<MenuListener>();
        menu->setDelegate(listener);
        window->addSubview(menu);
    }
    // Raw pointers in subview order, bottom face first, so one comparison checks which faces are
    // present and which lies on top.
    std::vector<ui::View*> content() const
    {
        std::vector<ui::View*> out;
        for (const auto& v : menu->contentView()->subviews())
            out.push_back(v.get());
        return out;
    }
    std::shared_ptr<ZELCellMenu> menu;
    std::shared_ptr<MenuListener> listener;
};

TEST_F(ZELCellMenuTest, ButtonsCarryTheirTitlesAndReportThemWhenTapped)
{
    // Two pairs of buttons share a title, so a reported title alone does not tell which of the two
    // was tapped.
    const std::pair<std::shared_ptr<ui::Button>, const char*> buttons[]
        = {{menu->btnRingtoneDefault, "设为电话铃声"}, {menu->btnSMSDefault, "设为短信铃声"},
            {menu->btnRingtoneContact, "联系人铃声"}, {menu->btnSMSContact, "联系人短信铃声"},
            {menu->btnRingtoneDIY, "DIY铃声制作"}, {menu->btnLocalDiy, "DIY铃声制作"},
            {menu->btnLocalConfirm, "确认更换"}, {menu->btnConfirm, "确认更换"}};
    for (const auto& [button, title] : buttons) {
        EXPECT_EQ(button->titleForState(ui::ControlState::Normal), title);
        EXPECT_EQ(button->titleForState(ui::ControlState::Highlighted), title);
    }
    // The label starts without a space before the number; setProVal writes it with one. Both
    // spellings are checked on purpose by exact text.
    EXPECT_EQ(menu->lblProcess->text(), "下载中0%");
    EXPECT_TRUE(content().empty()) << "the faces wait outside the content view";

    menu->initRingtoneViewWithOnline();
    menu->showMenuAnimated(false);
    driver.tap(menu->btnRingtoneContact);
    driver.tap(menu->btnRingtoneDIY);
    EXPECT_EQ(listener->heard, (std::vector<std::string> {"联系人铃声", "DIY铃声制作"}));

    // The cancel button of the download face reports "取消" whatever it shows.
    menu->showDownAnimated(false);
    // The new title shows that the report does not come from the button's own text.
    menu->btnCancel->setTitle("×");
    // Implements neither animation callback, so the delegate's own default bodies serve for them.
    auto titlesOnly = std::make_shared<TitlesOnly>();
    menu->setDelegate(titlesOnly);
    driver.tap(menu->btnCancel);
    EXPECT_EQ(titlesOnly->heard, (std::vector<std::string> {"取消"}));
}

TEST_F(ZELCellMenuTest, FacesChangeWithAPushDuringWhichTheMenuTakesNoTouches)
{
    menu->showMenuAnimated(false);
    EXPECT_TRUE(content().empty()) << "no face was chosen";

    menu->initSMSViewWithOnline();
    menu->showMenuAnimated(false);
    EXPECT_EQ(content(), (std::vector<ui::View*> {menu->viewOnlineSMS.get()}));
    // The face starts at the content view's origin; the menu's own y of 100 plays no part here.
    EXPECT_EQ(menu->viewOnlineSMS->frame(), (ui::Rect {0, 0, 320, 40}));

    menu->showDownAnimated(true);
    // The push sits on the menu's layer, under the name of the method that started it. The cast
    // gives null for a missing animation and for one of another kind alike.
    auto push = std::dynamic_pointer_cast<ui::Transition>(menu->layer().animationForKey("showDownAnimated"));
    ASSERT_NE(push, nullptr);
    EXPECT_EQ(push->type, ui::TransitionType::Push);
    EXPECT_EQ(push->subtype, ui::TransitionSubtype::FromRight);
    EXPECT_EQ(push->duration, 0.3);
    // The faces are already exchanged while the push still runs; only the touches wait for its
    // end.
    EXPECT_EQ(content(), (std::vector<ui::View*> {menu->viewDown.get()}));
    EXPECT_FALSE(menu->contentView()->isUserInteractionEnabled());
    driver.tap(menu->btnCancel);
    EXPECT_EQ(listener->heard, (std::vector<std::string> {"start"}))
        << "a tap during the push reaches nothing";
    advance(0.31);
    EXPECT_TRUE(menu->contentView()->isUserInteractionEnabled());
    EXPECT_EQ(listener->heard, (std::vector<std::string> {"start", "stop"}));

    // Back to the buttons from the left; the download face stays below them.
    menu->setProVal(0.6f);
    // Showing the buttons puts the progress back to 0, so the 0.6 set just before must not survive
    // in the label.
    menu->showMenuAnimated(true);
    push = std::dynamic_pointer_cast<ui::Transition>(menu->layer().animationForKey("showMenuAnimated"));
    ASSERT_NE(push, nullptr);
    EXPECT_EQ(push->subtype, ui::TransitionSubtype::FromLeft);
    EXPECT_EQ(content(), (std::vector<ui::View*> {menu->viewDown.get(), menu->viewOnlineSMS.get()}));
    EXPECT_EQ(menu->lblProcess->text(), "下载中 0%") << "the progress starts again";
    advance(0.31);
    driver.tap(menu->btnSMSDefault);
    EXPECT_EQ(listener->heard.back(), "设为短信铃声");
}

TEST_F(ZELCellMenuTest, ProgressBarAndLabel)
{
    const double full = menu->_imgProMax->frame().width();
    // Values outside 0 to 1 are held to the nearer end, and NaN, which fails every ordered
    // comparison, counts as 0. As a float 0.42 lies slightly below 0.42, so its exact hundredfold
    // cut to a whole number would read 41, not 42.
    const std::tuple<float, double, const char*> cases[] = {{0.0f, 0, "下载中 0%"},
        {0.42f, 0.42, "下载中 42%"}, {1.0f, 1, "下载中 100%"}, {-0.3f, 0, "下载中 0%"},
        {2.5f, 1, "下载中 100%"}, {std::numeric_limits<float>::quiet_NaN(), 0, "下载中 0%"}};
    for (const auto& [value, share, text] : cases) {
        menu->setProVal(value);
        EXPECT_NEAR(menu->viewMin->frame().width(), full * share, 1e-3) << value;
        EXPECT_EQ(menu->viewMin->frame().x(), menu->_imgProMax->frame().x());
        EXPECT_EQ(menu->lblProcess->text(), text);
    }
}

} // namespace
