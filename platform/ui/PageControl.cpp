/*
 * Keeps a row of dot image views in step with a page count, and turns a finished tap into a step
 * of one page. The selected page and the page shown as selected are separate fields, so a tap can
 * change the first while the second waits for updateCurrentPageDisplay. Changing the count or the
 * single-page option rebuilds the dots, while other changes only reassign their images. Layout
 * then centres the row from the page count and the bounds.
 */
#include "ui/PageControl.h"

#include "ui/GraphicsContext.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Touch.h"

#include <algorithm>

namespace ui {

namespace {

constexpr double DotSize = 6;
constexpr double DotPitch = 16;

} // namespace

PageControl::PageControl()
    : PageControl(Rect {})
{
}

PageControl::PageControl(Rect frame)
    : Control(frame)
{
}

// Each of the two pictures is drawn on first request and then shared by all page controls through
// the static array, which has no lock.
std::shared_ptr<Image> PageControl::standardDot(bool current)
{
    static std::shared_ptr<Image> dots[2];
    auto& img = dots[current ? 1 : 0];
    if (!img) {
        auto ctx = GraphicsContext::forImage({DotSize, DotSize});
        ctx->beginPath();
        ctx->addArc({DotSize / 2, DotSize / 2}, DotSize / 2, 0, 2 * M_PI, false);
        ctx->setFillColor(current ? Color::whiteColor() : Color::white(1, 0.35));
        ctx->fillPath();
        img = ctx->makeImage();
    }
    return img;
}

void PageControl::setNumberOfPages(int n)
{
    m_pages = std::max(0, n);
    // The selection stays inside the new range: with page 4 of 5 selected, going down to 3 pages
    // selects page 2. With no pages it is 0.
    m_current = std::clamp(m_current, 0, std::max(0, m_pages - 1));
    m_displayed = m_current;
    rebuild();
}

// Shows the new page at once even when display is deferred, and sends no value-changed event,
// unlike a tap.
void PageControl::setCurrentPage(int page)
{
    m_current = std::clamp(page, 0, std::max(0, m_pages - 1));
    m_displayed = m_current;
    restoreDots();
}

void PageControl::setHidesForSinglePage(bool on)
{
    m_hidesForSinglePage = on;
    rebuild();
}

void PageControl::updateCurrentPageDisplay()
{
    m_displayed = m_current;
    restoreDots();
}

Size PageControl::sizeForNumberOfPages(int n) const
{
    return {std::max(0, n) * DotPitch, 36};
}

void PageControl::rebuild()
{
    for (auto& d : m_dots)
        d->removeFromSuperview();
    // The views leave the superview before the list is emptied, since the list is what finds them.
    m_dots.clear();
    for (int i = 0; i < m_pages; ++i) {
        auto dot = ImageView::create(Rect {0, 0, DotSize, DotSize});
        addSubview(dot);
        m_dots.push_back(dot);
    }
    restoreDots();
    setNeedsLayout();
}

void PageControl::restoreDots()
{
    bool hidden = m_hidesForSinglePage && m_pages <= 1;
    for (int i = 0; i < static_cast<int>(m_dots.size()); ++i) {
        auto& dot = m_dots[static_cast<std::size_t>(i)];
        dot->setImage(standardDot(i == m_displayed));
        dot->setHidden(hidden);
    }
}

void PageControl::layoutSubviews()
{
    double width = m_pages * DotPitch;
    double x0 = (bounds().width() - width) / 2;
    for (int i = 0; i < static_cast<int>(m_dots.size()); ++i) {
        auto& dot = m_dots[static_cast<std::size_t>(i)];
        // An owner's image keeps its own size and is centred on its slot. With 3 pages in a width
        // of 100, the row is 48 wide, starts at 26 and has centres at 34, 50 and 66.
        Size s = dot->image() ? dot->image()->size() : Size {DotSize, DotSize};
        double cx = x0 + DotPitch * i + DotPitch / 2;
        dot->setFrame({cx - s.width / 2, bounds().height() / 2 - s.height / 2, s.width, s.height});
    }
}

void PageControl::touchesEnded(const Touch& touch)
{
    // Tracking and location are read before the base class handles the end of the touch, so its
    // changes can't affect the test below.
    bool wasTracking = isTracking();
    Point p = touch.locationInView(this);
    Control::touchesEnded(touch);
    if (!wasTracking || !pointInside(p) || !isEnabled() || m_pages == 0)
        return;
    int next = m_current + (p.x < bounds().width() / 2 ? -1 : 1);
    // The zero-page return above keeps this upper bound from being -1, which std::clamp does not
    // allow. A tap on the left half at page 0 stays at 0 and sends nothing.
    next = std::clamp(next, 0, m_pages - 1);
    if (next == m_current)
        return;
    m_current = next;
    if (!m_defers) {
        m_displayed = m_current;
        restoreDots();
    }
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

} // namespace ui
