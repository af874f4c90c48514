/*
 * Shows modal dialogs in one shared mask window and tracks them on a stack. show sizes the dialog,
 * puts it into the window, hides the one below and starts a bounce whose steps chain through
 * completion callbacks. dismissAnimated runs its hook and an optional fade, after which
 * dismissCleanup takes the dialog off the stack and brings back either the dialog beneath or the
 * earlier window. The shared state owns a shown dialog until that cleanup, while the callbacks
 * hold it weakly.
 */
#include "dialogs/BYDialog.h"

#include "foundation/NotificationCenter.h"
#include "foundation/ResetRegistry.h"
#include "ui/Animation.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Notifications.h"
#include "ui/Screen.h"
#include "ui/Window.h"

#include <algorithm>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <string>

// Tests start every case with this shared state as it first was.
static const fnd::RegisteredReset kSharedReset {
    fnd::ResetStage::Application, [] { BYDialog::resetForTests(); }};

namespace {

struct DialogState {
    std::shared_ptr<ui::Window> maskWindow;
    // Weak, so an open dialog does not keep a closed window alive; dismissCleanup then finds null
    // and skips the hand-over.
    std::weak_ptr<ui::Window> previousKeyWindow;
    std::vector<std::shared_ptr<BYDialog>> dialogStack;
    // Shown dialogs keep themselves alive until they are dismissed.
    std::vector<std::shared_ptr<BYDialog>> retained;
};

DialogState& state()
{
    static DialogState s;
    return s;
}

template<class T> void eraseOne(std::vector<std::shared_ptr<T>>& list, const T* item)
{
    // Compares by address and removes the first match; a list without the item stays unchanged.
    auto it = std::find_if(list.begin(), list.end(), [item](const auto& p) { return p.get() == item; });
    if (it != list.end())
        list.erase(it);
}

bool isInterfaceOrientation(ui::InterfaceOrientation o)
{
    using O = ui::InterfaceOrientation;
    return o == O::Portrait || o == O::PortraitUpsideDown || o == O::LandscapeLeft || o == O::LandscapeRight;
}

} // namespace

BYDialog::~BYDialog()
{
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

void BYDialog::initWithFrame(ui::Rect frame)
{
    setFrame(frame);
    // create calls this after make_shared has finished the constructor, so the virtual
    // loadContentView reaches the derived class, and an override may use selfAs.
    auto content = contentView();
    if (frame.isEmpty())
        setBounds({{0, 0}, content->frame().size});
    content->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleRightMargin
        | ui::Autoresizing::FlexibleTopMargin | ui::Autoresizing::FlexibleBottomMargin);
    addSubview(content);
}

const std::shared_ptr<ui::View>& BYDialog::contentView()
{
    // If loadContentView throws, the field stays empty and the next access tries again.
    if (!_contentView)
        _contentView = loadContentView();
    return _contentView;
}

std::shared_ptr<ui::View> BYDialog::loadContentView()
{
    throw std::logic_error("BYDialog::loadContentView must override to provide a valide contentview.");
}

ui::Size BYDialog::sizeThatFits(ui::Size) const
{
    // Reads the field instead of calling contentView, as a const method cannot build the content;
    // before that the size is zero.
    return _contentView ? _contentView->frame().size : ui::Size {};
}

bool BYDialog::visible() const
{
    return window() != nullptr && !isHidden();
}

std::shared_ptr<ui::Window> BYDialog::maskWindow()
{
    return state().maskWindow;
}

std::shared_ptr<ui::Window> BYDialog::previousKeyWindow()
{
    return state().previousKeyWindow.lock();
}

const std::vector<std::shared_ptr<BYDialog>>& BYDialog::dialogStack()
{
    return state().dialogStack;
}

void BYDialog::resetForTests()
{
    // The state is moved out first, so code that runs while the views are removed already finds an
    // empty stack and no mask window. The local copy keeps the dialogs alive during the loop.
    DialogState old = std::move(state());
    state() = DialogState {};
    for (auto& d : old.retained) {
        d->_showing = false;
        fnd::NotificationCenter::defaultCenter().removeObserver(d.get());
        d->removeFromSuperview();
    }
}

