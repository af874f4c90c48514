/*
 * Slides sheets of buttons up from the bottom of the screen over one dimming window that they
 * share. Showing a sheet puts it on a shared list, makes or brings back the window, rebuilds the
 * sheet's views and starts the slide. Dismissing runs the other way, and the clean-up after the
 * slide takes the sheet off the list. The window is released when that list is empty, so the list
 * governs the lifetime of both the sheets and the window.
 */
#include "dialogs/ZELActionSheet.h"

#include "foundation/ResetRegistry.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/Window.h"

#include <algorithm>

// Tests start every case with this shared state as it first was.
static const fnd::RegisteredReset kSharedReset {
    fnd::ResetStage::Application, [] { ZELActionSheet::resetForTests(); }};

namespace {

// The sheets' dimming window, none while no sheet is on it.
std::shared_ptr<ui::Window> gMaskWindow;

// The sheets on the dimming window, shown or on their way out; they keep themselves alive until their
// clean-up, and the window stays while any of them is there.
std::vector<std::shared_ptr<ZELActionSheet>>& sheetsOnWindow()
{
    static std::vector<std::shared_ptr<ZELActionSheet>> sheets;
    return sheets;
}

// A sheet sliding out is still on the list but doesn't count here, as its _showing is already
// false.
bool anySheetShowing()
{
    auto& sheets = sheetsOnWindow();
    return std::any_of(sheets.begin(), sheets.end(), [](const auto& s) { return s->isShowing(); });
}

constexpr double kSheetWidth = 320;

} // namespace

std::shared_ptr<ZELActionSheet> ZELActionSheet::initWithTitle(std::optional<std::string> title,
    std::weak_ptr<ZELActionSheetDelegate> delegate, std::optional<std::string> cancelButtonTitle,
    std::vector<std::string> otherButtonTitles)
{
    auto sheet = std::make_shared<ZELActionSheet>();
    sheet->_delegate = std::move(delegate);
    sheet->_title = std::move(title);
    // Other buttons are numbered from 1 and 0 is kept for the cancel button: two others and a
    // cancel get 1, 2 and 0. setOtherButtonEnable relies on this.
    int tag = 1;
    for (const auto& name : otherButtonTitles) {
        auto button = sheet->createButtonWithName(name, false);
        button->setTag(tag++);
        sheet->_buttons.push_back(std::move(button));
    }
    if (cancelButtonTitle) {
        auto button = sheet->createButtonWithName(*cancelButtonTitle, true);
        button->setTag(0);
        // The cancel button has to go in last, because initAllViews recognises it by its position
        // at the end.
        sheet->_buttons.push_back(std::move(button));
        sheet->_hasCancelBtn = true;
    }
    return sheet;
}

std::shared_ptr<ui::Window> ZELActionSheet::maskWindow()
{
    return gMaskWindow;
}

void ZELActionSheet::resetForTests()
{
    // The local list keeps the sheets alive while they are taken off the window.
    auto sheets = std::move(sheetsOnWindow());
    sheetsOnWindow().clear();
    for (auto& sheet : sheets) {
        // A sheet that a test still holds could not be shown again with this flag set.
        sheet->_showing = false;
        sheet->removeFromSuperview();
    }
    gMaskWindow.reset();
}

std::shared_ptr<ui::Button> ZELActionSheet::createButtonWithName(const std::string& name, bool isCancelBtn)
{
    auto button = ui::Button::create({}, ui::ButtonType::Custom);
    button->setTitle(name, ui::ControlState::Normal);
    button->setTitle(name, ui::ControlState::Highlighted);
    button->titleLabel()->setFont(ui::Font::boldSystem(18));
    if (isCancelBtn) {
        button->setBackgroundImage(ui::Image::named("btn_bg_2.png"), ui::ControlState::Normal);
        button->setBackgroundImage(ui::Image::named("btn_bg_2_cl.png"), ui::ControlState::Highlighted);
        button->setTitleColor(ui::Color::whiteColor(), ui::ControlState::Normal);
    } else {
        button->setBackgroundImage(ui::Image::named("btn_bg_1.png"), ui::ControlState::Normal);
        button->setBackgroundImage(ui::Image::named("btn_bg_1_cl.png"), ui::ControlState::Highlighted);
        button->setTitleColor(ui::Color::black(), ui::ControlState::Normal);
    }
    return button;
}

