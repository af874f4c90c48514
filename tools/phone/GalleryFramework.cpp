// Gallery shots of the page framework: the ring rows (playing, downloaded, with the action menu row open,
// while a ring downloads), the faces of the action menu row, the pull-to-refresh header and footer in each
// state, the small rows, and the completion box.

#include "Gallery.h"
#include "GalleryRings.h"

#include "cells/PlainCells.h"
#include "cells/PlayerSeam.h"
#include "cells/UCTrackCell.h"
#include "controls/ZELCellMenu.h"
#include "downloads/DownList.h"
#include "model/Global.h"
#include "model/TrackInfo.h"
#include "shell/PageBase.h"

#include "foundation/Bundle.h"
#include "foundation/Files.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/TableView.h"
#include "ui/TestDriver.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Adds the fields the framework's rows need on top of the shared gallery ring. The cid simply
// repeats the id.
std::shared_ptr<TrackInfo> ring(std::int32_t id, const char* name, const char* seconds, const char* kb,
    const char* downloads, const char* listens, std::int32_t ringType = 0)
{
    auto t = galleryRing(id, name, seconds, kb, downloads, listens, ringType);
    t->setCid(id);
    t->setTrkReleaseTime(std::string("2012-06-18"));
    return t;
}

// Twelve rings of 50 points make 600 points of rows against a table 410 high, so the list really
// scrolls, which the footer shots depend on. The first four carry ring types 1 and 2; the others
// keep the default 0.
std::vector<std::shared_ptr<TrackInfo>> someRings()
{
    return {
        ring(101, "夏夜微风", "32", "512", "1288", "5630", 1),
        ring(102, "海边的清晨，钢琴与海浪的二重奏（完整版）", "45", "1536", "976", "3120", 1),
        ring(103, "新年快乐", "28", "420", "2210", "8044", 2),
        ring(104, "清脆短信提示音", "6", "48", "730", "1902", 2),
        ring(105, "江南小调", "40", "1024", "455", "1320"),
        ring(106, "晨曦鸟鸣", "30", "610", "318", "905"),
        ring(107, "雨后的街道", "38", "890", "260", "811"),
        ring(108, "老唱片", "41", "960", "199", "640"),
        ring(109, "星空下的约定", "36", "780", "150", "502"),
        ring(110, "童年的风车", "33", "700", "122", "410"),
        ring(111, "远方来信", "29", "560", "98", "350"),
        ring(112, "夜曲", "44", "1100", "76", "288"),
    };
}

// A ring list as the list pages build it: the top bar, a table of ring rows with at most one menu row,
// and the pull-to-refresh views.
class GalleryRingList : public PageBase, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    // The bar's 50 points and the table's 410 add up to the page's 460. The table gets its data
    // source and delegate later, in viewDidLoad.
    std::shared_ptr<ui::View> buildInterface() override
    {
        auto view = ui::View::create({0, 0, 320, 460});
        view->addSubview(makeTopBar(fnd::L("铃声列表")));
        lblTopDesc->setText(fnd::L("来电铃声"));
        table = ui::TableView::create({0, 50, 320, 410});
        table->setBackgroundColor(ui::Color::clear());
        view->addSubview(table);
        return view;
    }
    void viewDidLoad() override
    {
        PageBase::viewDidLoad();
        table->setDataSource(selfAs<ui::TableViewDataSource>());
        table->setDelegate(selfAs<ui::TableViewDelegate>());
    }

    int numberOfRowsInSection(ui::TableView&, int) override { return int(_listData.size()); }
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, ui::IndexPath p) override
    {
        // The 40 points match the frame the menu is given in its cell. The 50 points are also what
        // pulledFooter multiplies by to find the end of the list.
        return _listData[std::size_t(p.row)]->isMenu() ? 40.0 : 50.0;
    }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& t, ui::IndexPath p) override
    {
        const auto& trk = _listData[std::size_t(p.row)];
        if (trk->isMenu()) {
            auto cell = ui::TableViewCell::create();
            cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
            // The member holds the menu made last, so shots can reach it after the table has built
            // the row. It is null until then, and a list should hold only one menu row, or the
            // earlier menu would be lost to the shot.
            menu = ZELCellMenu::initWithFrame({0, 0, 320, 40});
            menu->initRingtoneViewWithOnline();
            menu->showMenuAnimated(false);
            cell->contentView()->addSubview(menu);
            return cell;
        }
        auto cell = getCellWithType(trk->type(), t);
        // Local rows are bound by a method that only UCTrackCell has, so in that mode
        // getCellWithType must return one for every ring in the list.
        if (local)
            std::static_pointer_cast<UCTrackCell>(cell)->bindData2(trk, p.row);
        else
            cell->bindData(trk, p.row);
        return cell;
    }
    // The base class follows the pull through these two forwards; without them the header and
    // footer would never hear of the finger's movement or its release.
    void scrollViewDidScroll(ui::ScrollView& s) override { refreshScrollViewDidScroll(s); }
    void scrollViewDidEndDragging(ui::ScrollView& s, bool) override { refreshScrollViewDidEndDragging(s); }
    void dreloRefreshTableHeaderDidTriggerRefresh(DreloRefreshTableHeaderView*) override
    {
        // Only the flag is raised and no load is started, so nothing here ends the loading state
        // before the picture is drawn.
        _reloading_h = true;
    }
    void dreloRefreshTableFootDidTriggerRefresh(DreloRefreshTableFootView*) override { _reloading_f = true; }

    // Gives null when the row has no cell at the moment or is the menu row, whose cell is a plain
    // one. The pointer owns nothing and lasts only while the table holds the cell, so it is meant
    // for use at once.
    UCTrackCell* rowCell(int row)
    {
        return dynamic_cast<UCTrackCell*>(table->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)).get());
    }

    std::shared_ptr<ui::TableView> table;
    std::shared_ptr<ZELCellMenu> menu;
    // Read each time a row is built, so it has to be set before the table loads its rows.
    bool local {false};
};

