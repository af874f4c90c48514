/*
 * Turns the movement of a pan recognizer into a content offset, which is kept as the origin of the
 * view's bounds. Recognizer states arrive in panned(), which tracks the finger from the offset at
 * the start of the drag and passes the release to endDrag(). There restingOffset() picks the final
 * offset, which is set at once, while the end of the deceleration is told later from a main run
 * loop item. Programmatic scrolling goes through the same setContentOffset(), so subclass hook and
 * delegate hear of both in the same order.
 */
#include "ui/ScrollView.h"

#include "foundation/RunLoop.h"
#include "ui/GestureRecognizer.h"

#include <algorithm>
#include <cmath>

namespace ui {

// The drag of a scroll view: it begins only in a direction the scroll view can scroll, so that a drag the
// other way is left to the views around it (a swipe on a table row, an enclosing scroll view).
class ScrollView::Pan : public PanGestureRecognizer {
public:
    using PanGestureRecognizer::PanGestureRecognizer;

protected:
    // The larger component decides the axis, and a tie counts as vertical. A movement of (10, 10)
    // is therefore refused when only horizontal scrolling is possible.
    bool acceptsMovement(double dx, double dy) const override
    {
        auto* sv = dynamic_cast<ScrollView*>(view());
        if (!sv || !sv->isScrollEnabled())
            return false;
        if (std::abs(dy) >= std::abs(dx))
            return sv->canScrollVertically();
        return sv->canScrollHorizontally();
    }
};

namespace {

constexpr double DecelerationTime = 0.3;
constexpr double FlingSpeed = 100;

} // namespace

ScrollView::ScrollView()
    : ScrollView(Rect {})
{
}

ScrollView::ScrollView(Rect frame)
    : View(frame)
{
    setClipsToBounds(true);
    m_pan = std::make_shared<Pan>();
    m_pan->addTarget(this, [](GestureRecognizer& r) {
        if (auto* sv = dynamic_cast<ScrollView*>(r.view()))
            sv->panned();
    });
    addGestureRecognizer(m_pan);
}

ScrollView::~ScrollView()
{
    // An id of 0 stands for no pending item, so only items still waiting are cancelled.
    auto& loop = fnd::RunLoop::main();
    if (m_scrollAnimationItem)
        loop.cancel(m_scrollAnimationItem);
    if (m_decelerationItem)
        loop.cancel(m_decelerationItem);
}

void ScrollView::setContentOffset(Point offset)
{
    if (offset == contentOffset())
        return;
    Rect b = bounds();
    // Only the origin changes. The hook runs before the delegate, so a subclass has caught up with
    // the new offset by the time scrollViewDidScroll is called.
    setBounds({offset, b.size});
    contentOffsetDidChange();
    if (auto d = delegate())
        d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point offset, bool animated)
{
    if (!animated || offset == contentOffset()) {
        setContentOffset(offset);
        return;
    }
    auto& loop = fnd::RunLoop::main();
    // A new animated call replaces the pending end notice, so the delegate hears one end, timed
    // from the latest call.
    if (m_scrollAnimationItem)
        loop.cancel(m_scrollAnimationItem);
    setContentOffset(offset);
    // The posted closure holds the view weakly: waiting for the notice does not keep the view
    // alive, and a view that is gone by then is passed over.
    std::weak_ptr<View> weak = weak_from_this();
    m_scrollAnimationItem = loop.post(
        [weak] {
            auto self = std::static_pointer_cast<ScrollView>(weak.lock());
            if (!self)
                return;
            // Cleared before the delegate is called, because the delegate may start another
            // animation and the id of that new item must not be overwritten.
            self->m_scrollAnimationItem = 0;
            if (auto d = self->delegate())
                d->scrollViewDidEndScrollingAnimation(*self);
        },
        DecelerationTime);
}

void ScrollView::setContentSize(Size size)
{
    m_contentSize = size;
    setNeedsLayout();
}

Point ScrollView::minimumContentOffset() const
{
    return {-m_contentInset.left, -m_contentInset.top};
}

Point ScrollView::maximumContentOffset() const
{
    Point min = minimumContentOffset();
    Size b = bounds().size;
    // The maximum never falls below the minimum, as std::clamp in clampedOffset() requires. With
    // content 300 high in a 480 high view and a top inset of 20, the sum gives -180, so both
    // limits are -20 and the content rests at the top.
    return {std::max(min.x, m_contentSize.width + m_contentInset.right - b.width),
        std::max(min.y, m_contentSize.height + m_contentInset.bottom - b.height)};
}

Point ScrollView::clampedOffset(Point o) const
{
    Point min = minimumContentOffset(), max = maximumContentOffset();
    return {std::clamp(o.x, min.x, max.x), std::clamp(o.y, min.y, max.y)};
}

void ScrollView::setContentInset(EdgeInsets inset)
{
    if (inset == m_contentInset)
        return;
    m_contentInset = inset;
    // During a drag the offset is left under the finger; endDrag() applies the new insets when it
    // works out the resting place.
    if (!m_dragging)
        setContentOffset(clampedOffset(contentOffset()));
}

bool ScrollView::canScrollHorizontally() const
{
    return m_alwaysBounceHorizontal
        || m_contentSize.width + m_contentInset.left + m_contentInset.right > bounds().width();
}

bool ScrollView::canScrollVertically() const
{
    return m_alwaysBounceVertical
        || m_contentSize.height + m_contentInset.top + m_contentInset.bottom > bounds().height();
}

void ScrollView::scrollRectToVisible(Rect rect, bool animated)
{
    Rect visible = bounds();
    Point o = visible.origin;
    // The far edge is handled first and the near edge last, so the near edge wins when the rect is
    // larger than the view. For a view showing 0 to 480 and a rect from 400 to 1000, y first
    // becomes 520 and then 400.
    if (rect.maxX() > visible.maxX())
        o.x = rect.maxX() - visible.width();
    if (rect.minX() < o.x)
        o.x = rect.minX();
    if (rect.maxY() > visible.maxY())
        o.y = rect.maxY() - visible.height();
    if (rect.minY() < o.y)
        o.y = rect.minY();
    setContentOffset(clampedOffset(o), animated);
}

void ScrollView::panned()
{
    auto& pan = *m_pan;
    // Held until the method returns, since a delegate called below may let go of the view.
    auto keep = sharedSelf();
    switch (pan.state()) {
    case GestureState::Began: {
        auto& loop = fnd::RunLoop::main();
        // A finger that lands during a deceleration ends it silently: the item is cancelled, so
        // scrollViewDidEndDecelerating is not sent for it.
        if (m_decelerationItem) {
            loop.cancel(m_decelerationItem);
            m_decelerationItem = 0;
        }
        m_decelerating = false;
        m_dragging = true;
        m_dragStartOffset = contentOffset();
        if (auto d = delegate())
            d->scrollViewWillBeginDragging(*this);
        // The movement that began the drag is applied at once, by the same code as later
        // movements.
        [[fallthrough]];
    }
    case GestureState::Changed: {
        if (!m_dragging)
            return;
        Point t = pan.translationInView(this);
        // Measured from the start of the drag instead of added up step by step, so an offset held
        // at the edge without bouncing does not lose the finger's place. The content follows the
        // finger: from 100, a finger 30 points down gives 70. An axis that cannot scroll keeps its
        // offset.
        Point o {canScrollHorizontally() ? m_dragStartOffset.x - t.x : contentOffset().x,
            canScrollVertically() ? m_dragStartOffset.y - t.y : contentOffset().y};
        setContentOffset(m_bounces ? o : clampedOffset(o));
        break;
    }
    case GestureState::Ended:
        endDrag(pan.velocityInView(this));
        break;
    case GestureState::Cancelled:
        // With no velocity there is no fling, but an offset out of range or off a page still comes
        // back.
        endDrag({});
        break;
    default:
        break;
    }
}

Point ScrollView::restingOffset(Point velocity) const
{
    Point o = contentOffset();
    if (m_paging) {
        // A finger moving left or up has negative velocity and raises the offset, hence ceil for v
        // < 0. With pages of 320, a start at 320, an offset of 400 and a velocity of -500, p is
        // 1.25 and the target page 2, so 640; a slow release rounds to page 1, so 320. The clamp
        // allows one page either way from the start.
        auto page = [](double offset, double start, double size, double v) {
            if (size <= 0)
                return offset;
            double p = offset / size;
            double startPage = std::round(start / size);
            double target = std::abs(v) > FlingSpeed ? (v < 0 ? std::ceil(p) : std::floor(p)) : std::round(p);
            return std::clamp(target, startPage - 1, startPage + 1) * size;
        };
        if (canScrollHorizontally())
            o.x = page(o.x, m_dragStartOffset.x, bounds().width(), velocity.x);
        if (canScrollVertically())
            o.y = page(o.y, m_dragStartOffset.y, bounds().height(), velocity.y);
    }
    return clampedOffset(o);
}

void ScrollView::endDrag(Point velocity)
{
    if (!m_dragging)
        return;
    Point o = contentOffset();
    bool outside = clampedOffset(o) != o;
    double speed = std::max(canScrollHorizontally() ? std::abs(velocity.x) : 0.0,
        canScrollVertically() ? std::abs(velocity.y) : 0.0);
    // With zero velocity restingOffset() gives the nearest page, so a difference means the view
    // stopped between pages.
    bool offPage = m_paging && restingOffset({}) != o;
    bool decelerate = outside || speed > FlingSpeed || offPage;
    // m_dragging is still true during this call, so insets set by the delegate do not move the
    // offset yet.
    if (auto d = delegate())
        d->scrollViewDidEndDragging(*this, decelerate);
    m_dragging = false;
    if (!decelerate)
        return;
    m_decelerating = true;
    if (auto d = delegate())
        d->scrollViewWillBeginDecelerating(*this);
    // Worked out only now: the delegate may just have changed the insets.
    setContentOffset(restingOffset(velocity));
    std::weak_ptr<View> weak = weak_from_this();
    m_decelerationItem = fnd::RunLoop::main().post(
        [weak] {
            auto self = std::static_pointer_cast<ScrollView>(weak.lock());
            if (!self)
                return;
            // Both fields are reset first, so the delegate finds the view at rest and may start
            // something new.
            self->m_decelerationItem = 0;
            self->m_decelerating = false;
            if (auto d = self->delegate())
                d->scrollViewDidEndDecelerating(*self);
        },
        DecelerationTime);
}

} // namespace ui
