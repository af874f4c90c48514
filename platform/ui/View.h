#pragma once

// ui::View: a node of the retained view tree, in points. The frame is derived from bounds, center and
// transform (a view scaled about its centre keeps its centre). A superview owns its subviews in order;
// the last subview is on top, for drawing and for touches. Hit-testing follows that order (not the layer's
// z position) and skips hidden views, views with alpha below 0.01 and views that take no touches, with
// their whole subtrees. Views live in shared_ptrs (make them with create() or std::make_shared): windows,
// animations and touches hold weak references to them.

#include "ui/Color.h"
#include "ui/Geometry.h"
#include "ui/Layer.h"
#include "ui/Responder.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ui {

class GestureRecognizer;
class GraphicsContext;
class ViewController;
class Window;

namespace Autoresizing {
enum : unsigned {
    None = 0,
    FlexibleLeftMargin = 1 << 0,
    FlexibleWidth = 1 << 1,
    FlexibleRightMargin = 1 << 2,
    FlexibleTopMargin = 1 << 3,
    FlexibleHeight = 1 << 4,
    FlexibleBottomMargin = 1 << 5,
};
} // namespace Autoresizing

enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight
};

class View : public Responder, public std::enable_shared_from_this<View> {
public:
    View();
    explicit View(Rect frame);
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;
    static std::shared_ptr<View> create(Rect frame = {}) { return std::make_shared<View>(frame); }

    // Geometry.
    Rect frame() const;
    void setFrame(Rect frame);
    Rect bounds() const { return m_bounds; }
    void setBounds(Rect bounds);
    Point center() const { return m_center; }
    void setCenter(Point center);
    const AffineTransform& transform() const { return m_transform; }
    void setTransform(const AffineTransform& transform);

    // Appearance.
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    bool isHidden() const { return m_hidden; }
    virtual void setHidden(bool hidden);
    const Color& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(Color color);
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }
    bool clipsToBounds() const { return m_layer->masksToBounds(); }
    void setClipsToBounds(bool clips) { m_layer->setMasksToBounds(clips); }
    ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    Layer& layer() const { return *m_layer; }
    const std::shared_ptr<Layer>& layerPtr() const { return m_layer; }

    // Touches.
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    bool isMultipleTouchEnabled() const { return m_multipleTouchEnabled; }
    void setMultipleTouchEnabled(bool enabled) { m_multipleTouchEnabled = enabled; }
    bool isExclusiveTouch() const { return m_exclusiveTouch; }
    void setExclusiveTouch(bool exclusive) { m_exclusiveTouch = exclusive; }
    // True when this view itself may receive touches: shown, alpha >= 0.01, interaction on and not
    // locked by a running animation that forbids interaction.
    bool takesTouches() const;
    // The deepest view under point (in this view's coordinates) that takes touches, or null.
    virtual View* hitTest(Point point);
    virtual bool pointInside(Point point) const;

    // Resizing: the mask is applied to subviews when this view's size changes and autoresizesSubviews is on.
    unsigned autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool on) { m_autoresizesSubviews = on; }

    // The tree.
    View* superview() const { return m_superview; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    // Moves view from its old superview (if any) and puts it on top.
    void addSubview(std::shared_ptr<View> view);
    void insertSubview(std::shared_ptr<View> view, std::size_t index);
    void insertSubviewBelow(std::shared_ptr<View> view, const View* sibling);
    void insertSubviewAbove(std::shared_ptr<View> view, const View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void exchangeSubviews(std::size_t a, std::size_t b);
    bool isDescendantOf(const View* view) const;
    // The window this view is in (itself for a window), or null.
    Window* window() const;
    // This view or the first descendant (depth first, in subview order) with the tag.
    View* viewWithTag(int tag);
    // A shared reference to this view (null while it is being built or torn down).
    std::shared_ptr<View> sharedSelf() { return weak_from_this().lock(); }

    // Coordinates. A null view means the coordinates of this view's window (or of the tree's root).
    Point convertPointTo(Point point, const View* view) const;
    Point convertPointFrom(Point point, const View* view) const;
    Rect convertRectTo(Rect rect, const View* view) const;
    Rect convertRectFrom(Rect rect, const View* view) const;
    // Screen coordinates (windows sit on the screen at their frames).
    Point convertToScreen(Point point) const;
    Point convertFromScreen(Point point) const;

    // Layout and drawing.
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();
    void setNeedsLayout() { m_needsLayout = true; }
    bool needsLayout() const { return m_needsLayout; }
    // Runs layoutSubviews where needed, from this view down.
    void layoutIfNeeded();
    virtual void layoutSubviews() { }
    void setNeedsDisplay() { m_needsDisplay = true; }
    bool needsDisplay() const { return m_needsDisplay; }
    // Draws the view's own content over its background, in its bounds' coordinates. The renderer calls it.
    virtual void drawRect(GraphicsContext& context, Rect rect);

    // Gesture recognizers, asked before the view gets its touches.
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const
    {
        return m_recognizers;
    }

    // The controller whose view this is (not owned), the next responder after the view.
    ViewController* viewController() const { return m_viewController; }
    Responder* nextResponder() const override;

protected:
    virtual void willMoveToSuperview(View*) { }
    virtual void didMoveToSuperview() { }
    virtual void willMoveToWindow(Window*) { }
    virtual void didMoveToWindow() { }
    virtual void didAddSubview(View*) { }
    virtual void willRemoveSubview(View*) { }
    // Puts view in the place of the subview slot holds (taking the old one out of this view), on top or at
    // index; a null view just empties the slot.
    void replaceSubview(
        std::shared_ptr<View>& slot, std::shared_ptr<View> view, std::size_t index = SIZE_MAX);

private:
    friend class ViewController;
    friend class AnimationGroup;
    void resizeSubviews(Size oldSize);
    void autoresize(Size oldSuperSize, Size newSuperSize);
    void notifyWindowChange(Window* to, bool did);
    void detachChild(View* child);
    std::vector<std::shared_ptr<View>>::iterator findSubview(const View* view);
    Point toSuperview(Point p) const;
    Point fromSuperview(Point p) const;

    Rect m_bounds;
    Point m_center;
    AffineTransform m_transform;
    double m_alpha {1};
    bool m_hidden {false};
    Color m_backgroundColor;
    bool m_opaque {true};
    ContentMode m_contentMode {ContentMode::ScaleToFill};
    int m_tag {0};
    bool m_userInteractionEnabled {true};
    bool m_multipleTouchEnabled {false};
    bool m_exclusiveTouch {false};
    unsigned m_autoresizingMask {Autoresizing::None};
    bool m_autoresizesSubviews {true};
    bool m_needsLayout {true};
    bool m_needsDisplay {true};
    int m_animationLocks {0};
    View* m_superview {nullptr};
    ViewController* m_viewController {nullptr};
    std::vector<std::shared_ptr<View>> m_subviews;
    std::vector<std::shared_ptr<GestureRecognizer>> m_recognizers;
    std::shared_ptr<Layer> m_layer;
};

} // namespace ui
