/*
 * Shows a list of recommended apps under a pull-to-refresh header. CMDCallback replaces listData
 * from an "I.0.6" reply and reloads the table, whose cells learn from the system whether an app is
 * installed. _reloading_h is the state the header asks for; reSetRefreshHeader lowers it and
 * closes the header, and the paths that end a refresh go through it. The scroll callbacks have to
 * be passed on, because the header sees the pull through them.
 */
#include "pages/more/MoreAppController.h"

#include "cells/UCMoreCell.h"
#include "model/RecommendInfo.h"
#include "network/CMDHelper.h"
#include "network/setUtil.h"

#include "foundation/Bundle.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Label.h"

namespace {

const ui::Rect kTableFrame {0, 50, 320, 410};

ui::Color rgb(int r, int g, int b)
{
    return ui::Color::rgba(r / 255.0, g / 255.0, b / 255.0);
}

} // namespace

std::shared_ptr<ui::View> MoreAppController::buildInterface()
{
    auto root = ui::View::create({0, 0, 320, 460});
    root->addSubview(makeTopBar(fnd::L("更多应用")));
    tableViewApp = ui::TableView::create(kTableFrame);
    tableViewApp->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    root->addSubview(tableViewApp);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Removes the actions the button already has, so that a tap runs btnBackClick alone. That
    // method ends in popBack itself, and an earlier action left in place would run as well.
    btnBack->removeTarget(nullptr, ui::ControlEvent::TouchUpInside);
    btnBack->addTarget(
        this,
        [weak](ui::Control* sender) {
            if (auto page = std::dynamic_pointer_cast<MoreAppController>(weak.lock()))
                page->btnBackClick(sender);
        },
        ui::ControlEvent::TouchUpInside);
    return root;
}

void MoreAppController::viewDidLoad()
{
    PageBase::viewDidLoad();
    tableViewApp->setDataSource(selfAs<ui::TableViewDataSource>());
    tableViewApp->setDelegate(selfAs<ui::TableViewDelegate>());
    makeRefreshHeader(*tableViewApp);
    // One unit more than the 410 of the table's frame, so the content counts as taller than the
    // view before any row is loaded.
    tableViewApp->setContentSize({320, 411});
    tableViewApp->reloadData();
}

void MoreAppController::endRequest()
{
    // The move empties _cmdRecom before the cancel, so code reached from cancelConnect already
    // finds no running request. The local pointer keeps the request alive until the call returns,
    // and a second endRequest does nothing.
    if (auto request = std::move(_cmdRecom))
        request->cancelConnect();
}

void MoreAppController::btnBackClick(ui::Control* sender)
{
    // A running request is ended and the header closed before the page goes; without one the tap
    // simply pops the page.
    if (_cmdRecom) {
        endRequest();
        reSetRefreshHeader();
    }
    popBack(sender);
}

void MoreAppController::CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd)
{
    if (cmd == "record_point_upload") {
        PageBase::CMDCallback(helper, data, cmd);
        return;
    }
    if (cmd == "I.0.6") {
        if (_cmdRecom.get() == helper)
            _cmdRecom.reset();
        if (data["code"].intValue() == 1) {
            // "data" may be absent or not a dictionary; an empty value is then passed on instead
            // of following a null pointer or indexing the wrong kind of value.
            const fnd::Value* body = data.find("data");
            listData = RecommendInfo::getListAppJson(
                body && body->isDictionary() ? (*body)["list"] : fnd::Value());
            // Has to follow the assignment, since the row count and the cells are both read from
            // listData.
            tableViewApp->reloadData();
            reSetRefreshHeader();
        }
    }
    if (helper)
        helper->cancelConnect();
}

// --- Pull to refresh
// ----------------------------------------------------------------------------------------

void MoreAppController::dreloRefreshTableHeaderDidTriggerRefresh(DreloRefreshTableHeaderView* /*view*/)
{
    if (setUtil::canConnectNet()) {
        // The flag is up just for the length of this branch: an older request and its notice are
        // cleared, then reSetRefreshHeader lowers it again.
        _reloading_h = true;
        if (_cmdRecom) {
            hiddeLoad_anyway();
            endRequest();
        }
        hiddeLoad_anyway();
        // Nothing is asked of the service, so there is nothing to wait for.
        reSetRefreshHeader();
    } else {
        // Offline the flag is not raised, but the pulled header still has to be closed; that
        // happens half a second later while the notice is shown.
        performAfter("reSetRefreshHeader", 0.5, [this] { reSetRefreshHeader(); });
        showLoading(false, fnd::L("当前处于离线状态"), true);
    }
}

bool MoreAppController::dreloRefreshTableHeaderDataSourceIsLoading(DreloRefreshTableHeaderView* /*view*/)
{
    return _reloading_h;
}

void MoreAppController::reSetRefreshHeader()
{
    // Lowered before the header is told, so that a header asking
    // dreloRefreshTableHeaderDataSourceIsLoading during the call hears that loading is over. The
    // check below lets this run before the header or the table exists.
    _reloading_h = false;
    if (_refTableH && tableViewApp)
        _refTableH->dreloRefreshScrollViewDataSourceDidFinishedLoading(*tableViewApp);
}

// --- The table ---------------------------------------------------------------------------------------------

int MoreAppController::numberOfRowsInSection(ui::TableView&, int)
{
    return static_cast<int>(listData.size());
}

std::shared_ptr<ui::TableViewCell> MoreAppController::cellForRowAtIndexPath(
    ui::TableView& table, ui::IndexPath path)
{
    auto cell = std::dynamic_pointer_cast<UCMoreCell>(
        table.dequeueReusableCellWithIdentifier(UCMoreCell::kIdentifier));
    if (!cell)
        cell = UCMoreCell::create();
    // Made for reused cells as well, sized to the bounds the cell has at this moment.
    auto selected = ui::View::create(cell->bounds());
    selected->setBackgroundColor(rgb(4, 166, 192));
    cell->setSelectedBackgroundView(std::move(selected));
    // at() throws on a row outside the list, so the table has to be reloaded whenever listData
    // changes.
    const auto& product = listData.at(static_cast<std::size_t>(path.row));
    const std::string uuid = product->rUuid().value_or("");
    // The uuid is passed as a URL: an app counts as installed when the system can open it. An
    // empty one is not asked about and counts as not installed.
    const bool installed = !uuid.empty() && ui::Application::shared().canOpenURL(uuid);
    cell->bindProduct(product);
    cell->bindData(product->rName().value_or(""), installed);
    return cell;
}

std::optional<double> MoreAppController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath)
{
    return 50;
}

void MoreAppController::willDisplayCell(ui::TableView&, ui::TableViewCell& cell, ui::IndexPath path)
{
    // Even rows are white and odd ones grey. Set here from the row number, so a reused cell does
    // not keep the stripe of its former row.
    cell.setBackgroundColor(path.row % 2 == 0 ? ui::Color::whiteColor() : rgb(241, 241, 242));
}

void MoreAppController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path)
{
    table.deselectRowAtIndexPath(path, false);
}

void MoreAppController::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    if (_refTableH)
        _refTableH->dreloRefreshScrollViewDidScroll(scrollView);
}

void MoreAppController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool /*willDecelerate*/)
{
    // The release is reported apart from the scrolling, so the header can tell a finished pull
    // from one still under the finger.
    if (_refTableH)
        _refTableH->dreloRefreshScrollViewDidEndDragging(scrollView);
}
