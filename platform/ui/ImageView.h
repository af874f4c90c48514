#pragma once

// ui::ImageView: shows an image (or its highlighted image while highlighted) as its content mode says.
// As on the phone it takes no touches unless told to. Made with an image, it takes the image's size.

#include "ui/View.h"

#include <memory>

namespace ui {

class Image;

class ImageView : public View {
public:
    ImageView();
    explicit ImageView(Rect frame);
    explicit ImageView(std::shared_ptr<Image> image);
    static std::shared_ptr<ImageView> create(Rect frame = {}) { return std::make_shared<ImageView>(frame); }
    static std::shared_ptr<ImageView> create(std::shared_ptr<Image> image)
    {
        return std::make_shared<ImageView>(std::move(image));
    }

    const std::shared_ptr<Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<Image> image);
    const std::shared_ptr<Image>& highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(std::shared_ptr<Image> image);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    // The image drawn now.
    const std::shared_ptr<Image>& currentImage() const;

    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& context, Rect rect) override;

private:
    std::shared_ptr<Image> m_image;
    std::shared_ptr<Image> m_highlightedImage;
    bool m_highlighted {false};
};

} // namespace ui
