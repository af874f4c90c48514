/*
 * Runs what pages have in common from load to destruction. viewDidLoad makes the listener name,
 * addDownListDelegate and addPlayerDelegate register under it and the destructor unregisters with
 * it, so registering has to wait until the page has loaded. getCellWithType picks a cell class
 * through cellIdentifierForType and records the identifier in one string that all pages share.
 * makeRefreshHeader and placeRefreshFoot create the refresh views, the two scroll handlers pass
 * table offsets on to them, and the two loading flags are answered jointly.
 */
#include "shell/PageBase.h"

#include "cells/PageCell.h"
#include "cells/UCMusicCell.h"
#include "cells/UCTrackCell.h"
#include "common/Notices.h"
#include "common/RootHooks.h"
#include "contacts/ContactData.h"
#include "downloads/DownList.h"
#include "model/Global.h"
#include "model/LocalRecordManager.h"
#include "network/CMDHelper.h"
#include "network/MsgList.h"
#include "player/PlayUtil.h"
#include "shell/IPush.h"

#include "device/Recorders.h"
#include "foundation/Bundle.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ProgressOverlay.h"
#include "ui/ScrollView.h"
#include "ui/TextView.h"

#include <utility>

namespace {

std::string& lastIdentifier()
{
    static std::string identifier;
    return identifier;
}

// A reused cell of the class, or a new one as its interface file builds it.
template<class Cell>
std::shared_ptr<PageCell> reuseOrLoad(ui::TableView& table, const std::string& identifier)
{
    // The cast makes a dequeued cell of another class count as no cell, so the caller still gets
    // one of the class it asked for.
    if (auto cell = std::dynamic_pointer_cast<Cell>(table.dequeueReusableCellWithIdentifier(identifier)))
        return cell;
    return Cell::create();
}

} // namespace

PageBase::PageBase() = default;

PageBase::~PageBase()
{
    if (!_delegateName.empty()) {
        DownList::instance()->removeDelegateForMode(_delegateName);
        PlayUtil::removeDelegateForMode(_delegateName);
        _delegateName.clear();
    }
    _refDataTime.clear();
    _listData.clear();
    // The table can keep these views alive as its subviews, so their delegate is cleared before
    // this page drops its own pointers.
    if (_refTableH)
        _refTableH->setDelegate(nullptr);
    if (_refTableF)
        _refTableF->setDelegate(nullptr);
    _refTableH.reset();
    _refTableF.reset();
    // The stack compares addresses, so the raw pointer is enough here, where shared_from_this can
    // no longer be used.
    if (auto stack = _push())
        stack->doRemoveViewController(this);
    fnd::RunLoop::main().cancelPerforms(this);
}

// --- Shared notices ------------------------------------------------------------------------------------

void PageBase::showLoading(bool isLoading, std::optional<std::string> noticeDetail, bool autoHidde)
{
    Notices::showLoading(isLoading, std::move(noticeDetail), autoHidde);
}

void PageBase::hiddeLoad_anyway()
{
    Notices::hiddeLoad_anyway();
}

void PageBase::showNormAlert(
    std::optional<std::string> title, std::optional<std::string> message, std::optional<std::string> btnTitle)
{
    Notices::showNormAlert(std::move(title), std::move(message), std::move(btnTitle));
}

// --- Override points -----------------------------------------------------------------------------------

void PageBase::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::patternImage(ui::Image::named("bg.png")));
    // A page whose interface did not call makeTopBar may have no back button.
    if (btnBack) {
        btnBack->setTitle(fnd::L("返回"), ui::ControlState::Normal);
        btnBack->setTitle(fnd::L("返回"), ui::ControlState::Highlighted);
    }
    // A second load keeps the name, because the destructor can only remove registrations made
    // under the name it still holds.
    if (_delegateName.empty())
        _delegateName = Global::GetUUID();
}

void PageBase::navigationController_willShowViewController(ui::ViewController& page, bool /*animated*/)
{
    // The page is always told true, whatever the animated argument says.
    page.viewDidAppear(true);
}

void PageBase::popBack(ui::Control* /*sender*/)
{
    if (auto stack = _push())
        stack->doPopViewControllerAnimated(true);
}

void PageBase::popHome(ui::Control* /*sender*/)
{
    if (auto stack = _push())
        stack->doPopToRootViewControllerAnimated(true);
}

void PageBase::delayGotoInstallDebHome()
{
    view()->setUserInteractionEnabled(true);
    RootHooks::shared().gotoInstallDebHome();
}

void PageBase::trackVelquin(const std::string& label, const std::string& action)
{
    const std::string category = fnd::format("Velquin_%@_%@_在线", Global::getCurrentSetupCategoryName(),
        fnd::L(isContactHomeController() ? "为TA人" : "为我"));
    // trackEvent takes the action before the label, the reverse of this method's parameters.
    Global::trackEvent(category, action, label);
}