// Rebuilds the background and title on each show but reuses the buttons made in initWithTitle. The
// subviews are copied before the loop because removing a view changes the list being walked.
void ZELActionSheet::initAllViews()
{
    // What an earlier show built goes first.
    for (auto& view : std::vector(subviews()))
        view->removeFromSuperview();

    const bool hasTitle = _title && !_title->empty();
    // Each button accounts for 45 points of height plus a 13-point gap. Three buttons under a
    // title give 3 * 58 + 55 = 229.
    const double height = double(_buttons.size()) * 58 + (hasTitle ? 55 : 39);
    // Starts just below the screen's lower edge, from where _bounce lifts it by its own height.
    setFrame({0, ui::Screen::main().bounds().height(), kSheetWidth, height});

    auto background = ui::ImageView::create(ui::Image::named("alert_bg2.png"));
    background->setFrame(bounds());
    addSubview(background);
    auto sheen = ui::ImageView::create(ui::Image::named("alert_bg2_mask.png"));
    sheen->setFrame({0, 0, kSheetWidth, 23});
    addSubview(sheen);

    double cursor = 23;
    if (hasTitle) {
        auto label = ui::Label::create({0, 25, kSheetWidth, 14}, *_title);
        label->setFont(ui::Font::system(14));
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setTextColor(ui::Color::whiteColor());
        label->setBackgroundColor(ui::Color::clear());
        label->setShadowColor(ui::Color::white(1, 0.35));
        label->setShadowOffset({0, 1});
        addSubview(label);
        cursor = 49;
    }

    auto self = std::static_pointer_cast<ZELActionSheet>(sharedSelf());
    for (std::size_t i = 0; i < _buttons.size(); ++i) {
        auto& button = _buttons[i];
        const bool isCancel = _hasCancelBtn && i + 1 == _buttons.size();
        // The first button sits 2 points below the start; later ones clear the previous button's
        // 45 points plus a gap, wider before the cancel button. With a title, two others and a
        // cancel, the tops are 51, 109 and 173.
        cursor += i == 0 ? 2 : 45 + (isCancel ? 19 : 13);
        button->setFrame({(kSheetWidth - 300) / 2, cursor, 300, 45});
        // The buttons outlive a show, so without this a sheet shown twice would report one press
        // twice.
        button->removeTarget(this, ui::ControlEvent::TouchUpInside);
        button->addTarget(self, &ZELActionSheet::onBtnClick, ui::ControlEvent::TouchUpInside);
        addSubview(button);
    }
}

void ZELActionSheet::show()
{
    if (_showing)
        return;
    _showing = true;
    auto self = std::static_pointer_cast<ZELActionSheet>(sharedSelf());
    auto& sheets = sheetsOnWindow();
    // A sheet shown again while it slides out is still on the list and must not be entered twice.
    if (std::find(sheets.begin(), sheets.end(), self) == sheets.end())
        sheets.push_back(self);

    // The window must exist before the sheet is added to it, and initAllViews must set the frame
    // before _bounce reads it.
    _maskWindowPresent();
    initAllViews();
    setHidden(false);
    gMaskWindow->addSubview(self);
    _bounce();
}

