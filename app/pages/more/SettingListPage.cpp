/*
 * Builds a grouped table from _maSetting, a list of sections that each hold row titles, which a
 * subclass fills in initSettingData. viewDidLoad calls that before it gives the table its data
 * source and delegate, so the reload at its end already sees the rows. A cell is bound by its
 * title alone and learns its place in the section just before it is displayed.
 */
#include "pages/more/SettingListPage.h"

#include "cells/UCSettingCell.h"

#include "foundation/Bundle.h"
#include "ui/Label.h"

SettingListPage::SettingListPage(std::string title)
    : m_title(std::move(title))
{
}

std::shared_ptr<ui::View> SettingListPage::buildInterface()
{
    auto root = ui::View::create({0, 0, 320, 460});
    root->addSubview(makeTopBar(fnd::L(m_title)));
    _tableViewSetting = ui::TableView::create({10, 50, 300, 410}, ui::TableViewStyle::Grouped);
    _tableViewSetting->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    root->addSubview(_tableViewSetting);
    return root;
}

void SettingListPage::viewDidLoad()
{
    PageBase::viewDidLoad();
    // Virtual, so it is called here rather than in the constructor, where the subclass part does
    // not exist yet.
    initSettingData();
    lblTopTitle->setText(fnd::L(m_title));
    _tableViewSetting->setBackgroundColor(ui::Color::clear());
    _tableViewSetting->setDataSource(selfAs<ui::TableViewDataSource>());
    _tableViewSetting->setDelegate(selfAs<ui::TableViewDelegate>());
    _tableViewSetting->reloadData();
}

const std::string& SettingListPage::rowTitle(ui::IndexPath path) const
{
    // at() throws std::out_of_range for a path outside the sections.
    return _maSetting.at(static_cast<std::size_t>(path.section)).at(static_cast<std::size_t>(path.row));
}

int SettingListPage::numberOfSections(ui::TableView&)
{
    return static_cast<int>(_maSetting.size());
}

int SettingListPage::numberOfRowsInSection(ui::TableView&, int section)
{
    // Checked before the cast, which would turn -1 into a huge index.
    if (section < 0 || section >= static_cast<int>(_maSetting.size()))
        return 0;
    return static_cast<int>(_maSetting[static_cast<std::size_t>(section)].size());
}

std::shared_ptr<ui::TableViewCell> SettingListPage::cellForRowAtIndexPath(
    ui::TableView& table, ui::IndexPath path)
{
    auto cell = std::dynamic_pointer_cast<UCSettingCell>(
        table.dequeueReusableCellWithIdentifier(UCSettingCell::kIdentifier));
    if (!cell)
        cell = UCSettingCell::create();
    cell->bindData(rowTitle(path));
    return cell;
}

std::optional<double> SettingListPage::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath)
{
    return 44;
}

void SettingListPage::willDisplayCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path)
{
    // The second argument is the index of the section's last row: 2 for three rows.
    if (auto* setting = dynamic_cast<UCSettingCell*>(&cell))
        setting->configureForData(path, numberOfRowsInSection(table, path.section) - 1);
}

std::shared_ptr<UCSettingCell> SettingListPage::visibleCellNamed(const std::string& title) const
{
    if (!_tableViewSetting)
        return nullptr;
    // Names are compared in their translated form, so the title is translated first.
    const std::string name = fnd::L(title);
    for (const auto& cell : _tableViewSetting->visibleCells())
        if (auto setting = std::dynamic_pointer_cast<UCSettingCell>(cell);
            setting && setting->getName() == name)
            return setting;
    return nullptr;
}

void SettingListPage::doLoadData()
{
    if (auto cell = visibleCellNamed("缓存文件"))
        cell->bindData("缓存文件");
}