void PageBase::CMDCallback(CMDHelper* helper, const fnd::Value& /*data*/, const std::string& cmd)
{
    if (cmd == "record_point_upload" && helper)
        helper->cancelConnect();
}

void PageBase::saveBeforeKillSpringBoard()
{
    // Every store is saved even when one fails; a failure is told before the restart.
    bool saved = Global::saveToDisk();
    // The save call stands left of && so that it runs even when saved is already false. With the
    // operands swapped, one failed store would skip all those after it.
    saved = DownList::instance()->saveToDisk() && saved;
    saved = MsgList::instance()->saveToDisk() && saved;
    Global::saveCheckDate(std::nullopt);
    // LocalRecordManager::doSaveAll, one store at a time so that a failure is seen.
    saved = LocalRecordManager::saveDIYToDisk() && saved;
    saved = LocalRecordManager::saveDownToDisk() && saved;
    saved = LocalRecordManager::saveContactToDisk() && saved;
    saved = LocalRecordManager::saveTemplateToDisk() && saved;
    ContactData::freeAddressBook();
    if (!saved)
        showLoading(false, fnd::L("数据保存失败"), true);
    // The restart follows a failed save too; saved only decides whether the notice is shown.
    dev::HomeScreen::shared().restart();
}

// --- Cells and small helpers ---------------------------------------------------------------------------

const char* PageBase::cellIdentifierForType(std::int32_t type)
{
    switch (type) {
    case 1:
        return "UCMusicCell";
    case 0:
    case 2:
    case 3:
    case 4:
        return "UCTrackCell";
    default:
        return nullptr;
    }
}

const std::string& PageBase::lastCellIdentifier()
{
    // The reference is to the shared string, so the next getCellWithType call on any page changes
    // what it reads; copy it to keep the value.
    return lastIdentifier();
}

std::shared_ptr<PageCell> PageBase::getCellWithType(std::int32_t type, ui::TableView& table)
{
    const char* identifier = cellIdentifierForType(type);
    if (!identifier)
        return nullptr;
    // Written only for a known kind. After a call with 1 and then one with 9, the second returns
    // null and the identifier still reads "UCMusicCell".
    lastIdentifier() = identifier;
    // This choice must agree with cellIdentifierForType: a kind given another identifier there
    // needs its own class here, or the dequeued cell fails the cast in reuseOrLoad.
    if (type == 1)
        return reuseOrLoad<UCMusicCell>(table, identifier);
    return reuseOrLoad<UCTrackCell>(table, identifier);
}

void PageBase::showComplete(const std::string& text)
{
    auto overlay = ui::ProgressOverlay::create(*view());
    overlay->setMode(ui::ProgressOverlayMode::CustomView);
    overlay->setCustomView(ui::ImageView::create(ui::Image::named("37x-Checkmark.png")));
    overlay->setLabelText(text);
    // Nothing here keeps the overlay after the call, so it has to leave the page's view by itself;
    // otherwise each call would leave a hidden one behind.
    overlay->setRemoveFromSuperViewOnHide(true);
    overlay->show(true);
    overlay->hide(true, 2.0);
}

void PageBase::formatTextView(ui::TextView& textView, int size)
{
    textView.setFont(ui::Font::system(size));
    textView.setTextColor(ui::Color::black());
}

void PageBase::addDownListDelegate()
{
    // A page that does not adopt DownListDelegate is passed over silently. The name must exist by
    // now, since the destructor removes nothing for an empty one.
    if (auto listener = selfAs<DownListDelegate>())
        DownList::instance()->addDelegate(listener, _delegateName);
}

void PageBase::addPlayerDelegate()
{
    if (auto listener = selfAs<PlayerDelegate>())
        PlayUtil::addDelegate(listener, _delegateName);
}

void PageBase::performAfter(std::string selector, double delay, std::function<void()> fn)
{
    // The raw pointer is the key for cancelling, the weak one tells whether the page still exists.
    // In a constructor the weak pointer would be empty and fn would never run.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    fnd::RunLoop::main().performAfter(this, std::move(selector), delay, [weak, fn = std::move(fn)] {
        if (weak.lock())
            fn();
    });
}

void PageBase::cancelPerforms(std::string_view selector)
{
    fnd::RunLoop::main().cancelPerforms(this, selector);
}