void BYDialog::show()
{
    if (_showing)
        return;
    _showing = true;
    auto self = selfAs<BYDialog>();
    auto& s = state();
    // From here the shared list owns the dialog, and the caller may drop its own pointer.
    s.retained.push_back(self);

    std::weak_ptr<BYDialog> weak = self;
    fnd::NotificationCenter::defaultCenter().addObserver(
        this, std::string(ui::DeviceOrientationDidChangeNotification), [weak](const fnd::Notification&) {
            if (auto d = weak.lock())
                d->deviceOrientationDidChange();
        });

    // No transform is asked for, because bounce sets one for the current orientation at the end.
    _sizeToFitOrientation(false);
    willPresentDialog();

    if (s.dialogStack.empty())
        maskWindowPresent();
    if (superview() != s.maskWindow.get())
        s.maskWindow->addSubview(self);
    setHidden(false);
    // The stack still ends with the dialog below at this point; after the push, back() would be
    // the new dialog and it would hide itself.
    if (!s.dialogStack.empty())
        s.dialogStack.back()->setHidden(true);
    s.dialogStack.push_back(self);
    bounce();
}

void BYDialog::maskWindowPresent()
{
    auto& s = state();
    auto windows = ui::Application::shared().windows();
    // The window to return to is the first in the application's list, read before the mask window
    // is made so that it cannot be the mask itself. An empty list leaves nothing to return to.
    s.previousKeyWindow = windows.empty() ? std::weak_ptr<ui::Window> {} : windows.front();

    auto mask = ui::Window::create(ui::Screen::main().bounds());
    mask->setWindowLevel(ui::WindowLevelStatusBar + 1);
    mask->setBackgroundColor(ui::Color::clear());
    auto picture = ui::ImageView::create(ui::Image::named("masque_black.png"));
    picture->setFrame(mask->bounds());
    mask->addSubview(picture);
    // Set before the window becomes visible, so the fade starts from fully clear.
    mask->setAlpha(0);
    mask->makeKeyAndVisible();
    s.maskWindow = mask;

    ui::AnimationOptions fadeIn;
    fadeIn.curve = ui::AnimationCurve::EaseOut;
    ui::animate(fadeIn, [&] { mask->setAlpha(1); });
}

void BYDialog::bounce()
{
    ++m_bounceGeneration;
    // Starts at a thousandth of the size; unlike zero, that keeps the matrix invertible.
    setTransform(
        transformForOrientation(ui::Application::shared().statusBarOrientation()).scaled(0.001, 0.001));
    bounceStep(m_bounceGeneration, 0);
}

void BYDialog::bounceStep(unsigned generation, std::size_t step)
{
    struct Step {
        double duration;
        double scale;
    };
    // Grows to 1.1 in 0.2 s, shrinks to 0.9 and settles at 1.0 in 0.15 s each, half a second in
    // all. The last scale has to be 1.0, since the dialog rests at it.
    static constexpr Step kSteps[] = {{0.2, 1.1}, {0.15, 0.9}, {0.15, 1.0}};

    ui::AnimationOptions options;
    options.duration = kSteps[step].duration;
    // A dialog still on its way in takes no touches.
    options.allowUserInteraction = false;
    const double scale = kSteps[step].scale;
    std::weak_ptr<BYDialog> weak = selfAs<BYDialog>();
    ui::animate(
        options,
        [&] {
            // The orientation is read afresh in each step, so a turn in the middle of a bounce is
            // picked up by the next one.
            setTransform(transformForOrientation(ui::Application::shared().statusBarOrientation())
                             .scaled(scale, scale));
        },
        {},
        [weak, generation, step](bool) {
            auto d = weak.lock();
            if (!d || d->m_bounceGeneration != generation)
                return;
            if (step + 1 < std::size(kSteps)) {
                d->bounceStep(generation, step + 1);
            } else if (!d->_presented) {
                // Runs once in the life of the object, although bounce starts again whenever a
                // dialog above this one goes away.
                d->didPresentDialog();
                d->_presented = true;
            }
        });
}

