#pragma once

// IRootPage: the routes every page may take to every other page, and the state changes the root page fans
// out to the pages concerned. The root page (`_root`) implements it; pages know only this interface, so no
// page needs to know how another is made. Main thread only.

#include "foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ui {
class Image;
class View;
class ViewController;
} // namespace ui
class TrackInfo;

class IRootPage {
public:
    // A page's answer to a page it opened: the page keeps the target alive while it may call.
    using Target = std::weak_ptr<void>;
    using Action = std::function<void(const fnd::Value&)>;
    // The avatar picker's answer: the chosen picture, or none when it was cancelled.
    using PictureAction = std::function<void(const std::shared_ptr<ui::Image>&)>;
    using Page = std::shared_ptr<ui::ViewController>;

    virtual ~IRootPage() = default;

    // The shared toast goes on top of the root page's view.
    virtual void addLoadingView(const std::shared_ptr<ui::View>& view) = 0;
    // The unread-message badge.
    virtual void doSetMsgCount(std::int32_t count) = 0;
    virtual void doShowHelpView(bool show) = 0;
    virtual void myRingChange() = 0;
    virtual void userDidChange() = 0;
    virtual void messageChange() = 0;

    virtual void gotoInstallDebHome() = 0;
    virtual void gotoSinaWeibo(Target target, Action action, const Page& supController) = 0;
    virtual void gotoSinaWeibo() = 0;
    virtual void refreshWeiboState() = 0;
    virtual void gotoFriendDetailWithTid(std::int32_t tid) = 0;
    virtual void gotoFriendDetailWithRecID(std::int32_t recordID) = 0;
    virtual void gotoRecordView(const std::shared_ptr<TrackInfo>& track) = 0;
    virtual void gotoContactView(const fnd::Value& value) = 0;
    virtual void gotoContactView(Target target, Action action) = 0;
    virtual void gotoWeiboShared(
        Target target, Action action, const Page& supController, const std::string& content)
        = 0;
    virtual void gotoSettingView() = 0;
    virtual void gotoLibHomeView() = 0;
    virtual void gotoLocalHomeView() = 0;
    virtual void popToLibHome() = 0;
    virtual void gotoRingList() = 0;
    virtual void gotoPictureHome(const Page& page, PictureAction action) = 0;
    virtual void gotoUserCenter() = 0;
    // The friend detail page, or none when it was not made yet; FriendDetail makes it.
    virtual Page getFriendDetail() = 0;
    virtual Page FriendDetail() = 0;
    virtual void popToFriendDetail() = 0;

    virtual void addressChangeUpdate() = 0;
    virtual void refreshTableView() = 0;
    // The social sign-in.
    virtual void login() = 0;
};

// The root page, once its view has loaded (null before).
IRootPage* _root();
void setRoot(IRootPage* root);
