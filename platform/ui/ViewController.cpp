/*
 * Builds a controller's view on first use and shows one other controller over it at a time. A
 * controller owns its view and the controller it presents, while the pointers back, from view to
 * controller and from presented to presenter, are raw and cleared by hand. Presenting calls the
 * "will" hooks, puts the view in a window and leaves the "did" hooks to a finish function, which
 * runs after the slide or at once. Dismissal mirrors this, taking the view out before its "did"
 * hooks.
 */
#include "ui/ViewController.h"

#include "ui/Animation.h"
#include "ui/Screen.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace ui {

ViewController::ViewController() = default;

ViewController::~ViewController()
{
    // The view may outlive its controller, so its raw pointer is cleared, but only if another
    // controller has not claimed the view since.
    if (m_view && m_view->m_viewController == this)
        m_view->m_viewController = nullptr;
    if (m_modal && m_modal->m_parent == this)
        m_modal->m_parent = nullptr;
}

std::shared_ptr<View> ViewController::view()
{
    if (!m_view) {
        loadView();
        // An overridden loadView() may set no view. One is set before viewDidLoad(), so a hook
        // that calls view() gets it back and does not load again.
        if (!m_view)
            setView(View::create(Screen::main().applicationFrame()));
        viewDidLoad();
    }
    return m_view;
}

void ViewController::setView(std::shared_ptr<View> view)
{
    if (m_view && m_view->m_viewController == this)
        m_view->m_viewController = nullptr;
    m_view = std::move(view);
    if (m_view)
        m_view->m_viewController = this;
}

void ViewController::loadView()
{
    auto v = buildInterface();
    if (!v) {
        v = View::create(
            wantsFullScreenLayout() ? Screen::main().bounds() : Screen::main().applicationFrame());
        v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        v->setBackgroundColor(Color::whiteColor());
    }
    setView(std::move(v));
}

Responder* ViewController::nextResponder() const
{
    // Touches and events pass from the view to this controller, then to the view's superview, or
    // to the presenter while the view is in no tree.
    if (m_view && m_view->superview())
        return m_view->superview();
    return m_parent;
}

void ViewController::presentModalViewController(std::shared_ptr<ViewController> controller, bool animated)
{
    if (!controller || m_modal)
        return;
    auto host = view();
    Window* window = host->window();
    if (!window) {
        auto key = Application::shared().keyWindow();
        window = key.get();
    }
    if (!window)
        return;
    m_modal = controller;
    controller->m_parent = this;
    auto v = controller->view();
    Rect target
        = controller->wantsFullScreenLayout() ? Screen::main().bounds() : Screen::main().applicationFrame();
    viewWillDisappear(animated);
    controller->viewWillAppear(animated);
    // Weak references let either controller go away during the slide; its hook is then skipped.
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    std::weak_ptr<ViewController> weakModal = controller;
    auto finish = [weakSelf, weakModal, animated](bool) {
        if (auto m = weakModal.lock())
            m->viewDidAppear(animated);
        if (auto s = weakSelf.lock())
            s->viewDidDisappear(animated);
    };
    if (animated) {
        // The slide starts just below the screen: on a screen 480 points high, y runs from 480 to
        // target.y().
        v->setFrame({target.x(), Screen::main().bounds().height(), target.width(), target.height()});
        window->addSubview(v);
        animate(
            0.3, [&] { v->setFrame(target); }, finish);
    } else {
        v->setFrame(target);
        window->addSubview(v);
        finish(true);
    }
}

void ViewController::dismissModalViewControllerAnimated(bool animated)
{
    // Asked of the presented controller, the request goes to the one that presented it, but only while
    // that one still presents it: a second dismissal of a controller on its way out (it dismissed itself
    // and its presenter asks again, or the other way round) must not take the presenter's own presenter.
    if (!m_modal) {
        if (m_parent && m_parent->m_modal.get() == this)
            m_parent->dismissModalViewControllerAnimated(animated);
        return;
    }
    // Emptying m_modal first makes a repeated dismissal find nothing to do. The finish function
    // holds the controller and its view until the slide ends.
    auto modal = std::move(m_modal);
    m_modal.reset();
    auto v = modal->view();
    modal->viewWillDisappear(animated);
    viewWillAppear(animated);
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    auto finish = [weakSelf, modal, v, animated](bool) {
        v->removeFromSuperview();
        modal->viewDidDisappear(animated);
        modal->m_parent = nullptr;
        if (auto s = weakSelf.lock())
            s->viewDidAppear(animated);
    };
    if (animated) {
        Rect f = v->frame();
        animate(
            0.3,
            [&] {
                v->setFrame({f.x(), Screen::main().bounds().height(), f.width(), f.height()});
            },
            finish);
    } else {
        finish(true);
    }
}

} // namespace ui
