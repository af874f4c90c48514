/*
 * Loads a node's rows page by page and turns replies, taps and player reports into table changes.
 * Binding, pull-down and a sort change lead to getData, pull-up to the following page, and both
 * meet in requestPage, which replaces the running request; CMDCallback then filters the rows,
 * moves the page counter and reloads the table. _cmdRing decides which reply counts, _curPageIndex
 * counts the pages loaded, and _listData holds the rings together with an open menu row. The view
 * must exist before a node is bound, so the binding methods call view() first.
 */
#include "pages/ring/RingListController.h"

#include "cells/PageCell.h"
#include "cells/UCTrackCell.h"
#include "model/Global.h"
#include "model/TrackInfo.h"
#include "network/CMDHelper.h"
#include "network/CMDs.h"
#include "network/setUtil.h"
#include "player/PlayUtil.h"
#include "shell/IPush.h"

#include "foundation/Bundle.h"
#include "foundation/DateFormat.h"
#include "foundation/Strings.h"
#include "ui/Image.h"
#include "ui/Label.h"

#include <algorithm>

namespace {

// Starts where the 40-high sort tab at y 50 ends (50 + 40 = 90) and runs to the bottom of the
// 460-high page (90 + 370 = 460).
const ui::Rect kTableFrame {0, 90, 320, 370};
const ui::Color kRowColor = ui::Color::rgba(0.945098, 0.945098, 0.949020, 1);

bool isListService(const std::string& cmd)
{
    return cmd == "get_toplist" || cmd == "get_partlist";
}

} // namespace

// The parent is held weakly because it owns this list through _childListController; a strong
// reference back would keep both alive for good.
RingListController::RingListController(std::weak_ptr<RingListController> parent)
    : _parentListController(std::move(parent))
{
}

RingListController::~RingListController()
{
    cancelRequest();
    if (_refTableH)
        _refTableH->setDelegate(nullptr);
}

// --- The interface -----------------------------------------------------------------------------------------

std::shared_ptr<ui::View> RingListController::buildInterface()
{
    auto root = ui::View::create({0, 0, 320, 460});
    root->addSubview(makeTopBar(""));

    baseTableView = ui::TableView::create(kTableFrame);
    baseTableView->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    baseTableView->setBackgroundColor(kRowColor);
    root->addSubview(baseTableView);

    viewNoData = ui::View::create({0, 0, 320, 370});
    viewNoData->setBackgroundColor(ui::Color::clear());
    viewNoData->setUserInteractionEnabled(false);
    infoLabel = ui::Label::create({0, 120, 320, 24});
    infoLabel->setFont(ui::Font::system(15));
    infoLabel->setTextColor(ui::Color::white(0.45));
    infoLabel->setBackgroundColor(ui::Color::clear());
    infoLabel->setTextAlignment(ui::TextAlignment::Center);
    viewNoData->addSubview(infoLabel);
    return root;
}

void RingListController::viewDidLoad()
{
    PageBaseAlert::viewDidLoad();
    _curIndex = 1;
    baseTableView->setFrame(kTableFrame);
    baseTableView->setDataSource(selfAs<ui::TableViewDataSource>());
    baseTableView->setDelegate(selfAs<ui::TableViewDelegate>());
    viewNoData->setFrame({0, 0, 320, 370});
    baseTableView->addSubview(viewNoData);
    _refDataTime.clear();
    makeRefreshHeader(*baseTableView);
    addDownListDelegate();
    addPlayerDelegate();
    infoLabel->setText(fnd::L("暂无数据"));
    infoLabel->setHidden(true);
}

void RingListController::setNavTitle(const std::string& text)
{
    view();
    lblTopDesc->setText(text);
}

void RingListController::childDestroy()
{
    _childListController.reset();
}

// --- Binding and requests --------------------------------------------------------------------------------

