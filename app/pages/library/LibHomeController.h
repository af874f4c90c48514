#pragma once

// LibHomeController: the entry page of the online catalogue for the current setup category (1 call
// ringtones, 2 SMS tones, 3 ring-back tones), one page for the whole run. Under the search bar it shows a
// carousel of recommendations (two a page, turning every 3 s) and the category list of the setup category;
// a category, or a recommendation that names a list, opens the library's one ring list. Touching the search
// field slides the bar up over the top bar and opens the search panel (LibHomeSearch.cpp): the hot tags,
// or the results of a search by text or tag, which act like any ring list (the base page's menu row,
// preview, download and setting).
//
// What is easy to get wrong:
//  - Requests are replaced, never stacked: a new request of a kind cancels the running one, and a reply that
//    is not the current request's is dropped, so a category switch shows only the new category's data.
//  - The carousel turns by delayed performs only, each asked for when the carousel comes to rest (at the end
//    of a turn's animation, of a deceleration, or of a drag without one) and cancelled by any scroll of the
//    carousel; the cancels name their selector, so the set-result display of the same page is left alone.
//    It never turns with fewer than two pages, and a turn pending for pages that were dropped goes with them.
//  - The page is the delegate of four scroll views (the carousel, the category table, the hot-tag panel and
//    the results); every scroll callback is routed by its sender.
//  - A recommendation opens an address only over http or https.
//  - The search field answers "may I begin editing" re-entrantly: the first touch opens the panel, which
//    makes the field first responder itself (the field then asks again and is let in), and refuses the touch.
//  - A pull-up asks for the next page of the search that is showing (_curSearchText), whatever the field
//    holds now; every end of a search request (reply, failure, cancel) ends the footer, enables the field
//    and hides the shared toast; closing the panel cancels its pending delayCall.
//
// Main thread only.

#include "pages/library/HotTagCreate.h"
#include "pages/ring/PageBaseAlert.h"

#include "controls/RecPlaceView.h"

#include "ui/TableView.h"
#include "ui/TextField.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Control;
class ImageView;
class Label;
class ScrollView;
} // namespace ui

class CMDHelper;
class RecommendInfo;
class RingListController;
class UIPicPageControl;

