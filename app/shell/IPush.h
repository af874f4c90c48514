#pragma once

// IPush: what every page asks of the application's own page stack (the platform's navigation controller is
// never used). Pages are identified by identity; a page may stand in the stack more than once.

#include <memory>

namespace ui {
class ViewController;
}

class IPush {
public:
    using Page = std::shared_ptr<ui::ViewController>;

    virtual ~IPush() = default;
    // Slides the page in from the right over the current one; nothing for no page or the page on top.
    virtual void doPushViewController(const Page& page, bool animated) = 0;
    // Slides the top page out to the right (at least two pages); it leaves the stack.
    virtual void doPopViewControllerAnimated(bool animated) = 0;
    // Slides the top page out to the right and shows the page, which must be in the stack; every page above
    // it leaves the stack.
    virtual void doPopToViewController(const Page& page, bool animated) = 0;
    // As doPopToViewController; a page not in the stack is first put directly above the home page.
    virtual void doPopToAViewController(const Page& page, bool animated) = 0;
    // Pops to the home page (entry 0).
    virtual void doPopToRootViewControllerAnimated(bool animated) = 0;
    // Pushes the home page again on top (it then stands in the stack twice).
    virtual void doPushToRootViewControllerAnimated(bool animated) = 0;
    // Every entry of the page leaves the stack, its view untouched (pages call it as they go).
    virtual void doRemoveViewController(const ui::ViewController* page) = 0;
    // The top page, none when the stack is empty.
    virtual Page currentController() const = 0;
};

// The application's page stack: the stack whose view loaded last (the root page); none before.
std::shared_ptr<IPush> _push();