void RingListController::bindData(const Track& node, std::int32_t setupCategory)
{
    view();
    _curSetupCategory = setupCategory;
    switch (setupCategory) {
    case 1:
        lblTopTitle->setText(fnd::L("第一步：选取来电铃声"));
        break;
    case 2:
        lblTopTitle->setText(fnd::L("第一步：选取短信铃声"));
        break;
    case 3:
        lblTopTitle->setText(fnd::L("第一步：选取彩铃"));
        break;
    default:
        break;
    }
    // Set before the plain bindData, because that one sends the request and the request carries
    // childobjtype. A null node still leaves title and category changed.
    childobjtype = setupCategory;
    bindData(node);
}

void RingListController::bindData(const Track& node)
{
    if (!node)
        return;
    view();
    _trk = node;
    infoLabel->setHidden(true);
    // Child lists and lists from a message act in the category the user is in.
    if (_curSetupCategory == 0)
        _curSetupCategory = Global::getCurrentSetupCategory();
    // An empty list is loaded again even for the same node, so a first load that failed or was
    // cancelled gets another try on the next binding.
    if (_lastObjId == node->partid() && !_listData.empty())
        return;
    _lastObjId = node->partid();
    emptyList();
    getData();
}

void RingListController::emptyList()
{
    // With _lastRowIdx at 0 the player is left alone; otherwise the delayed play and action calls
    // are cancelled before the stop, as one firing later would act on a row that is gone.
    if (_lastRowIdx >= 1) {
        cancelPerforms("delayCallPlay");
        cancelPerforms("delayCallDoAction");
        PlayUtil::stop();
        PlayUtil::clearPlayTrk();
    }
    _listData.clear();
    _lastRowIdx = 0;
    baseTableView->reloadData();
}

void RingListController::getData()
{
    requestPage(0);
}

void RingListController::requestPage(std::int32_t pageIndex)
{
    // One request at a time: the old one is dropped before the new one takes its place in
    // _cmdRing, so its late reply no longer matches.
    cancelRequest();
    if (!_trk)
        return;
    const std::string key = fnd::format("%d", _trk->partid());
    // The date is stamped once per node, under its partid as text, and reused for the later pages;
    // a pull-down replaces it.
    if (!_refDataTime.count(key))
        _refDataTime.insert_or_assign(key, fnd::Value(fnd::Date {fnd::nowSince1970()}));
    if (pageIndex == 0)
        _curPageIndex = 0;
    // The service gets a row offset, not a page number: page 2 with 20 rows a page starts at row
    // 40.
    _cmdRing = CMDs::CMD_get_toplist(selfAs<CMDDelegate>(), _curIndex, childobjtype, _trk->partid(),
        pageIndex * kPageSize, kPageSize, _refDataTime[key].date(), true);
}

// Letting go of _cmdRing also makes CMDCallback refuse a reply still on its way, since its helper
// no longer equals the stored one.
void RingListController::cancelRequest()
{
    if (_cmdRing) {
        _cmdRing->cancelConnect();
        _cmdRing.reset();
    }
}

