/*
 * Lays out and draws a progress box over a host view and runs its show and hide cycle. Setters
 * that affect size request layout, which computes the box frame that drawRect later fills, so
 * drawing depends on layout having run. The showing flag is what the caller last asked for, while
 * hidden and alpha follow it, with a delay when fading. Each route to hidden ends in done, which
 * may detach the overlay and then calls onHidden. Delayed hides sit on the main run loop under the
 * key "hide", so a later show or hide can cancel them.
 */
#include "ui/ProgressOverlay.h"

#include "foundation/RunLoop.h"
#include "ui/ActivityIndicator.h"
#include "ui/Animation.h"
#include "ui/FontMetrics.h"
#include "ui/GraphicsContext.h"
#include "ui/Label.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr double Margin = 20;
constexpr double Padding = 4;
constexpr double FadeTime = 0.3;

} // namespace

ProgressOverlay::ProgressOverlay(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::clear());
    setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    m_indicator = ActivityIndicator::create(ActivityIndicatorStyle::WhiteLarge);
    m_indicator->startAnimating();
    m_label = Label::create();
    m_label->setFont(Font::boldSystem(16));
    m_details = Label::create();
    m_details->setFont(Font::boldSystem(12));
    // Zero lines means no limit, which matches the word-wrapped measuring in layoutSubviews.
    m_details->setNumberOfLines(0);
    for (auto* l : {m_label.get(), m_details.get()}) {
        l->setBackgroundColor(Color::clear());
        l->setTextColor(Color::whiteColor());
        l->setTextAlignment(TextAlignment::Center);
    }
    addSubview(m_indicator);
    addSubview(m_label);
    addSubview(m_details);
    // Starts hidden and fully transparent, so the first animated show has an alpha of 0 to fade
    // from.
    setHidden(true);
    setAlpha(0);
}

std::shared_ptr<ProgressOverlay> ProgressOverlay::create(View& host)
{
    auto overlay = std::make_shared<ProgressOverlay>(host.bounds());
    host.addSubview(overlay);
    return overlay;
}

ProgressOverlay::~ProgressOverlay()
{
    // Pending calls are registered under this object's address, which must not stay in the run
    // loop after the object is gone.
    fnd::RunLoop::main().cancelPerforms(this);
}

void ProgressOverlay::setMode(ProgressOverlayMode mode)
{
    m_mode = mode;
    setNeedsLayout();
}

const std::string& ProgressOverlay::labelText() const
{
    return m_label->text();
}

void ProgressOverlay::setLabelText(std::string text)
{
    m_label->setText(std::move(text));
    setNeedsLayout();
}

const std::string& ProgressOverlay::detailsLabelText() const
{
    return m_details->text();
}

void ProgressOverlay::setDetailsLabelText(std::string text)
{
    m_details->setText(std::move(text));
    setNeedsLayout();
}

void ProgressOverlay::setCustomView(std::shared_ptr<View> view)
{
    replaceSubview(m_customView, std::move(view));
    setNeedsLayout();
}

void ProgressOverlay::setProgress(double p)
{
    m_progress = std::clamp(p, 0.0, 1.0);
    // Progress changes only the drawn wedge and not the box size, so no layout is needed.
    setNeedsDisplay();
}

void ProgressOverlay::show(bool animated)
{
    // A delayed hide left over from earlier work would otherwise close the box just shown.
    fnd::RunLoop::main().cancelPerforms(this, "hide");
    m_showing = true;
    setHidden(false);
    if (animated)
        animate(FadeTime, [&] { setAlpha(1); });
    else
        setAlpha(1);
}

void ProgressOverlay::hide(bool animated)
{
    fnd::RunLoop::main().cancelPerforms(this, "hide");
    // A second hide while fading or already hidden stops here, so onHidden does not run again for
    // it.
    if (!m_showing)
        return;
    m_showing = false;
    if (!animated) {
        setAlpha(0);
        done();
        return;
    }
    // Weak, so that a running fade does not keep the overlay alive.
    std::weak_ptr<View> weak = weak_from_this();
    animate(
        FadeTime, [&] { setAlpha(0); },
        [weak](bool) {
            // If show was called during the fade, m_showing is true again and the overlay must
            // stay visible, so the end of the old fade is ignored.
            if (auto self = std::static_pointer_cast<ProgressOverlay>(weak.lock()); self && !self->m_showing)
                self->done();
        });
}

