#pragma once

// MoreAppController: the other-apps page, rows of UCMoreCell under the base page's pull-to-refresh header.
// Its list is filled by a reply of the service name "I.0.6"; a pull sends nothing (no command asks for that
// list), so the header goes back to rest at once, or half a second later with the offline notice.

#include "shell/PageBase.h"

#include "ui/TableView.h"

#include <memory>
#include <vector>

class CMDHelper;
class RecommendInfo;

class MoreAppController : public PageBase, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    std::shared_ptr<ui::View> buildInterface() override;
    void viewDidLoad() override;
    void loadData() { }
    // Ends a running request and its loading state, then leaves the page.
    void btnBackClick(ui::Control* sender);
    void CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd) override;
    void reSetRefreshHeader() override;
    void dreloRefreshTableHeaderDidTriggerRefresh(DreloRefreshTableHeaderView* view) override;
    bool dreloRefreshTableHeaderDataSourceIsLoading(DreloRefreshTableHeaderView* view) override;

    int numberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(
        ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void willDisplayCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

    std::shared_ptr<ui::TableView> tableViewApp;
    std::vector<std::shared_ptr<RecommendInfo>> listData;
    // The running request, whose "I.0.6" reply fills the list.
    std::shared_ptr<CMDHelper> _cmdRecom;

private:
    void endRequest();
};