// Shows a page of online rows. The rows go in before the view is made, and the reload comes once
// the view has its final frame in the window, so callers can ask for row cells and the menu right
// after it returns.
std::shared_ptr<GalleryRingList> showList(GalleryStage& stage, std::vector<std::shared_ptr<TrackInfo>> rows)
{
    auto page = std::make_shared<GalleryRingList>();
    page->_listData = std::move(rows);
    auto view = page->view();
    view->setFrame({0, 20, 320, 460});
    stage.window->addSubview(view);
    page->table->reloadData();
    return stage.keep(page);
}

void markDownloaded(const TrackInfo& trk)
{
    const std::string path = DownList::getTrackPath(trk);
    // The folder is the path up to its last slash, so "a/b/101" gives "a/b". It is made first
    // because a write does not create missing folders by itself.
    fnd::files::createDirectories(path.substr(0, path.rfind('/')));
    fnd::files::write(path, std::string_view("ring"));
}

std::shared_ptr<TrackInfo> menuRow()
{
    auto menu = std::make_shared<TrackInfo>();
    menu->setIsMenu(true);
    return menu;
}

// --- Shots
// ----------------------------------------------------------------------------------------------------

void trackRows(GalleryStage& stage)
{
    Global::setSetupCategory(1);
    auto rings = someRings();
    // These indexes count before the menu row goes in. They are rings 103 and 105, which end up in
    // rows 3 and 5 once the menu takes row 2.
    markDownloaded(*rings[2]);
    markDownloaded(*rings[4]);
    // The first ring plays a third of the way; the second has its menu row open under it.
    PlayerSeam::install(std::make_shared<GalleryStillPlayer>(101));
    rings.insert(rings.begin() + 2, menuRow());
    auto page = showList(stage, rings);
    // Row 0 is ring 101, the same id the still player was given, so the progress lands on the ring
    // that counts as playing.
    page->rowCell(0)->updatePlayProgress(0.35f);
    page->rowCell(1)->doShowMenuImage();
    stage.advance(1.0);
}

void trackRowsDownloading(GalleryStage& stage)
{
    Global::setSetupCategory(1);
    auto rings = someRings();
    // The menu row is at index 2, under ring 102. Two 50-point rows put it 100 points down the
    // table, well inside the visible part, so its cell is built and the menu exists when it is
    // used below.
    rings.insert(rings.begin() + 2, menuRow());
    auto page = showList(stage, rings);
    page->menu->showDownAnimated(false);
    page->menu->setProVal(0.42f);
    page->rowCell(1)->doShowMenuImage();
    // The visible cells include the menu row's plain cell. The cast gives null for it, so only the
    // rings are masked and the menu stays clear.
    for (auto& cell : page->table->visibleCells())
        if (auto* row = dynamic_cast<UCTrackCell*>(cell.get()))
            row->doShowMaskView();
    stage.advance(1.0);
}

