// The search half of the library home: the search bar, the panel with the hot tags or the results, typing,
// searching by text or tag, paging the results by pull-up, and closing.

#include "pages/library/LibHomeController.h"

#include "cells/UCTrackCell.h"
#include "model/Global.h"
#include "model/RecommendInfo.h"
#include "model/TrackInfo.h"
#include "network/CMDHelper.h"
#include "network/CMDs.h"
#include "network/setUtil.h"
#include "player/PlayUtil.h"

#include "foundation/Bundle.h"
#include "foundation/Strings.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/ScrollView.h"

namespace {

// The search bar's pieces, closed and open: opening moves the top bar and the page body up by 50 (the
// body 50 taller), makes the field 59 narrower and moves its right end and both buttons 59 to the left.
struct BarFrames {
    ui::Rect viewTop, viewContent, imgSearch_m, txtSearch, imgSearch_r, btnSearchClear, btnSearchCancel;
};
constexpr double kShift = 59;
// The closed pieces meet edge to edge: the middle image runs from 38 to 302, where the right end
// begins. The cancel button starts at 325, so it waits just outside the 320 wide screen.
const BarFrames kClosed {{0, 0, 320, 50}, {0, 50, 320, 410}, {38, 10, 264, 30}, {40, 14, 232, 22},
    {302, 10, 10, 30}, {274, 13, 24, 24}, {325, 10, 50, 30}};
// With the shift the middle image ends at 243, again exactly where the right end starts, and the
// cancel button covers 266 to 316, now on screen. A change to kShift must keep both true.
const BarFrames kOpen {{0, -50, 320, 50}, {0, 0, 320, 460}, {38, 10, 264 - kShift, 30},
    {40, 14, 232 - kShift, 22}, {302 - kShift, 10, 10, 30}, {274 - kShift, 13, 24, 24},
    {325 - kShift, 10, 50, 30}};

// The panel starts below the 50 high search bar, and 50 + 410 fills the open body of 460. The
// scroll view and the table use kPanelContentFrame because they lie inside the panel.
const ui::Rect kPanelFrame {0, 50, 320, 410};
const ui::Rect kPanelContentFrame {0, 0, 320, 410};
const ui::Color kRowColor = ui::Color::rgba(0.941176, 0.945098, 0.945098, 1);
constexpr double kPanelHeight = 410;

// The member is emptied before the request is cancelled, so a reply that arrives during
// cancelConnect no longer matches it and is turned away. The local pointer keeps the helper alive
// through the call.
void endRequest(std::shared_ptr<CMDHelper>& request)
{
    if (auto running = std::exchange(request, nullptr))
        running->cancelConnect();
}

} // namespace

// --- The interface ---------------------------------------------------------------------------------------

void LibHomeController::buildSearchBar(ui::View& content)
{
    // The bar lies in the page body, so it moves up with the body when the search opens. Pieces
    // that change on opening take their frames from kClosed; the others keep fixed frames.
    viewSearchBar = ui::View::create({0, 0, 320, 50});
    viewSearchBar->setBackgroundColor(ui::Color::patternImage(ui::Image::named("search_bar_bg.png")));
    viewSearchInput = ui::View::create({0, 0, 320, 50});
    viewSearchInput->setBackgroundColor(ui::Color::clear());
    imgSearch_l = ui::ImageView::create({8, 10, 30, 30});
    imgSearch_l->setImage(ui::Image::named("search_input_l.png"));
    viewSearchInput->addSubview(imgSearch_l);
    imgSearch_m = ui::ImageView::create(kClosed.imgSearch_m);
    imgSearch_m->setImage(ui::Image::named("search_input_m.png"));
    viewSearchInput->addSubview(imgSearch_m);
    imgSearch_r = ui::ImageView::create(kClosed.imgSearch_r);
    imgSearch_r->setImage(ui::Image::named("search_input_r.png"));
    viewSearchInput->addSubview(imgSearch_r);

    txtSearch = ui::TextField::create(kClosed.txtSearch);
    txtSearch->setFont(ui::Font::system(15));
    txtSearch->setReturnKeyType(ui::ReturnKeyType::Search);
    viewSearchInput->addSubview(txtSearch);

    // shared_from_this needs a controller already owned by a shared pointer, so this must not run
    // from the constructor.
    auto self = std::static_pointer_cast<LibHomeController>(shared_from_this());
    btnSearchClear = ui::Button::create(kClosed.btnSearchClear);
    btnSearchClear->setImage(ui::Image::named("btn_search_clear.png"));
    // Stays hidden until delayCall shows it, once the panel has opened.
    btnSearchClear->setHidden(true);
    btnSearchClear->addTarget(self, &LibHomeController::onClearClick, ui::ControlEvent::TouchUpInside);
    viewSearchInput->addSubview(btnSearchClear);
    viewSearchBar->addSubview(viewSearchInput);

    btnSearchCancel = ui::Button::create(kClosed.btnSearchCancel);
    btnSearchCancel->setBackgroundImage(ui::Image::named("btn_search_cancel.png"), ui::ControlState::Normal);
    btnSearchCancel->setBackgroundImage(
        ui::Image::named("btn_search_cancel_cl.png"), ui::ControlState::Highlighted);
    btnSearchCancel->titleLabel()->setFont(ui::Font::boldSystem(13));
    btnSearchCancel->setTitleColor(ui::Color::whiteColor());
    btnSearchCancel->addTarget(self, &LibHomeController::onCancelClick, ui::ControlEvent::TouchUpInside);
    viewSearchBar->addSubview(btnSearchCancel);
    content.addSubview(viewSearchBar);
}

