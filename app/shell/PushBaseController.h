#pragma once

// PushBaseController: the application's page stack, an ordered list of pages whose views slide in from the
// right on a push and out to the right on a pop (0.35 s, ease in and out) within a 320 by 460 area. Only the
// top page's view (and, during a slide, the arriving or leaving one) is in the stack's view.
//
// What is easy to get wrong: an operation asked for while a slide runs waits until the slide has ended, and
// every slide's end works on the pages it was started with, so that quick programmatic pushes and pops can
// never remove the wrong view. Touches are off on the stack's views while a slide runs. Main thread only.

#include "shell/IPush.h"

#include "ui/ViewController.h"

#include <deque>
#include <functional>
#include <vector>

class PushBaseController : public ui::ViewController, public IPush {
public:
    PushBaseController();
    ~PushBaseController() override;

    void doPushViewController(const Page& page, bool animated) override;
    void doPopViewControllerAnimated(bool animated) override;
    void doPopToViewController(const Page& page, bool animated) override;
    void doPopToAViewController(const Page& page, bool animated) override;
    void doPopToRootViewControllerAnimated(bool animated) override;
    void doPushToRootViewControllerAnimated(bool animated) override;
    void doRemoveViewController(const ui::ViewController* page) override;
    Page currentController() const override;

    void viewDidLoad() override;

    // Appearance calls come from the stack itself on systems before 5 ("4.3.3" here).
    static bool hasManualCall();
    bool isExists(const ui::ViewController* page) const;
    const std::vector<Page>& allControllers() const { return _allControllers; }
    bool isSliding() const { return m_sliding; }

    static constexpr double kSlideSeconds = 0.35;

protected:
    // Where the pages' views go: the stack's own view unless a subclass keeps them in a part of it.
    virtual std::shared_ptr<ui::View> stackView() { return view(); }
    void removeItem(const ui::ViewController* page);
    void removeItemsAfterOf(const ui::ViewController* page);

private:
    // Runs the operation now, or after the running slide.
    void whenIdle(std::function<void()> operation);
    void slide(const Page& arriving, double arrivingTo, const Page& leaving, double leavingTo, bool animated,
        std::function<void()> done);
    void popTo(const Page& target, bool animated);
    void setInteraction(bool enabled);

    std::vector<Page> _allControllers;
    bool m_sliding {false};
    std::deque<std::function<void()>> m_waiting;
};
