#pragma once

// UIPicPageControl: a page control whose dots are two pictures, one for the current page and one for the
// others. The owner calls updateDots after every change of the current page (setting the page puts the
// standard dots back).

#include "ui/PageControl.h"

#include <memory>

namespace ui {
class Image;
}

class UIPicPageControl : public ui::PageControl {
public:
    using ui::PageControl::PageControl;
    static std::shared_ptr<UIPicPageControl> create(ui::Rect frame = {})
    {
        return std::make_shared<UIPicPageControl>(frame);
    }

    // The other pages' dot picture, then updateDots.
    void setImagePageStateNormal(std::shared_ptr<ui::Image> image);
    // The current page's dot picture, then updateDots.
    void setImagePageStateHighlighted(std::shared_ptr<ui::Image> image);
    // With at least one picture set, every dot shows its picture; a dot whose picture is not set, or every
    // dot with none set, keeps the standard look.
    void updateDots();

private:
    std::shared_ptr<ui::Image> m_normal;
    std::shared_ptr<ui::Image> m_highlighted;
};
