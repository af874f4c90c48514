/*
 * Builds the library home, loads its category list and recommendations, and turns taps into a web
 * address, a ring list or a search. buildInterface makes the views, viewDidLoad attaches the page
 * as their delegate, and doLoadData then compares the current setup category with the loaded one
 * and asks only for what is missing. Replies enter through CMDCallback, which hands them by
 * command to a reply method; that method checks the sender against the request field and passes
 * rows or pages to showCategories or showRecommends. The carousel keeps itself going: each stop
 * arms a delayed turn, and each turn ends in another stop.
 */
#include "pages/library/LibHomeController.h"

#include "pages/ring/RingListController.h"

#include "cells/PageCell.h"
#include "cells/UCTrackCell.h"
#include "controls/UIPicPageControl.h"
#include "model/Global.h"
#include "model/RecommendInfo.h"
#include "model/TrackInfo.h"
#include "network/CMDHelper.h"
#include "network/CMDs.h"
#include "network/setUtil.h"
#include "player/PlayUtil.h"
#include "shell/IPush.h"

#include "foundation/Bundle.h"
#include "foundation/Strings.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"

#include <algorithm>
#include <cmath>

namespace {

// Measured inside viewContent: the top 50 points stay free, and 50 + 360 fills its height of 410.
const ui::Rect kTableBodyFrame {0, 50, 320, 360};
const ui::Color kRowColor = ui::Color::rgba(0.941176, 0.945098, 0.945098, 1);

// What differs between the setup categories: the page title, the object type for the list request,
// and the positions asked for in the recommendation request.
struct CategoryFields {
    const char* title;
    std::int32_t childobjtype;
    const char* restype;
    const char* position;
};

// Gives nullopt for a category outside 1 to 3, so the caller has to handle a category without
// fields.
std::optional<CategoryFields> categoryFields(std::int32_t category)
{
    switch (category) {
    case 1:
        return CategoryFields {"选取来电铃声", 2, "21", "4,5"};
    case 2:
        return CategoryFields {"选取短信铃声", 3, "22", "7,8"};
    case 3:
        return CategoryFields {"选取彩铃", 4, "23", "10,11"};
    default:
        return std::nullopt;
    }
}

// The first number of each category's position pair, so of "4,5" the 4 goes left. These numbers
// must stay in step with categoryFields: a position found in neither test gets no tile.
bool isLeftPosition(std::int32_t position)
{
    return position == 4 || position == 7 || position == 10;
}

bool isRightPosition(std::int32_t position)
{
    return position == 5 || position == 8 || position == 11;
}

// A row of a kind without a row class of its own shows its name.
std::shared_ptr<ui::TableViewCell> nameCell(ui::TableView& table, const TrackInfo& row)
{
    // The same identifier is used for the lookup and for the creation below; if they differed, no
    // plain cell would be found for reuse.
    auto plain = table.dequeueReusableCellWithIdentifier("LibHomeNameCell");
    if (!plain)
        plain = ui::TableViewCell::create(ui::TableViewCellStyle::Default, "LibHomeNameCell");
    // A missing name is written as empty text, because a reused cell would otherwise keep the name
    // of its earlier row.
    plain->textLabel()->setText(row.trkName().value_or(""));
    return plain;
}

// Empties the field before cancelling, so code that runs during the cancel already sees no running
// request. The local pointer keeps the helper alive until the cancel returns, and a second call on
// an empty field does nothing.
void endRequest(std::shared_ptr<CMDHelper>& request)
{
    if (auto running = std::exchange(request, nullptr))
        running->cancelConnect();
}

} // namespace

LibHomeController::LibHomeController() = default;

LibHomeController::~LibHomeController()
{
    // The loop goes over the addresses of the fields, so endRequest empties the fields themselves
    // and not copies.
    for (auto* request : {&_cmdRecs, &_cmdChannel, &_cmdHotTag, &_cmdSearch})
        endRequest(*request);
    if (_refTableH)
        _refTableH->setDelegate(nullptr);
    if (_refTableF)
        _refTableF->setDelegate(nullptr);
}

