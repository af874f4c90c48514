#include "controls/UIPicPageControl.h"

#include "ui/Image.h"
#include "ui/ImageView.h"

void UIPicPageControl::setImagePageStateNormal(std::shared_ptr<ui::Image> image)
{
    m_normal = std::move(image);
    updateDots();
}

void UIPicPageControl::setImagePageStateHighlighted(std::shared_ptr<ui::Image> image)
{
    m_highlighted = std::move(image);
    updateDots();
}

void UIPicPageControl::updateDots()
{
    if (!m_normal && !m_highlighted)
        return;
    // A dot whose picture was not given keeps the standard look rather than going blank.
    const auto& all = dots();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const bool current = static_cast<int>(i) == currentPage();
        const auto& picture = current ? m_highlighted : m_normal;
        all[i]->setImage(picture ? picture : standardDot(current));
    }
}