void LibHomeController::buildSearchPanel()
{
    // Neither the tags' scroll view nor the results table is attached here. doShowSearchView and
    // changePanel insert one of them at index 0, which keeps the notice label added below on top
    // of either.
    viewSearch = ui::View::create(kPanelFrame);
    viewSearch->setBackgroundColor(kRowColor);

    scrollSearch = ui::ScrollView::create(kPanelContentFrame);
    scrollSearch->setShowsHorizontalScrollIndicator(false);
    scrollSearch->setShowsVerticalScrollIndicator(false);
    // Lets the user pull down for fresh tags even when the tags do not fill the panel.
    scrollSearch->setAlwaysBounceVertical(true);
    scrollSearch->setBackgroundColor(kRowColor);
    // Behind the hot tags: a touch between them ends editing.
    _controlBg = std::make_shared<ui::Control>(ui::Rect {0, 0, 320, kPanelHeight + 1});
    _controlBg->setBackgroundColor(ui::Color::clear());
    _controlBg->layer().setZPosition(-2);
    _controlBg->addTarget(std::static_pointer_cast<LibHomeController>(shared_from_this()),
        &LibHomeController::OnScrollBgClick, ui::ControlEvent::TouchUpInside);
    scrollSearch->addSubview(_controlBg);

    baseTableView = ui::TableView::create(kPanelContentFrame);
    baseTableView->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    baseTableView->setBackgroundColor(kRowColor);

    noResultsLabel = ui::Label::create({0, 120, 320, 24});
    noResultsLabel->setFont(ui::Font::system(15));
    noResultsLabel->setTextColor(ui::Color::white(0.45));
    noResultsLabel->setBackgroundColor(ui::Color::clear());
    noResultsLabel->setTextAlignment(ui::TextAlignment::Center);
    // The label lies over the table, so it must let touches through to it.
    noResultsLabel->setUserInteractionEnabled(false);
    noResultsLabel->setHidden(true);
    viewSearch->addSubview(noResultsLabel);
}

// False as well before the panel has been built, so doClearSearchView can be called at that stage.
bool LibHomeController::isSearchViewShown() const
{
    return viewSearch && viewSearch->superview();
}

// --- Opening
// -------------------------------------------------------------------------------------------------

bool LibHomeController::textFieldShouldBeginEditing(ui::TextField& /*field*/)
{
    // Only the first touch after a close is caught here; while the panel is open the field edits
    // normally. onCancelClick and doClearSearchView set the flag again.
    if (!isFirstBeginEditing)
        return true;
    const std::string category = Global::getCurrentSetupCategoryName();
    Global::trackPageview(fnd::format("设置铃声/设置%@/%@搜索", category, category));
    // Cleared before the panel opens: doShowSearchView makes the field first responder, and if
    // that asks this method again the answer must be true, not a second opening.
    isFirstBeginEditing = false;
    // The panel makes the field first responder itself; this touch does not begin editing.
    doShowSearchView();
    return false;
}