// --- The interface ---------------------------------------------------------------------------------------

std::shared_ptr<ui::View> LibHomeController::buildInterface()
{
    // Root height 460 is the 50 points above viewContent plus its 410.
    auto root = ui::View::create({0, 0, 320, 460});
    root->setClipsToBounds(true);
    root->addSubview(makeTopBar(""));

    viewContent = ui::View::create({0, 50, 320, 410});
    viewContent->setBackgroundColor(ui::Color::clear());
    root->addSubview(viewContent);

    tableBody = ui::TableView::create(kTableBodyFrame);
    tableBody->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableBody->setBackgroundColor(kRowColor);
    viewContent->addSubview(tableBody);

    // The header is 128 high: 112 for the carousel and 16 for the dots beneath it. As the table's
    // header view it scrolls away with the categories.
    viewTableHead = ui::View::create({0, 0, 320, kCarouselHeight + 16});
    viewTableHead->setBackgroundColor(ui::Color::white(0.88));
    scrollRec = ui::ScrollView::create({0, 0, kPageWidth, kCarouselHeight});
    scrollRec->setPagingEnabled(true);
    scrollRec->setShowsHorizontalScrollIndicator(false);
    scrollRec->setShowsVerticalScrollIndicator(false);
    scrollRec->setScrollsToTop(false);
    viewTableHead->addSubview(scrollRec);
    pageControl = UIPicPageControl::create({0, kCarouselHeight, 320, 16});
    // The dots only display the page; touches on them must not change it, since the scroll offset
    // decides which page is current.
    pageControl->setUserInteractionEnabled(false);
    viewTableHead->addSubview(pageControl);
    tableBody->setTableHeaderView(viewTableHead);

    // Added after the table, so it lies above it, and it takes no touches, so the rows beneath
    // stay usable while a message shows.
    infoLabel = ui::Label::create({0, 230, 320, 24});
    infoLabel->setFont(ui::Font::system(15));
    infoLabel->setTextColor(ui::Color::white(0.45));
    infoLabel->setBackgroundColor(ui::Color::clear());
    infoLabel->setTextAlignment(ui::TextAlignment::Center);
    infoLabel->setUserInteractionEnabled(false);
    viewContent->addSubview(infoLabel);

    buildSearchBar(*viewContent);
    buildSearchPanel();
    return root;
}

// Needs the finished interface: the table, the carousel and the search controls are all used here
// without a check.
void LibHomeController::viewDidLoad()
{
    PageBaseAlert::viewDidLoad();
    tableBody->setDataSource(selfAs<ui::TableViewDataSource>());
    tableBody->setDelegate(selfAs<ui::TableViewDelegate>());
    // The carousel is no table, but it reports through the same delegate interface, which also
    // carries the scroll callbacks.
    scrollRec->setDelegate(selfAs<ui::TableViewDelegate>());
    infoLabel->setHidden(true);
    pageControl->setHidden(true);
    pageControl->setImagePageStateNormal(ui::Image::named("icon_page.png"));
    pageControl->setImagePageStateHighlighted(ui::Image::named("icon_page_cl.png"));
    addPlayerDelegate();

    // The search panel's parts.
    baseTableView->setDataSource(selfAs<ui::TableViewDataSource>());
    baseTableView->setDelegate(selfAs<ui::TableViewDelegate>());
    scrollSearch->setDelegate(selfAs<ui::TableViewDelegate>());
    makeRefreshHeader(*scrollSearch);
    CallBackOnLoadFinished(scrollSearch->contentSize().height);
    _hotTagCreate = HotTagCreate::create();
    _hotTagCreate->setDelegate(selfAs<HotTagCreateDelegate>());
    txtSearch->setDelegate(selfAs<ui::TextFieldDelegate>());
    txtSearch->setPlaceholder(fnd::L("搜索"));
    btnSearchCancel->setTitle(fnd::L("取消"), ui::ControlState::Normal);
    btnSearchCancel->setTitle(fnd::L("取消"), ui::ControlState::Highlighted);
    noResultsLabel->setText(fnd::L("无相关数据"));
    isFirstBeginEditing = true;
}

