#pragma once

// The fixture of the toolkit's tests: a fresh device root with a virtual clock on the main run loop
// (support::DeviceTest), a clean application object, fixed text metrics and a finger.

#include "foundation/NotificationCenter.h"
#include "support/TestRoot.h"
#include "ui/Application.h"
#include "ui/FontMetrics.h"
#include "ui/TestDriver.h"
#include "ui/Window.h"

#include <memory>
#include <ostream>

namespace ui {
inline void PrintTo(const Point& p, std::ostream* os)
{
    *os << "(" << p.x << ", " << p.y << ")";
}
inline void PrintTo(const Size& s, std::ostream* os)
{
    *os << s.width << "x" << s.height;
}
inline void PrintTo(const Rect& r, std::ostream* os)
{
    *os << "{" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << "}";
}
} // namespace ui

namespace uitest {

class UiTest : public support::DeviceTest {
protected:
    void SetUp() override
    {
        support::DeviceTest::SetUp();
        metrics = std::make_shared<ui::FixedFontMetrics>();
        ui::FontMetrics::setCurrent(metrics);
    }
    // A shown key window of the screen's size.
    std::shared_ptr<ui::Window> showWindow(double level = ui::WindowLevelNormal)
    {
        auto w = ui::Window::create();
        w->setWindowLevel(level);
        w->makeKeyAndVisible();
        return w;
    }

    std::shared_ptr<ui::FixedFontMetrics> metrics;
    ui::TestDriver driver;
};

} // namespace uitest
