// Gallery shots of the ring pages: the ring list with its sort tab, a ring playing and the action menu row
// open, the list while a ring downloads, the restart offer after a setting, and the local library's two
// tabs (downloads in pick mode with the confirm face, recordings in manage mode with the clear-all button).

#include "Gallery.h"
#include "GalleryRings.h"

#include "pages/ring/LocalLibHomeController.h"
#include "pages/ring/LocalListController.h"
#include "pages/ring/RingListController.h"

#include "cells/PlayerSeam.h"
#include "cells/UCTrackCell.h"
#include "controls/ZELCellMenu.h"
#include "model/Global.h"
#include "model/LocalRecordManager.h"
#include "model/TrackInfo.h"

#include "foundation/Bundle.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TableView.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Adds fixed release and save dates to a shared gallery ring, so the rows don't change with the
// day the shots are taken.
std::shared_ptr<TrackInfo> ring(std::int32_t id, const char* name, const char* seconds, const char* kb,
    const char* downloads, const char* listens, std::int32_t ringType)
{
    auto t = galleryRing(id, name, seconds, kb, downloads, listens, ringType);
    t->setTrkReleaseTime(std::string("2023-07-10"));
    t->setTrkSaveTime(std::string("2023-08-02"));
    return t;
}

// The rings are listed by falling download count, from 5022 to 4533, to agree with the 最热 sort.
// The order also matters to the shots: ring 1026 has to stay second, because the playing shot
// works on row 1 and its player names that id.
std::vector<std::shared_ptr<TrackInfo>> hotRings()
{
    return {
        ring(1038, "情人节快乐", "5", "98", "5022", "15134", 1),
        ring(1026, "轻快口哨", "5", "74", "4994", "15038", 1),
        ring(1014, "落叶之舞", "5", "110", "4966", "14942", 1),
        ring(1002, "夏夜微风", "5", "86", "4938", "14846", 1),
        ring(1043, "老板来电", "5", "98", "4617", "13924", 1),
        ring(1031, "新春快乐", "5", "74", "4589", "13828", 1),
        ring(1019, "初雪", "6", "110", "4561", "13732", 1),
        ring(1007, "海边的信", "6", "86", "4533", "13636", 1),
    };
}

// The ring list as the library home shows it for "热门推荐", filled without asking the service.
std::shared_ptr<RingListController> ringList(GalleryStage& stage, bool menuOpen)
{
    Global::setSetupCategory(1);
    auto list = stage.keep(std::make_shared<RingListController>());
    auto view = list->view();
    view->setFrame({0, 20, 320, 460});
    stage.window->addSubview(view);
    list->viewDidAppear(false);
    // Titles and rows are set after viewDidAppear(), so they replace whatever the page put there
    // on appearing.
    list->lblTopTitle->setText(fnd::L("第一步：选取来电铃声"));
    list->setNavTitle(fnd::L("热门推荐"));
    list->_curSetupCategory = 1;
    list->_listData.clear();
    for (const auto& r : hotRings()) {
        list->_listData.push_back(r);
        // The size is 2 just after the second ring was added, so the menu row lands at index 2,
        // right under it: 1038, 1026, menu, 1014 and so on. The size never equals 2 again, so
        // there is one menu row at most.
        if (menuOpen && list->_listData.size() == 2) {
            auto menu = std::make_shared<TrackInfo>();
            menu->setIsMenu(true);
            list->_listData.push_back(std::move(menu));
            // Has to match the index of the menu row just added.
            list->_lastRowIdx = 2;
        }
    }
    list->_haveMoreData = true;
    // The rows were pushed into the vector behind the table's back, so the table must be told to
    // read them again before any cell is asked for.
    list->baseTableView->reloadData();
    list->resetRefreshFootView(true);
    return list;
}

// Null when the row has no cell or one of another class, such as a menu row may have, so callers
// test the result. The raw pointer owns nothing and relies on the table to keep the cell.
UCTrackCell* rowCell(RingListController& list, int row)
{
    return dynamic_cast<UCTrackCell*>(list.baseTableView->cellForRowAtIndexPath({0, row}).get());
}

void ringListPlaying(GalleryStage& stage)
{
    // Installed before the list is built, so that rows already find this player when they are
    // made. Its id 1026 is that of the ring in row 1.
    PlayerSeam::install(std::make_shared<GalleryStillPlayer>(1026));
    auto list = ringList(stage, true);
    if (auto* cell = rowCell(*list, 1)) {
        cell->doShowMenuImage();
        cell->OnStateChange();
        cell->updatePlayProgress(0.4f);
    }
    stage.advance(1.0);
}

