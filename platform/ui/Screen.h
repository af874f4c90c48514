#pragma once

// ui::Screen: the phone's one screen, 320 by 480 points at scale 1, with a 20-point status bar.

#include "ui/Geometry.h"

namespace ui {

class Screen {
public:
    static Screen& main();
    Rect bounds() const { return {0, 0, 320, 480}; }
    // The bounds less the status bar when it is shown.
    Rect applicationFrame() const;
    double scale() const { return 1; }
};

} // namespace ui
