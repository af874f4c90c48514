#pragma once

// ui::Layer: the drawing attributes of a view (corner radius, border, shadow, masking, z position) and its
// keyed animations; or a standalone layer with contents of its own, added to a view's layer as a sublayer.
// z position changes only the drawing order among siblings; touches follow the subview order.
// Adding an animation under a key that holds one replaces it, and the replaced one gets its stop callback
// with finished = false; so do the animations still running when they are removed or the layer is destroyed.

#include "ui/Animation.h"
#include "ui/Color.h"
#include "ui/Geometry.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class Image;
class View;

enum class ContentsGravity { Resize, ResizeAspect, ResizeAspectFill, Center, Top, Bottom, Left, Right };

class Layer : public std::enable_shared_from_this<Layer> {
public:
    Layer() = default;
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;
    static std::shared_ptr<Layer> create() { return std::make_shared<Layer>(); }

    // Appearance.
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double r) { m_cornerRadius = r; }
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double w) { m_borderWidth = w; }
    const Color& borderColor() const { return m_borderColor; }
    void setBorderColor(Color c) { m_borderColor = std::move(c); }
    const Color& shadowColor() const { return m_shadowColor; }
    void setShadowColor(Color c) { m_shadowColor = std::move(c); }
    double shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(double o) { m_shadowOpacity = o; }
    Size shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(Size s) { m_shadowOffset = s; }
    double shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(double r) { m_shadowRadius = r; }
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool m) { m_masksToBounds = m; }
    double zPosition() const { return m_zPosition; }
    void setZPosition(double z) { m_zPosition = z; }

    // The view this layer draws; null for a standalone layer.
    View* view() const { return m_view; }

    // Standalone layers: geometry, contents and visibility of their own (a view's layer takes these from
    // its view). Changes are implicitly animated as the current Transaction says.
    Rect frame() const { return m_frame; }
    void setFrame(Rect r);
    const AffineTransform& transform() const { return m_transform; }
    void setTransform(const AffineTransform& t);
    bool isHidden() const { return m_hidden; }
    void setHidden(bool h);
    double opacity() const { return m_opacity; }
    void setOpacity(double o);
    const std::shared_ptr<Image>& contents() const { return m_contents; }
    void setContents(std::shared_ptr<Image> image);
    ContentsGravity contentsGravity() const { return m_contentsGravity; }
    void setContentsGravity(ContentsGravity g) { m_contentsGravity = g; }
    double contentsScale() const { return m_contentsScale; }
    void setContentsScale(double s) { m_contentsScale = s; }
    const Color& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(Color c) { m_backgroundColor = std::move(c); }

    // Standalone sublayers, drawn above the layer's own content and below its view's subviews.
    void addSublayer(std::shared_ptr<Layer> layer);
    void removeFromSuperlayer();
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return m_sublayers; }
    Layer* superlayer() const { return m_superlayer; }

    // Keyed animations. An empty key gets a key of its own. The start callback runs inside addAnimation.
    void addAnimation(std::shared_ptr<LayerAnimation> animation, std::string key = {});
    std::shared_ptr<LayerAnimation> animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();

private:
    friend class View;
    struct Attached {
        std::shared_ptr<LayerAnimation> animation;
        std::uint64_t serial {0};
        std::uint64_t stopItem {0};
        bool stopped {false};
    };
    void finish(const std::string& key, std::uint64_t serial);
    void stopEarly(Attached& a);
    void implicitChange(const char* keyPath);

    View* m_view {nullptr};
    double m_cornerRadius {0};
    double m_borderWidth {0};
    Color m_borderColor {Color::black()};
    Color m_shadowColor {Color::black()};
    double m_shadowOpacity {0};
    Size m_shadowOffset {0, -3};
    double m_shadowRadius {3};
    bool m_masksToBounds {false};
    double m_zPosition {0};
    Rect m_frame;
    AffineTransform m_transform;
    bool m_hidden {false};
    double m_opacity {1};
    std::shared_ptr<Image> m_contents;
    ContentsGravity m_contentsGravity {ContentsGravity::Resize};
    double m_contentsScale {1};
    Color m_backgroundColor;
    std::vector<std::shared_ptr<Layer>> m_sublayers;
    Layer* m_superlayer {nullptr};
    std::map<std::string, Attached> m_animations;
    std::uint64_t m_nextSerial {1};
};

} // namespace ui
