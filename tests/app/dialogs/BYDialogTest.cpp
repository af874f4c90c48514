/*
 * Shows one-button alerts over an application window and follows them through opening, stacking,
 * dismissal and device turns. The dialogs share a static stack and one mask window, which takes
 * the key status while a dialog is up and gives it back when the last one goes. The recorder
 * collects what the delegate hears, and tapsBehind counts taps that reach the application.
 * Animations move only when a test advances the clock, so each check belongs to an exact moment.
 */
#include "DialogFixture.h"

#include "ui/Device.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Layer.h"

#include <numbers>
#include <stdexcept>

using dialogtest::DialogTest;

namespace {

class BYDialogTest : public DialogTest {
protected:
    std::shared_ptr<NormAlertView> alert(std::string message, int tag = 0)
    {
        return NormAlertView::initWithTitle(
            "提示", std::move(message), tag, recorder, "知道了", std::nullopt);
    }
};

TEST_F(BYDialogTest, ATapDuringTheOpeningBounceReachesNothing)
{
    auto dialog = alert("正在打开");
    dialog->show();
    // Taps fall at 0, 0.1, 0.25, 0.35 and 0.45 s after showing; the 0.06 s added below makes 0.51
    // s, when the button answers for the first time.
    for (double step : {0.0, 0.1, 0.15, 0.1, 0.1}) {
        advance(step);
        ui::View* hit = driver.tap(*dialog->btnOnly);
        // The tap may land on a plain view or on nothing; only a control would be wrong.
        EXPECT_EQ(dynamic_cast<ui::Control*>(hit), nullptr) << "a control took a tap during the bounce";
    }
    EXPECT_TRUE(recorder->reports.empty());
    EXPECT_EQ(tapsBehind, 0) << "the mask window covers the application";

    advance(0.06);
    EXPECT_EQ(driver.tap(*dialog->btnOnly), dialog->btnOnly.get());
    ASSERT_EQ(recorder->reports.size(), 1u);
    EXPECT_EQ(recorder->reports[0].title, "知道了");
}

TEST_F(BYDialogTest, DialogsStackAndUnstackInOrderWithTheirMask)
{
    auto& app = ui::Application::shared();
    auto first = alert("第一个");
    first->show();
    auto mask = BYDialog::maskWindow();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->windowLevel(), ui::WindowLevelStatusBar + 1);
    EXPECT_TRUE(mask->isKeyWindow());
    // Remembered so that the application window can become key again after the last dismissal.
    EXPECT_EQ(BYDialog::previousKeyWindow(), appWindow);
    EXPECT_EQ(app.windows(), (std::vector<std::shared_ptr<ui::Window>> {appWindow, mask}));
    auto* picture = dynamic_cast<ui::ImageView*>(mask->subviews().front().get());
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(picture->image(), nullptr);
    EXPECT_EQ(picture->image()->name(), "masque_black.png");
    EXPECT_EQ(first->center(), (ui::Point {160, 240}));
    waitForBounce();

    auto second = alert("第二个");
    second->show();
    EXPECT_EQ(BYDialog::maskWindow(), mask) << "one mask for the stack";
    EXPECT_EQ(BYDialog::dialogStack(), (std::vector<std::shared_ptr<BYDialog>> {first, second}));
    EXPECT_TRUE(first->isHidden());
    EXPECT_FALSE(first->visible());
    EXPECT_TRUE(second->visible());
    waitForBounce();

    second->dismissAnimated(true);
    // These two steps bracket the fade: 0.29 s is just before its end, 0.31 s just after.
    advance(0.29);
    EXPECT_TRUE(first->isHidden()) << "the first comes back once the second has faded";
    advance(0.02);
    EXPECT_EQ(BYDialog::dialogStack(), (std::vector<std::shared_ptr<BYDialog>> {first}));
    EXPECT_FALSE(second->visible());
    EXPECT_TRUE(first->visible());
    // A fresh bounce: the model scale of each step.
    EXPECT_DOUBLE_EQ(first->transform().xScale(), 1.1);
    // The first dialog has now been back for about 0.21 s, and after the next step for about 0.36
    // s. The model holds the target scale of the running step, so it reads 1.0 before the bounce
    // is over.
    advance(0.2);
    EXPECT_DOUBLE_EQ(first->transform().xScale(), 0.9);
    advance(0.15);
    EXPECT_DOUBLE_EQ(first->transform().xScale(), 1.0);
    EXPECT_TRUE(mask->isKeyWindow());

