#pragma once

// ui::Responder: the chain that touches travel up when a view does not handle them, and the one first
// responder (the text input that has the keyboard). A responder that goes away stops being first responder.

namespace ui {

class Touch;

class Responder {
public:
    virtual ~Responder();

    virtual Responder* nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    // Resigns the current first responder first; false when it refuses or this one cannot become it.
    virtual bool becomeFirstResponder();
    virtual bool canResignFirstResponder() const { return true; }
    virtual bool resignFirstResponder();
    bool isFirstResponder() const { return s_firstResponder == this; }
    static Responder* firstResponder() { return s_firstResponder; }
    // Drops the first responder without asking it (between tests).
    static void forgetFirstResponder() { s_firstResponder = nullptr; }

    // By default a touch goes to the next responder.
    virtual void touchesBegan(const Touch& touch);
    virtual void touchesMoved(const Touch& touch);
    virtual void touchesEnded(const Touch& touch);
    virtual void touchesCancelled(const Touch& touch);

protected:
    // Called after the first-responder status changed (the keyboard comes and goes with these).
    virtual void didBecomeFirstResponder() { }
    virtual void didResignFirstResponder() { }

private:
    static inline Responder* s_firstResponder = nullptr;
};

} // namespace ui