// --- Loading ---------------------------------------------------------------------------------------------

void LibHomeController::setCategoryFields(std::int32_t category)
{
    // For category 2 this gives childobjtype 3 and strPosition "7,8". An unknown category resets
    // childobjtype alone; title, strRestype and strPosition keep their values.
    const auto fields = categoryFields(category);
    if (!fields) {
        childobjtype = -1;
        return;
    }
    lblTopTitle->setText(fnd::L(fields->title));
    childobjtype = fields->childobjtype;
    strRestype = fields->restype;
    strPosition = fields->position;
}

void LibHomeController::doLoadData()
{
    // Called for its effect, not its result: the controls used below must exist before they are
    // touched.
    view();
    doClearSearchView();
    // Read before m_loadedCategory is overwritten, or no change would ever be seen. The field
    // starts at -1, so the first load of category 1, 2 or 3 counts as a change.
    const std::int32_t previous = m_loadedCategory;
    _curSetupCategory = Global::getCurrentSetupCategory();
    m_loadedCategory = _curSetupCategory;
    setCategoryFields(_curSetupCategory);
    infoLabel->setHidden(true);
    const bool changed = previous != _curSetupCategory;

    // An empty carousel is asked for again even in the same category, so a failed or empty reply
    // gets another try at the next call. The list below is judged separately: with rows present
    // and no pages, only the recommendations are requested.
    if (changed || _recsArr.empty()) {
        dropRecommends();
        // A request of the old category would fill the new one's carousel.
        endRequest(_cmdRecs);
        _cmdRecs = CMDs::CMD_get_recommend(selfAs<CMDDelegate>(), strPosition, false, true);
    }
    if (!changed && !_listLibData.empty())
        return;
    // The old rows leave the screen before the request starts, so they can't be tapped under the
    // new category's title.
    _listLibData.clear();
    tableBody->reloadData();
    endRequest(_cmdChannel);
    _cmdChannel = CMDs::CMD_get_partlist(
        selfAs<CMDDelegate>(), "-1", -1, 1, childobjtype, -1, -1, 0, -1, false, true);
}

void LibHomeController::dropRecommends()
{
    _recsArr.clear();
    // A turn asked for these pages goes with them.
    cancelPerforms("doAutoScrollRec");
    // A copy of the child list, because removing a page changes the list the scroll view holds.
    const auto pages = scrollRec->subviews();
    for (const auto& page : pages)
        page->removeFromSuperview();
    scrollRec->setContentSize({0, kCarouselHeight});
    scrollRec->setContentOffset({0, 0});
    _curPageIdx = 0;
    pageControl->setNumberOfPages(0);
    pageControl->setHidden(true);
}

// --- Replies ---------------------------------------------------------------------------------------------

void LibHomeController::CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd)
{
    // The order of the tests matters: hot tags and carousel share the command get_recommend, and
    // only position "2" tells them apart. That test must come first, or the tags would reach
    // replyRecommends and be dropped there as a foreign reply.
    if (cmd == "record_point_upload") {
        PageBaseAlert::CMDCallback(helper, data, cmd);
    } else if (cmd == "get_partlist") {
        replyCategories(helper, data);
    } else if (cmd == "get_recommend" && helper && helper->position() == std::optional<std::string>("2")) {
        replyHotTags(helper, data);
    } else if (cmd == "get_recommend") {
        replyRecommends(helper, data);
    } else if (cmd == "search_content") {
        replySearch(helper, data);
    } else if (helper) {
        helper->cancelConnect();
    }
}

