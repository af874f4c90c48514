#pragma once

// ui::Keyboard: the on-screen keyboard as the application sees it: it comes up when a text input becomes
// first responder and goes when the last one resigns (moving from one input to another keeps it up). Each
// change posts the will-show/will-hide notification at once and the did-show/did-hide notification after
// the 0.25 s slide, with the keyboard's frames in the user info.

#include "ui/Geometry.h"

#include <cstdint>

namespace ui {

class Keyboard {
public:
    static Keyboard& shared();
    bool isVisible() const { return m_visible; }
    // Where the keyboard is when shown (the bottom 216 points of the screen).
    Rect frame() const { return {0, 264, 320, 216}; }
    double animationDuration() const { return 0.25; }

    void show();
    void hide();
    void reset();

    // While an input takes over from another, the keyboard stays up.
    class Handover {
    public:
        Handover() { ++Keyboard::shared().m_handover; }
        ~Handover() { --Keyboard::shared().m_handover; }
        Handover(const Handover&) = delete;
        Handover& operator=(const Handover&) = delete;
    };
    bool inHandover() const { return m_handover > 0; }

private:
    void slide(bool showing);
    void post(bool showing, bool did);
    bool m_visible {false};
    int m_handover {0};
    std::uint64_t m_pending {0};
};

} // namespace ui
