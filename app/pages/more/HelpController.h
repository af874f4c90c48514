#pragma once

// HelpController: the help page ("帮助"): five help pictures side by side in a paging scroll view, with a
// picture-dot page control under them that follows the scrolling.
//
// What is easy to get wrong: a scroll view that bounces past either end reports offsets before the first
// and after the last picture; the current page is kept to the pictures that exist.

#include "shell/PageBase.h"

#include "ui/ScrollView.h"

#include <memory>

class UIPicPageControl;

class HelpController : public PageBase, public ui::ScrollViewDelegate {
public:
    static constexpr int kPages = 5;
    static constexpr double kPageWidth = 256;
    static constexpr double kPageHeight = 384;

    // The page shown at a horizontal offset of a scroll view of that width.
    static int pageForOffset(double offsetX, double width);

    std::shared_ptr<ui::View> buildInterface() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void changePage(ui::Control* sender);

    std::shared_ptr<ui::ScrollView> scrollView;
    std::shared_ptr<UIPicPageControl> pageControl;
};
