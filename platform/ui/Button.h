#pragma once

// ui::Button: a control with a title, an image and a background image per state (normal, highlighted,
// disabled, selected); a state without its own value shows the normal one. Its title label always shows
// the current state's title. The background image fills the button; image and title sit side by side,
// centred in the bounds less the content insets.

#include "ui/Control.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class Image;
class ImageView;
class Label;

enum class ButtonType { Custom, RoundedRect, DetailDisclosure, InfoLight, InfoDark, ContactAdd };

class Button : public Control {
public:
    Button();
    explicit Button(Rect frame, ButtonType type = ButtonType::Custom);
    static std::shared_ptr<Button> buttonWithType(ButtonType type);
    static std::shared_ptr<Button> create(Rect frame = {}, ButtonType type = ButtonType::Custom)
    {
        return std::make_shared<Button>(frame, type);
    }

    ButtonType buttonType() const { return m_type; }

    void setTitle(std::string title, unsigned state = ControlState::Normal);
    void removeTitle(unsigned state);
    // The state's title, else the normal title, else empty.
    std::string titleForState(unsigned state) const;
    void setTitleColor(Color color, unsigned state = ControlState::Normal);
    Color titleColorForState(unsigned state) const;
    void setTitleShadowColor(Color color, unsigned state = ControlState::Normal);
    std::optional<Color> titleShadowColorForState(unsigned state) const;
    void setImage(std::shared_ptr<Image> image, unsigned state = ControlState::Normal);
    std::shared_ptr<Image> imageForState(unsigned state) const;
    void setBackgroundImage(std::shared_ptr<Image> image, unsigned state = ControlState::Normal);
    std::shared_ptr<Image> backgroundImageForState(unsigned state) const;

    std::string currentTitle() const { return titleForState(state()); }
    Color currentTitleColor() const { return titleColorForState(state()); }
    std::shared_ptr<Image> currentImage() const { return imageForState(state()); }
    std::shared_ptr<Image> currentBackgroundImage() const { return backgroundImageForState(state()); }

    // Its text is the current title; its font and shadow offset are the button's to set.
    Label* titleLabel() const { return m_titleLabel.get(); }
    ImageView* imageView() const { return m_imageView.get(); }

    EdgeInsets contentEdgeInsets() const { return m_contentInsets; }
    void setContentEdgeInsets(EdgeInsets i)
    {
        m_contentInsets = i;
        setNeedsLayout();
    }
    EdgeInsets titleEdgeInsets() const { return m_titleInsets; }
    void setTitleEdgeInsets(EdgeInsets i)
    {
        m_titleInsets = i;
        setNeedsLayout();
    }
    EdgeInsets imageEdgeInsets() const { return m_imageInsets; }
    void setImageEdgeInsets(EdgeInsets i)
    {
        m_imageInsets = i;
        setNeedsLayout();
    }
    bool adjustsImageWhenHighlighted() const { return m_adjustsWhenHighlighted; }
    void setAdjustsImageWhenHighlighted(bool on) { m_adjustsWhenHighlighted = on; }
    bool adjustsImageWhenDisabled() const { return m_adjustsWhenDisabled; }
    void setAdjustsImageWhenDisabled(bool on) { m_adjustsWhenDisabled = on; }
    bool showsTouchWhenHighlighted() const { return m_showsTouch; }
    void setShowsTouchWhenHighlighted(bool on) { m_showsTouch = on; }

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, Rect rect) override;

protected:
    void stateDidChange() override;

private:
    template<class T> static std::optional<T> lookup(const std::map<unsigned, T>& values, unsigned state);
    void updateContent();

    ButtonType m_type {ButtonType::Custom};
    std::map<unsigned, std::string> m_titles;
    std::map<unsigned, Color> m_titleColors;
    std::map<unsigned, Color> m_titleShadowColors;
    std::map<unsigned, std::shared_ptr<Image>> m_images;
    std::map<unsigned, std::shared_ptr<Image>> m_backgroundImages;
    std::shared_ptr<ImageView> m_backgroundView;
    std::shared_ptr<ImageView> m_imageView;
    std::shared_ptr<Label> m_titleLabel;
    EdgeInsets m_contentInsets;
    EdgeInsets m_titleInsets;
    EdgeInsets m_imageInsets;
    bool m_adjustsWhenHighlighted {true};
    bool m_adjustsWhenDisabled {true};
    bool m_showsTouch {false};
};

} // namespace ui
