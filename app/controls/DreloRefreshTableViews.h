#pragma once

// The pull gestures of the application's lists. DreloRefreshTableHeaderView sits above a table's content:
// pulled down 65 points or more and released, it starts a reload and holds the table open 60 points while it
// runs. DreloRefreshTableFootView sits below the content: pulled up 40 points past the end and released, it
// asks for the next page. The page forwards its table's scroll events to them and tells them when a load is
// over; the delegate starts the load and says whether one runs, so pulls while loading change nothing.
//
// States: 0 pulling (far enough, releasing starts the load), 1 normal, 2 loading.
//
// What is easy to get wrong: a view enters its loading state before it asks the delegate to load, so a load
// that ends inside that call leaves the view at rest; the header returns to normal whenever the pull drops
// back above the threshold, also past the rest position in one move; a view released while another load
// runs goes back to normal instead of promising a load that does not come.

#include "ui/View.h"

#include <cstdint>
#include <memory>

namespace ui {
class ActivityIndicator;
class ImageView;
class Label;
class Layer;
class ScrollView;
} // namespace ui

class DreloRefreshTableHeaderView;
class DreloRefreshTableFootView;

// Both operations are asked for; a delegate that leaves one alone starts nothing and is never loading.
class DreloRefreshTableHeaderDelegate {
public:
    virtual ~DreloRefreshTableHeaderDelegate() = default;
    virtual void dreloRefreshTableHeaderDidTriggerRefresh(DreloRefreshTableHeaderView* /*view*/) { }
    virtual bool dreloRefreshTableHeaderDataSourceIsLoading(DreloRefreshTableHeaderView* /*view*/)
    {
        return false;
    }
};

class DreloRefreshTableFootDelegate {
public:
    virtual ~DreloRefreshTableFootDelegate() = default;
    virtual void dreloRefreshTableFootDidTriggerRefresh(DreloRefreshTableFootView* /*view*/) { }
    virtual bool dreloRefreshTableFootDataSourceIsLoading(DreloRefreshTableFootView* /*view*/)
    {
        return false;
    }
};

class DreloRefreshTableHeaderView : public ui::View {
public:
    static constexpr std::int32_t kPulling = 0;
    static constexpr std::int32_t kNormal = 1;
    static constexpr std::int32_t kLoading = 2;
    // The pull that starts a reload, and how far the table stays open while it runs.
    static constexpr double kThreshold = -65;
    static constexpr double kLoadingInset = 60;

    // Laid out for its frame (its lower edge meets the table's content); state 1, tag -99.
    static std::shared_ptr<DreloRefreshTableHeaderView> initWithFrame(ui::Rect frame);
    explicit DreloRefreshTableHeaderView(ui::Rect frame);

    std::int32_t state() const { return _state; }
    void setState(std::int32_t state);

    void dreloRefreshScrollViewDidScroll(ui::ScrollView& scrollView);
    void dreloRefreshScrollViewDidEndDragging(ui::ScrollView& scrollView);
    void dreloRefreshScrollViewDataSourceDidFinishedLoading(ui::ScrollView& scrollView);

    std::shared_ptr<DreloRefreshTableHeaderDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(const std::shared_ptr<DreloRefreshTableHeaderDelegate>& d) { _delegate = d; }

    ui::Label& statusLabel() const { return *_statusLabel; }
    ui::Layer& arrowImage() const { return *_arrowImage; }
    ui::ActivityIndicator& activityView() const { return *_activityView; }

private:
    bool delegateIsLoading();

    std::weak_ptr<DreloRefreshTableHeaderDelegate> _delegate;
    std::int32_t _state {kNormal};
    std::shared_ptr<ui::Label> _statusLabel;
    std::shared_ptr<ui::ImageView> _brandImage;
    std::shared_ptr<ui::Layer> _arrowImage;
    std::shared_ptr<ui::ActivityIndicator> _activityView;
};

class DreloRefreshTableFootView : public ui::View {
public:
    static constexpr std::int32_t kPulling = 0;
    static constexpr std::int32_t kNormal = 1;
    static constexpr std::int32_t kLoading = 2;
    // How far past the end a pull must reach, and the bottom inset while a load runs.
    static constexpr double kPullPastEnd = 40;

    // Laid out for its frame; state 1.
    static std::shared_ptr<DreloRefreshTableFootView> initWithFrame(ui::Rect frame);
    explicit DreloRefreshTableFootView(ui::Rect frame);

    // Centres the label in the view's width, the spinner 23 points left of it.
    void doContentCenter();
    std::int32_t state() const { return _state; }
    void setState(std::int32_t state);

    void dreloRefreshScrollViewDidScroll(ui::ScrollView& scrollView);
    void dreloRefreshScrollViewDidEndDragging(ui::ScrollView& scrollView);
    // State 1 only: the bottom inset stays until the next drag.
    void dreloRefreshScrollViewDataSourceDidFinishedLoading(ui::ScrollView& scrollView);

    std::shared_ptr<DreloRefreshTableFootDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(const std::shared_ptr<DreloRefreshTableFootDelegate>& d) { _delegate = d; }

    ui::Label& statusLabel() const { return *_statusLabel; }
    ui::ActivityIndicator& activityView() const { return *_activityView; }

    // The offset at which a pull-up of this table is far enough: content height - table height + 40.
    static double threshold(const ui::ScrollView& scrollView);

private:
    bool delegateIsLoading();

    std::weak_ptr<DreloRefreshTableFootDelegate> _delegate;
    std::int32_t _state {kNormal};
    std::shared_ptr<ui::Label> _statusLabel;
    std::shared_ptr<ui::ActivityIndicator> _activityView;
};
