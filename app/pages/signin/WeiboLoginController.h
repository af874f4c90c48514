#pragma once

// WeiboLoginController: the page that binds a microblog account. Each time it is shown it forgets the bound
// account, fetches a fresh request token and shows the provider's sign-in page in its web view, with the
// Weibo wrapper as the web view's delegate (the wrapper reads the PIN). Once the access token is stored it
// looks the user up, keeps the screen name, leaves, refreshes the settings table and tells its caller "1"
// (or "0" when the lookup failed).

#include "shell/IRootPage.h"
#include "shell/PageBase.h"

#include "foundation/URLRequest.h"

#include <memory>
#include <optional>

namespace ui {
class WebView;
}
class SinaWeiboSDK;

class WeiboLoginController : public PageBase {
public:
    using Target = IRootPage::Target;
    using Action = IRootPage::Action;

    // Who hears the result ("1" or "0"); none clears it.
    void bindData(Target target, Action action);

    std::shared_ptr<ui::View> buildInterface() override;
    void viewDidAppear(bool animated) override;
    void popBack(ui::Control* sender) override;

    void sina_weibo_login_did_receive(bool authorized);
    void onGetUser(const fnd::Value& user);
    // The login page's answer after a login with the bound account.
    void loginSucess(bool success);
    void back_Click(ui::Control* sender);
    void loadWebView(const std::optional<fnd::URLRequest>& request);

    const std::shared_ptr<ui::WebView>& webView() const { return myWeb; }

private:
    std::shared_ptr<ui::WebView> myWeb;
    std::shared_ptr<SinaWeiboSDK> sinaSDK;
    Target _target;
    Action _action;
};