void ringListDownloading(GalleryStage& stage)
{
    auto list = ringList(stage, true);
    if (auto* cell = rowCell(*list, 1))
        cell->doShowMenuImage();
    // No download runs: the rows are masked and the open menu is switched to its download face by
    // hand, then held at 42 %.
    list->doSetDisableCell(true);
    list->_zelCellMenu->showDownAnimated(false);
    list->_zelCellMenu->setProVal(0.42f);
    stage.advance(1.0);
}

void ringListRestartOffer(GalleryStage& stage)
{
    auto list = ringList(stage, false);
    // The page's completion step is called directly; no ring is set in this shot.
    list->delayCallOnSetCompleted();
    stage.advance(1.0);
}

// Puts the library on screen without loading it, because callers still have to choose the tab
// before they call doLoadData(). Records and edit state are prepared before this call.
std::shared_ptr<LocalLibHomeController> library(GalleryStage& stage)
{
    auto home = stage.keep(std::make_shared<LocalLibHomeController>());
    auto view = home->view();
    view->setFrame({0, 20, 320, 460});
    stage.window->addSubview(view);
    return home;
}

void localDownloadsPicking(GalleryStage& stage)
{
    // The records are static, so they are emptied both here and at the end; otherwise this shot
    // and the others would see each other's rings.
    LocalRecordManager::resetForTests();
    const auto rings = hotRings();
    for (const auto& r : rings)
        LocalRecordManager::doAddTrkDown(r);
    LocalRecordManager::doAddTrkDown(ring(1022, "水滴提示", "2", "40", "3318", "10006", 2));
    Global::setSetupCategory(1);
    Global::setEditRingtoneState(true);
    auto home = library(stage);
    home->doLoadData();
    // The menu row open under the second ring, as a tap leaves it (without the preview a tap starts).
    auto& list = *home->_localDownlist;
    auto menu = std::make_shared<TrackInfo>();
    menu->setIsMenu(true);
    // Inserting at begin() + 2 needs at least two loaded rows; the nine rings recorded above
    // supply them. The menu row gets index 2 and its ring stays at index 1, the row whose cell is
    // changed below.
    list._listData.insert(list._listData.begin() + 2, std::move(menu));
    list._lastRowIdx = 2;
    list.baseTableView->reloadData();
    if (auto* cell = dynamic_cast<UCTrackCell*>(list.baseTableView->cellForRowAtIndexPath({0, 1}).get()))
        cell->doShowMenuImage();
    stage.advance(1.0);
    LocalRecordManager::resetForTests();
}

void localRecordings(GalleryStage& stage)
{
    LocalRecordManager::resetForTests();
    const char* names[] = {"我的来电铃声001", "生日歌清唱", "周末的口哨"};
    int n = 0;
    for (const char* name : names) {
        // All three recordings share track id 1026, so only the record id tells them apart. The
        // middle one gets ring type 2, the others type 1.
        auto r = ring(1026, name, "12", "96", "0", "0", n == 1 ? 2 : 1);
        // The counter completes the id and moves on here, after the type above was chosen from it:
        // the ids end in 0, 1 and 2.
        r->setTrkRecordID("2023080212000" + std::to_string(n++));
        r->setTargetFilePath(Global::getDocumentFile() + "/Record/" + name + ".m4r");
        LocalRecordManager::doAddTrkDIY(r);
    }
    // The record id is that of the second recording, "2023080212000" followed by "1". The track id
    // alone would fit all three rows.
    PlayerSeam::install(std::make_shared<GalleryStillPlayer>(1026, std::string("20230802120001")));
    Global::setEditRingtoneState(false);
    auto home = library(stage);
    // Picks the recordings tab and has to be set before doLoadData().
    home->flagTag = 1;
    home->doLoadData();
    // The playing recording is the middle one of three, so it is row 1 whether the list keeps the
    // order of adding or reverses it.
    if (auto* cell = dynamic_cast<UCTrackCell*>(
            home->_localReclist->baseTableView->cellForRowAtIndexPath({0, 1}).get())) {
        cell->OnStateChange2();
        cell->updatePlayProgress2(0.7f);
    }
    stage.advance(1.0);
    LocalRecordManager::resetForTests();
}

} // namespace

RT_GALLERY_SHOT("ring-list-playing", "the ring list sorted by 最热, a ring playing with its menu row open",
    ringListPlaying);
RT_GALLERY_SHOT("ring-list-downloading", "the ring list while a ring downloads: 42 %, the rows masked",
    ringListDownloading);
RT_GALLERY_SHOT("ring-list-restart-offer", "the restart offer after a ring was set", ringListRestartOffer);
RT_GALLERY_SHOT("local-downloads-picking",
    "the local downloads when a ring is picked for a call: the confirm face", localDownloadsPicking);
RT_GALLERY_SHOT(
    "local-recordings", "the local recordings with one playing and the clear-all button", localRecordings);
