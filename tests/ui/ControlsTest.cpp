/*
 * Exercises the controls by setting them up, tapping them through the driver, and checking the
 * state and events that result. Controls that are tapped must first be on screen, so those tests
 * show a window and put the control or its page in it. Fades and dismissals run on the driver's
 * virtual clock, and a test has to advance it before their effects appear.
 */
#include "UiTest.h"

#include "ui/ActivityIndicator.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/GraphicsContext.h"
#include "ui/Image.h"
#include "ui/ImagePickerController.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/PageControl.h"
#include "ui/ProgressOverlay.h"
#include "ui/Switch.h"

#include <string>
#include <vector>

using namespace ui;

namespace {

class ControlsTest : public uitest::UiTest { };

// Each call makes a new object, so black images of equal size still differ when their pointers are
// compared.
std::shared_ptr<Image> solid(double w, double h)
{
    auto ctx = GraphicsContext::forImage({w, h});
    ctx->setFillColor(Color::black());
    ctx->fillRect({0, 0, w, h});
    return ctx->makeImage();
}

TEST_F(ControlsTest, ButtonFallsBackToTheNormalStateValues)
{
    auto normalBg = solid(10, 10), pressedBg = solid(10, 10), disabledImg = solid(4, 4);
    auto b = Button::create({0, 0, 100, 40});
    b->setTitle("确定");
    b->setBackgroundImage(normalBg);
    b->setBackgroundImage(pressedBg, ControlState::Highlighted);
    b->setImage(disabledImg, ControlState::Disabled);
    b->setTitleColor(Color::black());
    struct Row {
        unsigned state;
        std::string title;
        std::shared_ptr<Image> background;
        std::shared_ptr<Image> image;
    };
    // States without a value of their own take the normal one. No normal image is set, so the
    // image is null except in the disabled row.
    const Row rows[] = {
        {ControlState::Normal, "确定", normalBg, nullptr},
        {ControlState::Highlighted, "确定", pressedBg, nullptr},
        {ControlState::Disabled, "确定", normalBg, disabledImg},
        {ControlState::Selected, "确定", normalBg, nullptr},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(b->titleForState(r.state), r.title) << r.state;
        EXPECT_EQ(b->backgroundImageForState(r.state), r.background) << r.state;
        EXPECT_EQ(b->imageForState(r.state), r.image) << r.state;
    }
    b->setEnabled(false);
    EXPECT_EQ(b->imageView()->image(), disabledImg);
    EXPECT_EQ(b->titleLabel()->text(), "确定");
    EXPECT_EQ(b->titleColorForState(ControlState::Highlighted), Color::black());
}

TEST_F(ControlsTest, LabelMeasuresThroughTheInstalledMetrics)
{
    auto l = Label::create({0, 0, 100, 20}, "一二三四五六");
    l->setFont(Font::system(10));
    // The test metrics give each of these characters a box of 10 by 12 at font size 10, so six in
    // one line take 60 by 12.
    EXPECT_EQ(l->sizeThatFits({100, 100}), (Size {60, 12}));
    l->setNumberOfLines(0);
    // Zero lines means no limit. A width of 25 fits two characters, so six need three lines: 20 by
    // 36. With a limit of two lines the height drops to 24.
    EXPECT_EQ(l->sizeThatFits({25, 1000}), (Size {20, 36}));
    l->setNumberOfLines(2);
    EXPECT_EQ(l->sizeThatFits({25, 1000}), (Size {20, 24}));
    EXPECT_FALSE(l->isUserInteractionEnabled());
}

TEST_F(ControlsTest, SwitchFlipsOnTapAndSendsValueChanged)
{
    auto window = showWindow();
    auto s = Switch::create({10, 10, 0, 0});
    window->addSubview(s);
    std::vector<bool> seen;
    s->addTarget(
        nullptr, [&](Control* c) { seen.push_back(static_cast<Switch*>(c)->isOn()); },
        ControlEvent::ValueChanged);
    // Created with size 0 by 0, the switch sets its own size, which also gives the taps an area to
    // hit.
    EXPECT_EQ(s->frame().size, (Size {94, 27}));
    driver.tap(*s);
    driver.tap(*s);
    // Setting the value in code sends no event, so the log ends with the two taps.
    s->setOn(true);
    EXPECT_EQ(seen, (std::vector<bool> {true, false}));
}

TEST_F(ControlsTest, PageControlHasOneImageViewPerDotAndRestoresThemOnPageChange)
{
    auto window = showWindow();
    auto pc = PageControl::create({0, 400, 320, 36});
    window->addSubview(pc);
    pc->setNumberOfPages(4);
    ASSERT_EQ(pc->dots().size(), 4u);
    EXPECT_EQ(pc->subviews().size(), 4u);
    EXPECT_EQ(pc->dots()[0]->image(), PageControl::standardDot(true));
    auto custom = solid(7, 7);
    for (auto& d : pc->dots())
        d->setImage(custom);
    // Custom pictures do not survive a page change: the control writes its standard dots again, so
    // custom ones have to be set anew afterwards.
    pc->setCurrentPage(2);
    EXPECT_EQ(pc->dots()[2]->image(), PageControl::standardDot(true));
    EXPECT_EQ(pc->dots()[0]->image(), PageControl::standardDot(false));

    int changes = 0;
    pc->addTarget(
        nullptr, [&](Control*) { ++changes; }, ControlEvent::ValueChanged);
    // A tap near the right end moves one page on, and near the left end one back. Page 3 is the
    // last of 4, so the second tap changes nothing and sends no event; 2 to 3 and 3 to 2 make two
    // changes.
    driver.tap({300, 418});
    EXPECT_EQ(pc->currentPage(), 3);
    driver.tap({300, 418});
    EXPECT_EQ(pc->currentPage(), 3);
    driver.tap({20, 418});
    EXPECT_EQ(pc->currentPage(), 2);
    EXPECT_EQ(changes, 2);
}

TEST_F(ControlsTest, AlertIsRecordedAndItsButtonsAreTapped)
{
    struct Delegate : AlertViewDelegate {
        std::vector<std::string> log;
        void clickedButtonAtIndex(AlertView& a, int i) override
        {
            log.push_back("clicked " + a.buttonTitleAtIndex(i));
        }
        void didDismissWithButtonIndex(AlertView&, int i) override
        {
            log.push_back("dismissed " + std::to_string(i));
        }
    };
    auto app = showWindow();
    auto d = std::make_shared<Delegate>();
    // The cancel title takes index 0 and the others follow, so "是" has index 1. No reference is
    // kept here; the test gets the alert from the history.
    AlertView::create("提示", "是否重新开始录制？", d, "否", {"是"})->show();
    ASSERT_EQ(AlertView::history().size(), 1u);
    auto alert = AlertView::history()[0];
    EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string> {"否", "是"}));
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    // A shown alert takes key status from the window, which has it again after the dismissal.
    EXPECT_FALSE(app->isKeyWindow());
    ASSERT_NE(driver.findButton("是"), nullptr);
    driver.tap(*driver.findButton("是"));
    EXPECT_EQ(d->log, std::vector<std::string> {"clicked 是"});
    // The click is reported at the tap, the dismissal later, within these 0.2 s.
    driver.advance(0.2);
    EXPECT_EQ(d->log, (std::vector<std::string> {"clicked 是", "dismissed 1"}));
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    EXPECT_TRUE(app->isKeyWindow());
    EXPECT_EQ(driver.findButton("是"), nullptr);
}

