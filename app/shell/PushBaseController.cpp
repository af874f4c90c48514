/*
 * Keeps an ordered list of pages and slides their views in and out, one operation at a time. Each
 * push or pop goes through whenIdle into a queue, and runWaiting starts it once no slide is
 * running. The operation usually places the arriving view beside the visible area and calls slide,
 * whose finish step takes the leaving view away and, for a pop, trims the list. The end of an
 * animated slide then runs the queue again. Pages taken off the list are held until it is
 * consistent, because destroying one can call back into doRemoveViewController.
 */
#include "shell/PushBaseController.h"

#include "ui/Animation.h"
#include "ui/Device.h"
#include "ui/Screen.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace {

// Weak, so this global does not keep the stack alive; once the stack is gone, _push() answers
// null.
std::weak_ptr<PushBaseController>& pushSlot()
{
    static std::weak_ptr<PushBaseController> stack;
    return stack;
}

} // namespace

// --- The stack's view
// ---------------------------------------------------------------------------------------

ui::View* PushStackView::hitTest(ui::Point point)
{
    // While locked, the stack view takes the touch itself, so no page under the finger receives it
    // during a slide.
    if (m_locked)
        return takesTouches() && pointInside(point) ? this : nullptr;
    return ui::View::hitTest(point);
}

// --- The stack
// ----------------------------------------------------------------------------------------------

std::shared_ptr<IPush> _push()
{
    return pushSlot().lock();
}

PushBaseController::PushBaseController() = default;

PushBaseController::~PushBaseController()
{
    // The pages leave the list before they go, so that a page removing itself finds it consistent.
    Holder pages = std::move(_allControllers);
    // A moved-from container has no guaranteed content, so it is emptied explicitly before pages
    // is destroyed at the end of the scope.
    _allControllers.clear();
}

std::shared_ptr<ui::View> PushBaseController::buildInterface()
{
    auto view = std::make_shared<PushStackView>(ui::Screen::main().applicationFrame());
    view->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    return view;
}

void PushBaseController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    _allControllers.clear();
    pushSlot() = std::static_pointer_cast<PushBaseController>(shared_from_this());
}

PushStackView* PushBaseController::stackView()
{
    return dynamic_cast<PushStackView*>(view().get());
}

bool PushBaseController::hasManualCall(std::string_view systemVersion)
{
    int major = 0;
    const auto [end, error]
        = std::from_chars(systemVersion.data(), systemVersion.data() + systemVersion.size(), major);
    // Only the leading number counts: "4.3" gives 4 and true, "5.0" and "10.1" give false, and so
    // does text without a leading number. Where this is false, the class makes no appearance calls
    // itself.
    return error == std::errc() && end != systemVersion.data() && major >= 1 && major <= 4;
}

bool PushBaseController::hasManualCall() const
{
    return hasManualCall(ui::Device::current().systemVersion());
}

IPush::Page PushBaseController::currentController() const
{
    return _allControllers.empty() ? nullptr : _allControllers.back();
}

bool PushBaseController::isExists(const ui::ViewController* page) const
{
    return page && std::any_of(_allControllers.begin(), _allControllers.end(), [page](const Page& p) {
        return p.get() == page;
    });
}

void PushBaseController::removeItem(const ui::ViewController* page)
{
    // Releasing the last reference to a page runs its destructor, and ~PageBase calls
    // doRemoveViewController on this same list. Holding the pages here keeps that from happening
    // in the middle of the loop.
    Holder removed;
    for (auto it = _allControllers.begin(); it != _allControllers.end();) {
        if (it->get() == page) {
            removed.push_back(std::move(*it));
            it = _allControllers.erase(it);
        } else {
            ++it;
        }
    }
    // removed goes here, after the list is done.
}

PushBaseController::Holder PushBaseController::takeEntriesAfter(std::size_t index)
{
    // Entries 0 to index stay: with five entries and index 1, three are taken, the top one first.
    // The caller holds the result and so decides when those pages may be destroyed.
    Holder removed;
    while (_allControllers.size() > index + 1) {
        removed.push_back(std::move(_allControllers.back()));
        _allControllers.pop_back();
    }
    return removed;
}

void PushBaseController::removeItemsAfterOf(const ui::ViewController* page)
{
    // The lowest entry of the page counts. For A, B, A, C and page A, only the first A is left.
    const auto it = std::find_if(
        _allControllers.begin(), _allControllers.end(), [page](const Page& p) { return p.get() == page; });
    if (it == _allControllers.end())
        return;
    Holder removed = takeEntriesAfter(std::size_t(it - _allControllers.begin()));
}

