/*
 * Shows per-state titles, colours and images through three subviews: a background image, an image
 * and a label. Setters store a value in a map keyed by state bits and call updateContent, which
 * resolves the current state through lookup and pushes the results into the subviews. State
 * changes in Control arrive at the same place through stateDidChange. Layout then measures what
 * the subviews hold, so content must be updated before it is laid out.
 */
#include "ui/Button.h"

#include "ui/FontMetrics.h"
#include "ui/GraphicsContext.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <algorithm>

namespace ui {

Button::Button()
    : Button(Rect {})
{
}

Button::Button(Rect frame, ButtonType type)
    : Control(frame)
    , m_type(type)
{
    m_backgroundView = std::make_shared<ImageView>();
    m_imageView = std::make_shared<ImageView>();
    m_titleLabel = std::make_shared<Label>();
    m_titleLabel->setBackgroundColor(Color::clear());
    m_titleLabel->setFont(Font::boldSystem(15));
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setLineBreakMode(LineBreakMode::MiddleTruncation);
    // Added back to front, so the title lies over the image and both lie over the background.
    addSubview(m_backgroundView);
    addSubview(m_imageView);
    addSubview(m_titleLabel);
    // These colours go with drawRect's fills: a dark title on white, and a white one on the blue
    // highlight. They are ordinary map entries, so setTitleColor replaces them.
    if (type == ButtonType::RoundedRect) {
        m_titleColors[ControlState::Normal] = Color::rgba(0.196, 0.31, 0.522);
        m_titleColors[ControlState::Highlighted] = Color::whiteColor();
    }
    updateContent();
}

std::shared_ptr<Button> Button::buttonWithType(ButtonType type)
{
    Rect frame;
    // These types get a fixed 29 by 31 frame; the others start with a default frame that the
    // caller has to size.
    if (type == ButtonType::DetailDisclosure || type == ButtonType::InfoLight || type == ButtonType::InfoDark
        || type == ButtonType::ContactAdd)
        frame = {0, 0, 29, 31};
    return std::make_shared<Button>(frame, type);
}

// Finds the value for a combination of state bits: an exact match wins, then the single bits in
// the order disabled, highlighted, selected, then normal. With values for Selected and Normal
// only, Highlighted|Selected finds no exact or highlighted entry and gives the selected one.
// Nothing stored gives nullopt, and each caller picks its own default.
template<class T> std::optional<T> Button::lookup(const std::map<unsigned, T>& values, unsigned state)
{
    auto find = [&](unsigned s) -> const T* {
        auto it = values.find(s);
        return it == values.end() ? nullptr : &it->second;
    };
    if (auto* v = find(state))
        return *v;
    for (unsigned single : {unsigned(ControlState::Disabled), unsigned(ControlState::Highlighted),
             unsigned(ControlState::Selected)})
        if (state & single)
            if (auto* v = find(single))
                return *v;
    if (auto* v = find(ControlState::Normal))
        return *v;
    return std::nullopt;
}

void Button::setTitle(std::string title, unsigned state)
{
    // An empty title is still an entry, so it blanks this state instead of falling back to the
    // normal title. Use removeTitle to get the fallback again.
    m_titles[state] = std::move(title);
    updateContent();
}

void Button::removeTitle(unsigned state)
{
    m_titles.erase(state);
    updateContent();
}

std::string Button::titleForState(unsigned state) const
{
    return lookup(m_titles, state).value_or(std::string());
}

void Button::setTitleColor(Color color, unsigned state)
{
    m_titleColors[state] = std::move(color);
    updateContent();
}

Color Button::titleColorForState(unsigned state) const
{
    // With no colour stored for the state or for normal, the title is white.
    return lookup(m_titleColors, state).value_or(Color::whiteColor());
}

void Button::setTitleShadowColor(Color color, unsigned state)
{
    m_titleShadowColors[state] = std::move(color);
    updateContent();
}

std::optional<Color> Button::titleShadowColorForState(unsigned state) const
{
    return lookup(m_titleShadowColors, state);
}

void Button::setImage(std::shared_ptr<Image> image, unsigned state)
{
    // A null image is stored as well and hides the image in this state; it does not bring back the
    // normal one.
    m_images[state] = std::move(image);
    updateContent();
}

std::shared_ptr<Image> Button::imageForState(unsigned state) const
{
    return lookup(m_images, state).value_or(nullptr);
}

void Button::setBackgroundImage(std::shared_ptr<Image> image, unsigned state)
{
    m_backgroundImages[state] = std::move(image);
    updateContent();
}

std::shared_ptr<Image> Button::backgroundImageForState(unsigned state) const
{
    return lookup(m_backgroundImages, state).value_or(nullptr);
}

void Button::stateDidChange()
{
    // Control calls this after changing its flags, so state() already gives the new combination.
    updateContent();
}

// The single place where the subviews take on the current state. Text set directly on the label
// lasts only until the next call, while the font is left alone.
void Button::updateContent()
{
    unsigned s = state();
    std::string title = titleForState(s);
    m_titleLabel->setText(title);
    m_titleLabel->setTextColor(titleColorForState(s));
    m_titleLabel->setShadowColor(titleShadowColorForState(s));
    m_titleLabel->setHidden(title.empty());
    auto image = imageForState(s);
    m_imageView->setImage(image);
    m_imageView->setHidden(!image);
    auto background = backgroundImageForState(s);
    m_backgroundView->setImage(background);
    m_backgroundView->setHidden(!background);
    // A disabled button's images look faded (unless told not to), as on the phone.
    double fade = (!isEnabled() && m_adjustsWhenDisabled) ? 0.5 : 1.0;
    m_imageView->setAlpha(fade);
    m_backgroundView->setAlpha(fade);
    // New content can change the measured sizes, and drawRect's fill depends on the highlight, so
    // both layout and drawing are requested.
    setNeedsLayout();
    setNeedsDisplay();
}

// Ignores the offered size. Widths of image and title add up, heights take the larger, the
// background sets a minimum, and the content insets come on top. An image of 20x20, a title of
// 50x18 and a background of 60x30 give 70x30, or 80x40 with insets of 5 on each side.
Size Button::sizeThatFits(Size) const
{
    Size content;
    if (auto img = currentImage())
        content = img->size();
    std::string title = currentTitle();
    if (!title.empty()) {
        Size t = FontMetrics::current().lineSize(title, m_titleLabel->font());
        content.width += t.width;
        content.height = std::max(content.height, t.height);
    }
    if (auto bg = currentBackgroundImage()) {
        content.width = std::max(content.width, bg->size().width);
        content.height = std::max(content.height, bg->size().height);
    }
    return {content.width + m_contentInsets.left + m_contentInsets.right,
        content.height + m_contentInsets.top + m_contentInsets.bottom};
}

void Button::layoutSubviews()
{
    Rect b {0, 0, bounds().width(), bounds().height()};
    m_backgroundView->setFrame(b);
    Rect content = m_contentInsets.apply(b);
    Size is = m_imageView->image() ? m_imageView->image()->size() : Size {};
    Size ts;
    if (!m_titleLabel->text().empty()) {
        ts = FontMetrics::current().lineSize(m_titleLabel->text(), m_titleLabel->font());
        // Only the title gives way when space is short: in a content width of 100, a 20 wide image
        // leaves at most 80 for it. The inner max keeps the width from going negative when the
        // image alone is too wide.
        ts.width = std::min(ts.width, std::max(0.0, content.width() - is.width));
    }
    double total = is.width + ts.width;
    // Image and title are placed as one block. In a content area from 0 to 100, widths of 20 and
    // 40 make a total of 60, so the image starts at 20 and the title at 40.
    double x0 = content.midX() - total / 2;
    if (contentHorizontalAlignment() == ContentHorizontalAlignment::Left)
        x0 = content.x();
    else if (contentHorizontalAlignment() == ContentHorizontalAlignment::Right)
        x0 = content.maxX() - total;
    auto yFor = [&](double h) {
        switch (contentVerticalAlignment()) {
        case ContentVerticalAlignment::Top:
            return content.y();
        case ContentVerticalAlignment::Bottom:
            return content.maxY() - h;
        default:
            return content.midY() - h / 2;
        }
    };
    // These insets are applied after placement, so changing one moves or resizes its own view and
    // leaves the other in place.
    m_imageView->setFrame(m_imageInsets.apply({x0, yFor(is.height), is.width, is.height}));
    m_titleLabel->setFrame(m_titleInsets.apply({x0 + is.width, yFor(ts.height), ts.width, ts.height}));
}

void Button::drawRect(GraphicsContext& context, Rect)
{
    if (m_type != ButtonType::RoundedRect)
        return;
    // Half a unit inside the bounds, so the line of width 1 stays within them: at width 100 the
    // path runs from 0.5 to 99.5 and the stroke covers 0 to 100.
    Rect r {0.5, 0.5, bounds().width() - 1, bounds().height() - 1};
    context.beginPath();
    context.addRoundedRect(r, 8);
    context.setFillColor(isHighlighted() ? Color::rgba(0.2, 0.4, 0.9) : Color::whiteColor());
    context.fillPath();
    context.beginPath();
    context.addRoundedRect(r, 8);
    context.setLineWidth(1);
    context.setStrokeColor(Color::white(0.6));
    context.strokePath();
}

} // namespace ui