void ZELActionSheet::_maskWindowPresent()
{
    ui::AnimationOptions fadeIn;
    fadeIn.curve = ui::AnimationCurve::EaseOut;
    if (gMaskWindow) {
        // Shown while the window fades out with the sheet before: the fade is taken back.
        if (gMaskWindow->alpha() < 1) {
            fadeIn.beginFromCurrentState = true;
            ui::animate(fadeIn, [&] { gMaskWindow->setAlpha(1); });
        }
        return;
    }
    auto window = ui::Window::create(ui::Screen::main().bounds());
    window->setWindowLevel(ui::WindowLevelStatusBar + 1);
    window->setBackgroundColor(ui::Color::white(0, 0.5));
    window->setAlpha(0);
    window->makeKeyAndVisible();
    // This shared pointer keeps the window alive after the method returns.
    gMaskWindow = window;
    ui::animate(fadeIn, [&] { window->setAlpha(1); });
}

void ZELActionSheet::_bounce()
{
    // No button can be pressed until the slide has ended; _bounce1AnimationDidStop turns input
    // back on.
    setUserInteractionEnabled(false);
    const ui::Rect f = frame();
    // Weak, so a pending animation doesn't extend the sheet's life.
    std::weak_ptr<ZELActionSheet> weak = std::static_pointer_cast<ZELActionSheet>(sharedSelf());
    ui::animate(
        0.3,
        [&] {
            setFrame({f.x(), ui::Screen::main().bounds().height() - f.height(), f.width(), f.height()});
        },
        [weak](bool) {
            if (auto sheet = weak.lock())
                sheet->_bounce1AnimationDidStop();
        });
}

void ZELActionSheet::_bounce1AnimationDidStop()
{
    setUserInteractionEnabled(true);
    _presented = true;
}

// The cancel button, tag 0, is left as it is, so the sheet can still be closed by it.
void ZELActionSheet::setOtherButtonEnable(bool enable)
{
    for (auto& button : _buttons)
        if (button->tag() != 0)
            button->setEnabled(enable);
}

void ZELActionSheet::onBtnClick(ui::Control* sender)
{
    auto keep = sharedSelf();
    // Copied before the dismissal starts, so the delegate gets the text as it was when pressed.
    const std::string title = static_cast<ui::Button*>(sender)->titleLabel()->text();
    // Dismissal comes before the report, so the delegate may show another sheet from its callback.
    // That sheet joins the list, and the window, if already fading, is brought back rather than
    // lost in this sheet's clean-up.
    dismissAnimated(true);
    if (auto delegate = _delegate.lock())
        delegate->actionSheet(this, title);
}

void ZELActionSheet::dismissAnimated(bool animated)
{
    if (!_showing)
        return;
    // Cleared before anySheetShowing is asked, or this sheet would count itself and the window
    // would never fade. With two sheets up, dismissing the first leaves the window alone and
    // dismissing the second fades it.
    _showing = false;
    if (!animated) {
        _dismissCleanup();
        return;
    }
    // The window fades only with the last sheet shown on it.
    const bool fadeWindow = !anySheetShowing();
    const ui::Rect f = frame();
    std::weak_ptr<ZELActionSheet> weak = std::static_pointer_cast<ZELActionSheet>(sharedSelf());
    ui::AnimationOptions slide;
    slide.duration = 0.3;
    slide.curve = ui::AnimationCurve::EaseInOut;
    ui::animate(
        slide,
        [&] {
            setFrame({f.x(), ui::Screen::main().bounds().height(), f.width(), f.height()});
            if (fadeWindow && gMaskWindow)
                gMaskWindow->setAlpha(0);
        },
        {},
        [weak](bool) {
            if (auto sheet = weak.lock())
                sheet->_dismissCleanup();
        });
}

void ZELActionSheet::_dismissCleanup()
{
    // Shown again while it was on its way out: the new show has it.
    if (_showing)
        return;
    // Erasing the list entry may drop the last other reference, and members are still used after
    // that.
    auto keep = sharedSelf();
    removeFromSuperview();
    setHidden(true);
    auto& sheets = sheetsOnWindow();
    sheets.erase(std::remove(sheets.begin(), sheets.end(), keep), sheets.end());
    // Comes after the erase, since the window is released only when the list is found empty.
    _maskWindowDismiss();
}

void ZELActionSheet::_maskWindowDismiss()
{
    if (sheetsOnWindow().empty())
        gMaskWindow.reset();
}
