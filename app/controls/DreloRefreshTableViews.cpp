/*
 * Two small state machines turn a table's scroll offsets into load requests, the header with
 * offsets above the content and the footer with offsets past its end. Scroll events during a drag
 * switch between normal and pulling, and the release decides from the offset whether to enter
 * loading and call the delegate. While loading, scroll events only keep the table's inset open,
 * until the page reports the end of the load. Label, spinner and arrow change in setState(), so
 * the display follows the state.
 */
#include "controls/DreloRefreshTableViews.h"

#include "foundation/Bundle.h"
#include "ui/ActivityIndicator.h"
#include "ui/Animation.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"

#include <algorithm>
#include <numbers>

namespace {

// The Chinese interface keeps the word as it is and gets the larger font.
ui::Font statusFont()
{
    return ui::Font::system(fnd::L("是") == "是" ? 16 : 14);
}

std::shared_ptr<ui::Label> makeStatusLabel(ui::Rect frame)
{
    auto label = ui::Label::create(frame);
    label->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    label->setFont(statusFont());
    label->setTextColor(ui::Color::rgba(99 / 255.0, 100 / 255.0, 102 / 255.0));
    label->setBackgroundColor(ui::Color::clear());
    label->setTextAlignment(ui::TextAlignment::Center);
    return label;
}

// The scroll handlers come here on every event while loading, so an unchanged inset is not written
// again. All four edges are replaced together: passing only a top value sets the others to 0.
void setInsets(ui::ScrollView& scrollView, ui::EdgeInsets insets)
{
    if (scrollView.contentInset() != insets)
        scrollView.setContentInset(insets);
}

} // namespace

// --- The header
// ---------------------------------------------------------------------------------------------

std::shared_ptr<DreloRefreshTableHeaderView> DreloRefreshTableHeaderView::initWithFrame(ui::Rect frame)
{
    return std::make_shared<DreloRefreshTableHeaderView>(frame);
}

DreloRefreshTableHeaderView::DreloRefreshTableHeaderView(ui::Rect frame)
    : ui::View(frame)
{
    const double h = frame.height();
    setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    setBackgroundColor(ui::Color::clear());
    setTag(-99);

    // Vertical places are counted from the lower edge, which meets the content, so a taller frame
    // only adds room above. With a height of 200 the label runs from 162 to 182 and leaves 18
    // points below it.
    _statusLabel = makeStatusLabel({110, h - 38, 130, 20});
    _statusLabel->setShadowColor(ui::Color::whiteColor());
    _statusLabel->setShadowOffset({0, 0});
    addSubview(_statusLabel);

    _brandImage = ui::ImageView::create({70, h - 166, 180, 110});
    _brandImage->setImage(ui::Image::named("icon_yembra.png"));
    addSubview(_brandImage);

    // The arrow is a bare layer and not a view, so setState() wraps its changes in transactions
    // that either time the animation or switch it off.
    _arrowImage = ui::Layer::create();
    _arrowImage->setFrame({75, h - 38, 22, 22});
    _arrowImage->setContentsGravity(ui::ContentsGravity::ResizeAspect);
    _arrowImage->setContentsScale(ui::Screen::main().scale());
    _arrowImage->setContents(ui::Image::named("icon_f5_1.png"));
    layer().addSublayer(_arrowImage);

    _activityView = ui::ActivityIndicator::create(ui::ActivityIndicatorStyle::White);
    _activityView->setFrame({90, h - 38, 23, 23});
    addSubview(_activityView);

    // _state is already kNormal from its initializer, so this skips the turning back of the arrow
    // and just fills in the label and the resting display.
    setState(kNormal);
}