void LibHomeController::replyCategories(CMDHelper* helper, const fnd::Value& data)
{
    // Only the running request's reply counts.
    if (!helper || helper != _cmdChannel.get()) {
        if (helper)
            helper->cancelConnect();
        return;
    }
    // Success needs both a dictionary and code 1; anything else shows the failure text in the
    // label.
    if (data.isDictionary() && data["code"].intValue() == 1) {
        const fnd::Value& body = data["data"];
        showCategories(body["list"]);
        // Decided by the reply's own total, not by the rows left after showCategories has filtered
        // them.
        if (body["total_count"].intValue() == 0) {
            infoLabel->setText(fnd::L("暂无数据"));
            infoLabel->setHidden(false);
        }
    } else {
        infoLabel->setText(fnd::L("数据加载失败"));
        infoLabel->setHidden(false);
    }
    // Gives up the page's hold on the helper, so the raw pointer must not be used after this line.
    endRequest(_cmdChannel);
    // Null data brings the shared notice on top of the label; a reply with another code shows the
    // label alone.
    if (data.isNull())
        showLoading(false, fnd::L("数据加载失败"), true);
}

void LibHomeController::showCategories(const fnd::Value& list)
{
    view();
    _listLibData = TrackInfo::getListRingJson(list);
    // Keeps types 0, 1 and 2: of rows typed -1, 0, 2 and 3, the second and third remain. It runs
    // before the reload, so the table counts only rows it can show.
    std::erase_if(_listLibData,
        [](const std::shared_ptr<TrackInfo>& row) { return row->type() < 0 || row->type() > 2; });
    tableBody->reloadData();
}

void LibHomeController::replyRecommends(CMDHelper* helper, const fnd::Value& data)
{
    if (!helper || helper != _cmdRecs.get()) {
        if (helper)
            helper->cancelConnect();
        return;
    }
    // On failure nothing is shown in the carousel and _recsArr stays as it is; doLoadData emptied
    // it before asking.
    if (data.isDictionary() && data["code"].intValue() == 1)
        showRecommends(RecommendInfo::getListAppJson(data["data"]["list"]));
    endRequest(_cmdRecs);
    if (data.isNull())
        showLoading(false, fnd::L("数据加载失败"), true);
}

void LibHomeController::showRecommends(std::vector<Recommend> recommends)
{
    view();
    // Must precede the assignment below, since it clears _recsArr along with the old pages.
    dropRecommends();
    _recsArr = std::move(recommends);
    std::vector<Recommend> left;
    std::vector<Recommend> right;
    // Splits by side but keeps the received order within each side. An item at another position
    // stays in _recsArr without a tile.
    for (const auto& rec : _recsArr) {
        if (isLeftPosition(rec->position()))
            left.push_back(rec);
        else if (isRightPosition(rec->position()))
            right.push_back(rec);
    }
    // The longer side sets the page count. Positions 4, 4, 5 give two left and one right, so n is
    // 2: page 0 holds a pair, page 1 a left tile and a null right one.
    const std::size_t n = std::max(left.size(), right.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto page = RecPlaceView::initWithFrame(
            {kPageWidth * static_cast<double>(i), 0, kPageWidth, kCarouselHeight});
        page->setDelegate(selfAs<RecPlaceViewDelegate>());
        page->bindData(i < left.size() ? left[i] : nullptr, i < right.size() ? right[i] : nullptr, nullptr);
        scrollRec->addSubview(page);
    }
    pageControl->setHidden(n == 0);
    pageControl->setNumberOfPages(static_cast<int>(n));
    pageControl->setCurrentPage(0);
    pageControl->updateDots();
    scrollRec->setContentSize({kPageWidth * static_cast<double>(n), kCarouselHeight});
    scrollRec->setContentOffset({0, 0});
    _curPageIdx = 0;
    // Comes last, because a scroll report from the offset reset above would cancel a turn armed
    // earlier, and because it reads the new page count.
    armAutoScroll();
}

