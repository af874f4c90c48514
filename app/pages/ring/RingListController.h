#pragma once

// RingListController: the rings of one catalogue node, 20 a page, sorted by "最热" or "最新" through the
// sort tab above the table; pull down reloads page 0, pull up asks for the next page. A tap on a ring opens
// the action menu row and plays the ring (PageBaseAlert); a tap on a sub-category opens a child list of
// that node. Three kinds exist: the library home's one list, reused for every category it opens; child
// lists, made and pushed by a list; and lists opened from a server message.
//
// What is easy to get wrong: binding the node that is already loaded changes nothing (its scroll position,
// pages and menu stay); a reply that is not the running request's is dropped; leaving the page cancels the
// running request, so nothing reaches a hidden page.

#include "pages/ring/CrbtOrderTabView.h"
#include "pages/ring/PageBaseAlert.h"

#include "ui/TableView.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ui {
class Label;
} // namespace ui

class CMDHelper;

class RingListController : public PageBaseAlert,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate,
                           public CrbtOrderTabViewDelegate {
public:
    static constexpr std::int32_t kPageSize = 20;

    // initWithParent: the list that makes this child list (none for the library home's list).
    explicit RingListController(std::weak_ptr<RingListController> parent = {});
    ~RingListController() override;

    // lblTopDesc shows the text.
    void setNavTitle(const std::string& text);
    // The child list this list made last goes.
    void childDestroy();
    // A category's top list: the title of its setup category, then bindData.
    void bindData(const Track& node, std::int32_t setupCategory);
    // Binds a node and loads its page 0 (nothing happens for the node already loaded and not empty).
    void bindData(const Track& node);
    // Requests page 0.
    void getData();
    // The back action of a child list: ends the request, tells the parent, then leaves.
    void buttonBackClick(ui::Control* sender);

    bool hasRelease() const { return _hasRelease; }
    void setHasRelease(bool release) { _hasRelease = release; }

    // --- The page ----------------------------------------------------------------------------------------

    std::shared_ptr<ui::View> buildInterface() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void popBack(ui::Control* sender) override;
    void popHome(ui::Control* sender) override;
    void doSomething(const PageObject& object) override;
    void doSetDisableCell(bool disable) override;
    void resetRefreshFootView(bool haveMoreData) override;
    void reSetRefreshHeader() override;
    void reSetRefreshFoot() override;
    void CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd) override;

    // --- The table -----------------------------------------------------------------------------------------

    int numberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(
        ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void willDisplayCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

    // --- Pull to refresh, sort, player -----------------------------------------------------------------

    void dreloRefreshTableHeaderDidTriggerRefresh(DreloRefreshTableHeaderView* view) override;
    void dreloRefreshTableFootDidTriggerRefresh(DreloRefreshTableFootView* view) override;
    void Callback_onCrbtOrderTabVieItemClick(int tag, const std::string& tabName) override;
    void OnPlay(const std::shared_ptr<TrackInfo>& track) override;
    void OnStateChange(bool isPlaying) override;
    void OnEnd(const std::shared_ptr<TrackInfo>& track) override;
    void OnUpdateProgress(double duration, double currentValue) override;
    void OnPlayFinished(const std::shared_ptr<TrackInfo>& track) override;

    // --- Fields ------------------------------------------------------------------------------------------

    std::shared_ptr<ui::View> viewNoData;
    std::shared_ptr<ui::Label> infoLabel;
    std::int32_t _lastObjId {0};
    Track _trk;
    // The object type of every request: the setup category for a list bound with one, else 0.
    std::int32_t childobjtype {0};
    std::shared_ptr<CMDHelper> _cmdRing;
    bool _hasRelease {false};
    std::weak_ptr<RingListController> _parentListController;
    std::shared_ptr<RingListController> _childListController;
    std::shared_ptr<CrbtOrderTabView> _tabViewInTable;
    // 1 hot, 2 new (the request's toptype).
    std::int32_t _curIndex {1};

protected:
    std::int32_t entryTypeForRoutes() const override { return 2; }

private:
    // Asks for the page at the index (0 the first) of the bound node.
    void requestPage(std::int32_t pageIndex);
    void cancelRequest();
    // Empties the list (stopping a preview of its menu) and shows it.
    void emptyList();
    void showInfo(const char* text);
    void openChildList(const Track& node);
    void reportPageView();
};
