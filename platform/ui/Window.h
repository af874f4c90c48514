#pragma once

// ui::Window: the root of a view tree on the screen. Windows are hidden until shown; the application lists
// the windows that were ever shown (weakly: releasing a window's last reference takes it off the screen)
// ordered by level, then by the order they were shown. One window is the key window.

#include "ui/View.h"

#include <memory>

namespace ui {

class ViewController;

inline constexpr double WindowLevelNormal = 0;
inline constexpr double WindowLevelStatusBar = 1000;
inline constexpr double WindowLevelAlert = 2000;

class Window : public View {
public:
    // The screen's bounds unless told otherwise.
    Window();
    explicit Window(Rect frame);
    ~Window() override;
    static std::shared_ptr<Window> create();
    static std::shared_ptr<Window> create(Rect frame) { return std::make_shared<Window>(frame); }

    double windowLevel() const { return m_level; }
    void setWindowLevel(double level);

    void setHidden(bool hidden) override;
    // Shows the window and makes it the key window.
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;

    // The controller whose view fills the window (owned); setting it puts its view in the window.
    const std::shared_ptr<ViewController>& rootViewController() const { return m_rootViewController; }
    void setRootViewController(std::shared_ptr<ViewController> controller);

protected:
    friend class Application;
    virtual void becomeKeyWindow() { }
    virtual void resignKeyWindow() { }

private:
    double m_level {WindowLevelNormal};
    std::shared_ptr<ViewController> m_rootViewController;
};

} // namespace ui
