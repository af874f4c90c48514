#include "shell/PushBaseController.h"

#include "ui/Animation.h"
#include "ui/Device.h"
#include "ui/View.h"

#include <algorithm>

namespace {

IPush* g_push = nullptr;

ui::Rect pageFrame(double x)
{
    return {x, 0, 320, 460};
}

} // namespace

IPush* _push()
{
    return g_push;
}

void setPush(IPush* stack)
{
    g_push = stack;
}

PushBaseController::PushBaseController() = default;

PushBaseController::~PushBaseController()
{
    if (g_push == this)
        g_push = nullptr;
}

void PushBaseController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    _allControllers.clear();
    setPush(this);
}

bool PushBaseController::hasManualCall()
{
    const std::string version = ui::Device::current().systemVersion();
    return !version.empty() && std::string_view("4321").find(version.front()) != std::string_view::npos;
}

bool PushBaseController::isExists(const ui::ViewController* page) const
{
    return std::any_of(
        _allControllers.begin(), _allControllers.end(), [page](const Page& p) { return p.get() == page; });
}

IPush::Page PushBaseController::currentController() const
{
    return _allControllers.empty() ? nullptr : _allControllers.back();
}

void PushBaseController::removeItem(const ui::ViewController* page)
{
    std::erase_if(_allControllers, [page](const Page& p) { return p.get() == page; });
}

void PushBaseController::removeItemsAfterOf(const ui::ViewController* page)
{
    auto at = std::find_if(
        _allControllers.begin(), _allControllers.end(), [page](const Page& p) { return p.get() == page; });
    if (at != _allControllers.end())
        _allControllers.erase(at + 1, _allControllers.end());
}

void PushBaseController::whenIdle(std::function<void()> operation)
{
    if (m_sliding)
        m_waiting.push_back(std::move(operation));
    else
        operation();
}

void PushBaseController::setInteraction(bool enabled)
{
    for (const auto& sub : stackView()->subviews())
        sub->setUserInteractionEnabled(enabled);
}

void PushBaseController::slide(const Page& arriving, double arrivingTo, const Page& leaving, double leavingTo,
    bool animated, std::function<void()> done)
{
    auto finish = [this, done = std::move(done)] {
        m_sliding = false;
        setInteraction(true);
        done();
        while (!m_sliding && !m_waiting.empty()) {
            auto next = std::move(m_waiting.front());
            m_waiting.pop_front();
            next();
        }
    };
    if (!animated) {
        arriving->view()->setFrame(pageFrame(arrivingTo));
        if (leaving)
            leaving->view()->setFrame(pageFrame(leavingTo));
        finish();
        return;
    }
    m_sliding = true;
    ui::AnimationOptions options;
    options.duration = kSlideSeconds;
    options.curve = ui::AnimationCurve::EaseInOut;
    ui::animate(
        options,
        [&] {
            arriving->view()->setFrame(pageFrame(arrivingTo));
            if (leaving)
                leaving->view()->setFrame(pageFrame(leavingTo));
        },
        [this] { setInteraction(false); }, [finish](bool) { finish(); });
}

void PushBaseController::doPushViewController(const Page& page, bool animated)
{
    if (!page)
        return;
    whenIdle([this, page, animated] {
        Page leaving = currentController();
        page->view()->setFrame(pageFrame(320));
        _allControllers.push_back(page);
        stackView()->addSubview(page->view());
        if (hasManualCall())
            page->viewDidAppear(animated);
        slide(page, 0, leaving, -320, animated, [leaving] {
            if (!leaving)
                return;
            leaving->view()->removeFromSuperview();
            if (hasManualCall())
                leaving->viewDidDisappear(false);
        });
    });
}

void PushBaseController::popTo(const Page& target, bool animated)
{
    Page leaving = currentController();
    if (!target || !leaving || target == leaving || !isExists(target.get()))
        return;
    target->view()->setFrame(pageFrame(-320));
    stackView()->addSubview(target->view());
    if (hasManualCall())
        target->viewDidAppear(animated);
    slide(target, 0, leaving, 320, animated, [this, target, leaving] {
        leaving->view()->removeFromSuperview();
        if (hasManualCall())
            leaving->viewDidDisappear(false);
        removeItemsAfterOf(target.get());
    });
}

void PushBaseController::doPopViewControllerAnimated(bool animated)
{
    whenIdle([this, animated] {
        if (_allControllers.size() < 2)
            return;
        Page leaving = _allControllers.back();
        Page arriving = _allControllers[_allControllers.size() - 2];
        arriving->view()->setFrame(pageFrame(-320));
        stackView()->addSubview(arriving->view());
        if (hasManualCall())
            arriving->viewDidAppear(animated);
        slide(arriving, 0, leaving, 320, animated, [this, leaving] {
            leaving->view()->removeFromSuperview();
            if (hasManualCall())
                leaving->viewDidDisappear(false);
            removeItem(leaving.get());
        });
    });
}

void PushBaseController::doPopToViewController(const Page& page, bool animated)
{
    whenIdle([this, page, animated] { popTo(page, animated); });
}

void PushBaseController::doPopToAViewController(const Page& page, bool animated)
{
    if (!page)
        return;
    whenIdle([this, page, animated] {
        if (!isExists(page.get()))
            _allControllers.insert(
                _allControllers.begin() + std::min<std::size_t>(1, _allControllers.size()), page);
        popTo(page, animated);
    });
}

void PushBaseController::doPopToRootViewControllerAnimated(bool animated)
{
    whenIdle([this, animated] {
        if (_allControllers.size() >= 2)
            popTo(_allControllers.front(), animated);
    });
}

void PushBaseController::doPushToRootViewControllerAnimated(bool animated)
{
    whenIdle([this, animated] {
        if (_allControllers.size() >= 2)
            doPushViewController(_allControllers.front(), animated);
    });
}

void PushBaseController::doRemoveViewController(const ui::ViewController* page)
{
    if (page)
        removeItem(page);
}