void LibHomeController::applySearchGeometry(Geometry geometry)
{
    const BarFrames& f = geometry == Geometry::Open ? kOpen : kClosed;
    viewTop->setFrame(f.viewTop);
    viewContent->setFrame(f.viewContent);
    imgSearch_m->setFrame(f.imgSearch_m);
    txtSearch->setFrame(f.txtSearch);
    imgSearch_r->setFrame(f.imgSearch_r);
    btnSearchClear->setFrame(f.btnSearchClear);
    btnSearchCancel->setFrame(f.btnSearchCancel);
}

void LibHomeController::fadeContent(const char* key)
{
    auto fade = std::make_shared<ui::Transition>();
    fade->type = ui::TransitionType::Fade;
    fade->duration = 0.1;
    viewContent->layer().addAnimation(std::move(fade), key);
}

void LibHomeController::doShowSearchView()
{
    ui::animate(0.3, [this] { applySearchGeometry(Geometry::Open); });
    tableBody->setContentOffset({0, 0});
    viewSearch->setFrame(kPanelFrame);
    // _hasSearch means that doSearchWith has left a text to search for, so the panel opens on the
    // results table rather than on the tags.
    if (_hasSearch) {
        baseTableView->setFrame(kPanelContentFrame);
        viewSearch->insertSubview(baseTableView, 0);
        // Despite its name, _onTagsPanel is true while the results table shows and false while the
        // hot tags show. The rest of the search code relies on this meaning.
        _onTagsPanel = true;
    } else {
        scrollSearch->setFrame(kPanelContentFrame);
        viewSearch->insertSubview(scrollSearch, 0);
        _onTagsPanel = false;
    }
    viewContent->addSubview(viewSearch);
    fadeContent("doShowSearchView");
    txtSearch->becomeFirstResponder();
    // Runs under a name so that cancelSearchRequests can drop it when the panel is closed before
    // the delay is over.
    performAfter("delayCall", kDelayCall, [this] { delayCall(); });
}

void LibHomeController::delayCall()
{
    // Shown before the search starts, because startSearch hides it again for as long as the
    // request runs.
    btnSearchClear->setHidden(false);
    if (_hasSearch) {
        _onTagsPanel = true;
        changePanel();
        // Cleared before searching, so a waiting text is searched for once, even if doSearch stops
        // at the offline check.
        _hasSearch = false;
        doSearch();
    }
    requestHotTags();
}

void LibHomeController::requestHotTags()
{
    // Offline the request is sent even when tags are held, and without the loading notice, so it
    // does not cover the offline notice that doSearch may just have shown.
    const bool online = setUtil::canConnectNet();
    // Held tags stay (a pull-down fetches them again); a request on its way is left to come.
    if ((online && !_hotTags.empty()) || _cmdHotTag)
        return;
    // The results may be showing already (a search from the carousel): their own notice stays.
    if (online && !_onTagsPanel)
        showLoading(true, fnd::L("加载热门标签..."), false);
    _cmdHotTag = CMDs::CMD_get_recommend(selfAs<CMDDelegate>(), "2", false, true);
}

void LibHomeController::changePanel()
{
    // Brings the panel in line with _onTagsPanel, so callers set the flag first. Calling it twice
    // does no harm: a view already in place gets its frame but is not inserted again.
    if (_onTagsPanel) {
        scrollSearch->removeFromSuperview();
        baseTableView->setFrame(kPanelContentFrame);
        if (baseTableView->superview() != viewSearch.get())
            viewSearch->insertSubview(baseTableView, 0);
    } else {
        baseTableView->removeFromSuperview();
        scrollSearch->setFrame(kPanelContentFrame);
        if (scrollSearch->superview() != viewSearch.get())
            viewSearch->insertSubview(scrollSearch, 0);
    }
}

// --- Searching
// -----------------------------------------------------------------------------------------------

bool LibHomeController::textFieldShouldReturn(ui::TextField& field)
{
    // Every path returns false. An empty field does nothing, and offline the keyboard and the
    // previous search text stay as they were.
    if (field.text().empty())
        return false;
    if (!setUtil::canConnectNet()) {
        showOfflineNotice();
        return false;
    }
    // The searched text is kept apart from the field, because later pages use it after the field
    // may have been edited.
    _curSearchText = field.text();
    txtSearch->resignFirstResponder();
    doSearch();
    return false;
}

