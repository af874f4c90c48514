#pragma once

// ui::Control: a view that turns touches into actions sent to targets for control events. While a finger
// is down inside it the control is highlighted; lifting it inside sends touch-up-inside. A disabled control
// takes no touches at all (hit-testing passes it by, to whatever is below), so nothing is sent.

#include "ui/View.h"

#include <functional>
#include <memory>
#include <vector>

namespace ui {

namespace ControlState {
enum : unsigned { Normal = 0, Highlighted = 1, Disabled = 2, Selected = 4 };
} // namespace ControlState

namespace ControlEvent {
enum : unsigned {
    TouchDown = 1 << 0,
    TouchDownRepeat = 1 << 1,
    TouchDragInside = 1 << 2,
    TouchDragOutside = 1 << 3,
    TouchDragEnter = 1 << 4,
    TouchDragExit = 1 << 5,
    TouchUpInside = 1 << 6,
    TouchUpOutside = 1 << 7,
    TouchCancel = 1 << 8,
    ValueChanged = 1 << 12,
    EditingDidBegin = 1 << 16,
    EditingChanged = 1 << 17,
    EditingDidEnd = 1 << 18,
    EditingDidEndOnExit = 1 << 19,
    AllTouchEvents = 0x0fff,
    AllEvents = 0xffffffff,
};
} // namespace ControlEvent

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
public:
    // The sender is the control itself.
    using Action = std::function<void(Control* sender)>;

    using View::View;

    // target only identifies the action for removeTarget (it is not kept alive or called).
    void addTarget(const void* target, Action action, unsigned events);
    // Binds a member function through a weak reference: nothing is sent once the target is gone.
    template<class T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*method)(Control*), unsigned events)
    {
        std::weak_ptr<T> weak = target;
        addTarget(
            target.get(),
            [weak, method](Control* sender) {
                if (auto t = weak.lock())
                    ((*t).*method)(sender);
            },
            events);
    }
    // A null target removes every action for those events.
    void removeTarget(const void* target, unsigned events = ControlEvent::AllEvents);
    bool hasActions(unsigned events) const;
    void sendActionsForControlEvents(unsigned events);

    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    unsigned state() const;
    bool isTracking() const { return m_tracking; }
    bool isTouchInside() const { return m_touchInside; }

    ContentHorizontalAlignment contentHorizontalAlignment() const { return m_hAlign; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a)
    {
        m_hAlign = a;
        setNeedsLayout();
    }
    ContentVerticalAlignment contentVerticalAlignment() const { return m_vAlign; }
    void setContentVerticalAlignment(ContentVerticalAlignment a)
    {
        m_vAlign = a;
        setNeedsLayout();
    }

    View* hitTest(Point point) override;
    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;

protected:
    // Called when the state (enabled, selected, highlighted) changed, to update the look.
    virtual void stateDidChange() { }
    // Called after a completed tap (touch-up-inside), before the actions are sent.
    virtual void didTap() { }

private:
    struct Binding {
        const void* target;
        Action action;
        unsigned events;
    };
    std::vector<Binding> m_bindings;
    bool m_enabled {true};
    bool m_selected {false};
    bool m_highlighted {false};
    bool m_tracking {false};
    bool m_touchInside {false};
    ContentHorizontalAlignment m_hAlign {ContentHorizontalAlignment::Center};
    ContentVerticalAlignment m_vAlign {ContentVerticalAlignment::Center};
};

} // namespace ui
