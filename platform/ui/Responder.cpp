/*
 * Hands the single first-responder role from one object to another and passes unhandled touches
 * along the nextResponder chain until it ends. The role is one static pointer shared by all
 * responders.
 */
#include "ui/Responder.h"

namespace ui {

Responder::~Responder()
{
    if (s_firstResponder == this)
        s_firstResponder = nullptr;
}

bool Responder::becomeFirstResponder()
{
    if (s_firstResponder == this)
        return true;
    if (!canBecomeFirstResponder())
        return false;
    // The holder must give up the role before it moves. If it refuses, nothing has changed yet.
    if (s_firstResponder && !s_firstResponder->resignFirstResponder())
        return false;
    s_firstResponder = this;
    didBecomeFirstResponder();
    return true;
}

bool Responder::resignFirstResponder()
{
    if (s_firstResponder != this)
        return true;
    if (!canResignFirstResponder())
        return false;
    // Cleared before the callback, so isFirstResponder is already false inside it.
    s_firstResponder = nullptr;
    didResignFirstResponder();
    return true;
}

void Responder::touchesBegan(const Touch& touch)
{
    if (auto* next = nextResponder())
        next->touchesBegan(touch);
}

void Responder::touchesMoved(const Touch& touch)
{
    if (auto* next = nextResponder())
        next->touchesMoved(touch);
}

void Responder::touchesEnded(const Touch& touch)
{
    if (auto* next = nextResponder())
        next->touchesEnded(touch);
}

void Responder::touchesCancelled(const Touch& touch)
{
    if (auto* next = nextResponder())
        next->touchesCancelled(touch);
}

} // namespace ui
