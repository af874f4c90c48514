/*
 * Windows start hidden and reach the application only by being shown: setHidden(false) announces
 * the window to the shared Application, which also holds which window is key.
 */
#include "ui/Window.h"

#include "ui/Application.h"
#include "ui/Screen.h"
#include "ui/ViewController.h"

namespace ui {

Window::Window()
    : Window(Screen::main().bounds())
{
}

Window::Window(Rect frame)
    : View(frame)
{
    View::setHidden(true);
}

Window::~Window() = default;

std::shared_ptr<Window> Window::create()
{
    return std::make_shared<Window>();
}

void Window::setWindowLevel(double level)
{
    m_level = level;
}

void Window::setHidden(bool hidden)
{
    View::setHidden(hidden);
    if (!hidden)
        Application::shared().windowShown(*this);
}

void Window::makeKeyAndVisible()
{
    // Shown first, so the application already knows the window when it is made key.
    setHidden(false);
    makeKeyWindow();
}

void Window::makeKeyWindow()
{
    Application::shared().makeKey(*this);
}

bool Window::isKeyWindow() const
{
    return Application::shared().keyWindow().get() == this;
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    if (m_rootViewController == controller)
        return;
    // Asking isViewLoaded() first keeps view() from being called just to remove a view never
    // loaded.
    if (m_rootViewController && m_rootViewController->isViewLoaded())
        m_rootViewController->view()->removeFromSuperview();
    m_rootViewController = std::move(controller);
    if (m_rootViewController) {
        auto v = m_rootViewController->view();
        // Only this case sets a frame; a full-screen controller's view keeps its own.
        if (!m_rootViewController->wantsFullScreenLayout())
            v->setFrame(Screen::main().applicationFrame());
        addSubview(v);
    }
}

} // namespace ui