void DreloRefreshTableHeaderView::setState(std::int32_t state)
{
    switch (state) {
    case kPulling:
        _statusLabel->setText(fnd::L("松开即刷新"));
        ui::Transaction::begin();
        ui::Transaction::setAnimationDuration(0.18);
        _arrowImage->setTransform(ui::AffineTransform::rotation(std::numbers::pi));
        ui::Transaction::commit();
        break;
    case kNormal:
        // _state is assigned at the end of the method, so here it is still the state being left;
        // the arrow turns back over 0.18 seconds only when it comes from pulling.
        if (_state == kPulling) {
            ui::Transaction::begin();
            ui::Transaction::setAnimationDuration(0.18);
            _arrowImage->setTransform(ui::AffineTransform::identity());
            ui::Transaction::commit();
        }
        _statusLabel->setText(fnd::L("下拉刷新"));
        _activityView->stopAnimating();
        // With actions off, the arrow hidden by a load is back at once, without fading in beside
        // the stopped spinner.
        ui::Transaction::begin();
        ui::Transaction::setDisableActions(true);
        _arrowImage->setHidden(false);
        _arrowImage->setTransform(ui::AffineTransform::identity());
        ui::Transaction::commit();
        break;
    case kLoading:
        _statusLabel->setText(fnd::L("加载数据"));
        _activityView->startAnimating();
        ui::Transaction::begin();
        ui::Transaction::setDisableActions(true);
        _arrowImage->setHidden(true);
        ui::Transaction::commit();
        break;
    default:
        break;
    }
    _state = state;
}

// Without a living delegate the answer is false, so the view still follows the pull.
bool DreloRefreshTableHeaderView::delegateIsLoading()
{
    auto d = delegate();
    return d && d->dreloRefreshTableHeaderDataSourceIsLoading(this);
}

void DreloRefreshTableHeaderView::dreloRefreshScrollViewDidScroll(ui::ScrollView& scrollView)
{
    const double y = scrollView.contentOffset().y;
    if (_state == kLoading) {
        // The top inset follows the offset within 0 to 60: y = -30 gives 30, y = -80 gives 60, and
        // y = 20, scrolled into the content, gives 0.
        const double top = std::min(std::max(-y, 0.0), kLoadingInset);
        setInsets(scrollView, {top, 0, 0, 0});
        return;
    }
    // Only a finger on the table changes the state; the bounce after a release must not switch the
    // label.
    if (!scrollView.isDragging())
        return;
    const bool loading = delegateIsLoading();
    // Offsets grow more negative as the table is pulled down: -70 switches to pulling, -60 back to
    // normal. At exactly -65 neither branch applies and the state stays as it is.
    if (_state == kPulling && y > kThreshold && !loading)
        setState(kNormal);
    else if (_state == kNormal && y < kThreshold && !loading)
        setState(kPulling);
    // An inset left over from a load is cleared by the next drag.
    if (scrollView.contentInset().top != 0)
        setInsets(scrollView, {});
}

void DreloRefreshTableHeaderView::dreloRefreshScrollViewDidEndDragging(ui::ScrollView& scrollView)
{
    // The offset decides here, not _state, so a release at exactly -65 starts a load even if the
    // view was still normal.
    if (scrollView.contentOffset().y > kThreshold || delegateIsLoading()) {
        if (_state == kPulling)
            setState(kNormal); // released without a load: nothing is about to happen
        return;
    }
    setState(kLoading);
    // The open inset is asked for before the delegate is called, so if the load ends inside that
    // call, the request to close comes after the one to open.
    ui::animate(0.4, [&scrollView] { setInsets(scrollView, {kLoadingInset, 0, 0, 0}); });
    if (auto d = delegate())
        d->dreloRefreshTableHeaderDidTriggerRefresh(this);
}

// Of the three scroll callbacks this is the one that leaves the loading state, so the page has to
// call it after failed loads as well.
void DreloRefreshTableHeaderView::dreloRefreshScrollViewDataSourceDidFinishedLoading(
    ui::ScrollView& scrollView)
{
    ui::animate(0.3, [&scrollView] { setInsets(scrollView, {}); });
    setState(kNormal);
}

// --- The footer
// ---------------------------------------------------------------------------------------------

std::shared_ptr<DreloRefreshTableFootView> DreloRefreshTableFootView::initWithFrame(ui::Rect frame)
{
    return std::make_shared<DreloRefreshTableFootView>(frame);
}

