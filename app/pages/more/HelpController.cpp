/*
 * Keeps a row of full-width pictures and a dot control in step. buildInterface creates both views,
 * viewDidLoad fills them and connects the callbacks, and from then on scrollViewDidScroll turns
 * the offset into a page number while changePage turns a page number into an offset.
 */
#include "pages/more/HelpController.h"

#include "controls/UIPicPageControl.h"
#include "model/Global.h"

#include "foundation/Bundle.h"
#include "foundation/Strings.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <algorithm>
#include <cmath>

int HelpController::pageForOffset(double offsetX, double width)
{
    // A view without a width yet would cause a division by zero.
    if (width <= 0)
        return 0;
    // Switches at the middle of a picture. With width 256, offset 127 gives floor(-0.004) + 1 = 0
    // and offset 128 gives 0 + 1 = 1. A plain cast would round toward zero and show page 1 already
    // at 127. A bounce to 1200 gives 5, which the clamp takes back to 4.
    const int page = static_cast<int>(std::floor((offsetX - width / 2) / width)) + 1;
    return std::clamp(page, 0, kPages - 1);
}

std::shared_ptr<ui::View> HelpController::buildInterface()
{
    auto root = ui::View::create({0, 0, 320, 460});
    root->addSubview(makeTopBar(fnd::L("帮助")));
    scrollView = ui::ScrollView::create({(320 - kPageWidth) / 2, 54, kPageWidth, kPageHeight});
    scrollView->setPagingEnabled(true);
    scrollView->setShowsHorizontalScrollIndicator(false);
    scrollView->setShowsVerticalScrollIndicator(false);
    root->addSubview(scrollView);
    pageControl = UIPicPageControl::create({(320 - kPageWidth) / 2, 440, kPageWidth, 16});
    root->addSubview(pageControl);
    return root;
}

void HelpController::viewDidLoad()
{
    PageBase::viewDidLoad();
    for (int i = 0; i < kPages; ++i) {
        auto picture = ui::ImageView::create(ui::Image::named(fnd::format("help_%d.jpg", i + 1)));
        // Picture i starts at 256 * i, from 0 to 1024, so the content below is 1280 wide.
        picture->setFrame({kPageWidth * i, 0, kPageWidth, kPageHeight});
        scrollView->addSubview(picture);
    }
    scrollView->setContentSize({kPageWidth * kPages, kPageHeight});
    scrollView->setDelegate(selfAs<ui::ScrollViewDelegate>());
    pageControl->setNumberOfPages(kPages);
    pageControl->setImagePageStateNormal(ui::Image::named("icon_page.png"));
    pageControl->setImagePageStateHighlighted(ui::Image::named("icon_page_cl.png"));
    pageControl->setUserInteractionEnabled(false);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    pageControl->addTarget(
        this,
        [weak](ui::Control* sender) {
            if (auto page = std::dynamic_pointer_cast<HelpController>(weak.lock()))
                page->changePage(sender);
        },
        ui::ControlEvent::ValueChanged);
    lblTopTitle->setText(fnd::L("帮助"));
}

void HelpController::viewDidAppear(bool animated)
{
    Global::trackPageview("系统设置/帮助");
    PageBase::viewDidAppear(animated);
}

void HelpController::scrollViewDidScroll(ui::ScrollView& scroll)
{
    pageControl->setCurrentPage(pageForOffset(scroll.contentOffset().x, scroll.bounds().width()));
    pageControl->updateDots();
}

void HelpController::changePage(ui::Control* /*sender*/)
{
    scrollView->setContentOffset({pageControl->currentPage() * kPageWidth, 0}, true);
}