void RingListController::CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd)
{
    if (!isListService(cmd)) {
        PageBaseAlert::CMDCallback(helper, data, cmd);
        return;
    }
    // Only the running request's reply counts.
    if (!helper || helper != _cmdRing.get()) {
        if (helper)
            helper->cancelConnect();
        return;
    }
    if (data.isDictionary() && data["code"].intValue() == 1) {
        const fnd::Value& body = data["data"];
        auto rows = TrackInfo::getListRingJson(body["list"]);
        _totalCount = body["total_count"].intValue();
        if (_totalCount == 0)
            showInfo("暂无数据");
        // Old rows stay on screen until page 0 has arrived, so a pull-down that fails leaves them
        // as they were. The menu row goes first, while _listData still has it.
        if (_curPageIndex == 0) {
            doRemoveCellMenu();
            _listData.clear();
        }
        _listData.insert(_listData.end(), rows.begin(), rows.end());
        // Rows the list cannot show go; rings take the kind of the category the user is in.
        const std::int32_t category = Global::getCurrentSetupCategory();
        const std::int32_t ringType = category >= 1 && category <= 3 ? category : 0;
        // Walks backwards over the whole list, earlier pages included. erase returns the place
        // after the removed row, and the next --it steps to the row before it, so none is skipped.
        for (auto it = _listData.end(); it != _listData.begin();) {
            --it;
            const auto& row = *it;
            if (row->isMenu())
                continue;
            // Kinds 4 and up are erased, 2 and 3 get the ring type, and lower ones, such as
            // sub-categories of kind 1, stay untouched.
            if (row->type() >= 4)
                it = _listData.erase(it);
            else if (row->type() >= 2)
                row->setRingType(ringType);
        }
        if (_curPageIndex == 0) {
            reSetRefreshHeader();
            PlayUtil::stop();
            PlayUtil::clearPlayTrk();
            _hasHiddenMenumImage = true;
            baseTableView->setContentOffset({0, 0}, true);
        } else {
            reSetRefreshFoot();
        }
        // The counter now equals the pages loaded, which is also the index of the next one. With
        // 45 rows in total, page 0 leaves 20 < 45 and more to come; after the third page 60 < 45
        // fails and the foot is told so.
        ++_curPageIndex;
        _haveMoreData = _curPageIndex * kPageSize < _totalCount;
        resetRefreshFootView(_haveMoreData);
        baseTableView->reloadData();
    } else {
        showInfo("数据加载失败");
    }
    _cmdRing.reset();
    helper->cancelConnect();
    // On success the counter is at least 1 here and the foot is reset, the header having been
    // reset above for page 0. On failure it is unchanged, so 0 means a failed first page and
    // resets the header.
    if (_curPageIndex != 0)
        reSetRefreshFoot();
    else
        reSetRefreshHeader();
    viewNoData->setHidden(!_listData.empty());
}

void RingListController::showInfo(const char* text)
{
    infoLabel->setText(fnd::L(text));
    infoLabel->setHidden(false);
}

// --- The table
// -----------------------------------------------------------------------------------------------

int RingListController::numberOfRowsInSection(ui::TableView& /*table*/, int /*section*/)
{
    viewNoData->setHidden(!_listData.empty());
    return static_cast<int>(_listData.size());
}

std::shared_ptr<ui::TableViewCell> RingListController::cellForRowAtIndexPath(
    ui::TableView& table, ui::IndexPath path)
{
    const Track& row = _listData.at(path.row);
    if (row->isMenu())
        return menuCell(false);
    auto cell = getCellWithType(row->type(), table);
    if (!cell) {
        // A row kind without a row class of its own shows its name.
        auto plain = table.dequeueReusableCellWithIdentifier("RingListNameCell");
        if (!plain)
            plain = ui::TableViewCell::create(ui::TableViewCellStyle::Default, "RingListNameCell");
        plain->textLabel()->setText(row->trkName().value_or(""));
        return plain;
    }
    cell->bindData(row, path.row);
    // The flag set by a fresh first page lasts until the cell for the last row is built or a menu
    // is switched, so on a long list the cells that scroll in later are treated the same.
    if (_hasHiddenMenumImage) {
        if (auto track = std::dynamic_pointer_cast<UCTrackCell>(cell))
            track->doHiddenMenuImage();
        if (path.row == static_cast<int>(_listData.size()) - 1)
            _hasHiddenMenumImage = false;
    }
    return cell;
}

std::optional<double> RingListController::heightForRowAtIndexPath(
    ui::TableView& /*table*/, ui::IndexPath path)
{
    if (path.row >= 0 && path.row < static_cast<int>(_listData.size()) && _listData[path.row]->isMenu())
        return _cellMenuHeight;
    return kRingRowHeight;
}

void RingListController::willDisplayCell(
    ui::TableView& /*table*/, ui::TableViewCell& cell, ui::IndexPath /*path*/)
{
    cell.setBackgroundColor(kRowColor);
}

