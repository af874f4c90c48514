/*
 * Builds one table row and turns its state into frames and colours. The constructor creates the
 * content view and the subviews its style needs; after that the setters store a value and either
 * ask for layout or refresh the selection look at once. Layout takes space off the right-hand side
 * first, for the delete button or the accessory, and gives the content view what is left. Built-in
 * accessories are not views: drawRect strokes them into the strip that layoutSubviews keeps free,
 * so the two methods have to agree on when such an accessory shows.
 */
#include "ui/TableViewCell.h"

#include "ui/Button.h"
#include "ui/FontMetrics.h"
#include "ui/GraphicsContext.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace ui {

namespace {

// Used for both the strip kept free in layoutSubviews and the mark's centre in drawRect. In a row
// 320 wide the content ends at 290 and the mark is centred on x = 300.
constexpr double AccessoryWidth = 20;
constexpr double DeleteWidth = 64;

} // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect {0, 0, 320, 44})
    , m_style(style)
    , m_reuseIdentifier(std::move(reuseIdentifier))
{
    setBackgroundColor(Color::whiteColor());
    m_contentView = View::create({0, 0, 320, 44});
    m_contentView->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    addSubview(m_contentView);
    m_imageView = ImageView::create();
    m_contentView->addSubview(m_imageView);
    m_textLabel = Label::create();
    m_textLabel->setBackgroundColor(Color::clear());
    m_textLabel->setFont(Font::boldSystem(style == TableViewCellStyle::Default ? 20 : 17));
    m_textLabel->setHighlightedTextColor(Color::whiteColor());
    m_contentView->addSubview(m_textLabel);
    // The default style leaves m_detailLabel null. The other styles must have it, because their
    // branches in layoutSubviews use it without a check.
    if (style != TableViewCellStyle::Default) {
        m_detailLabel = Label::create();
        m_detailLabel->setBackgroundColor(Color::clear());
        m_detailLabel->setFont(Font::system(style == TableViewCellStyle::Subtitle ? 14 : 17));
        m_detailLabel->setTextColor(
            style == TableViewCellStyle::Subtitle ? Color::white(0.5) : Color::rgba(0.22, 0.33, 0.53));
        m_detailLabel->setHighlightedTextColor(Color::whiteColor());
        m_contentView->addSubview(m_detailLabel);
    }
}

TableViewCell::~TableViewCell() = default;

void TableViewCell::setBackgroundView(std::shared_ptr<View> view)
{
    replaceSubview(m_backgroundView, std::move(view), 0);
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view)
{
    // The old view has to leave the tree before the member is overwritten, since
    // updateSelectionLook can only remove views it still holds. The new view is inserted only if
    // the row is lit.
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->removeFromSuperview();
    m_selectedBackgroundView = std::move(view);
    updateSelectionLook();
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType t)
{
    m_accessoryType = t;
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view)
{
    replaceSubview(m_accessoryView, std::move(view));
    setNeedsLayout();
}

void TableViewCell::setSelected(bool selected, bool)
{
    m_selected = selected;
    updateSelectionLook();
}

void TableViewCell::setHighlighted(bool highlighted, bool)
{
    m_highlighted = highlighted;
    updateSelectionLook();
}

void TableViewCell::setEditing(bool editing, bool)
{
    m_editing = editing;
    // Leaving edit mode also dismisses a delete button that is still up; entering it leaves the
    // button alone.
    if (!editing)
        hideDeleteConfirmation();
    setNeedsLayout();
}

void TableViewCell::updateSelectionLook()
{
    // A selection style of None suppresses both the background and the highlighted labels, while
    // the selected and highlighted flags keep their values.
    bool lit = (m_selected || m_highlighted) && m_selectionStyle != TableViewCellSelectionStyle::None;
    View* shown = nullptr;
    if (lit) {
        if (m_selectedBackgroundView) {
            shown = m_selectedBackgroundView.get();
        } else {
            if (!m_defaultSelectedBackground)
                m_defaultSelectedBackground = View::create();
            // The fallback view is made once and kept, but its colour is set on each lit pass
            // because the selection style may have changed since the last one.
            m_defaultSelectedBackground->setBackgroundColor(
                m_selectionStyle == TableViewCellSelectionStyle::Gray ? Color::white(0.75)
                                                                      : Color::rgba(0.02, 0.45, 0.93));
            shown = m_defaultSelectedBackground.get();
        }
    }
    // Keeps at most one of the two selected backgrounds in the tree. When the row is not lit,
    // shown is null and both are taken out.
    for (auto* v : {m_selectedBackgroundView.get(), m_defaultSelectedBackground.get()})
        if (v && v != shown)
            v->removeFromSuperview();
    // Layout calls this method again and again, so a view already in place is not inserted a
    // second time. Index 1 puts it just above the background view, index 0 at the very back when
    // there is none; either way it stays behind the content.
    if (shown && shown->superview() != this) {
        std::size_t index = m_backgroundView ? 1 : 0;
        insertSubview(shown->sharedSelf(), index);
    }
    if (shown)
        shown->setFrame({0, 0, bounds().width(), bounds().height()});
    m_textLabel->setHighlighted(lit);
    if (m_detailLabel)
        m_detailLabel->setHighlighted(lit);
}

