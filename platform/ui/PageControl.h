#pragma once

// ui::PageControl: a row of dots, one image view a page in page order (owners may give the dots images
// of their own); setting the current page restores the standard look of every dot. A tap on the left or
// right half moves one page and sends value-changed.

#include "ui/Control.h"

#include <memory>
#include <vector>

namespace ui {

class Image;
class ImageView;

class PageControl : public Control {
public:
    PageControl();
    explicit PageControl(Rect frame);
    static std::shared_ptr<PageControl> create(Rect frame = {})
    {
        return std::make_shared<PageControl>(frame);
    }

    int numberOfPages() const { return m_pages; }
    void setNumberOfPages(int n);
    int currentPage() const { return m_current; }
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return m_hidesForSinglePage; }
    void setHidesForSinglePage(bool on);
    bool defersCurrentPageDisplay() const { return m_defers; }
    void setDefersCurrentPageDisplay(bool on) { m_defers = on; }
    void updateCurrentPageDisplay();
    Size sizeForNumberOfPages(int n) const;

    // The dots, in page order.
    const std::vector<std::shared_ptr<ImageView>>& dots() const { return m_dots; }
    // The standard dot pictures (drawn by the toolkit).
    static std::shared_ptr<Image> standardDot(bool current);

    void layoutSubviews() override;

protected:
    void touchesEnded(const Touch& touch) override;

private:
    void rebuild();
    void restoreDots();

    int m_pages {0};
    int m_current {0};
    int m_displayed {0};
    bool m_hidesForSinglePage {false};
    bool m_defers {false};
    std::vector<std::shared_ptr<ImageView>> m_dots;
};

} // namespace ui
