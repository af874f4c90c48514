// Gallery shots of the online library: the home of the call ringtones with its carousel and categories,
// the search panel with the hot tags, and the results of a search with a ring playing and its menu row open.
// The pages are filled as their replies would fill them, without asking the service.

#include "Gallery.h"
#include "GalleryRings.h"

#include "pages/library/LibHomeController.h"

#include "cells/PlayerSeam.h"
#include "cells/UCTrackCell.h"
#include "model/Global.h"
#include "model/RecommendInfo.h"
#include "model/TrackInfo.h"

#include "foundation/Bundle.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/TableView.h"
#include "ui/TextField.h"

#include <memory>
#include <string>
#include <vector>

namespace {

std::shared_ptr<RecommendInfo> recommend(std::int32_t id, std::int32_t position, const char* name)
{
    auto rec = std::make_shared<RecommendInfo>();
    rec->setRID(id);
    rec->setPosition(position);
    rec->setRType(2);
    rec->setRName(std::string(name));
    return rec;
}

fnd::Value category(std::int32_t id, const char* name, const char* synopsis)
{
    return fnd::Value::dictionary({{"objid", id}, {"partid", id}, {"type", 1}, {"name", std::string(name)},
        {"synopsis", std::string(synopsis)}});
}

std::shared_ptr<TrackInfo> ring(std::int32_t id, const char* name, const char* seconds, const char* kb,
    const char* downloads, const char* listens)
{
    auto t = galleryRing(id, name, seconds, kb, downloads, listens, 1);
    t->setTrkReleaseTime(std::string("2023-09-28"));
    return t;
}

// The library home of the call ringtones as its two replies leave it.
std::shared_ptr<LibHomeController> libraryHome(GalleryStage& stage)
{
    Global::setSetupCategory(1);
    auto home = stage.keep(std::make_shared<LibHomeController>());
    auto view = home->view();
    view->setFrame({0, 20, 320, 460});
    stage.window->addSubview(view);
    home->_curSetupCategory = 1;
    home->lblTopTitle->setText(fnd::L("选取来电铃声"));
    home->showRecommends({recommend(401, 4, "热门推荐"), recommend(501, 5, "影视原声"),
        recommend(402, 4, "夏夜微风"), recommend(502, 5, "搞笑另类"), recommend(403, 4, "铃声节")});
    home->showCategories(fnd::Value::array(
        {category(101, "热门推荐", "大家都在下载的铃声"), category(102, "影视原声", "荧幕里的经典旋律"),
            category(103, "搞笑另类", "来电也能笑出声"), category(104, "经典流行", "百听不厌"),
            category(105, "节日祝福", "节日专属铃声"), category(106, "动物叫声", "萌宠来电")}));
    return home;
}

// The search panel opened by a touch on the field, its hot tags in (the 0.15 s call is not waited for).
std::shared_ptr<LibHomeController> searchPanel(GalleryStage& stage)
{
    auto home = libraryHome(stage);
    const std::vector<std::string> words {"夏夜", "星河", "时光", "月光", "新春", "生日", "钢琴", "古筝",
        "猫咪", "老板来电", "闹钟", "侠客行", "方言", "微笑", "风铃", "流行"};
    for (const auto& word : words) {
        auto tag = std::make_shared<RecommendInfo>();
        tag->setRName(word);
        home->_hotTags.push_back(std::move(tag));
    }
    home->_hotTagCreate->doCreateWithArr(words, *home->scrollSearch);
    home->txtSearch->becomeFirstResponder();
    home->cancelPerforms("delayCall");
    home->onEnable();
    return home;
}

void libraryHomeShot(GalleryStage& stage)
{
    libraryHome(stage);
    stage.advance(1.0);
}

void hotTagsShot(GalleryStage& stage)
{
    searchPanel(stage);
    stage.advance(1.0);
}

void searchResultsShot(GalleryStage& stage)
{
    PlayerSeam::install(std::make_shared<GalleryStillPlayer>(1054));
    auto home = searchPanel(stage);
    home->txtSearch->setText("方言");
    home->_curSearchText = "方言";
    home->txtSearch->resignFirstResponder();
    home->_onTagsPanel = true;
    home->changePanel();
    home->_listData = {ring(1054, "川味段子", "5", "110", "1726", "5262"),
        ring(1055, "东北唠嗑", "6", "62", "4645", "14020"),
        ring(1056, "粤语问候", "3", "74", "2564", "7778")};
    auto menu = std::make_shared<TrackInfo>();
    menu->setIsMenu(true);
    home->_listData.insert(home->_listData.begin() + 1, std::move(menu));
    home->_lastRowIdx = 1;
    home->baseTableView->reloadData();
    if (auto* cell = dynamic_cast<UCTrackCell*>(home->baseTableView->cellForRowAtIndexPath({0, 0}).get())) {
        cell->doShowMenuImage();
        cell->OnStateChange();
        cell->updatePlayProgress(0.35f);
    }
    stage.advance(1.0);
}

RT_GALLERY_SHOT("library-home", "the online library: the carousel and the categories", libraryHomeShot);
RT_GALLERY_SHOT("library-hot-tags", "the library search panel with the hot tags", hotTagsShot);
RT_GALLERY_SHOT(
    "library-search-results", "the results of a search, a ring playing with its menu row", searchResultsShot);

} // namespace