void LibHomeController::doSearch()
{
    // Checked here too, because delayCall comes straight to this method without passing through
    // textFieldShouldReturn.
    if (!setUtil::canConnectNet()) {
        showOfflineNotice();
        return;
    }
    const std::string category = Global::getCurrentSetupCategoryName();
    Global::trackPageview(fnd::format("设置铃声/设置%@/%@搜索/搜索结果页", category, category));
    startSearch();
}

// Sends nothing by itself. It puts the text and the results table in place and sets _hasSearch;
// delayCall then starts the search when the panel has opened.
void LibHomeController::doSearchWith(const std::string& text)
{
    _curSearchText = text;
    txtSearch->setText(text);
    _hasSearch = true;
    _onTagsPanel = true;
    changePanel();
}

// Goes directly to startSearch, so a tapped word does not count the results page view that
// doSearch reports.
void LibHomeController::CallBackOnItemClick(const std::string& word)
{
    if (!setUtil::canConnectNet()) {
        txtSearch->resignFirstResponder();
        showOfflineNotice();
        return;
    }
    txtSearch->setText(word);
    _curSearchText = word;
    txtSearch->resignFirstResponder();
    startSearch();
}

void LibHomeController::startSearch()
{
    // The field stays locked until replySearch, a cancel or a clear calls onEnable. Any new way of
    // ending a search has to do the same.
    onDisable();
    PlayUtil::stop();
    PlayUtil::clearPlayTrk();
    // Old rows go at once, after playing has stopped, so the results of the last search are not
    // seen under the new text.
    emptyResults();
    if (!_onTagsPanel) {
        _onTagsPanel = true;
        changePanel();
    }
    // Page 0 tells replySearch to replace the list instead of adding to it.
    _curPageIndex = 0;
    requestSearchPage(0);
    showLoading(true, fnd::L("正在搜索..."), false);
    noResultsLabel->setHidden(true);
}

// Takes the offset of the first row wanted, not a page number. The running search is ended first,
// so there is one at a time and its late reply cannot match _cmdSearch.
void LibHomeController::requestSearchPage(std::int32_t start)
{
    endRequest(_cmdSearch);
    _cmdSearch = CMDs::CMD_search_content(
        selfAs<CMDDelegate>(), _curSearchText, "1", strRestype, start, kSearchPageSize, false, true);
}

void LibHomeController::emptyResults()
{
    // Delayed calls waiting under these names are dropped before the rows they were scheduled for
    // disappear.
    cancelPerforms("delayCallPlay");
    cancelPerforms("delayCallDoAction");
    _listData.clear();
    _lastRowIdx = 0;
    _haveMoreData = false;
    // The footer goes along with the rows; replySearch sets it up again through
    // resetRefreshFootView.
    removeRefreshFoot(*baseTableView);
    baseTableView->reloadData();
}

bool LibHomeController::shouldChangeCharactersInRange(
    ui::TextField& field, ui::Range range, std::string_view replacement)
{
    // With "abc" in the field, deleting the "a" alone therefore clears all three letters and goes
    // back to the tags.
    if (range.location == 0 && range.length == 1 && replacement.empty()) {
        // Deleting the first character clears the whole search; the field is empty afterwards, so the
        // edit itself has nothing left to delete.
        onClearClick(nullptr);
        return false;
    }
    // In an empty field a single typed space is refused, so a text cannot begin with one. Once
    // there is text, spaces pass.
    if (!field.text().empty())
        return true;
    return replacement != " ";
}

// --- Closing and clearing
// ------------------------------------------------------------------------------------

void LibHomeController::cancelSearchRequests()
{
    // Has to be read before the two requests are ended, since ending them empties both pointers.
    const bool running = _cmdHotTag || _cmdSearch;
    endRequest(_cmdHotTag);
    endRequest(_cmdSearch);
    // Otherwise the delayed call would show the clear button and ask for tags after the panel has
    // gone.
    cancelPerforms("delayCall");
    _hasSearch = false;
    reSetRefreshHeader();
    reSetRefreshFoot();
    // A cancelled request never hides its notice itself.
    if (running)
        hiddeLoad_anyway();
}

void LibHomeController::onCancelClick(ui::Control* /*sender*/)
{
    cancelSearchRequests();
    onEnable();
    isFirstBeginEditing = true;
    // Must follow onEnable, which shows this button along with unlocking the field.
    btnSearchClear->setHidden(true);
    PlayUtil::stop();
    PlayUtil::clearPlayTrk();
    doHideSearchView();
    emptyResults();
    noResultsLabel->setHidden(true);
}

