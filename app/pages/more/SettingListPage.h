#pragma once

// SettingListPage: what the settings hub and the settings page share: a grouped table of settings rows
// (UCSettingCell), kept as sections of row titles. The title alone tells a row what to show and do, and the
// pages find a row among the visible cells by that title.

#include "shell/PageBase.h"

#include "ui/TableView.h"

#include <memory>
#include <string>
#include <vector>

class UCSettingCell;

class SettingListPage : public PageBase, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    // Builds the sections of row titles.
    virtual void initSettingData() = 0;
    // The visible row named title binds its title again (the cache size is measured anew).
    void doLoadData();
    // The first visible row whose name is the title, or none.
    std::shared_ptr<UCSettingCell> visibleCellNamed(const std::string& title) const;
    const std::shared_ptr<ui::TableView>& tableViewSetting() const { return _tableViewSetting; }
    const std::vector<std::vector<std::string>>& sections() const { return _maSetting; }

    std::shared_ptr<ui::View> buildInterface() override;
    void viewDidLoad() override;

    int numberOfSections(ui::TableView& table) override;
    int numberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(
        ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void willDisplayCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;

protected:
    explicit SettingListPage(std::string title);
    const std::string& rowTitle(ui::IndexPath path) const;

    std::shared_ptr<ui::TableView> _tableViewSetting;
    std::vector<std::vector<std::string>> _maSetting;

private:
    std::string m_title;
};
