/*
 * Builds a fixed page with a two-tab strip over an empty body and puts one of two child list pages
 * into that body. A tap goes through onItemClick to doLoadData, which lets show swap the views and
 * reload the incoming list, and then moves the bar under the tab. flagTag holds the choice, and
 * m_visible decides whether show must pass on appear and disappear calls itself or leave that to
 * the page's own viewDidAppear.
 */
#include "pages/ring/LocalLibHomeController.h"

#include "pages/ring/LocalListController.h"

#include "model/Global.h"
#include "player/PlayUtil.h"

#include "foundation/Bundle.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace {

// The strip is 94 - 50 = 44 high, which fits the 40 of the buttons plus the 4 of the selection
// bar. The body gets 460 - 94 = 366, the same height the list pages build themselves with.
constexpr double kTabsY = 50;
constexpr double kBodyY = 94;

} // namespace

LocalLibHomeController::LocalLibHomeController() = default;

LocalLibHomeController::~LocalLibHomeController() = default;

std::shared_ptr<ui::View> LocalLibHomeController::buildInterface()
{
    auto root = ui::View::create({0, 0, 320, 460});
    root->addSubview(makeTopBar(fnd::L("本地铃声列表")));

    auto tabs = ui::View::create({0, kTabsY, 320, kBodyY - kTabsY});
    auto tabsBg = ui::ImageView::create({0, 0, 320, 44});
    tabsBg->setImage(ui::Image::named("local_tab_bg.png"));
    tabs->addSubview(tabsBg);
    btnDownlist = makeTab({0, 0, 160, 40}, 0, "下载列表");
    tabs->addSubview(btnDownlist);
    btnReclist = makeTab({160, 0, 160, 40}, 1, "个性录制");
    tabs->addSubview(btnReclist);
    imgSelMask = ui::ImageView::create({0, 40, 160, 4});
    imgSelMask->setImage(ui::Image::named("local_tab_mask.png"));
    tabs->addSubview(imgSelMask);
    root->addSubview(tabs);

    viewBody = ui::View::create({0, kBodyY, 320, 460 - kBodyY});
    viewBody->setBackgroundColor(ui::Color::clear());
    root->addSubview(viewBody);

    // The two list pages come with this page.
    _localDownlist = std::make_shared<LocalDownListController>();
    _localReclist = std::make_shared<LocalRecListController>();
    return root;
}

std::shared_ptr<ui::Button> LocalLibHomeController::makeTab(ui::Rect frame, int tag, const char* title)
{
    auto button = ui::Button::create(frame);
    button->setTag(tag);
    button->setTitle(fnd::L(title), ui::ControlState::Normal);
    button->setTitle(fnd::L(title), ui::ControlState::Highlighted);
    button->setTitleColor(ui::Color::white(0.2), ui::ControlState::Normal);
    button->setTitleColor(ui::Color::black(), ui::ControlState::Highlighted);
    button->titleLabel()->setFont(ui::Font::boldSystem(14));
    // The page owns the button and the button owns this handler, so a strong pointer here would
    // keep the page alive in a cycle.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    button->addTarget(
        this,
        [weak](ui::Control* sender) {
            if (auto page = std::dynamic_pointer_cast<LocalLibHomeController>(weak.lock()))
                page->onItemClick(sender);
        },
        ui::ControlEvent::TouchUpInside);
    return button;
}

void LocalLibHomeController::viewDidLoad()
{
    PageBase::viewDidLoad();
    flagTag = -1;
    // The lists take no touches outside themselves while a ring downloads, the back button included.
    for (const std::shared_ptr<LocalListController>& list :
        {std::static_pointer_cast<LocalListController>(_localDownlist),
            std::static_pointer_cast<LocalListController>(_localReclist)}) {
        list->view();
        // A list disables its own btnBack during a download. Pointing it at this page's button
        // makes that lock reach the back button the user actually sees.
        list->btnBack = btnBack;
        list->setParentController(shared_from_this());
    }
}

std::shared_ptr<LocalListController> LocalLibHomeController::shownList() const
{
    switch (flagTag) {
    case 0:
        return _localDownlist;
    case 1:
        return _localReclist;
    default:
        return nullptr;
    }
}

void LocalLibHomeController::viewDidAppear(bool animated)
{
    Global::trackPageview("系统设置/本地铃音管理");
    PageBase::viewDidAppear(animated);
    m_visible = true;
    if (auto list = shownList())
        list->viewDidAppear(animated);
}

void LocalLibHomeController::viewDidDisappear(bool animated)
{
    PageBase::viewDidDisappear(animated);
    m_visible = false;
    if (auto list = shownList())
        list->viewDidDisappear(animated);
    PlayUtil::stop();
    PlayUtil::clearPlayTrk();
}

void LocalLibHomeController::doLoadData()
{
    // Forces the interface to be built first: viewDidLoad resets flagTag to -1, and the lists and
    // viewBody used below do not exist before it.
    view();
    if (flagTag == -1) {
        // The bar is built under the left tab, so the first load has no need to move it.
        flagTag = 0;
        show(_localDownlist, nullptr);
        return;
    }
    if (flagTag == 0)
        show(_localDownlist, _localReclist);
    else
        show(_localReclist, _localDownlist);
    doMoveMask();
}

void LocalLibHomeController::show(
    const std::shared_ptr<LocalListController>& list, const std::shared_ptr<LocalListController>& gone)
{
    // The outgoing list leaves before the incoming one loads, and hears of its disappearance only
    // if the page is on screen. While the page is hidden neither list is told anything here;
    // viewDidAppear later informs the shown one.
    if (gone && gone->view()->superview() == viewBody.get()) {
        gone->view()->removeFromSuperview();
        if (m_visible)
            gone->viewDidDisappear(false);
    }
    list->view()->setFrame({0, 0, 320, viewBody->frame().height()});
    if (list->view()->superview() != viewBody.get())
        viewBody->addSubview(list->view());
    list->doLoadData();
    if (m_visible)
        list->viewDidAppear(false);
}

void LocalLibHomeController::onItemClick(ui::Control* sender)
{
    if (!sender || sender->tag() == flagTag)
        return;
    flagTag = sender->tag();
    doLoadData();
}

void LocalLibHomeController::doMoveMask()
{
    imgSelMask->setFrame({flagTag == 1 ? 160.0 : 0.0, 40, 160, 4});
}
