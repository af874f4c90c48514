#pragma once

// PushBaseController: the application's page stack, an ordered list of pages whose views slide within a
// 320 × 460 area: in from the right on a push, out to the right on a pop, in 0.35 s. The root page derives
// from it and its one instance is the stack every page uses (_push(), IPush.h). Only the top page's view (and
// during a slide the arriving or leaving one) is in the stack's view; lower pages keep their place in the
// list. On system versions 1 to 4 the stack itself tells pages that they appeared (before the slide) and
// disappeared (after it).
//
// What is easy to get wrong:
//  - Nothing is touchable during a slide, and an operation asked for meanwhile (a delayed hand-over, a
//    page's own pop) waits and runs when the slide is over, in the order asked; each slide finishes with
//    the pages it started with.
//  - A pop takes away only the top entry, so the home page pushed again on top of the stack never takes
//    the home page out of entry 0 when it leaves.
//  - Pages leave the list before they are released: a page that removes itself from the stack as it goes
//    finds the list already consistent.
// Main thread only.

#include "shell/IPush.h"

#include "ui/View.h"
#include "ui/ViewController.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

// The stack's view: while a slide runs it takes every touch in its area itself, so none reaches a page,
// a button or the toast; the views' own settings are left as they are.
class PushStackView : public ui::View {
public:
    using ui::View::View;
    bool isLocked() const { return m_locked; }
    void setLocked(bool locked) { m_locked = locked; }
    ui::View* hitTest(ui::Point point) override;

private:
    bool m_locked {false};
};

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

    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) override
    {
        return o == ui::InterfaceOrientation::Portrait;
    }

    // The stack, bottom first.
    const std::vector<Page>& allControllers() const { return _allControllers; }
    // True on system versions 1 to 4 (by the major number of the version text).
    bool hasManualCall() const;
    static bool hasManualCall(std::string_view systemVersion);
    bool isExists(const ui::ViewController* page) const;
    // Every entry of the page leaves the list.
    void removeItem(const ui::ViewController* page);
    // Every entry above the page's first entry leaves the list, from the top down.
    void removeItemsAfterOf(const ui::ViewController* page);
    // True while a slide runs.
    bool isSliding() const { return m_sliding; }

    // The frames of a page's view: on screen, waiting on the right, pushed aside on the left.
    static constexpr double kPageWidth = 320;
    static constexpr double kPageHeight = 460;
    static constexpr double kSlideDuration = 0.35;

protected:
    // The stack's view (a PushStackView of the application frame); the root page adds its own parts to it.
    std::shared_ptr<ui::View> buildInterface() override;
    void viewDidLoad() override;

    // The slide's start locks the stack's view; its stop unlocks it first, then finishes the operation.
    void onAnimationStart();
    void onAnimationStop();
    // A page's view has just been put on top of the stack's view (the root page keeps its own parts above).
    virtual void didAddPageView() { }

private:
    using Holder = std::vector<Page>;

    // Runs op now, or after the running slide (and what waited before it).
    void whenIdle(std::function<void()> op);
    void runWaiting();
    PushStackView* stackView();
    void addPageView(const Page& page);
    void placeView(const Page& page, double x);
    // By value: the page may be an entry of the list, which the operation changes.
    void pushNow(Page page, bool animated);
    // Slides arriving to x 0 and leaving to leavingTo, then runs finish; without animation all at once.
    void slide(const Page& arriving, const Page& leaving, double leavingTo, bool animated,
        std::function<void()> finish);
    // The leaving page's view goes, and the page hears that it disappeared.
    void takeAway(const Page& leaving, const Page& arriving);
    void popTo(Page target, Page leaving, bool animated);
    // Moves the entries out of the list (into the holder, released by the caller after the list is done).
    Holder takeEntriesAfter(std::size_t index);

    std::vector<Page> _allControllers;
    std::deque<std::function<void()>> m_waiting;
    bool m_sliding {false};
    bool m_runningWaiting {false};
};