void RingListController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path)
{
    table.deselectRowAtIndexPath(path, false);
    if (path.row < 0 || path.row >= static_cast<int>(_listData.size()))
        return;
    const Track row = _listData[path.row];
    if (row->isMenu())
        return;
    // The choice is recorded even for rows of kind 0 or below, which then do nothing; kind 1 opens
    // a child list and 2 and up reach the menu through doSomething.
    _curSelTrk = row;
    if (row->type() <= 0)
        return;
    if (row->type() == 1) {
        openChildList(row);
        return;
    }
    doSomething(path);
}

// The child's view is built before the push, while title and node follow it, so the push has been
// asked for when the child's request starts. hasRelease routes its back action through
// buttonBackClick.
void RingListController::openChildList(const Track& node)
{
    hiddeLoad_anyway();
    auto child = std::make_shared<RingListController>(
        std::static_pointer_cast<RingListController>(shared_from_this()));
    _childListController = child;
    child->view()->setFrame({0, 0, 320, 460});
    child->setHasRelease(true);
    child->setParentController(parentController());
    if (auto stack = _push())
        stack->doPushViewController(child, true);
    child->setNavTitle(node->trkName().value_or(""));
    child->bindData(node);
}

void RingListController::doSomething(const PageObject& object)
{
    if (const auto* path = std::get_if<ui::IndexPath>(&object)) {
        doSwitchCellMenu(*baseTableView, path->row);
        _hasHiddenMenumImage = false;
        return;
    }
    PageBaseAlert::doSomething(object);
}

void RingListController::doSetDisableCell(bool disable)
{
    if (_tabViewInTable)
        _tabViewInTable->setUserInteractionEnabled(!disable);
    PageBaseAlert::doSetDisableCell(disable);
}

// --- Pull to refresh
// -----------------------------------------------------------------------------------------

void RingListController::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    refreshScrollViewDidScroll(scrollView);
}

void RingListController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool /*willDecelerate*/)
{
    refreshScrollViewDidEndDragging(scrollView);
}

void RingListController::dreloRefreshTableHeaderDidTriggerRefresh(DreloRefreshTableHeaderView* /*view*/)
{
    // Online, _reloading_h stays true until a reply or leaving the page resets the header. Offline
    // no reply will come, so a half-second timer resets it instead.
    if (setUtil::canConnectNet()) {
        _reloading_h = true;
        // A pull-down asks the service again: replies cached before now no longer answer.
        if (_trk)
            _refDataTime.insert_or_assign(
                fnd::format("%d", _trk->partid()), fnd::Value(fnd::Date {fnd::nowSince1970()}));
        getData();
        hiddeLoad_anyway();
        return;
    }
    performAfter("reSetRefreshHeader", 0.5, [this] { reSetRefreshHeader(); });
    showLoading(false, fnd::L("您当前处于离线状态"), true);
}

void RingListController::dreloRefreshTableFootDidTriggerRefresh(DreloRefreshTableFootView* /*view*/)
{
    _reloading_f = true;
    // After two pages _curPageIndex is 2, so this asks for rows 40 to 59.
    requestPage(_curPageIndex);
    hiddeLoad_anyway();
}

void RingListController::reSetRefreshHeader()
{
    _reloading_h = false;
    if (_refTableH)
        _refTableH->dreloRefreshScrollViewDataSourceDidFinishedLoading(*baseTableView);
}

void RingListController::reSetRefreshFoot()
{
    _reloading_f = false;
    if (_refTableF)
        _refTableF->dreloRefreshScrollViewDataSourceDidFinishedLoading(*baseTableView);
}

void RingListController::resetRefreshFootView(bool haveMoreData)
{
    placeRingListFoot(haveMoreData);
}

// --- Sort
// ----------------------------------------------------------------------------------------------------

