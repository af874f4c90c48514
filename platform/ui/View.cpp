/*
 * Keeps a tree of views, with their geometry, touch targets, layout and gesture recognizers. A
 * parent owns its subviews through shared pointers, while children, recognizers and the layer
 * point back with raw pointers that have to be cleared on removal or destruction. Position is held
 * as center, bounds and transform; the frame is computed from them, and all coordinate conversion
 * climbs or descends the superview chain with toSuperview and fromSuperview. Changes to the tree
 * run hooks before and after the move, and loops that call into subviews often work on a copy of
 * the list because those calls may alter it.
 */
#include "ui/View.h"

#include "ui/GestureRecognizer.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include <algorithm>

namespace ui {

View::View()
    : m_layer(Layer::create())
{
    // A raw pointer back to this view; the destructor clears it because others may hold the layer
    // longer.
    m_layer->m_view = this;
}

View::View(Rect frame)
    : View()
{
    setFrame(frame);
}

View::~View()
{
    // Subviews and recognizers can outlive this view when someone else shares them, so their
    // pointers back must not be left dangling.
    for (auto& s : m_subviews)
        s->m_superview = nullptr;
    for (auto& r : m_recognizers)
        r->m_view = nullptr;
    m_layer->m_view = nullptr;
}

Rect View::frame() const
{
    // The bounds are centered on zero, transformed, then moved to the center. A size of 100 by 40
    // at center (60, 30) gives the frame (10, 10, 100, 40).
    Rect local {-m_bounds.width() / 2, -m_bounds.height() / 2, m_bounds.width(), m_bounds.height()};
    Rect r = m_transform.isIdentity() ? local : m_transform.apply(local);
    return r.offsetBy(m_center.x, m_center.y);
}

void View::setFrame(Rect frame)
{
    // Only center and bounds size change; the bounds origin, and so any scroll offset, is kept.
    // The transform is not taken into account, so frame() returns the same rectangle only while it
    // is the identity.
    setCenter(frame.center());
    setBounds({m_bounds.origin, frame.size});
}

void View::setBounds(Rect bounds)
{
    // Comes before the store, so the old bounds are still in place during the call, and before the
    // early return, so it also runs when nothing changes.
    detail::recordViewChange(*this, "bounds");
    if (bounds == m_bounds)
        return;
    Size old = m_bounds.size;
    m_bounds = bounds;
    // A changed origin only shifts the content and needs no layout. The new bounds must be stored
    // before resizeSubviews, which reads the new size from them.
    if (old != bounds.size) {
        setNeedsLayout();
        setNeedsDisplay();
        resizeSubviews(old);
    }
}

void View::setCenter(Point center)
{
    detail::recordViewChange(*this, "position");
    m_center = center;
}

void View::setTransform(const AffineTransform& transform)
{
    detail::recordViewChange(*this, "transform");
    m_transform = transform;
}

void View::setAlpha(double alpha)
{
    detail::recordViewChange(*this, "opacity");
    m_alpha = std::clamp(alpha, 0.0, 1.0);
}

void View::setHidden(bool hidden)
{
    m_hidden = hidden;
}

void View::setBackgroundColor(Color color)
{
    detail::recordViewChange(*this, "backgroundColor");
    m_backgroundColor = std::move(color);
}

void View::setContentMode(ContentMode mode)
{
    m_contentMode = mode;
    setNeedsDisplay();
}

bool View::takesTouches() const
{
    // A nearly transparent view, below 0.01 alpha, lets touches through like a hidden one, and so
    // does a view with any animation lock held.
    return !m_hidden && m_alpha >= 0.01 && m_userInteractionEnabled && m_animationLocks == 0;
}

View* View::hitTest(Point point)
{
    // The point is in this view's own coordinates. Testing it first means that a subview sticking
    // out of its parent cannot be hit there.
    if (!takesTouches() || !pointInside(point))
        return nullptr;
    // Copy: a subclass's hitTest may change the tree.
    auto subviews = m_subviews;
    // Later subviews lie in front, so the search runs backwards. If none of them takes the point,
    // the view itself is the hit.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if (View* hit = (*it)->hitTest((*it)->fromSuperview(point)))
            return hit;
    }
    return this;
}

bool View::pointInside(Point point) const
{
    return m_bounds.contains(point);
}