// The views are only detached. The members still hold them, so the next opening inserts the same
// views, with the tags already laid out.
void LibHomeController::removeSearchPanels()
{
    scrollSearch->removeFromSuperview();
    baseTableView->removeFromSuperview();
    viewSearch->removeFromSuperview();
}

void LibHomeController::doHideSearchView()
{
    ui::animate(0.3, [this] { applySearchGeometry(Geometry::Closed); });
    btnSearchClear->setHidden(true);
    txtSearch->resignFirstResponder();
    txtSearch->setText("");
    removeSearchPanels();
    fadeContent("doHideSearchView");
}

// Does the work of onCancelClick without animation or fade, and nothing at all when the panel is
// not showing.
void LibHomeController::doClearSearchView()
{
    if (!isSearchViewShown())
        return;
    cancelSearchRequests();
    onEnable();
    isFirstBeginEditing = true;
    btnSearchClear->setHidden(true);
    PlayUtil::stop();
    PlayUtil::clearPlayTrk();
    emptyResults();
    noResultsLabel->setHidden(true);
    applySearchGeometry(Geometry::Closed);
    txtSearch->resignFirstResponder();
    txtSearch->setText("");
    removeSearchPanels();
}

// Also called with a null sender from shouldChangeCharactersInRange, so the sender must not be
// used.
void LibHomeController::onClearClick(ui::Control* /*sender*/)
{
    PlayUtil::stop();
    PlayUtil::clearPlayTrk();
    txtSearch->setText("");
    // The notice is hidden only when a search was running, so one that belongs to the hot tags
    // request stays. That request itself is left to finish.
    if (_cmdSearch) {
        endRequest(_cmdSearch);
        reSetRefreshFoot();
        hiddeLoad_anyway();
        onEnable();
    }
    emptyResults();
    noResultsLabel->setHidden(true);
    // Without results to show the panel returns to the tags; the search stays open.
    if (_onTagsPanel) {
        _onTagsPanel = false;
        changePanel();
    }
}

// Shows the clear button too, so code that closes the search has to hide it afterwards.
void LibHomeController::onEnable()
{
    txtSearch->setEnabled(true);
    btnSearchClear->setEnabled(true);
    btnSearchClear->setHidden(false);
}

void LibHomeController::onDisable()
{
    btnSearchClear->setHidden(true);
    txtSearch->setEnabled(false);
    btnSearchClear->setEnabled(false);
}

void LibHomeController::OnScrollBgClick(ui::Control* /*sender*/)
{
    txtSearch->resignFirstResponder();
}

void LibHomeController::CallBackOnLoadFinished(double contentHeight)
{
    // The content is kept at least one point taller than the panel: 300 becomes 411, while 600
    // stays 600. The background gets the same height, so it catches touches between tags all the
    // way down.
    const double H = contentHeight <= kPanelHeight ? kPanelHeight + 1 : contentHeight;
    _controlBg->setFrame({0, 0, viewSearch->frame().width(), H});
    scrollSearch->setContentSize({320, H});
}

// --- Pull to refresh
// -----------------------------------------------------------------------------------------

void LibHomeController::resetRefreshFootView(bool haveMoreData)
{
    placeRingListFoot(haveMoreData);
}

// Also called while closing, when no header may exist yet, hence the null checks.
void LibHomeController::reSetRefreshHeader()
{
    _reloading_h = false;
    if (_refTableH && scrollSearch)
        _refTableH->dreloRefreshScrollViewDataSourceDidFinishedLoading(*scrollSearch);
}

void LibHomeController::reSetRefreshFoot()
{
    _reloading_f = false;
    if (_refTableF && baseTableView)
        _refTableF->dreloRefreshScrollViewDataSourceDidFinishedLoading(*baseTableView);
}

void LibHomeController::dreloRefreshTableHeaderDidTriggerRefresh(DreloRefreshTableHeaderView* /*view*/)
{
    if (!setUtil::canConnectNet()) {
        // The header is given back half a second later rather than from inside its own trigger
        // call.
        performAfter("reSetRefreshHeader", 0.5, [this] { reSetRefreshHeader(); });
        showOfflineNotice();
        return;
    }
    _reloading_h = true;
    // A refresh replaces a tags request already on its way, together with its loading notice.
    if (_cmdHotTag) {
        endRequest(_cmdHotTag);
        hiddeLoad_anyway();
    }
    _cmdHotTag = CMDs::CMD_get_recommend(selfAs<CMDDelegate>(), "2", false, true);
    hiddeLoad_anyway();
}

