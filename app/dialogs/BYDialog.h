#pragma once

// BYDialog: the base of the application's modal dialogs. A shown dialog sits in a window of its own above
// the status bar (the mask window, with a dark picture behind the dialog) and on one process-wide stack, so
// a dialog shown over another hides it until it goes; it comes in with a three-step bounce and stays
// upright when the device turns. The content is built by the overridable loadContentView, which a C++
// base constructor cannot reach: dialogs are therefore made in two phases, through create<T>(...).

#include "ui/Application.h"
#include "ui/Geometry.h"
#include "ui/View.h"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace ui {
class Window;
}

class BYDialog : public ui::View {
public:
    // Makes the dialog (its constructor stores the values) and then builds it (initWithFrame, which builds
    // the content through loadContentView). Throws std::logic_error when T does not build its content.
    template<class T, class... Args> static std::shared_ptr<T> create(Args&&... args)
    {
        auto dialog = std::make_shared<T>(std::forward<Args>(args)...);
        static_cast<BYDialog&>(*dialog).initWithFrame({});
        return dialog;
    }

    // Use create<T>(...): a constructed dialog has no content yet.
    BYDialog() = default;
    ~BYDialog() override;

    // Built by loadContentView on first access.
    const std::shared_ptr<ui::View>& contentView();
    // The content view's size.
    ui::Size sizeThatFits(ui::Size size) const override;
    // In a window hierarchy and not hidden.
    bool visible() const;
    bool isShowing() const { return _showing; }

    void show();
    void dismissAnimated(bool animated);

    // Process-wide: the mask window while any dialog is shown, the window that was key before it, and
    // the shown dialogs, bottom first.
    static std::shared_ptr<ui::Window> maskWindow();
    static std::shared_ptr<ui::Window> previousKeyWindow();
    static const std::vector<std::shared_ptr<BYDialog>>& dialogStack();
    // Drops every dialog, the stack and the mask window without animation or hooks (between tests).
    static void resetForTests();

protected:
    // The view's own initializer, then the content view with flexible margins. An empty frame takes the
    // content's size, so the content sits at the dialog's origin.
    void initWithFrame(ui::Rect frame);
    // Overridden by every dialog; this one throws std::logic_error.
    virtual std::shared_ptr<ui::View> loadContentView();

    // Empty here; an override calls these first.
    virtual void willPresentDialog() { }
    virtual void didPresentDialog() { }
    virtual void willDismissDialog() { }
    virtual void didDismissDialog() { }

    // The dialog itself as a T (T being its own class).
    template<class T> std::shared_ptr<T> selfAs() { return std::static_pointer_cast<T>(sharedSelf()); }

private:
    static ui::AffineTransform transformForOrientation(ui::InterfaceOrientation orientation);
    // Resets the transform first and applies the orientation's transform afterwards when asked.
    void _sizeToFitOrientation(bool transform);
    void deviceOrientationDidChange();
    void bounce();
    // One step of the bounce; the next follows when it ends, unless a newer bounce has begun.
    void bounceStep(unsigned generation, std::size_t step);
    void dismissCleanup();
    static void maskWindowPresent();

    std::shared_ptr<ui::View> _contentView;
    ui::InterfaceOrientation _orientation {ui::InterfaceOrientation::Portrait};
    bool _showing {false};
    bool _presented {false};
    // A new bounce makes the steps of an earlier one (still queued) do nothing.
    unsigned m_bounceGeneration {0};
};