void PushBaseController::doRemoveViewController(const ui::ViewController* page)
{
    // Runs at once instead of through whenIdle, because a page calls this while it is being
    // destroyed and a queued operation would hold a dangling pointer. The list can therefore
    // change during a slide.
    if (isExists(page))
        removeItem(page);
}

// --- Waiting for the slide
// ----------------------------------------------------------------------------------

void PushBaseController::whenIdle(std::function<void()> op)
{
    // Operations run in the order they were asked for, and before this returns if the stack is
    // idle. Their checks sit inside the queued function, so they see the stack as it is when their
    // turn comes.
    m_waiting.push_back(std::move(op));
    runWaiting();
}

void PushBaseController::runWaiting()
{
    // An operation can ask for another one, for example from a page's viewDidAppear; that one is
    // only queued here and starts after the current one has returned.
    if (m_runningWaiting)
        return; // the loop below that is running takes it
    m_runningWaiting = true;
    // m_sliding is read again on each pass, since an animated operation sets it and the rest must
    // then wait for its completion.
    while (!m_sliding && !m_waiting.empty()) {
        auto op = std::move(m_waiting.front());
        m_waiting.pop_front();
        op();
    }
    m_runningWaiting = false;
}

void PushBaseController::onAnimationStart()
{
    if (auto* v = stackView())
        v->setLocked(true);
}

void PushBaseController::onAnimationStop()
{
    if (auto* v = stackView())
        v->setLocked(false);
}

// --- Moving views
// -------------------------------------------------------------------------------------------

void PushBaseController::addPageView(const Page& page)
{
    stackView()->addSubview(page->view());
    didAddPageView();
}

void PushBaseController::placeView(const Page& page, double x)
{
    page->view()->setFrame({x, 0, kPageWidth, kPageHeight});
}

void PushBaseController::takeAway(const Page& leaving, const Page& arriving)
{
    auto leavingView = leaving->view();
    // A view shared with the arriving page must stay, and one that has already moved to another
    // parent is not this stack's to remove.
    if (leavingView != arriving->view() && leavingView->superview() == stackView())
        leavingView->removeFromSuperview();
    if (hasManualCall())
        leaving->viewDidDisappear(false);
}

void PushBaseController::slide(
    const Page& arriving, const Page& leaving, double leavingTo, bool animated, std::function<void()> finish)
{
    // Captures by reference, so it can only be used while this call is running.
    auto moves = [&] {
        placeView(arriving, 0);
        if (leaving && leaving->view() != arriving->view())
            placeView(leaving, leavingTo);
    };
    // Without animation, m_sliding stays false and the whole operation is over on return, so the
    // queue goes straight on.
    if (!animated) {
        finish();
        placeView(arriving, 0);
        return;
    }
    // Set before animate, so that even a completion arriving at once leaves it false in the end.
    m_sliding = true;
    // finish uses the stack through a raw pointer, so it may run only if this weak pointer can
    // still be locked; the lock also keeps the stack alive throughout.
    std::weak_ptr<PushBaseController> weak = std::static_pointer_cast<PushBaseController>(shared_from_this());
    ui::AnimationOptions options;
    options.duration = kSlideDuration;
    options.curve = ui::AnimationCurve::EaseInOut;
    ui::animate(
        options, moves,
        [weak] {
            if (auto self = weak.lock())
                self->onAnimationStart();
        },
        [weak, finish = std::move(finish)](bool) {
            auto self = weak.lock();
            if (!self)
                return;
            self->onAnimationStop();
            // finish runs while m_sliding is still true: a push or pop requested by a page during
            // it is queued, and meets the list only after it has been trimmed.
            finish();
            self->m_sliding = false;
            self->runWaiting();
        });
}

// --- The operations
// -----------------------------------------------------------------------------------------

void PushBaseController::doPushViewController(const Page& page, bool animated)
{
    if (!page)
        return;
    // The queue is a member, so the raw this cannot outlive the stack, and the captured page stays
    // alive until its turn.
    whenIdle([this, page, animated] { pushNow(page, animated); });
}