void ProgressOverlay::hide(bool animated, double afterDelay)
{
    std::weak_ptr<View> weak = weak_from_this();
    // The newest delay replaces the pending one. Whether the overlay is showing is checked only
    // when the timer fires, in hide(bool).
    fnd::RunLoop::main().cancelPerforms(this, "hide");
    fnd::RunLoop::main().performAfter(this, "hide", afterDelay, [weak, animated] {
        if (auto self = std::static_pointer_cast<ProgressOverlay>(weak.lock()))
            self->hide(animated);
    });
}

void ProgressOverlay::done()
{
    // Removal from the superview can release the last outside reference. This one keeps the
    // object, and the onHidden member being called, alive until the end.
    auto keep = sharedSelf();
    setHidden(true);
    if (m_removeOnHide)
        removeFromSuperview();
    if (onHidden)
        onHidden();
}

void ProgressOverlay::layoutSubviews()
{
    Rect b = bounds();
    auto& metrics = FontMetrics::current();
    View* top = nullptr;
    if (m_mode == ProgressOverlayMode::Indeterminate)
        top = m_indicator.get();
    else if (m_mode == ProgressOverlayMode::CustomView)
        top = m_customView.get();
    m_indicator->setHidden(m_mode != ProgressOverlayMode::Indeterminate);
    if (m_customView)
        m_customView->setHidden(m_mode != ProgressOverlayMode::CustomView);
    Size topSize
        = top ? top->frame().size : (m_mode == ProgressOverlayMode::Determinate ? Size {37, 37} : Size {});
    Size label = m_label->text().empty() ? Size {} : metrics.lineSize(m_label->text(), m_label->font());
    // Text is held to the host width less 80: in a host 320 wide it gets 240, so with margins it
    // makes a box of at most 280.
    double maxWidth = b.width() - 4 * Margin;
    label.width = std::min(label.width, maxWidth);
    Size details = m_details->text().empty()
        ? Size {}
        : metrics.boxSize(m_details->text(), m_details->font(), {maxWidth, 1e4}, LineBreakMode::WordWrap);
    double w = std::max({topSize.width, label.width, details.width}) + 2 * Margin;
    double h = topSize.height + label.height + details.height + 2 * Margin;
    if (label.height > 0 && topSize.height > 0)
        h += Padding;
    if (details.height > 0)
        h += Padding;
    // The box is never narrower than it is tall. A 37-point ring over a label of 50 by 19 gives w
    // = 90 and h = 37 + 19 + 40 + 4 = 100, so the box is 100 by 100, at (110, 190) in a host of
    // 320 by 480.
    w = std::max(w, h);
    m_box = {std::round((b.width() - w) / 2), std::round((b.height() - h) / 2), w, h};
    double y = m_box.y() + Margin;
    if (top) {
        top->setFrame({m_box.midX() - topSize.width / 2, y, topSize.width, topSize.height});
    }
    // These gaps follow the same conditions as those added to h above. If they differed, the
    // content would no longer end one margin above the bottom edge.
    y += topSize.height + (topSize.height > 0 && label.height > 0 ? Padding : 0);
    m_label->setFrame({m_box.midX() - label.width / 2, y, label.width, label.height});
    y += label.height + (details.height > 0 ? Padding : 0);
    m_details->setFrame({m_box.midX() - details.width / 2, y, details.width, details.height});
}

void ProgressOverlay::drawRect(GraphicsContext& ctx, Rect)
{
    ctx.beginPath();
    ctx.addRoundedRect(m_box, 10);
    ctx.setFillColor(Color::white(0, m_boxOpacity));
    ctx.fillPath();
    if (m_mode == ProgressOverlayMode::Determinate) {
        // Centre of the 37-point square that layoutSubviews reserves for the ring, as 18.5 is half
        // of 37. No subview fills that space in this mode.
        Point c {m_box.midX(), m_box.y() + Margin + 18.5};
        ctx.setStrokeColor(Color::whiteColor());
        ctx.setLineWidth(2);
        ctx.beginPath();
        ctx.addArc(c, 17, 0, 2 * M_PI, false);
        ctx.strokePath();
        ctx.beginPath();
        ctx.moveTo(c.x, c.y);
        // Starting at the centre and closing the path makes a pie slice. The arc begins at the
        // top, so a progress of 0.25 runs from -90 to 0 degrees.
        ctx.addArc(c, 15, -M_PI / 2, -M_PI / 2 + 2 * M_PI * m_progress, false);
        ctx.closePath();
        ctx.setFillColor(Color::whiteColor());
        ctx.fillPath();
    }
}

} // namespace ui