// The back button gets no title here. viewDidLoad sets it, so the bar has to be built before that
// runs.
std::shared_ptr<ui::View> PageBase::makeTopBar(const std::string& title)
{
    viewTop = ui::View::create({0, 0, 320, 50});
    viewTop->setBackgroundColor(ui::Color::patternImage(ui::Image::named("top_bg.png")));
    btnBack = ui::Button::create({6, 10, 56, 30});
    btnBack->setBackgroundImage(ui::Image::named("btn_back.png"), ui::ControlState::Normal);
    btnBack->setBackgroundImage(ui::Image::named("btn_back_cl.png"), ui::ControlState::Highlighted);
    btnBack->titleLabel()->setFont(ui::Font::boldSystem(13));
    btnBack->setTitleColor(ui::Color::whiteColor());
    // The page owns the button and the button owns this handler, so a strong pointer would form a
    // cycle and the page would never be destroyed. Going through popBack lets a page's override
    // decide what the button does.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    btnBack->addTarget(
        this,
        [weak](ui::Control* sender) {
            if (auto page = std::dynamic_pointer_cast<PageBase>(weak.lock()))
                page->popBack(sender);
        },
        ui::ControlEvent::TouchUpInside);
    viewTop->addSubview(btnBack);
    // The label ends at 68 + 184 = 252, leaving 68 on the right as on the left, so the title is
    // centred in the 320 bar and clears the button, which ends at 62.
    lblTopTitle = ui::Label::create({68, 6, 184, 22});
    lblTopTitle->setFont(ui::Font::boldSystem(17));
    lblTopTitle->setTextColor(ui::Color::whiteColor());
    lblTopTitle->setBackgroundColor(ui::Color::clear());
    lblTopTitle->setTextAlignment(ui::TextAlignment::Center);
    lblTopTitle->setText(title);
    viewTop->addSubview(lblTopTitle);
    lblTopDesc = ui::Label::create({68, 28, 184, 16});
    lblTopDesc->setFont(ui::Font::system(11));
    lblTopDesc->setTextColor(ui::Color::white(0.85));
    lblTopDesc->setBackgroundColor(ui::Color::clear());
    lblTopDesc->setTextAlignment(ui::TextAlignment::Center);
    viewTop->addSubview(lblTopDesc);
    return viewTop;
}

// --- Pull to refresh -------------------------------------------------------------------------------------

void PageBase::makeRefreshHeader(ui::ScrollView& table)
{
    if (_refTableH)
        return;
    const double h = table.bounds().height();
    // For a table 400 high the frame runs from -400 to 0, so the header ends where the content
    // starts and shows only when the table is pulled down.
    _refTableH = DreloRefreshTableHeaderView::initWithFrame({0, -h, table.bounds().width(), h});
    _refTableH->setDelegate(selfAs<DreloRefreshTableHeaderDelegate>());
    table.addSubview(_refTableH);
}

void PageBase::placeRefreshFoot(ui::ScrollView& table, double y)
{
    if (!_refTableF) {
        _refTableF = DreloRefreshTableFootView::initWithFrame({0, y, 320, 40});
        _refTableF->setDelegate(selfAs<DreloRefreshTableFootDelegate>());
    }
    // The one footer follows the table it is given: it is added again only when it sits in another
    // view.
    if (_refTableF->superview() != &table)
        table.addSubview(_refTableF);
    // Set on each call, since y moves as rows are added; with y = 600 the footer covers 600 to
    // 640.
    _refTableF->setFrame({0, y, 320, 40});
    _refTableF->doContentCenter();
}

void PageBase::removeRefreshFoot(ui::ScrollView& table)
{
    if (_refTableF) {
        // The footer's load ends with it. A flag left true would make both views report a running
        // load.
        _reloading_f = false;
        _refTableF->setDelegate(nullptr);
        _refTableF->removeFromSuperview();
        _refTableF.reset();
    }
    // Done even without a footer, and for all four sides, so an inset set for the header goes too.
    table.setContentInset({});
}

void PageBase::refreshScrollViewDidScroll(ui::ScrollView& table)
{
    const double y = table.contentOffset().y;
    if (y < 0 && _refTableH)
        _refTableH->dreloRefreshScrollViewDidScroll(table);
    // With content 600 and bounds 400 the footer hears of offsets above 200, and offsets from 0 to
    // 200 reach neither view. With content 300 the limit is -100, so a pull to -10 reaches both
    // views; the joint loading answer covers that case.
    if (y > table.contentSize().height - table.bounds().height() && _refTableF)
        _refTableF->dreloRefreshScrollViewDidScroll(table);
}

void PageBase::refreshScrollViewDidEndDragging(ui::ScrollView& table)
{
    // The limits must match those in refreshScrollViewDidScroll, so that the view that followed
    // the pull also hears of its release.
    const double y = table.contentOffset().y;
    if (y < 0 && _refTableH)
        _refTableH->dreloRefreshScrollViewDidEndDragging(table);
    if (y > table.contentSize().height - table.bounds().height() && _refTableF)
        _refTableF->dreloRefreshScrollViewDidEndDragging(table);
}

bool PageBase::dreloRefreshTableHeaderDataSourceIsLoading(DreloRefreshTableHeaderView* /*view*/)
{
    return _reloading_h || _reloading_f;
}

bool PageBase::dreloRefreshTableFootDataSourceIsLoading(DreloRefreshTableFootView* /*view*/)
{
    return _reloading_h || _reloading_f;
}