// --- The carousel ------------------------------------------------------------------------------------------

void LibHomeController::armAutoScroll()
{
    // Cancelling first keeps at most one turn pending, however many stops arrive. The name must
    // match the one given to performAfter.
    cancelPerforms("doAutoScrollRec");
    if (pageControl->numberOfPages() >= 2)
        performAfter("doAutoScrollRec", kTurnDelay, [this] { doAutoScrollRec(); });
}

void LibHomeController::doAutoScrollRec()
{
    const int pages = pageControl->numberOfPages();
    if (pages < 2)
        return;
    // Wraps after the last page: with 3 pages, index 2 becomes 3 and then 0, so the target offset
    // is 0 again.
    _curPageIdx += 1;
    if (_curPageIdx >= pages)
        _curPageIdx = 0;
    const ui::Point target {kPageWidth * _curPageIdx, 0};
    if (scrollRec->contentOffset() == target) {
        // No animation runs, so no stop would ask for the next turn.
        armAutoScroll();
        return;
    }
    // Animated, so that scrollViewDidEndScrollingAnimation arms the next turn.
    scrollRec->setContentOffset(target, true);
}

void LibHomeController::carouselDidScroll()
{
    const double width = scrollRec->frame().width();
    // Picks the page that covers at least half the width. At width 320, offset 159 gives
    // floor(-0.003) + 1 = 0, while 160 gives floor(0) + 1 = 1.
    const int page = static_cast<int>(std::floor((scrollRec->contentOffset().x - width / 2) / width)) + 1;
    _curPageIdx = page;
    // Applies to a turn's own animation as well as to a finger; the next turn is armed once the
    // movement has stopped.
    cancelPerforms("doAutoScrollRec");
    pageControl->setCurrentPage(page);
    pageControl->updateDots();
}

// Scrolling either search view drops the keyboard; scrolling the category table needs no action
// here.
void LibHomeController::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    if (&scrollView == scrollRec.get()) {
        carouselDidScroll();
        return;
    }
    if (&scrollView == scrollSearch.get() || &scrollView == baseTableView.get()) {
        txtSearch->resignFirstResponder();
        if (&scrollView == scrollSearch.get()) {
            if (_refTableH)
                _refTableH->dreloRefreshScrollViewDidScroll(scrollView);
        } else if (_onTagsPanel && _refTableF
            && scrollView.contentOffset().y
                > scrollView.contentSize().height - scrollView.bounds().height()) {
            _refTableF->dreloRefreshScrollViewDidScroll(scrollView);
        }
    }
}

void LibHomeController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate)
{
    if (&scrollView == scrollRec.get()) {
        // A drag that comes to rest at once ends here: the turns go on from here.
        if (!willDecelerate)
            armAutoScroll();
        return;
    }
    if (&scrollView == scrollSearch.get()) {
        if (_refTableH)
            _refTableH->dreloRefreshScrollViewDidEndDragging(scrollView);
    } else if (&scrollView == baseTableView.get()) {
        // The same limit as while scrolling, so letting go in the middle of the results can't
        // reach the footer.
        if (_onTagsPanel && _refTableF
            && scrollView.contentOffset().y > scrollView.contentSize().height - scrollView.bounds().height())
            _refTableF->dreloRefreshScrollViewDidEndDragging(scrollView);
    }
}

void LibHomeController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView)
{
    // Covers the drag that was still moving on release, which scrollViewDidEndDragging leaves
    // alone.
    if (&scrollView == scrollRec.get())
        armAutoScroll();
}

void LibHomeController::scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView)
{
    if (&scrollView == scrollRec.get())
        armAutoScroll();
}

// --- Taps --------------------------------------------------------------------------------------------------

