/*
 * Gives the one shared screen and the frame left below the status bar: {0, 20, 320, 460}.
 */
#include "ui/Screen.h"

#include "ui/Application.h"

namespace ui {

Screen& Screen::main()
{
    static Screen screen;
    return screen;
}

Rect Screen::applicationFrame() const
{
    double bar = Application::shared().statusBarFrame().height();
    Rect b = bounds();
    return {b.x(), b.y() + bar, b.width(), b.height() - bar};
}

} // namespace ui
