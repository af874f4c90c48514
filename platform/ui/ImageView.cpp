/*
 * Chooses between a normal and a highlighted image and draws the choice over the view's whole
 * bounds. Measuring and drawing both go through currentImage, so the size reported belongs to the
 * picture shown.
 */
#include "ui/ImageView.h"

#include "ui/GraphicsContext.h"
#include "ui/Image.h"

namespace ui {

ImageView::ImageView()
    : ImageView(Rect {})
{
}

ImageView::ImageView(Rect frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
}

ImageView::ImageView(std::shared_ptr<Image> image)
    : ImageView(Rect {})
{
    // The size must be read before the pointer is moved away; a null image leaves the frame empty.
    if (image)
        setFrame({0, 0, image->size().width, image->size().height});
    m_image = std::move(image);
}

void ImageView::setImage(std::shared_ptr<Image> image)
{
    m_image = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlightedImage(std::shared_ptr<Image> image)
{
    m_highlightedImage = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    setNeedsDisplay();
}

const std::shared_ptr<Image>& ImageView::currentImage() const
{
    // Highlighting without a highlighted image falls back to the normal one, which may be null.
    if (m_highlighted && m_highlightedImage)
        return m_highlightedImage;
    return m_image;
}

Size ImageView::sizeThatFits(Size) const
{
    // The proposed size is ignored; without an image the view keeps its present size.
    if (auto& img = currentImage())
        return img->size();
    return bounds().size;
}

void ImageView::drawRect(GraphicsContext& context, Rect)
{
    auto& img = currentImage();
    if (!img)
        return;
    Rect r {0, 0, bounds().width(), bounds().height()};
    context.drawImage(*img, r, contentMode());
}

} // namespace ui