void localRows(GalleryStage& stage)
{
    Global::setSetupCategory(2);
    auto rings = someRings();
    // All the rings lose their first play time and get an added date; then ring 0 alone is given
    // the other kind of play time, so the list shows both cases.
    for (auto& r : rings) {
        r->setMp3playtime(std::nullopt);
        r->setTrkSaveTime(std::string("2012-07-02"));
    }
    rings[0]->setM4rplaytime(std::string("12"));
    // The steps of showList are repeated here because the local flag has to be set before the rows
    // are loaded, and showList makes its own page.
    auto page = std::make_shared<GalleryRingList>();
    page->local = true;
    page->_listData = rings;
    auto view = page->view();
    view->setFrame({0, 20, 320, 460});
    stage.window->addSubview(view);
    // The titles are set after view(), because building the interface writes the online titles
    // into the same labels.
    page->lblTopTitle->setText(fnd::L("本地铃声"));
    page->lblTopDesc->setText(fnd::L("短信铃声"));
    page->table->reloadData();
    stage.keep(page);
    stage.advance(1.0);
}

void menuFaces(GalleryStage& stage)
{
    auto& w = *stage.window;
    w.setBackgroundColor(ui::Color::patternImage(ui::Image::named("bg.png")));
    using Choose = void (ZELCellMenu::*)();
    // Each face is chosen by a different member function, so a table of member pointers lets one
    // loop make all four in the same way.
    const Choose faces[] = {&ZELCellMenu::initRingtoneViewWithOnline, &ZELCellMenu::initRingtoneViewWithLocal,
        &ZELCellMenu::initSMSViewWithOnline, &ZELCellMenu::initConfrimView};
    // Rows are 56 points apart: the four faces start at 30, 86, 142 and 198, the three download
    // faces at 254, 310 and 366. The last one ends at 406, inside the 480-point screen, so another
    // row would still fit.
    double y = 30;
    for (Choose choose : faces) {
        auto menu = ZELCellMenu::initWithFrame({0, y, 320, 40});
        (menu.get()->*choose)();
        menu->showMenuAnimated(false);
        w.addSubview(menu);
        y += 56;
    }
    for (float progress : {0.0f, 0.42f, 1.0f}) {
        auto menu = ZELCellMenu::initWithFrame({0, y, 320, 40});
        menu->initRingtoneViewWithOnline();
        menu->showMenuAnimated(false);
        menu->showDownAnimated(false);
        // At 0 no value is set, so the picture shows the download face just as showDownAnimated
        // leaves it.
        if (progress > 0)
            menu->setProVal(progress);
        w.addSubview(menu);
        y += 56;
    }
}

// A list pulled down by `pull` points with the finger still on it; released when `release` says so.
void pulledHeader(GalleryStage& stage, double pull, bool release)
{
    auto page = showList(stage, someRings());
    page->makeRefreshHeader(*page->table);
    ui::TestDriver finger;
    // The table covers the screen from y 70 to 480, so the finger lands 80 points below its top
    // edge, on the rows and not on the bar.
    ui::Point at {160, 150};
    finger.touchDown(at);
    // The way is cut into ten moves so that the list sees a drag and reports its scrolling along
    // the way. A pull of 45 moves 4.5 points a step and ends at y 195; one of 110 ends at 260.
    for (int step = 1; step <= 10; ++step)
        finger.touchMove({at.x, at.y + pull * step / 10});
    stage.advance(0.2);
    // Without the release the finger is still down when the clock stops, which is what holds the
    // list in its pulled position for the picture.
    if (release) {
        finger.touchUp();
        stage.advance(1.0);
    }
}

void headerNormal(GalleryStage& stage)
{
    pulledHeader(stage, 45, false);
}
void headerPulling(GalleryStage& stage)
{
    pulledHeader(stage, 110, false);
}
void headerLoading(GalleryStage& stage)
{
    pulledHeader(stage, 110, true);
}