DreloRefreshTableFootView::DreloRefreshTableFootView(ui::Rect frame)
    : ui::View(frame)
{
    const double w = frame.width(), h = frame.height();
    setBackgroundColor(ui::Color::clear());
    // With a width of 320 the label starts at (320 - 130) / 2 = 95 and the spinner, 23 points
    // wide, at 72, so that they touch.
    _statusLabel = makeStatusLabel({(w - 130) / 2, (h - 20) / 2, 130, 20});
    _statusLabel->setShadowColor(ui::Color::white(1, 0.9));
    _statusLabel->setShadowOffset({0, 1});
    addSubview(_statusLabel);
    _activityView = ui::ActivityIndicator::create(ui::ActivityIndicatorStyle::Gray);
    _activityView->setFrame({_statusLabel->frame().x() - 23, (h - 23) / 2, 23, 23});
    addSubview(_activityView);
    setState(kNormal);
}

// Works from the current bounds and moves both views sideways only; heights and vertical places
// stay as the constructor set them.
void DreloRefreshTableFootView::doContentCenter()
{
    const ui::Rect label = _statusLabel->frame();
    const double x = (bounds().width() - label.width()) / 2;
    _statusLabel->setFrame({x, label.y(), label.width(), label.height()});
    const ui::Rect spinner = _activityView->frame();
    _activityView->setFrame({x - 23, spinner.y(), spinner.width(), spinner.height()});
}

void DreloRefreshTableFootView::setState(std::int32_t state)
{
    switch (state) {
    case kPulling:
        _statusLabel->setText(fnd::L("释放立即加载"));
        break;
    case kNormal:
        _statusLabel->setText(fnd::L("上拉加载更多"));
        _activityView->stopAnimating();
        break;
    case kLoading:
        _statusLabel->setText(fnd::L("正在加载..."));
        _activityView->startAnimating();
        break;
    default:
        break;
    }
    _state = state;
}

// With 1000 points of content in a table 460 high, the list's end rests at offset 540 and the
// threshold is 580. It is worked out anew on each call because the content grows with every page.
double DreloRefreshTableFootView::threshold(const ui::ScrollView& scrollView)
{
    return scrollView.contentSize().height - scrollView.frame().height() + kPullPastEnd;
}

bool DreloRefreshTableFootView::delegateIsLoading()
{
    auto d = delegate();
    return d && d->dreloRefreshTableFootDataSourceIsLoading(this);
}

void DreloRefreshTableFootView::dreloRefreshScrollViewDidScroll(ui::ScrollView& scrollView)
{
    if (_state == kLoading) {
        // Unlike the header's, this inset is fixed and does not follow the pull; it is set by the
        // first scroll event after loading begins, not by the release.
        setInsets(scrollView, {0, 0, kPullPastEnd, 0});
        return;
    }
    if (!scrollView.isDragging())
        return;
    const double y = scrollView.contentOffset().y, t = threshold(scrollView);
    const bool loading = delegateIsLoading();
    // The header's comparisons mirrored, since the offset grows as the table is pulled up; at
    // exactly the threshold the state stays.
    if (_state == kPulling && y < t && !loading)
        setState(kNormal);
    else if (_state == kNormal && y > t && !loading)
        setState(kPulling);
    // Here the 40 points kept open after a finished load go away.
    if (scrollView.contentInset().bottom != 0)
        setInsets(scrollView, {});
}

void DreloRefreshTableFootView::dreloRefreshScrollViewDidEndDragging(ui::ScrollView& scrollView)
{
    // A release at exactly the threshold counts as far enough.
    if (scrollView.contentOffset().y < threshold(scrollView) || delegateIsLoading()) {
        if (_state == kPulling)
            setState(kNormal); // released without a load: nothing is about to happen
        return;
    }
    setState(kLoading);
    // The locked pointer keeps the delegate alive until its call returns.
    if (auto d = delegate())
        d->dreloRefreshTableFootDidTriggerRefresh(this);
}

void DreloRefreshTableFootView::dreloRefreshScrollViewDataSourceDidFinishedLoading(
    ui::ScrollView& /*scrollView*/)
{
    setState(kNormal);
}
