#pragma once

// IPush: the application's own page stack as pages use it (the root page is the one stack, `_push`).

#include <memory>

namespace ui {
class ViewController;
}

class IPush {
public:
    using Page = std::shared_ptr<ui::ViewController>;
    virtual ~IPush() = default;

    virtual void doPushViewController(const Page& page, bool animated) = 0;
    virtual void doPopViewControllerAnimated(bool animated) = 0;
    virtual void doPopToViewController(const Page& page, bool animated) = 0;
    // Inserts the page directly above the home page when it is not in the stack, then pops to it.
    virtual void doPopToAViewController(const Page& page, bool animated) = 0;
    virtual void doPopToRootViewControllerAnimated(bool animated) = 0;
    virtual void doPushToRootViewControllerAnimated(bool animated) = 0;
    virtual void doRemoveViewController(const ui::ViewController* page) = 0;
    virtual Page currentController() const = 0;
};

// The stack, set when its view loads (null before).
IPush* _push();
void setPush(IPush* stack);