bool LibHomeController::isWebAddress(const std::string& address)
{
    return fnd::hasPrefixIgnoringCase(address, "http://") || fnd::hasPrefixIgnoringCase(address, "https://");
}

void LibHomeController::Callback_RecOnItemClick(const Recommend& item)
{
    if (!item)
        return;
    const std::string name = item->rName().value_or("");
    Global::trackEvent("推荐点击", name, Global::getCurrentSetupCategoryName());
    switch (item->rType()) {
    case 1: {
        const std::string address = item->rUrl().value_or("");
        if (isWebAddress(address))
            ui::Application::shared().openURL(address);
        break;
    }
    case 2: {
        // Builds a category row from the recommendation, so that the ring list is opened the same
        // way as from the table. The id serves as both track id and cid, and rUrl holds a number
        // here, not an address: "35" becomes part id 35.
        auto node = std::make_shared<TrackInfo>();
        node->setTrkName(name);
        node->setTrkID(item->rID());
        node->setCid(item->rID());
        node->setIMG(item->IMG());
        node->setPartid(fnd::Value(item->rUrl().value_or("")).intValue());
        openRingList(node, name);
        break;
    }
    case 3:
        // The search field takes the name and becomes first responder: the panel opens on the results and
        // searches once it is open.
        _curSearchText = name;
        txtSearch->setText(name);
        // Both flags and the text must be set before the field becomes first responder, since that
        // call starts the opening of the panel.
        _hasSearch = true;
        _onTagsPanel = true;
        txtSearch->becomeFirstResponder();
        break;
    default:
        break;
    }
}

void LibHomeController::openRingList(const std::shared_ptr<TrackInfo>& node, const std::string& title)
{
    // The list is held weakly; once its owner has let it go, the tap does nothing.
    auto list = _ringListController.lock();
    if (!list)
        return;
    hiddeLoad_anyway();
    list->setParentController(shared_from_this());
    // Without a navigation stack only the push is skipped; the list still receives its title and
    // data.
    if (auto stack = _push())
        stack->doPushViewController(list, true);
    list->setNavTitle(title);
    list->bindData(node, _curSetupCategory);
}

void LibHomeController::doSomething(const PageObject& object)
{
    // An index path means a tapped search result, so its menu row is switched in baseTableView;
    // other objects go to the base page.
    if (const auto* path = std::get_if<ui::IndexPath>(&object)) {
        doSwitchCellMenu(*baseTableView, path->row);
        return;
    }
    PageBaseAlert::doSomething(object);
}

// --- The tables
// ----------------------------------------------------------------------------------------------

int LibHomeController::numberOfRowsInSection(ui::TableView& table, int /*section*/)
{
    // Any table other than tableBody counts as the results, here and in the cell and selection
    // methods.
    if (&table == tableBody.get())
        return static_cast<int>(_listLibData.size());
    return static_cast<int>(_listData.size());
}

std::shared_ptr<ui::TableViewCell> LibHomeController::cellForRowAtIndexPath(
    ui::TableView& table, ui::IndexPath path)
{
    if (&table != tableBody.get())
        return resultCell(table, path);
    // at() throws for a row outside the list, so the row count and the list must agree: each
    // change of _listLibData needs a reload.
    const auto& row = _listLibData.at(path.row);
    if (auto cell = getCellWithType(row->type(), table)) {
        cell->bindData(row, path.row);
        return cell;
    }
    return nameCell(table, *row);
}

std::shared_ptr<ui::TableViewCell> LibHomeController::resultCell(ui::TableView& table, ui::IndexPath path)
{
    const auto& row = _listData.at(path.row);
    // Tested first, because a menu row stands for no ring and must not be bound as one.
    if (row->isMenu())
        return menuCell(false);
    if (auto cell = getCellWithType(row->type(), table)) {
        cell->bindData(row, path.row);
        return cell;
    }
    return nameCell(table, *row);
}

