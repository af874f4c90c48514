#pragma once

// ui::TouchDispatcher: turns one finger's screen positions into touches, as the system does: the view is
// found by hit-testing through the windows from the top (level, then the order they were shown); the
// recognizers of that view and its ancestors see each phase first, then the view (and the responders it
// passes the touch to). The test driver and the runner feed it.

#include "ui/Geometry.h"
#include "ui/Touch.h"

#include <memory>
#include <optional>
#include <vector>

namespace ui {

class GestureRecognizer;
class View;

class TouchDispatcher {
public:
    static TouchDispatcher& shared();

    // The view a finger at this screen point would touch, or null.
    View* hitTest(Point screen) const;

    // One finger at a time. touchDown returns the view it landed on; null when nothing takes it (then the
    // rest of that touch is ignored).
    View* touchDown(Point screen);
    void touchMove(Point screen);
    void touchUp(Point screen);
    void touchCancel();
    bool isTouching() const { return m_active.has_value(); }
    void reset();

    // Recognizer arbitration, asked by recognizers as they leave Possible.
    bool mayRecognize(const GestureRecognizer& recognizer) const;
    void didRecognize(GestureRecognizer& recognizer);

private:
    struct Active {
        std::shared_ptr<Touch> touch;
        std::shared_ptr<View> view;
        std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
        bool viewBegan {false};
        bool viewCancelled {false};
    };
    void deliverBeganIfReleased();
    // A recognizer still deciding holds the view's touchesBegan back.
    bool beganHeldBack() const;
    // Moves the touch to screen in phase and hands it to the recognizers still following it; false when
    // one of them ended the touch on the way.
    bool feedRecognizers(Point screen, TouchPhase phase, void (GestureRecognizer::*deliver)(const Touch&));
    bool simultaneous(GestureRecognizer& a, GestureRecognizer& b) const;

    std::optional<Active> m_active;
    Point m_lastTapPoint;
    double m_lastTapTime {-1e9};
    int m_lastTapCount {0};
};

} // namespace ui