void View::resizeSubviews(Size oldSize)
{
    if (!m_autoresizesSubviews)
        return;
    auto subviews = m_subviews;
    for (auto& s : subviews)
        s->autoresize(oldSize, m_bounds.size);
}

namespace {

// Shares delta among the flexible parts of one axis in proportion to their sizes.
void resizeAxis(double delta, bool flexLead, bool flexSize, bool flexTrail, double lead, double size,
    double trail, double& newLead, double& newSize)
{
    // With nothing flexible the part keeps its lead and size, and the whole change ends up in the
    // trailing margin.
    newLead = lead;
    newSize = size;
    int count = int(flexLead) + int(flexSize) + int(flexTrail);
    if (count == 0 || delta == 0)
        return;
    // Example: delta 40 with flexible lead 20 and flexible size 60 makes a total of 80, so the
    // lead grows by 10 and the size by 30. If the flexible parts are all zero, they split delta
    // evenly instead.
    double total = (flexLead ? lead : 0) + (flexSize ? size : 0) + (flexTrail ? trail : 0);
    auto share = [&](double part) { return total > 0 ? delta * part / total : delta / count; };
    if (flexLead)
        newLead += share(lead);
    // A shrinking parent can take more than the size has, so it stops at zero.
    if (flexSize)
        newSize = std::max(0.0, size + share(size));
}

} // namespace

void View::autoresize(Size oldSuper, Size newSuper)
{
    unsigned m = m_autoresizingMask;
    if (m == Autoresizing::None)
        return;
    // Margins are measured on the frame against the old parent size; the trailing one is what is
    // left beyond the frame's far edge.
    Rect f = frame();
    double x, w, y, h;
    resizeAxis(newSuper.width - oldSuper.width, m & Autoresizing::FlexibleLeftMargin,
        m & Autoresizing::FlexibleWidth, m & Autoresizing::FlexibleRightMargin, f.x(), f.width(),
        oldSuper.width - f.maxX(), x, w);
    resizeAxis(newSuper.height - oldSuper.height, m & Autoresizing::FlexibleTopMargin,
        m & Autoresizing::FlexibleHeight, m & Autoresizing::FlexibleBottomMargin, f.y(), f.height(),
        oldSuper.height - f.maxY(), y, h);
    Rect nf {x, y, w, h};
    if (nf == f)
        return;
    if (m_transform.isIdentity()) {
        setFrame(nf);
    } else {
        // Under a transform, setFrame would store the transformed size as the bounds size. Instead
        // the center moves by as much as the frame's middle did, and the bounds grow by the change
        // in frame size.
        setCenter({m_center.x + (nf.midX() - f.midX()), m_center.y + (nf.midY() - f.midY())});
        setBounds(
            {m_bounds.origin, {m_bounds.width() + (w - f.width()), m_bounds.height() + (h - f.height())}});
    }
}

// Runs through the whole subtree, parent before children. Callers use it twice: with did false
// while the old tree still stands, and with did true once the move is done.
void View::notifyWindowChange(Window* to, bool did)
{
    if (did)
        didMoveToWindow();
    else
        willMoveToWindow(to);
    auto subviews = m_subviews;
    for (auto& s : subviews)
        s->notifyWindowChange(to, did);
}

std::vector<std::shared_ptr<View>>::iterator View::findSubview(const View* view)
{
    return std::find_if(
        m_subviews.begin(), m_subviews.end(), [view](const auto& v) { return v.get() == view; });
}

void View::detachChild(View* child)
{
    // The hook may change the subviews, so the position is looked up only afterwards. The caller
    // must hold a strong reference to the child, as the erase may release the parent's and the
    // child is still written to below.
    willRemoveSubview(child);
    if (auto it = findSubview(child); it != m_subviews.end())
        m_subviews.erase(it);
    child->m_superview = nullptr;
}

void View::addSubview(std::shared_ptr<View> view)
{
    // An index past the end is fine, since insertSubview limits it to the list's size; the view
    // ends up in front even when it was already a subview.
    insertSubview(std::move(view), m_subviews.size() + 1);
}