std::optional<double> LibHomeController::heightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path)
{
    // Checks the range itself, so an outdated path gets the ordinary row height instead of reading
    // past the list.
    if (&table != tableBody.get() && path.row >= 0 && path.row < static_cast<int>(_listData.size())
        && _listData[path.row]->isMenu())
        return _cellMenuHeight;
    return kRingRowHeight;
}

void LibHomeController::willDisplayCell(
    ui::TableView& /*table*/, ui::TableViewCell& cell, ui::IndexPath /*path*/)
{
    cell.setBackgroundColor(kRowColor);
}

void LibHomeController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path)
{
    table.deselectRowAtIndexPath(path, false);
    if (&table == tableBody.get()) {
        if (path.row < 0 || path.row >= static_cast<int>(_listLibData.size()))
            return;
        // A copy of the shared pointer keeps the row alive even if the list is replaced while the
        // ring list opens.
        const auto row = _listLibData[path.row];
        // Only type 1 leads to a ring list; rows of types 0 and 2 are shown but do not react.
        if (row->type() == 1)
            openRingList(row, row->trkName().value_or(""));
        return;
    }
    if (path.row < 0 || path.row >= static_cast<int>(_listData.size()))
        return;
    const auto row = _listData[path.row];
    // Menu rows and types below 2 open no menu, and _curSelTrk keeps the earlier choice.
    if (row->isMenu() || row->type() < 2)
        return;
    // Set before the menu is switched, so the chosen ring is already known when doSomething runs.
    _curSelTrk = row;
    doSomething(path);
}

// --- Life of the page
// ----------------------------------------------------------------------------------------

void LibHomeController::viewDidAppear(bool animated)
{
    // Every appearance starts at the top of the list again, and being offline does not stop the
    // page view from being counted.
    tableBody->setContentOffset({0, 0}, true);
    if (!setUtil::canConnectNet())
        showOfflineNotice();
    Global::trackPageview(fnd::format("设置铃声/设置%@", Global::getCurrentSetupCategoryName()));
    PageBaseAlert::viewDidAppear(animated);
    showRingtoneSetResult();
}

void LibHomeController::showOfflineNotice()
{
    showLoading(false, fnd::L("您当前处于离线状态"), true);
}

// --- The player's reports go to the playing ring's row
// ------------------------------------------------------

void LibHomeController::OnPlay(const std::shared_ptr<TrackInfo>& track)
{
    PageBaseAlert::OnPlay(track);
    // The row is found through the player's current track id, not the argument. If that ring has
    // no row here, only the base page's handling takes place.
    if (auto cell = getCellByTrackID(PlayUtil::getTrackID()))
        cell->onPlay();
}

void LibHomeController::OnStateChange(bool isPlaying)
{
    PageBaseAlert::OnStateChange(isPlaying);
    if (auto cell = getCellByTrackID(PlayUtil::getTrackID()))
        cell->OnStateChange();
}

void LibHomeController::OnEnd(const std::shared_ptr<TrackInfo>& track)
{
    PageBaseAlert::OnEnd(track);
    if (auto cell = getCellByTrackID(PlayUtil::getTrackID()))
        cell->onEnd();
}

void LibHomeController::OnUpdateProgress(double duration, double currentValue)
{
    // Guards the division while the length is zero or not yet known. At 12 of 48 seconds the row
    // receives 0.25.
    if (duration < 0.0001)
        return;
    if (auto cell = getCellByTrackID(PlayUtil::getTrackID()))
        cell->updatePlayProgress(static_cast<float>(currentValue / duration));
}

void LibHomeController::OnPlayFinished(const std::shared_ptr<TrackInfo>& /*track*/)
{
    // The row first takes on the stopped state and then handles the finish; unlike OnEnd, this
    // does not call the base page.
    if (auto cell = getCellByTrackID(PlayUtil::getTrackID())) {
        cell->OnStateChange();
        cell->onPlayFinished();
    }
}