void RingListController::Callback_onCrbtOrderTabVieItemClick(int tag, const std::string& /*tabName*/)
{
    // Tabs count from 0 and the request from 1: the second tab, tag 1, gives 2. _lastObjId stays,
    // as the order changes and not the node.
    _curIndex = tag + 1;
    doRemoveCellMenu();
    _listData.clear();
    _lastRowIdx = 0;
    baseTableView->reloadData();
    getData();
}

// --- Life of the page
// ----------------------------------------------------------------------------------------

void RingListController::viewDidAppear(bool animated)
{
    // The pusher names the list right after the push: the page view is taken once it has.
    performAfter("reportPageView", 0, [this] { reportPageView(); });
    PageBaseAlert::viewDidAppear(animated);
    showRingtoneSetResult();
    baseTableView->reloadData();
    // Runs once, on the first appearance; coming back from a child list keeps the chosen tab and
    // its order.
    if (!_tabViewInTable) {
        _tabViewInTable = CrbtOrderTabView::initWithFrame({0, 50, 320, 40});
        _tabViewInTable->setDelegate(selfAs<CrbtOrderTabViewDelegate>());
        _tabViewInTable->selectTabWithIdx(0);
        view()->addSubview(_tabViewInTable);
        _curIndex = 1;
    }
}

void RingListController::reportPageView()
{
    Global::trackPageview(
        fnd::format("设置铃声/设置%@/%@", Global::getCurrentSetupCategoryName(), lblTopDesc->text()));
}

void RingListController::viewDidDisappear(bool animated)
{
    PageBaseAlert::viewDidDisappear(animated);
    // After the cancel no reply is accepted that would finish the pull views, so both are reset
    // here by hand.
    cancelRequest();
    reSetRefreshFoot();
    reSetRefreshHeader();
}

void RingListController::popBack(ui::Control* sender)
{
    if (_hasRelease) {
        buttonBackClick(sender);
        return;
    }
    PageBaseAlert::popBack(sender);
}

void RingListController::popHome(ui::Control* sender)
{
    PageBaseAlert::popHome(sender);
    doRemoveCellMenu();
}

void RingListController::buttonBackClick(ui::Control* /*sender*/)
{
    // The parent may let go of this list: everything that needs it runs before the pop.
    auto self = shared_from_this();
    cancelRequest();
    doRemoveCellMenu();
    // self keeps the list alive after childDestroy drops the parent's reference, until the pop has
    // been asked for.
    if (auto parent = _parentListController.lock())
        parent->childDestroy();
    if (auto stack = _push())
        stack->doPopViewControllerAnimated(true);
}

// --- The player's reports go to the playing ring's row
// ------------------------------------------------------

void RingListController::OnPlay(const std::shared_ptr<TrackInfo>& track)
{
    PageBaseAlert::OnPlay(track);
    // The cell lookup goes by the player's current track; a list that has no cell for it just
    // skips the report.
    if (auto cell = getCellByTrackID(PlayUtil::getTrackID()))
        cell->onPlay();
}

void RingListController::OnStateChange(bool isPlaying)
{
    PageBaseAlert::OnStateChange(isPlaying);
    if (auto cell = getCellByTrackID(PlayUtil::getTrackID()))
        cell->OnStateChange();
}

void RingListController::OnEnd(const std::shared_ptr<TrackInfo>& track)
{
    PageBaseAlert::OnEnd(track);
    if (auto cell = getCellByTrackID(PlayUtil::getTrackID()))
        cell->onEnd();
}

void RingListController::OnUpdateProgress(double duration, double currentValue)
{
    // Guards the division below: a duration still at 0 gives no fraction. A value of 30 out of 120
    // gives 0.25.
    if (duration < 0.0001)
        return;
    if (auto cell = getCellByTrackID(PlayUtil::getTrackID()))
        cell->updatePlayProgress(static_cast<float>(currentValue / duration));
}

void RingListController::OnPlayFinished(const std::shared_ptr<TrackInfo>& /*track*/)
{
    if (auto cell = getCellByTrackID(PlayUtil::getTrackID())) {
        cell->OnStateChange();
        cell->onPlayFinished();
    }
}