// _curPageIndex is left alone, so replySearch adds the new rows below the old ones. After one page
// it is 1, and the request starts at row kSearchPageSize.
void LibHomeController::dreloRefreshTableFootDidTriggerRefresh(DreloRefreshTableFootView* /*view*/)
{
    if (!setUtil::canConnectNet()) {
        performAfter("reSetRefreshFoot", 0.5, [this] { reSetRefreshFoot(); });
        showOfflineNotice();
        return;
    }
    _reloading_f = true;
    onDisable();
    // The next page of the search that is showing, whatever the field holds now.
    requestSearchPage(_curPageIndex * kSearchPageSize);
    hiddeLoad_anyway();
}

// --- Replies
// -------------------------------------------------------------------------------------------------

void LibHomeController::replyHotTags(CMDHelper* helper, const fnd::Value& data)
{
    // A reply counts only if it comes from the request now held. One from a replaced or ended
    // request is cancelled and changes nothing on screen.
    if (!helper || helper != _cmdHotTag.get()) {
        if (helper)
            helper->cancelConnect();
        return;
    }
    if (data.isDictionary() && data["code"].intValue() == 1) {
        Global::trackEvent("铃声搜索成功", "", "用户输入");
        // An empty list leaves _hotTags empty, so requestHotTags will ask again at the next
        // opening. The tags already drawn are then left in place.
        _hotTags = RecommendInfo::getListAppJson(data["data"]["list"]);
        if (!_hotTags.empty()) {
            std::vector<std::string> words;
            for (const auto& tag : _hotTags)
                words.push_back(tag->rName().value_or(""));
            _hotTagCreate->doCreateWithArr(words, *scrollSearch);
        }
    } else {
        const fnd::Value& msg = data["msg"];
        Global::trackEvent("铃声搜索失败",
            fnd::format("%@+%@", _curSearchText, msg.isString() ? msg.stringValue() : std::string("(null)")),
            "用户输入");
    }
    // Frees the slot, without which requestHotTags would see a request still running and never
    // send another. The helper may be destroyed here, so it is not used afterwards.
    endRequest(_cmdHotTag);
    reSetRefreshHeader();
    // Null data means that nothing usable came back and gets the failure notice. A reply with
    // another code just hides the notice.
    if (data.isNull())
        showLoading(false, fnd::L("热门标签加载失败"), true);
    else
        hiddeLoad_anyway();
}

void LibHomeController::replySearch(CMDHelper* helper, const fnd::Value& data)
{
    if (!helper || helper != _cmdSearch.get()) {
        if (helper)
            helper->cancelConnect();
        return;
    }
    // A failed reply skips this block: the rows and _curPageIndex stay, so the next pull-up asks
    // for the same page again.
    if (data.isDictionary() && data["code"].intValue() == 1) {
        const fnd::Value& body = data["data"];
        auto rows = TrackInfo::getListRingJson(body["list"]);
        _totalCount = body["total_count"].intValue();
        noResultsLabel->setHidden(_totalCount != 0);
        // Only a first page replaces the list. The cell menu and the player are let go before the
        // rows they belong to.
        if (_curPageIndex == 0) {
            doRemoveCellMenu();
            PlayUtil::stop();
            PlayUtil::clearPlayTrk();
            _listData.clear();
        }
        _listData.insert(_listData.end(), rows.begin(), rows.end());
        const std::int32_t category = Global::getCurrentSetupCategory();
        // Categories 1 to 3 are passed on and anything else becomes 0: 2 gives 2, 5 gives 0. It is
        // set on rows of earlier pages too, and menu rows are skipped.
        const std::int32_t ringType = category >= 1 && category <= 3 ? category : 0;
        for (const auto& row : _listData)
            if (!row->isMenu())
                row->setRingType(ringType);
        // From here the index equals the number of pages received. With 45 hits and, say, 20 to a
        // page, two pages cover 40 and more remain; three cover 60 and the list is complete.
        ++_curPageIndex;
        _haveMoreData = _curPageIndex * kSearchPageSize < _totalCount;
        resetRefreshFootView(_haveMoreData);
        baseTableView->reloadData();
    }
    // Every end of a search request gives the field and the footer back.
    endRequest(_cmdSearch);
    reSetRefreshFoot();
    onEnable();
}
