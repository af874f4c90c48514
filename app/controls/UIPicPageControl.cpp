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
    const auto& all = dots();
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i]->setImage(static_cast<int>(i) == currentPage() ? m_highlighted : m_normal);
}
