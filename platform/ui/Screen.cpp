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
    if (Application::shared().isStatusBarHidden())
        return bounds();
    return {0, 20, 320, 460};
}

} // namespace ui