class LibHomeController : public PageBaseAlert,
                          public ui::TableViewDataSource,
                          public ui::TableViewDelegate,
                          public ui::TextFieldDelegate,
                          public HotTagCreateDelegate,
                          public RecPlaceViewDelegate {
public:
    using Recommend = std::shared_ptr<RecommendInfo>;

    static constexpr double kTurnDelay = 3.0;
    static constexpr double kPageWidth = 320;
    static constexpr double kCarouselHeight = 112;
    static constexpr double kDelayCall = 0.15;
    static constexpr std::int32_t kSearchPageSize = 20;

    LibHomeController();
    ~LibHomeController() override;

    // --- The library home (this file's .cpp) ---------------------------------------------------------------

    // Sets the page up for the current setup category and loads what is missing; the search panel closes.
    void doLoadData();
    std::shared_ptr<RingListController> ringListController() const { return _ringListController.lock(); }
    // The ring list the page opens (its owner keeps it).
    void setRingListController(const std::shared_ptr<RingListController>& list)
    {
        _ringListController = list;
    }

    // The carousel: its pages from the recommendations as received, and one turn.
    void showRecommends(std::vector<Recommend> recommends);
    void doAutoScrollRec();
    // A tile was tapped: the address, the ring list or the search it names.
    void Callback_RecOnItemClick(const Recommend& item) override;
    // The category list as received (kinds above 2 are dropped).
    void showCategories(const fnd::Value& list);
    // Only http and https addresses are opened for the service.
    static bool isWebAddress(const std::string& address);

    std::shared_ptr<ui::View> buildInterface() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void doSomething(const PageObject& object) override;
    void CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd) override;

    // Both tables: the category list (tableBody) and the search results (baseTableView).
    int numberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(
        ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void willDisplayCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    // Every scroll view of the page, routed by sender.
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) override;

    // The player's reports go to the row of the playing ring among the results.
    void OnPlay(const std::shared_ptr<TrackInfo>& track) override;
    void OnStateChange(bool isPlaying) override;
    void OnEnd(const std::shared_ptr<TrackInfo>& track) override;
    void OnUpdateProgress(double duration, double currentValue) override;
    void OnPlayFinished(const std::shared_ptr<TrackInfo>& track) override;

    // --- The search (LibHomeSearch.cpp) --------------------------------------------------------------------

    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    bool shouldChangeCharactersInRange(
        ui::TextField& field, ui::Range range, std::string_view replacement) override;
    void doShowSearchView();
    void delayCall();
    void changePanel();
    // Searches _curSearchText.
    void doSearch();
    void doSearchWith(const std::string& text);
    void onCancelClick(ui::Control* sender);
    void onClearClick(ui::Control* sender);
    void doHideSearchView();
    // Closes the panel at once (only while it is shown).
    void doClearSearchView();
    void onEnable();
    void onDisable();
    void OnScrollBgClick(ui::Control* sender);
    void CallBackOnItemClick(const std::string& word) override;
    void CallBackOnLoadFinished(double contentHeight) override;
    void resetRefreshFootView(bool haveMoreData) override;
    void reSetRefreshHeader() override;
    void reSetRefreshFoot() override;
    void dreloRefreshTableHeaderDidTriggerRefresh(DreloRefreshTableHeaderView* view) override;
    void dreloRefreshTableFootDidTriggerRefresh(DreloRefreshTableFootView* view) override;
    bool isSearchViewShown() const;

    // --- Fields of the library home ------------------------------------------------------------------------

    std::shared_ptr<ui::View> viewContent;
    std::shared_ptr<ui::View> viewTableHead;
    std::shared_ptr<ui::ScrollView> scrollRec;
    std::shared_ptr<UIPicPageControl> pageControl;
    std::shared_ptr<ui::TableView> tableBody;
    std::shared_ptr<ui::Label> infoLabel;
    std::vector<std::shared_ptr<TrackInfo>> _listLibData;
    std::vector<Recommend> _recsArr;
    std::int32_t _curPageIdx {0};
    std::string strRestype;
    std::string strPosition;
    std::int32_t childobjtype {-1};
    std::shared_ptr<CMDHelper> _cmdRecs;
    std::shared_ptr<CMDHelper> _cmdChannel;

    // --- Fields of the search ------------------------------------------------------------------------------

    std::shared_ptr<ui::View> viewSearchBar;
    std::shared_ptr<ui::View> viewSearchInput;
    std::shared_ptr<ui::ImageView> imgSearch_l;
    std::shared_ptr<ui::ImageView> imgSearch_m;
    std::shared_ptr<ui::ImageView> imgSearch_r;
    std::shared_ptr<ui::View> viewSearch;
    std::shared_ptr<ui::ScrollView> scrollSearch;
    std::shared_ptr<ui::Control> _controlBg;
    std::shared_ptr<HotTagCreate> _hotTagCreate;
    std::vector<Recommend> _hotTags;
    std::string _curSearchText;
    bool isFirstBeginEditing {true};
    std::shared_ptr<CMDHelper> _cmdHotTag;
    std::shared_ptr<CMDHelper> _cmdSearch;
    std::shared_ptr<ui::Label> noResultsLabel;
    // A search is to run as soon as the panel has opened.
    bool _hasSearch {false};
    // True while the panel shows the results, false while it shows the hot tags.
    bool _onTagsPanel {false};

protected:
    std::int32_t entryTypeForRoutes() const override { return 1; }

private:
    // The library home's half.
    void buildSearchBar(ui::View& content);
    void buildSearchPanel();
    void setCategoryFields(std::int32_t category);
    void dropRecommends();
    void armAutoScroll();
    void carouselDidScroll();
    void openRingList(const std::shared_ptr<TrackInfo>& node, const std::string& title);
    void replyCategories(CMDHelper* helper, const fnd::Value& data);
    void replyRecommends(CMDHelper* helper, const fnd::Value& data);
    std::shared_ptr<ui::TableViewCell> resultCell(ui::TableView& table, ui::IndexPath path);

    // The search's half.
    enum class Geometry { Closed, Open };
    void applySearchGeometry(Geometry geometry);
    void fadeContent(const char* key);
    // A search of _curSearchText from page 0, the panel on the results.
    void startSearch();
    void requestSearchPage(std::int32_t start);
    void requestHotTags();
    void cancelSearchRequests();
    void emptyResults();
    void removeSearchPanels();
    void replyHotTags(CMDHelper* helper, const fnd::Value& data);
    void replySearch(CMDHelper* helper, const fnd::Value& data);
    void showOfflineNotice();

    std::weak_ptr<RingListController> _ringListController;
    std::int32_t m_loadedCategory {-1};
};