void View::insertSubview(std::shared_ptr<View> view, std::size_t index)
{
    // Adding a view to itself or to one of its own descendants would close a loop, and the walks
    // up the superview chain would never end.
    if (!view || view.get() == this || isDescendantOf(view.get()))
        return;
    if (view->m_superview == this) {
        // Re-adding an existing subview moves it.
        auto it = std::find(m_subviews.begin(), m_subviews.end(), view);
        std::size_t old = static_cast<std::size_t>(it - m_subviews.begin());
        m_subviews.erase(it);
        // Removing the view moved its later siblings down by one. In [a, b, c], moving a to index
        // 2 leaves [b, c] and index 1, giving [b, a, c]. No hooks run, as parent and window stay
        // the same.
        if (index > old)
            --index;
        m_subviews.insert(m_subviews.begin() + static_cast<long>(std::min(index, m_subviews.size())), view);
        return;
    }
    // Both windows are read up front because window() follows the superview chain and would give
    // another answer after the move. Window hooks are skipped when the two are equal, also when
    // both are null.
    Window* oldWindow = view->window();
    Window* newWindow = window();
    view->willMoveToSuperview(this);
    if (oldWindow != newWindow)
        view->notifyWindowChange(newWindow, false);
    // The will hooks above still see the old parent. Detaching must precede the new link, because
    // detachChild sets m_superview to null.
    if (view->m_superview)
        view->m_superview->detachChild(view.get());
    view->m_superview = this;
    m_subviews.insert(m_subviews.begin() + static_cast<long>(std::min(index, m_subviews.size())), view);
    if (oldWindow != newWindow)
        view->notifyWindowChange(newWindow, true);
    view->didMoveToSuperview();
    didAddSubview(view.get());
    view->setNeedsLayout();
    setNeedsLayout();
}

void View::insertSubviewBelow(std::shared_ptr<View> view, const View* sibling)
{
    // An unknown sibling gives the end position, so the view goes in front of the others.
    insertSubview(std::move(view), static_cast<std::size_t>(findSubview(sibling) - m_subviews.begin()));
}

void View::insertSubviewAbove(std::shared_ptr<View> view, const View* sibling)
{
    auto it = findSubview(sibling);
    std::size_t index
        = it == m_subviews.end() ? m_subviews.size() : static_cast<std::size_t>(it - m_subviews.begin()) + 1;
    insertSubview(std::move(view), index);
}

void View::removeFromSuperview()
{
    View* parent = m_superview;
    if (!parent)
        return;
    auto it = parent->findSubview(this);
    if (it == parent->m_subviews.end())
        return;
    std::shared_ptr<View> keep = *it; // stays alive until the hooks have run
    Window* oldWindow = window();
    willMoveToSuperview(nullptr);
    if (oldWindow)
        notifyWindowChange(nullptr, false);
    // Window hooks run on both sides of this call, and only if the view was in a window; the
    // parent pointer was saved because m_superview is null afterwards.
    parent->detachChild(this);
    if (oldWindow)
        notifyWindowChange(nullptr, true);
    didMoveToSuperview();
    parent->setNeedsLayout();
}

void View::bringSubviewToFront(const View* view)
{
    auto it = findSubview(view);
    if (it == m_subviews.end())
        return;
    auto keep = *it;
    m_subviews.erase(it);
    m_subviews.push_back(std::move(keep));
}

void View::sendSubviewToBack(const View* view)
{
    auto it = findSubview(view);
    if (it == m_subviews.end())
        return;
    auto keep = *it;
    m_subviews.erase(it);
    m_subviews.insert(m_subviews.begin(), std::move(keep));
}

void View::replaceSubview(std::shared_ptr<View>& slot, std::shared_ptr<View> view, std::size_t index)
{
    // The old view leaves before slot is overwritten, since slot may be its last owner besides the
    // tree. A null view just empties the slot.
    if (slot)
        slot->removeFromSuperview();
    slot = std::move(view);
    if (slot)
        insertSubview(slot, index);
}

void View::exchangeSubviews(std::size_t a, std::size_t b)
{
    if (a < m_subviews.size() && b < m_subviews.size())
        std::swap(m_subviews[a], m_subviews[b]);
}

bool View::isDescendantOf(const View* view) const
{
    // A view counts as its own descendant, and a null argument gives false.
    for (const View* v = this; v; v = v->m_superview)
        if (v == view)
            return true;
    return false;
}

Window* View::window() const
{
    const View* v = this;
    while (v->m_superview)
        v = v->m_superview;
    // The root of the chain is the window only if it is of that type; a tree not attached to one
    // gives null. A window without a superview returns itself.
    return dynamic_cast<Window*>(const_cast<View*>(v));
}