void PushBaseController::pushNow(Page page, bool animated)
{
    // Read when the operation runs: if the same page is pushed twice in a row, the second push
    // finds it on top and does nothing.
    const Page leaving = currentController();
    if (leaving == page)
        return;
    // The arriving page appears, in its place on the right, before the slide starts.
    placeView(page, kPageWidth);
    // Listed before the slide, so currentController already answers the new page while it moves
    // in.
    _allControllers.push_back(page);
    addPageView(page);
    if (hasManualCall())
        page->viewDidAppear(animated);
    // The leaving page stays in the list and only its view goes. For the first page there is
    // nothing to take away.
    slide(page, leaving, -kPageWidth, animated, [this, page, leaving] {
        if (leaving)
            takeAway(leaving, page);
    });
}

void PushBaseController::doPopViewControllerAnimated(bool animated)
{
    whenIdle([this, animated] {
        if (_allControllers.size() < 2)
            return;
        const Page leaving = _allControllers.back();
        const Page arriving = _allControllers[_allControllers.size() - 2];
        // Both top entries can be the same page: in home, X, home, removing X leaves home twice.
        // There is nothing to slide then, so just the upper entry goes and the view stays.
        if (arriving == leaving) {
            Holder removed = takeEntriesAfter(_allControllers.size() - 2);
            return;
        }
        placeView(arriving, -kPageWidth);
        addPageView(arriving);
        if (hasManualCall())
            arriving->viewDidAppear(animated);
        // Unlike a push, the list changes only after the slide, so currentController answers the
        // leaving page until then.
        slide(arriving, leaving, kPageWidth, animated, [this, arriving, leaving] {
            takeAway(leaving, arriving);
            // Only the top entry goes: the same page lower in the stack keeps its place.
            Holder removed;
            // Looked up by identity, not by a saved index, because the list may have changed
            // during the slide.
            for (std::size_t i = _allControllers.size(); i-- > 0;) {
                if (_allControllers[i] == leaving) {
                    removed.push_back(std::move(_allControllers[i]));
                    _allControllers.erase(_allControllers.begin() + std::ptrdiff_t(i));
                    break;
                }
            }
        });
    });
}

void PushBaseController::popTo(Page target, Page leaving, bool animated)
{
    // The target must already be in the list and differ from the leaving page; the callers check
    // or arrange both.
    placeView(target, -kPageWidth);
    addPageView(target);
    if (hasManualCall())
        target->viewDidAppear(animated);
    slide(target, leaving, kPageWidth, animated, [this, target, leaving] {
        takeAway(leaving, target);
        // The pages between the target and the top go without appearance calls; their views were off.
        removeItemsAfterOf(target.get());
    });
}

void PushBaseController::doPopToViewController(const Page& page, bool animated)
{
    if (!page)
        return;
    whenIdle([this, page, animated] {
        const Page leaving = currentController();
        if (!isExists(page.get()) || leaving == page)
            return;
        popTo(page, leaving, animated);
    });
}

void PushBaseController::doPopToAViewController(const Page& page, bool animated)
{
    if (!page)
        return;
    whenIdle([this, page, animated] {
        if (isExists(page.get())) {
            const Page leaving = currentController();
            if (leaving != page)
                popTo(page, leaving, animated);
            return;
        }
        // In an empty stack the page becomes entry 0, the home page, and is shown without a slide.
        if (_allControllers.empty()) {
            _allControllers.push_back(page);
            placeView(page, 0);
            addPageView(page);
            if (hasManualCall())
                page->viewDidAppear(animated);
            return;
        }
        // Directly above the home page; with only the home page it becomes the top and slides in from
        // the left, the home page staying below it.
        const Page leaving = currentController();
        // From home, A, B the list becomes home, X, A, B, and popTo then drops A and B. The
        // leaving page is read before the insertion, because with only the home page listed, X
        // would otherwise be taken for it.
        _allControllers.insert(_allControllers.begin() + 1, page);
        popTo(page, leaving, animated);
    });
}

void PushBaseController::doPopToRootViewControllerAnimated(bool animated)
{
    whenIdle([this, animated] {
        if (_allControllers.size() < 2)
            return;
        const Page root = _allControllers.front();
        const Page leaving = currentController();
        // With the home page itself on top, as after doPushToRootViewControllerAnimated, nothing
        // moves and the entries stay.
        if (leaving != root)
            popTo(root, leaving, animated);
    });
}

void PushBaseController::doPushToRootViewControllerAnimated(bool animated)
{
    whenIdle([this, animated] {
        // Home, A becomes home, A, home. A single entry is the home page, already on top.
        if (_allControllers.size() >= 2)
            pushNow(_allControllers.front(), animated);
    });
}