    // Without animation the stack and the mask are cleared within the call, so no clock step is
    // needed.
    first->dismissAnimated(false);
    EXPECT_TRUE(BYDialog::dialogStack().empty());
    EXPECT_EQ(BYDialog::maskWindow(), nullptr);
    // The local pointer would keep the mask window alive, so it is released before the window list
    // is checked.
    mask.reset();
    EXPECT_EQ(app.windows(), (std::vector<std::shared_ptr<ui::Window>> {appWindow}));
    EXPECT_TRUE(appWindow->isKeyWindow());
    EXPECT_EQ(driver.tap(*behind), behind.get());
    EXPECT_EQ(tapsBehind, 1);
}

TEST_F(BYDialogTest, ADialogShownFromTheReportStaysWhileTheReportingOneGoes)
{
    std::shared_ptr<NormAlertView> next;
    // Runs inside the tap, while the first dialog is still on the stack, so the new dialog lies
    // above it when the first one begins to fade.
    recorder->onReport = [&] {
        next = alert("下一个");
        next->show();
    };
    auto first = alert("第一个");
    first->show();
    waitForBounce();
    driver.tap(*first->btnOnly);
    ASSERT_EQ(recorder->reports.size(), 1u);
    EXPECT_TRUE(recorder->reports[0].senderStillShowing) << "the delegate hears before the dismissal";
    ASSERT_NE(next, nullptr);

    advance(0.31);
    EXPECT_EQ(BYDialog::dialogStack(), (std::vector<std::shared_ptr<BYDialog>> {next}))
        << "the fading dialog takes its own entry, not the one on top";
    EXPECT_TRUE(next->visible());
    EXPECT_FALSE(first->visible());
    ASSERT_NE(BYDialog::maskWindow(), nullptr);

    waitForBounce();
    // Otherwise this tap would open yet another dialog and the stack would not become empty.
    recorder->onReport = nullptr;
    driver.tap(*next->btnOnly);
    advance(0.31);
    EXPECT_EQ(BYDialog::maskWindow(), nullptr);
    EXPECT_TRUE(appWindow->isKeyWindow());
}

TEST_F(BYDialogTest, ShowAndDismissTwiceDoNothingMore)
{
    auto dialog = alert("一次");
    dialog->show();
    dialog->show();
    EXPECT_EQ(BYDialog::dialogStack().size(), 1u);
    waitForBounce();
    dialog->dismissAnimated(false);
    // Comes after the stack is already empty and has to leave it so.
    dialog->dismissAnimated(true);
    EXPECT_TRUE(BYDialog::dialogStack().empty());
    EXPECT_EQ(BYDialog::maskWindow(), nullptr);
}

TEST_F(BYDialogTest, ADialogWithoutContentThrows)
{
    // A try block instead of EXPECT_THROW, because the message is compared too, letter for letter.
    // The base class has no content of its own, so creating it directly is enough to raise the
    // exception.
    try {
        BYDialog::create<BYDialog>();
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "BYDialog::loadContentView must override to provide a valide contentview.");
    }
}

TEST_F(BYDialogTest, TurningTheDeviceTurnsTheDialogOnlyToANewOrientation)
{
    struct Case {
        ui::DeviceOrientation turn;
        double angle;
    };
    const Case cases[] = {
        {ui::DeviceOrientation::PortraitUpsideDown, -std::numbers::pi},
        {ui::DeviceOrientation::LandscapeRight, std::numbers::pi / 2}, // the interface turns left
        {ui::DeviceOrientation::LandscapeLeft, std::numbers::pi * 3 / 2},
    };
    for (const auto& c : cases) {
        // Each case starts from portrait, whatever orientation the previous one left behind.
        ui::Application::shared().setStatusBarOrientation(ui::InterfaceOrientation::Portrait);
        auto dialog = alert("转动");
        dialog->show();
        waitForBounce();
        ui::Device::current().rotate(c.turn);
        // Matrix entries are compared instead of angles, so a half turn in either direction gives
        // the same values.
        const auto expected = ui::AffineTransform::rotation(c.angle);
        EXPECT_NEAR(dialog->transform().a, expected.a, 1e-9);
        EXPECT_NEAR(dialog->transform().b, expected.b, 1e-9);
        auto turning = dialog->layer().animationForKey("transform");
        ASSERT_NE(turning, nullptr);
        EXPECT_DOUBLE_EQ(turning->duration, 0.3);
        EXPECT_EQ(dialog->center(), (ui::Point {160, 240}));
        // Lets the first turn finish, so an animation found after the second rotate could only be
        // a new one.
        advance(0.31);

        ui::Device::current().rotate(c.turn);
        EXPECT_EQ(dialog->layer().animationForKey("transform"), nullptr) << "the same orientation again";
        EXPECT_NEAR(dialog->transform().b, expected.b, 1e-9);
        // Empties the stack at once, so the next case does not show its dialog on top of this one.
        dialog->dismissAnimated(false);
    }
}

} // namespace
