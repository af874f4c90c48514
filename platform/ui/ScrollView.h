#pragma once

// ui::ScrollView: a view whose bounds origin is the content offset. A finger dragging it moves the content
// one to one (also past the edges); on release the delegate hears the end of the drag first, and only then
// is the resting place worked out, with the insets as they are after that call. The offset outside the
// valid range (or, with paging, off a page) comes back at once and the deceleration ends 0.3 s later.
// The delegate hears didScroll only when the offset really changes. Setting the insets while no finger
// drags pulls the offset back into the new valid range; setting equal insets does nothing.

#include "ui/View.h"

#include <cstdint>
#include <memory>

namespace ui {

class PanGestureRecognizer;
class ScrollView;

// Every operation is optional.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) { }
    virtual void scrollViewWillBeginDragging(ScrollView&) { }
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) { }
    virtual void scrollViewWillBeginDecelerating(ScrollView&) { }
    virtual void scrollViewDidEndDecelerating(ScrollView&) { }
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) { }
};

class ScrollView : public View {
public:
    ScrollView();
    explicit ScrollView(Rect frame);
    ~ScrollView() override;
    static std::shared_ptr<ScrollView> create(Rect frame = {}) { return std::make_shared<ScrollView>(frame); }

    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset);
    // Animated: the offset is set at once (didScroll), didEndScrollingAnimation follows 0.3 s later.
    void setContentOffset(Point offset, bool animated);
    Size contentSize() const { return m_contentSize; }
    void setContentSize(Size size);
    EdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(EdgeInsets inset);
    EdgeInsets scrollIndicatorInsets() const { return m_indicatorInsets; }
    void setScrollIndicatorInsets(EdgeInsets i) { m_indicatorInsets = i; }
    // The valid offsets, from the insets, the content size and the bounds.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;
    void scrollRectToVisible(Rect rect, bool animated);

    std::shared_ptr<ScrollViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<ScrollViewDelegate>& d) { m_delegate = d; }

    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool on) { m_scrollEnabled = on; }
    bool bounces() const { return m_bounces; }
    void setBounces(bool on) { m_bounces = on; }
    bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool on) { m_alwaysBounceVertical = on; }
    bool alwaysBounceHorizontal() const { return m_alwaysBounceHorizontal; }
    void setAlwaysBounceHorizontal(bool on) { m_alwaysBounceHorizontal = on; }
    bool isPagingEnabled() const { return m_paging; }
    void setPagingEnabled(bool on) { m_paging = on; }
    bool showsVerticalScrollIndicator() const { return m_showsVertical; }
    void setShowsVerticalScrollIndicator(bool on) { m_showsVertical = on; }
    bool showsHorizontalScrollIndicator() const { return m_showsHorizontal; }
    void setShowsHorizontalScrollIndicator(bool on) { m_showsHorizontal = on; }
    bool scrollsToTop() const { return m_scrollsToTop; }
    void setScrollsToTop(bool on) { m_scrollsToTop = on; }
    bool isDirectionalLockEnabled() const { return m_directionalLock; }
    void setDirectionalLockEnabled(bool on) { m_directionalLock = on; }
    void flashScrollIndicators() { }

    bool isDragging() const { return m_dragging; }
    bool isTracking() const { return m_dragging; }
    bool isDecelerating() const { return m_decelerating; }
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;

    PanGestureRecognizer& panGestureRecognizer() const { return *m_pan; }

protected:
    // After the offset changed and before the delegate hears of it (tables bring their cells up to date).
    virtual void contentOffsetDidChange() { }
    // The offset brought into the valid range.
    Point clampedOffset(Point offset) const;

private:
    class Pan;
    void panned();
    void endDrag(Point velocity);
    Point restingOffset(Point velocity) const;

    Size m_contentSize;
    EdgeInsets m_contentInset;
    EdgeInsets m_indicatorInsets;
    std::weak_ptr<ScrollViewDelegate> m_delegate;
    bool m_scrollEnabled {true};
    bool m_bounces {true};
    bool m_alwaysBounceVertical {false};
    bool m_alwaysBounceHorizontal {false};
    bool m_paging {false};
    bool m_showsVertical {true};
    bool m_showsHorizontal {true};
    bool m_scrollsToTop {true};
    bool m_directionalLock {false};
    bool m_dragging {false};
    bool m_decelerating {false};
    Point m_dragStartOffset;
    std::uint64_t m_scrollAnimationItem {0};
    std::uint64_t m_decelerationItem {0};
    std::shared_ptr<PanGestureRecognizer> m_pan;
};

} // namespace ui
