/*
 * Turns the title of a tapped row into a page change and carries out signing out. initSettingData
 * builds the titles, didSelectRowAtIndexPath compares them, and the sub-pages made once in the
 * constructor are pushed again at later taps, so they keep their state between visits. Signing out
 * runs from the alert to clickedButtonAtIndex, and userDidChange rebuilds the rows for the new
 * state. The message page reports back through updateMessage.
 */
#include "pages/more/AccountHomeController.h"

#include "cells/UCSettingCell.h"
#include "downloads/DownList.h"
#include "model/Global.h"
#include "model/WeiboAccount.h"
#include "pages/more/AboutController.h"
#include "pages/more/FeedController.h"
#include "pages/more/HelpController.h"
#include "pages/more/HelpSetRingController.h"
#include "pages/more/MessageController.h"
#include "shell/IPush.h"
#include "shell/IRootPage.h"

#include "foundation/Bundle.h"

AccountHomeController::AccountHomeController()
    : SettingListPage("系统管理")
    , _helpSetRing(std::make_shared<HelpSetRingController>())
    , _helpController(std::make_shared<HelpController>())
    , _aboutController(std::make_shared<AboutController>())
    , _feedBackController(std::make_shared<FeedController>())
    , _messagecontroller(std::make_shared<MessageController>())
{
}

AccountHomeController::~AccountHomeController()
{
    // The alert is shared, so another holder may keep it after the hub is gone; without a delegate
    // it has no destroyed hub to call.
    if (delUserAlert)
        delUserAlert->setDelegate(nullptr);
}

void AccountHomeController::initSettingData()
{
    _maSetting = {{"本地铃声管理"}, {"设置"}, {"帮助", "意见反馈", "关于我们"}};
    // Signing out needs a row of its own, and only a signed-in user has something to sign out of.
    if (Global::isLogin())
        _maSetting.push_back({"注销"});
}

void AccountHomeController::viewDidAppear(bool animated)
{
    Global::trackPageview("系统设置");
    SettingListPage::viewDidAppear(animated);
}

void AccountHomeController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path)
{
    table.deselectRowAtIndexPath(path, false);
    // Rows are told apart by title, not by position, so the sign-out row can come and go without
    // shifting the other actions. A title changed in initSettingData has to change here too.
    const std::string& title = rowTitle(path);
    const auto push = [](const std::shared_ptr<PageBase>& page) {
        if (auto stack = _push())
            stack->doPushViewController(page, true);
    };
    if (title == "本地铃声管理") {
        if (auto* root = _root())
            root->gotoLocalHomeView();
    } else if (title == "设置") {
        push(_helpSetRing);
    } else if (title == "帮助") {
        push(_helpController);
    } else if (title == "意见反馈") {
        push(_feedBackController);
    } else if (title == "关于我们") {
        push(_aboutController);
    } else if (title == "消息") {
        openMessages();
    } else if (title == "注销") {
        showLogoutQuestion();
    }
}

void AccountHomeController::openMessages()
{
    _messagecontroller->setParentController(shared_from_this());
    if (auto stack = _push())
        stack->doPushViewController(_messagecontroller, true);
    // The page keeps the hub weakly, since the hub already owns the page and two strong pointers
    // would keep both alive for good. It needs the hub before its popBack, which calls
    // updateMessage on it.
    _messagecontroller->setAccountObject(std::static_pointer_cast<AccountHomeController>(shared_from_this()));
    _messagecontroller->refreshMessage();
}

void AccountHomeController::userDidChange()
{
    // Assigns the whole list anew, so repeated calls double no row. It has to come before
    // reloadData, or the table would show the rows of the previous user state.
    initSettingData();
    if (_tableViewSetting)
        _tableViewSetting->reloadData();
}

void AccountHomeController::updateMessage()
{
    performAfter("updateMessageMain", 0, [this] { updateMessageMain(); });
}

void AccountHomeController::updateMessageMain()
{
    // A row scrolled out of sight yields no cell and is skipped.
    if (auto cell = visibleCellNamed("消息"))
        cell->updateMessageUnreadCount();
}

// --- Signing out
// --------------------------------------------------------------------------------------------

void AccountHomeController::showLogoutQuestion()
{
    delUserAlert = ui::AlertView::create(fnd::L("提示"), fnd::L("是否注销当前账号?"),
        selfAs<ui::AlertViewDelegate>(), fnd::L("否"), {fnd::L("是")});
    delUserAlert->show();
}

void AccountHomeController::clickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex)
{
    // The answer is known by its button title, so the order of the buttons does not matter; "否"
    // ends here with nothing changed.
    if (&alertView != delUserAlert.get() || alertView.buttonTitleAtIndex(buttonIndex) != fnd::L("是"))
        return;
    // 1. The download list is saved before anything about the user changes.
    DownList::instance()->saveToDisk();
    // 2. The login name stays for the next sign-in; the user id and the password go.
    Global::setLogin(Global::loginName(), std::nullopt, std::nullopt, false);
    // 3.
    if (auto* root = _root())
        root->userDidChange();
    // 4. The Weibo account is signed out with its token.
    WeiboAccount::forget();
    // 5.
    showLoading(false, fnd::L("注销成功"), true);
}