// A list scrolled to its end and pulled up past it by `pull` points.
void pulledFooter(GalleryStage& stage, double pull, bool release)
{
    auto page = showList(stage, someRings());
    auto& table = *page->table;
    // The footer is placed by the height of the rows, 12 * 50 = 600. This holds only while the
    // list has no 40-point menu row.
    page->placeRefreshFoot(table, double(page->_listData.size()) * 50);
    // Starts the list at its very end, so the whole drag goes past it. With 600 points of content
    // and a table of 410 the offset is 190.
    table.setContentOffset({0, table.contentSize().height - table.bounds().height()});
    ui::TestDriver finger;
    ui::Point at {160, 400};
    finger.touchDown(at);
    // The same ten moves as for the header, but upwards: a pull of 80 goes 8 points a step, from y
    // 400 to 320.
    for (int step = 1; step <= 10; ++step)
        finger.touchMove({at.x, at.y - pull * step / 10});
    stage.advance(0.2);
    if (release) {
        finger.touchUp();
        stage.advance(1.0);
    }
}

void footerNormal(GalleryStage& stage)
{
    pulledFooter(stage, 30, false);
}
void footerPulling(GalleryStage& stage)
{
    pulledFooter(stage, 80, false);
}
void footerLoading(GalleryStage& stage)
{
    pulledFooter(stage, 80, true);
}

// The three small rows in a plain table.
class PlainRows : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    // One text row, one button row and two rows of the two-label kind. Their heights, 120 + 3 * 54
    // = 282, fit the 460-point table without scrolling.
    int numberOfRowsInSection(ui::TableView&, int) override { return 4; }
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, ui::IndexPath p) override
    {
        return p.row == 0 ? 120.0 : 54.0;
    }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, ui::IndexPath p) override
    {
        switch (p.row) {
        case 0: {
            auto cell = UCTextViewCell::create();
            cell->bindData(
                "换个铃音，换个心情。在线铃声库按分类、排行与搜索浏览，试听后即可设为来电铃声或短信铃声。");
            return cell;
        }
        case 1: {
            auto cell = UCButtonCell::create();
            // The size matches the row's height of 54 and is given before the binding, so the
            // button is laid out for the full row.
            cell->setFrame({0, 0, 320, 54});
            cell->bindData("意见反馈");
            return cell;
        }
        // Serves rows 2 and 3, which differ only in their two texts.
        default: {
            auto cell = UCMonthInfoCell::create();
            fnd::Dictionary info;
            info.insert_or_assign("name", p.row == 2 ? "本月下载：" : "本月试听：");
            info.insert_or_assign("info", p.row == 2 ? "12 首" : "46 次");
            cell->bindData(fnd::Value(std::move(info)));
            return cell;
        }
        }
    }
};

void plainCells(GalleryStage& stage)
{
    // The table is drawn after this function returns, so the stage has to keep its data source and
    // delegate alive. The table itself is held by the window.
    auto rows = stage.keep(std::make_shared<PlainRows>());
    auto table = ui::TableView::create({0, 20, 320, 460});
    table->setDataSource(rows);
    table->setDelegate(rows);
    stage.window->addSubview(table);
    table->reloadData();
}

void completeBox(GalleryStage& stage)
{
    auto page = showList(stage, someRings());
    page->showComplete(fnd::L("已完成"));
    stage.advance(0.5);
}

} // namespace

RT_GALLERY_SHOT(
    "framework-track-rows", "ring rows: one playing, two downloaded, the menu row open", trackRows);
// The 42 % here is the 0.42 passed to the menu; the two have to be changed together.
RT_GALLERY_SHOT("framework-track-rows-downloading", "the menu row downloading at 42 %, the rows masked",
    trackRowsDownloading);
RT_GALLERY_SHOT("framework-local-rows", "local rows with their kinds and added dates", localRows);
RT_GALLERY_SHOT(
    "framework-menu-faces", "the four button faces and the download face at 0, 42, 100 %", menuFaces);
RT_GALLERY_SHOT("framework-pull-header-normal", "a list pulled down a little", headerNormal);
RT_GALLERY_SHOT("framework-pull-header-pulling", "a list pulled down past the threshold", headerPulling);
RT_GALLERY_SHOT(
    "framework-pull-header-loading", "a list released past the threshold: loading", headerLoading);
RT_GALLERY_SHOT("framework-pull-footer-normal", "a list pulled up a little past its end", footerNormal);
RT_GALLERY_SHOT("framework-pull-footer-pulling", "a list pulled up past the threshold", footerPulling);
RT_GALLERY_SHOT(
    "framework-pull-footer-loading", "a list released past the threshold: loading", footerLoading);
RT_GALLERY_SHOT("framework-plain-cells", "the text-view, button and two-label rows", plainCells);
RT_GALLERY_SHOT("framework-complete", "the completion box over a page", completeBox);
