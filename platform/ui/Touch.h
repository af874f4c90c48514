#pragma once

// One finger on the screen as a responder sees it: where it is, in which phase, on which view it began.

#include "ui/Geometry.h"

#include <memory>

namespace ui {

class View;
class Window;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

class Touch {
public:
    TouchPhase phase() const { return m_phase; }
    int tapCount() const { return m_tapCount; }
    double timestamp() const { return m_timestamp; }
    // The view the touch began on (the hit-test result) and its window; null once they are gone.
    View* view() const;
    Window* window() const;
    // The location in a view's coordinates; null means screen (window) coordinates.
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;
    Point screenLocation() const { return m_screen; }

private:
    friend class TouchDispatcher;
    TouchPhase m_phase {TouchPhase::Began};
    int m_tapCount {1};
    double m_timestamp {0};
    Point m_screen;
    Point m_previous;
    std::weak_ptr<View> m_view;
    std::weak_ptr<View> m_window;
};

} // namespace ui