View* View::viewWithTag(int tag)
{
    if (m_tag == tag)
        return this;
    // Depth first, with the view itself before its subviews, so the first match in that order wins
    // when tags repeat.
    for (auto& s : m_subviews)
        if (View* found = s->viewWithTag(tag))
            return found;
    return nullptr;
}

Point View::toSuperview(Point p) const
{
    // The offset from the middle of the bounds is transformed and added to the center. With a 100
    // by 100 bounds scrolled to origin (0, 100) and center (50, 50), point (10, 120) lies (-40,
    // -30) from the middle and lands at (10, 20).
    Point boundsCenter {m_bounds.midX(), m_bounds.midY()};
    Point d = m_transform.apply(p - boundsCenter);
    return m_center + d;
}

Point View::fromSuperview(Point p) const
{
    Point boundsCenter {m_bounds.midX(), m_bounds.midY()};
    // The exact reverse of toSuperview: the center is taken off first, then the transform is
    // undone.
    Point d = m_transform.inverted().apply(p - m_center);
    return boundsCenter + d;
}

Point View::convertToScreen(Point point) const
{
    for (const View* v = this; v; v = v->m_superview)
        point = v->toSuperview(point);
    return point;
}

Point View::convertFromScreen(Point point) const
{
    // Going down has to start at the root, but the links only lead up, so the chain is collected
    // first and walked backwards.
    std::vector<const View*> chain;
    for (const View* v = this; v; v = v->m_superview)
        chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        point = (*it)->fromSuperview(point);
    return point;
}

Point View::convertPointTo(Point point, const View* view) const
{
    Point screen = convertToScreen(point);
    // Null means this view's window; outside a window the screen point itself is the result.
    if (!view)
        view = window();
    return view ? view->convertFromScreen(screen) : screen;
}

Point View::convertPointFrom(Point point, const View* view) const
{
    if (!view)
        view = window();
    Point screen = view ? view->convertToScreen(point) : point;
    return convertFromScreen(screen);
}

namespace {

// The rectangle with corners a and b.
Rect spanning(Point a, Point b)
{
    // Minimum and absolute value keep the size positive when a conversion swaps the corners: (30,
    // 10) and (10, 40) give origin (10, 10) and size 20 by 30.
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

} // namespace

Rect View::convertRectTo(Rect rect, const View* view) const
{
    return spanning(convertPointTo(rect.origin, view), convertPointTo({rect.maxX(), rect.maxY()}, view));
}

Rect View::convertRectFrom(Rect rect, const View* view) const
{
    return spanning(convertPointFrom(rect.origin, view), convertPointFrom({rect.maxX(), rect.maxY()}, view));
}

Size View::sizeThatFits(Size) const
{
    // By default the current size fits, so sizeToFit changes the size only where a subclass
    // overrides this.
    return m_bounds.size;
}

void View::sizeToFit()
{
    Size s = sizeThatFits(m_bounds.size);
    Rect f = frame();
    setFrame({f.origin, s});
}

void View::layoutIfNeeded()
{
    if (m_needsLayout) {
        // Cleared before the call, so a layout request made during layoutSubviews is kept for the
        // next pass.
        m_needsLayout = false;
        layoutSubviews();
    }
    // Copied after layoutSubviews, so subviews added there are laid out in this same pass. The
    // walk goes on even if this view needed nothing, as a deeper one may.
    auto subviews = m_subviews;
    for (auto& s : subviews)
        s->layoutIfNeeded();
}

void View::drawRect(GraphicsContext&, Rect)
{
}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer)
{
    if (!recognizer)
        return;
    // A recognizer belongs to one view at a time, so it leaves its former view first. Adding it
    // again to the same view does nothing.
    if (recognizer->m_view && recognizer->m_view != this)
        recognizer->m_view->removeGestureRecognizer(recognizer.get());
    if (std::find(m_recognizers.begin(), m_recognizers.end(), recognizer) != m_recognizers.end())
        return;
    recognizer->m_view = this;
    m_recognizers.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer)
{
    auto it = std::find_if(m_recognizers.begin(), m_recognizers.end(),
        [recognizer](const auto& r) { return r.get() == recognizer; });
    if (it == m_recognizers.end())
        return;
    (*it)->m_view = nullptr;
    m_recognizers.erase(it);
}

Responder* View::nextResponder() const
{
    // Events go to the view's controller, if it has one, before the superview; a root view without
    // a controller ends the chain with null.
    if (m_viewController)
        return m_viewController;
    return m_superview;
}

} // namespace ui
