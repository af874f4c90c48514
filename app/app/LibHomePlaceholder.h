#pragma once

// LibHomePlaceholder: stands in the route to the online library home until that page is built. Besides the
// placeholder's notes it lists the categories of the current setup category, as the library home lists them,
// and a tap on one opens the library's one ring list for it, so the road from the home page to a ring runs.

#include "app/PlaceholderPage.h"

#include "ui/TableView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CMDHelper;
class RingListController;
class TrackInfo;

class LibHomePlaceholder : public PlaceholderPage,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate {
public:
    // ringList: the library's ring list, made on first use by its owner.
    explicit LibHomePlaceholder(std::function<std::shared_ptr<RingListController>()> ringList);
    ~LibHomePlaceholder() override;

    // Asks for the categories of the current setup category (again only when it changed).
    void doLoadData();
    void CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd) override;

    int numberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(
        ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override { return 50; }
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

protected:
    void buildBody(ui::View& root) override;
    double notesTop() const override { return 340; }

private:
    std::function<std::shared_ptr<RingListController>()> m_ringList;
    std::shared_ptr<ui::TableView> m_table;
    std::vector<std::shared_ptr<TrackInfo>> m_categories;
    std::shared_ptr<CMDHelper> m_request;
    std::int32_t m_category {0};
};
