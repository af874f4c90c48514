/*
 * Loads the categories for the current setup category into a table and opens the ring list for the
 * row that is tapped. doLoadData sends the request and keeps it in m_request; CMDCallback takes
 * only that request's answer, fills m_categories and reloads the table, which reads its rows from
 * there. A newer request or the destructor cancels one still waiting.
 */
#include "app/LibHomePlaceholder.h"

#include "model/Global.h"
#include "model/TrackInfo.h"
#include "network/CMDHelper.h"
#include "network/CMDs.h"
#include "pages/ring/RingListController.h"
#include "shell/IPush.h"

#include "foundation/Bundle.h"
#include "ui/Label.h"

LibHomePlaceholder::LibHomePlaceholder(std::function<std::shared_ptr<RingListController>()> ringList)
    : PlaceholderPage("LibHomeController", fnd::L("在线铃声"))
    , m_ringList(std::move(ringList))
{
}

LibHomePlaceholder::~LibHomePlaceholder()
{
    if (m_request)
        m_request->cancelConnect();
}

void LibHomePlaceholder::buildBody(ui::View& root)
{
    m_table = ui::TableView::create({0, 50, 320, 280});
    m_table->setBackgroundColor(ui::Color::rgba(0.945098, 0.945098, 0.949020, 1));
    root.addSubview(m_table);
}

void LibHomePlaceholder::doLoadData()
{
    // buildBody creates m_table, so the view is asked for before the table is used.
    view();
    m_table->setDataSource(selfAs<ui::TableViewDataSource>());
    m_table->setDelegate(selfAs<ui::TableViewDelegate>());
    const std::int32_t category = Global::getCurrentSetupCategory();
    // An empty list counts as not loaded, so after a failed or empty answer the next call asks
    // again even for the same category.
    if (category == m_category && !m_categories.empty())
        return;
    m_category = category;
    // The old rows go before the new request is sent, so a row of the former category cannot be
    // opened under the new one.
    m_categories.clear();
    m_table->reloadData();
    if (m_request)
        m_request->cancelConnect();
    // The library home's category list: the categories of setup category c are child objects c + 1.
    m_request = CMDs::CMD_get_partlist(
        selfAs<CMDDelegate>(), "-1", -1, 1, category + 1, -1, -1, 0, -1, false, true);
}

void LibHomePlaceholder::CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd)
{
    if (cmd != "get_partlist" || helper != m_request.get()) {
        PlaceholderPage::CMDCallback(helper, data, cmd);
        return;
    }
    // With any other answer the list stays empty, as doLoadData left it.
    if (data.isDictionary() && data["code"].intValue() == 1)
        m_categories = TrackInfo::getListRingJson(data["data"]["list"]);
    m_request->cancelConnect();
    m_request.reset();
    m_table->reloadData();
}

int LibHomePlaceholder::numberOfRowsInSection(ui::TableView&, int)
{
    return static_cast<int>(m_categories.size());
}

std::shared_ptr<ui::TableViewCell> LibHomePlaceholder::cellForRowAtIndexPath(
    ui::TableView& table, ui::IndexPath path)
{
    auto cell = table.dequeueReusableCellWithIdentifier("LibHomeCategory");
    if (!cell)
        cell = ui::TableViewCell::create(ui::TableViewCellStyle::Default, "LibHomeCategory");
    cell->textLabel()->setText(m_categories.at(path.row)->trkName().value_or(""));
    return cell;
}

void LibHomePlaceholder::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path)
{
    table.deselectRowAtIndexPath(path, false);
    const auto category = m_categories.at(path.row);
    // The owner may give no ring list, and then the tap does no more than deselect the row.
    auto list = m_ringList();
    if (!list)
        return;
    hiddeLoad_anyway();
    list->setParentController(shared_from_this());
    if (auto stack = _push())
        stack->doPushViewController(list, true);
    list->setNavTitle(category->trkName().value_or(""));
    // This is the category the rows were loaded for, which may differ by now from the one Global
    // holds.
    list->bindData(category, m_category);
}