void BYDialog::dismissAnimated(bool animated)
{
    if (!_showing)
        return;
    // Cleared before the hook and the fade, so a second tap or a call from within
    // willDismissDialog returns at once.
    _showing = false;
    willDismissDialog();
    if (!animated) {
        dismissCleanup();
        return;
    }
    std::weak_ptr<BYDialog> weak = selfAs<BYDialog>();
    ui::animate(
        0.3, [&] { setAlpha(0); },
        [weak](bool) {
            if (auto d = weak.lock())
                d->dismissCleanup();
        });
}

void BYDialog::dismissCleanup()
{
    // Holds the dialog until the function returns; the two lists erased from below may be its last
    // owners.
    auto self = selfAs<BYDialog>();
    auto& s = state();
    if (s.maskWindow && superview() == s.maskWindow.get()) {
        // Noted before the entry is erased, because back() changes then. When a lower dialog goes
        // first, the top one is neither shown again nor bounced.
        const bool wasOnTop = !s.dialogStack.empty() && s.dialogStack.back().get() == this;
        removeFromSuperview();
        setHidden(true);
        // This dialog's own entry: a dialog below the top may go first.
        eraseOne(s.dialogStack, this);
        if (wasOnTop && !s.dialogStack.empty()) {
            auto& top = s.dialogStack.back();
            top->setHidden(false);
            top->bounce();
        }
        if (s.dialogStack.empty()) {
            // The earlier window takes over before the mask window is released.
            if (auto previous = s.previousKeyWindow.lock())
                previous->makeKeyAndVisible();
            s.previousKeyWindow.reset();
            s.maskWindow.reset();
        }
    }
    fnd::NotificationCenter::defaultCenter().removeObserver(this, ui::DeviceOrientationDidChangeNotification);
    didDismissDialog();
    eraseOne(s.retained, this);
}

ui::AffineTransform BYDialog::transformForOrientation(ui::InterfaceOrientation orientation)
{
    switch (orientation) {
    case ui::InterfaceOrientation::PortraitUpsideDown:
        return ui::AffineTransform::rotation(-std::numbers::pi);
    case ui::InterfaceOrientation::LandscapeLeft:
        return ui::AffineTransform::rotation(std::numbers::pi / 2);
    case ui::InterfaceOrientation::LandscapeRight:
        return ui::AffineTransform::rotation(std::numbers::pi * 3 / 2);
    case ui::InterfaceOrientation::Portrait:
        break;
    }
    // Portrait, and a value outside the four named ones, gets no rotation.
    return ui::AffineTransform::identity();
}

void BYDialog::_sizeToFitOrientation(bool transform)
{
    if (transform)
        setTransform(ui::AffineTransform::identity());
    // Remembers the orientation last laid out, against which deviceOrientationDidChange compares.
    _orientation = ui::Application::shared().statusBarOrientation();
    setBounds({bounds().origin, sizeThatFits(bounds().size)});
    setCenter(ui::Screen::main().bounds().center());
    if (transform)
        setTransform(transformForOrientation(_orientation));
}

void BYDialog::deviceOrientationDidChange()
{
    auto& app = ui::Application::shared();
    const auto orientation = app.statusBarOrientation();
    // A device notification may come without the interface having turned. A value outside the four
    // is dropped, as it would otherwise be laid out as portrait.
    if (orientation == _orientation || !isInterfaceOrientation(orientation))
        return;
    ui::AnimationOptions turn;
    turn.duration = app.statusBarOrientationAnimationDuration();
    turn.curve = ui::AnimationCurve::EaseOut;
    turn.beginFromCurrentState = true;
    ui::animate(turn, [&] { _sizeToFitOrientation(true); });
}