void TableViewCell::showDeleteConfirmation(const std::string& title, std::function<void()> onDelete)
{
    // A second call replaces the button instead of stacking another on top of it.
    hideDeleteConfirmation();
    m_deleteButton = Button::create();
    m_deleteButton->setTitle(title);
    m_deleteButton->setTitleColor(Color::whiteColor());
    m_deleteButton->setBackgroundColor(Color::rgba(0.8, 0.1, 0.1));
    m_deleteButton->layer().setCornerRadius(5);
    m_deleteButton->addTarget(
        this, [onDelete = std::move(onDelete)](Control*) { onDelete(); }, ControlEvent::TouchUpInside);
    addSubview(m_deleteButton);
    setNeedsLayout();
    // Lays out at once, so the button has its frame and the content has made room before this
    // returns.
    layoutIfNeeded();
}

void TableViewCell::hideDeleteConfirmation()
{
    if (!m_deleteButton)
        return;
    m_deleteButton->removeFromSuperview();
    m_deleteButton.reset();
    setNeedsLayout();
}

void TableViewCell::layoutSubviews()
{
    Rect b {0, 0, bounds().width(), bounds().height()};
    if (m_backgroundView)
        m_backgroundView->setFrame(b);
    // Refits the selected background to the new bounds, as its frame is set nowhere else.
    updateSelectionLook();
    double right = b.width();
    // Only one of the three takes space, in this order of priority. With the delete button up in a
    // row 320 wide, the button starts at 248 and the content ends at 240.
    if (m_deleteButton) {
        m_deleteButton->setFrame({right - DeleteWidth - 8, (b.height() - 30) / 2, DeleteWidth, 30});
        right -= DeleteWidth + 16;
    } else if (m_accessoryView) {
        Rect a = m_accessoryView->frame();
        // The accessory view keeps its own size and gets a margin of 10 on either side: one 30
        // wide in a row of 320 sits at 280, and the content ends at 270.
        m_accessoryView->setFrame(
            {right - a.width() - 10, (b.height() - a.height()) / 2, a.width(), a.height()});
        right -= a.width() + 20;
    } else if (m_accessoryType != TableViewCellAccessoryType::None) {
        right -= AccessoryWidth + 10;
    }
    m_contentView->setFrame({0, 0, right, b.height()});
    // The style's own image and labels, in the content view's coordinates.
    Rect c {0, 0, right, b.height()};
    double x = 10;
    if (auto& img = m_imageView->image()) {
        Size s = img->size();
        m_imageView->setFrame({x, (c.height() - s.height) / 2, s.width, s.height});
        x += s.width + 10;
    }
    // What is left between the image, if there is one, and a right margin of 10, held at zero for
    // narrow rows. An image 40 wide moves x to 60, so content 320 wide leaves 250.
    double w = std::max(0.0, c.width() - x - 10);
    switch (m_style) {
    case TableViewCellStyle::Default:
        m_textLabel->setFrame({x, 0, w, c.height()});
        break;
    case TableViewCellStyle::Subtitle:
        m_textLabel->setFrame({x, 2, w, c.height() * 0.55});
        m_detailLabel->setFrame({x, c.height() * 0.55, w, c.height() * 0.4});
        break;
    case TableViewCellStyle::Value1: {
        // The detail text gets its measured width, but at most half the space, so the main text
        // keeps a share. With w = 300 and a detail 80 wide, the text spans 10 to 225 and the
        // detail 230 to 310.
        double dw = FontMetrics::current().lineSize(m_detailLabel->text(), m_detailLabel->font()).width;
        dw = std::min(dw, w / 2);
        m_textLabel->setFrame({x, 0, w - dw - 5, c.height()});
        m_detailLabel->setFrame({c.width() - 10 - dw, 0, dw, c.height()});
        break;
    }
    // A fixed text column of 67 and a gap of 6 make up the 73, so details line up from row to row
    // when their images match.
    case TableViewCellStyle::Value2:
        m_textLabel->setFrame({x, 0, 67, c.height()});
        m_detailLabel->setFrame({x + 73, 0, std::max(0.0, w - 73), c.height()});
        break;
    }
}

void TableViewCell::drawRect(GraphicsContext& ctx, Rect)
{
    // The same priority as in layoutSubviews: a view in the strip replaces the drawn mark.
    if (m_accessoryView || m_deleteButton || m_accessoryType == TableViewCellAccessoryType::None)
        return;
    Rect b = bounds();
    double cx = b.width() - 10 - AccessoryWidth / 2, cy = b.height() / 2;
    ctx.setLineWidth(3);
    if (m_accessoryType == TableViewCellAccessoryType::Checkmark) {
        ctx.setStrokeColor(Color::rgba(0.2, 0.3, 0.5));
        ctx.beginPath();
        ctx.moveTo(cx - 7, cy);
        ctx.lineTo(cx - 2, cy + 6);
        ctx.lineTo(cx + 7, cy - 7);
        ctx.strokePath();
    } else {
        ctx.setStrokeColor(Color::white(0.5));
        ctx.beginPath();
        ctx.moveTo(cx - 3, cy - 6);
        ctx.lineTo(cx + 3, cy);
        ctx.lineTo(cx - 3, cy + 6);
        ctx.strokePath();
    }
}

} // namespace ui
