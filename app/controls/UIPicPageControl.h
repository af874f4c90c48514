#pragma once

// UIPicPageControl: a page control whose dots are two pictures of the owner's, one for the current page and
// one for the others. Setting the current page restores the standard dots (as the platform's control does),
// so the owner calls updateDots after every change of the page or of the number of pages.
//
// A dot whose picture was not given keeps its standard look: with only the current page's picture set, the
// other dots stay standard dots rather than going blank.

#include "ui/PageControl.h"

#include <memory>

namespace ui {
class Image;
}

class UIPicPageControl : public ui::PageControl {
public:
    explicit UIPicPageControl(ui::Rect frame = {});
    static std::shared_ptr<UIPicPageControl> initWithFrame(ui::Rect frame)
    {
        return std::make_shared<UIPicPageControl>(frame);
    }

    void setImagePageStateNormal(std::shared_ptr<ui::Image> image);
    void setImagePageStateHighlighted(std::shared_ptr<ui::Image> image);
    // Every dot takes the picture of its state, once at least one picture is set.
    void updateDots();

    const std::shared_ptr<ui::Image>& imagePageStateNormal() const { return m_normal; }
    const std::shared_ptr<ui::Image>& imagePageStateHighlighted() const { return m_highlighted; }

private:
    std::shared_ptr<ui::Image> m_normal;
    std::shared_ptr<ui::Image> m_highlighted;
};
