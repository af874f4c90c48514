// Gallery shots of the account side: the settings hub and the settings page (with a cache to clear and
// an unread badge), about, help, feedback, the message page with read and unread messages of each kind,
// and the other-apps page.

#include "Gallery.h"

#include "cells/UCSettingCell.h"
#include "model/Global.h"
#include "model/MsgInfo.h"
#include "model/RecommendInfo.h"
#include "network/MsgList.h"
#include "pages/more/AboutController.h"
#include "pages/more/AccountHomeController.h"
#include "pages/more/FeedController.h"
#include "pages/more/HelpController.h"
#include "pages/more/HelpSetRingController.h"
#include "pages/more/MessageController.h"
#include "pages/more/MoreAppController.h"

#include "foundation/Files.h"
#include "ui/ScrollView.h"
#include "ui/TableView.h"
#include "ui/TextView.h"

#include <memory>
#include <string>

namespace {

// Puts a page on the stage the way a running application would and returns it still alive. The
// frame leaves 20 points at the top, and 20 + 460 fills the 480-point screen. The page is also
// kept by the stage, because the picture is drawn only after the shot function has returned.
template<class Page> std::shared_ptr<Page> showPage(GalleryStage& stage, std::shared_ptr<Page> page)
{
    auto view = page->view();
    view->setFrame({0, 20, 320, 460});
    stage.window->addSubview(view);
    // Nothing here pushes the page on a stack, so the appearance call is made by hand, once the
    // view is in the window.
    page->viewDidAppear(false);
    stage.advance(0.5);
    return stage.keep(page);
}

void accountHome(GalleryStage& stage)
{
    // The sign-in is global state, so it is set before the page is made and is in place for
    // whatever the page reads while loading.
    Global::setLogin(std::string("vq10001"), std::string("10001"), std::nullopt, false);
    showPage(stage, std::make_shared<AccountHomeController>());
}

void accountSettings(GalleryStage& stage)
{
    // Some cached replies, so that the row shows a size and offers to clear it.
    const std::string cache = UCSettingCell::cacheFolderPath();
    fnd::files::createDirectories(cache);
    // 150 * 1024 gives a file of 153600 bytes, enough for a size worth showing.
    fnd::files::write(cache + "/gallery.json", std::string(150 * 1024, 'x'));
    showPage(stage, std::make_shared<HelpSetRingController>());
    // The picture is drawn after this removal, so the size has to be read while showPage runs; a
    // later reading would no longer count this file.
    fnd::files::remove(cache + "/gallery.json");
}

void about(GalleryStage& stage)
{
    showPage(stage, std::make_shared<AboutController>());
}

void help(GalleryStage& stage)
{
    auto page = showPage(stage, std::make_shared<HelpController>());
    // Offset 0 is the first picture, so one page width brings the second into view.
    page->scrollView->setContentOffset({HelpController::kPageWidth, 0});
    stage.advance(0.5);
}

void feedback(GalleryStage& stage)
{
    auto page = showPage(stage, std::make_shared<FeedController>());
    page->txtContent->setText("希望增加更多节日铃声，联系邮箱 fan@example.com");
    // The text was set by code, not typed, so the page is told of the change by hand, as it would
    // be after a key press.
    page->textViewDidChange(*page->txtContent);
}

std::shared_ptr<MsgInfo> message(std::int32_t id, const char* title, const char* content, std::int32_t type,
    const char* address, bool read)
{
    auto m = std::make_shared<MsgInfo>();
    // Later ids get later times, one hour apart in milliseconds: id 4 adds 14400000 to the base.
    // The read flag is set separately because this dictionary carries none.
    m->initByJson(fnd::Value::dictionary({{"objid", id}, {"title", title}, {"content", content},
        {"type", type}, {"address", address}, {"time", 1700000000000LL + id * 3600000LL}}));
    m->setHasRead(read);
    return m;
}

void messages(GalleryStage& stage)
{
    auto& list = MsgList::instance()->getMsgList();
    // The reference is to the shared list itself, so this replaces its contents before the page is
    // made. The order is newest first, ids 4 down to 1.
    list = {message(4, "新栏目上线", "[热门推荐]本周更新了20首热门铃声，快来试听吧", 1, "101", false),
        message(3, "节日祝福", "[节日祝福]新春铃声已上架", 2, "202", false),
        message(2, "活动公告", "铃声节活动火热进行中，参与即可获得专属铃声", 3,
            "http://127.0.0.1/web/event.html", true),
        message(1, "温馨提示", "设置铃声后请重启桌面以生效", 0, "", true)};
    auto page = showPage(stage, std::make_shared<MessageController>());
    page->tableViewMessage->reloadData();
    stage.advance(0.5);
}

std::shared_ptr<RecommendInfo> app(const char* name, const char* text, const char* url)
{
    auto r = std::make_shared<RecommendInfo>();
    r->setRName(std::string(name));
    r->setRSynopsis(std::string(text));
    r->setRUrl(std::string(url));
    return r;
}

void moreApps(GalleryStage& stage)
{
    auto page = std::make_shared<MoreAppController>();
    // The first call to view() comes before the table is used, and the list is filled after it, so
    // nothing done while loading can replace these entries.
    page->view();
    page->listData = {app("铃声制作大师", "录音、剪辑、合成，做出自己的铃声", "http://127.0.0.1/app"),
        app("壁纸精选", "每日更新的高清手机壁纸", "https://apps.example.com/wallpaper"),
        app("来电秀", "给每位好友设置来电画面", "http://127.0.0.1/show")};
    // Only the second entry gets this value, which sets it apart from the two apps shown as still
    // to download.
    page->listData[1]->setRUuid(std::string("https://apps.example.com/open"));
    page->tableViewApp->reloadData();
    showPage(stage, page);
}

// The name becomes the picture's file name, so it must be unique over all the gallery files; a
// second shot of the same name would overwrite the first one's picture.
RT_GALLERY_SHOT("account-home", "the settings hub, with the sign-out row of a signed-in user", accountHome);
RT_GALLERY_SHOT("account-settings", "the settings page: the cache size to clear and the Wi-Fi-only switch",
    accountSettings);
RT_GALLERY_SHOT("account-about", "the about page", about);
RT_GALLERY_SHOT("account-help", "the help page on its second picture", help);
RT_GALLERY_SHOT("account-feedback", "the feedback page with a text written", feedback);
RT_GALLERY_SHOT("account-messages", "the message page: unread and read messages of each kind", messages);
RT_GALLERY_SHOT("account-more-apps", "the other-apps page: one app installed, two to download", moreApps);

} // namespace
