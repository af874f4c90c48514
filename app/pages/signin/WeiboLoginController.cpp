/*
 * Drives an account sign-in through a web view. Showing the page clears the bound account, asks
 * the Weibo wrapper for an authorization request and loads it. The wrapper answers through one
 * target callback, set first for the authorization result and then again for the user lookup. The
 * lookup's answer closes the page and goes on to the caller.
 */
#include "pages/signin/WeiboLoginController.h"

#include "social/SinaWeiboSDK.h"

#include "foundation/Bundle.h"
#include "foundation/UserDefaults.h"
#include "ui/WebView.h"

std::shared_ptr<ui::View> WeiboLoginController::buildInterface()
{
    auto root = ui::View::create({0, 0, 320, 460});
    root->addSubview(makeTopBar(fnd::L("新浪微博")));
    myWeb = ui::WebView::create({0, 50, 320, 410});
    myWeb->setScalesPageToFit(true);
    root->addSubview(myWeb);
    return root;
}

void WeiboLoginController::bindData(Target target, Action action)
{
    _target = std::move(target);
    _action = std::move(action);
}

void WeiboLoginController::viewDidAppear(bool)
{
    myWeb->loadHTMLString(" ");
    sinaSDK = SinaWeiboSDK::instance();
    // A new binding starts from no account, so a cancelled one leaves none bound.
    sinaSDK->sina_weibo_exit();
    std::weak_ptr<WeiboLoginController> weak
        = std::static_pointer_cast<WeiboLoginController>(shared_from_this());
    // The callback holds the page weakly, so an answer that comes after the page is gone does
    // nothing.
    sinaSDK->setTarget(weak, [weak](const fnd::Value& authorized, const fnd::Value&) {
        if (auto self = weak.lock())
            self->sina_weibo_login_did_receive(authorized.boolValue());
    });
    myWeb->setDelegate(sinaSDK);
    showLoading(true, fnd::L("正在加载页面"), true);
    sinaSDK->sina_weibo_authorization([weak](const std::optional<fnd::URLRequest>& request) {
        if (auto self = weak.lock())
            self->loadWebView(request);
    });
}

void WeiboLoginController::loadWebView(const std::optional<fnd::URLRequest>& request)
{
    // Without a request there is nothing to load: the failure text replaces the loading notice and
    // the page stays open.
    if (!request) {
        showLoading(false, fnd::L("页面加载失败"), true);
        return;
    }
    showLoading(true, fnd::L("正在加载页面"), true);
    myWeb->loadRequest(*request);
}

void WeiboLoginController::sina_weibo_login_did_receive(bool authorized)
{
    if (!authorized)
        return;
    myWeb->loadHTMLString(" ");
    std::weak_ptr<WeiboLoginController> weak
        = std::static_pointer_cast<WeiboLoginController>(shared_from_this());
    // Replaces the target set in viewDidAppear, so the next answer reaches onGetUser and not this
    // method again.
    sinaSDK->setTarget(weak, [weak](const fnd::Value& user, const fnd::Value&) {
        if (auto self = weak.lock())
            self->onGetUser(user);
    });
    sinaSDK->sina_weibo_getUserName();
}

void WeiboLoginController::onGetUser(const fnd::Value& user)
{
    // Only a dictionary counts as a found user; for anything else the name stored earlier is left
    // alone.
    if (user.isDictionary()) {
        auto& defaults = fnd::UserDefaults::standard();
        defaults.setObject(user["screen_name"], "screen_name");
        defaults.synchronize();
    }
    PageBase::popBack(nullptr);
    if (auto root = _root())
        root->refreshWeiboState();
    if (!_target.expired() && _action) {
        // The local copy stays valid even if the call leads to a new bindData.
        auto action = _action;
        action(fnd::Value(user.isDictionary() ? "1" : "0"));
    }
}

void WeiboLoginController::loginSucess(bool success)
{
    if (success)
        back_Click(nullptr);
    else
        showLoading(false, fnd::L("登录失败"), true);
}

void WeiboLoginController::back_Click(ui::Control*)
{
    hiddeLoad_anyway();
    myWeb->stopLoading();
    PageBase::popBack(nullptr);
}

void WeiboLoginController::popBack(ui::Control* sender)
{
    back_Click(sender);
}