TEST_F(ControlsTest, ProgressOverlayHidesAfterItsDelayOnTheVirtualClock)
{
    auto window = showWindow();
    auto overlay = ProgressOverlay::create(*window);
    overlay->setMode(ProgressOverlayMode::CustomView);
    overlay->setCustomView(ImageView::create(solid(37, 37)));
    overlay->setLabelText("已完成");
    overlay->setRemoveFromSuperViewOnHide(true);
    int hidden = 0;
    overlay->onHidden = [&] { ++hidden; };
    overlay->show(true);
    EXPECT_TRUE(TestDriver::isOnScreen(*overlay));
    // The delay comes first and the fade after it: nothing at 1.99 s, still fading at 2.0 s, and
    // hidden by 2.3 s, when onHidden has run and the overlay has left its superview.
    overlay->hide(true, 2.0);
    driver.advance(1.99);
    EXPECT_EQ(hidden, 0);
    driver.advance(0.01);
    EXPECT_EQ(hidden, 0) << "fading";
    driver.advance(0.3);
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(overlay->superview(), nullptr);
}

TEST_F(ControlsTest, ActivityIndicatorHidesWhenStopped)
{
    auto a = ActivityIndicator::create(ActivityIndicatorStyle::White);
    EXPECT_EQ(a->frame().size, (Size {20, 20}));
    EXPECT_TRUE(a->isHidden());
    a->startAnimating();
    EXPECT_TRUE(a->isAnimating());
    EXPECT_FALSE(a->isHidden());
    a->stopAnimating();
    EXPECT_TRUE(a->isHidden());
}

TEST_F(ControlsTest, ImagePickerHandsTheTappedPictureToItsDelegate)
{
    // The delegate closes the picker itself in both callbacks, without animation, so the page has
    // no modal controller left once the tap returns.
    struct Picker : ImagePickerDelegate {
        std::shared_ptr<Image> picked;
        int cancels = 0;
        void didFinishPickingImage(
            ImagePickerController& p, std::shared_ptr<Image> image, const fnd::Dictionary&) override
        {
            picked = std::move(image);
            p.dismissModalViewControllerAnimated(false);
        }
        void imagePickerControllerDidCancel(ImagePickerController& p) override
        {
            ++cancels;
            p.dismissModalViewControllerAnimated(false);
        }
    };
    auto window = showWindow();
    auto page = std::make_shared<ViewController>();
    window->setRootViewController(page);
    auto first = solid(10, 10), second = solid(12, 12);
    ImagePickerController::setLibraryImages({first, second});
    ImagePickerController::setCameraAvailable(false);
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));

    auto d = std::make_shared<Picker>();
    auto picker = ImagePickerController::create();
    picker->setDelegate(d);
    page->presentModalViewController(picker, false);
    // Finds the thumbnail by the picture it shows, so the test does not depend on the picker's
    // layout. The cast gives null for views that are not buttons.
    auto thumbs = driver.findAll([&](const View& v) {
        auto* b = dynamic_cast<const Button*>(&v);
        return b && b->currentBackgroundImage() == second;
    });
    ASSERT_EQ(thumbs.size(), 1u);
    driver.tap(*thumbs[0]);
    EXPECT_EQ(d->picked, second);
    EXPECT_EQ(page->modalViewController(), nullptr);

    auto again = ImagePickerController::create();
    again->setDelegate(d);
    page->presentModalViewController(again, false);
    driver.tap(*driver.findButton("取消"));
    EXPECT_EQ(d->cancels, 1);
}

} // namespace
