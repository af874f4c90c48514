// Gallery shots of the sign-in pages: the user center before a number is verified, with the code on its
// way (the countdown running) and once verified; the Google sheet over it; the login page and the register
// page; the microblog share page with a text one character too long; the microblog sign-in page while the
// provider's form is shown.

#include "Gallery.h"

#include "pages/signin/GoogleWebView.h"
#include "pages/signin/LoginController.h"
#include "pages/signin/RegistController.h"
#include "pages/signin/UserCenterController.h"
#include "pages/signin/WeiboLoginController.h"
#include "pages/signin/WeiboShareController.h"

#include "model/Global.h"
#include "model/UserInfo.h"

#include "ui/TextField.h"
#include "ui/WebView.h"

#include <memory>
#include <string>

namespace {

template<class Page> std::shared_ptr<Page> showPage(GalleryStage& stage, std::shared_ptr<Page> page)
{
    auto view = page->view();
    view->setFrame({0, 20, 320, 460});
    stage.window->addSubview(view);
    page->viewDidAppear(false);
    stage.advance(0.5);
    return stage.keep(page);
}

// The signed-in user the card shows, for this shot only (the next shot starts without one).
struct ShownUser {
    explicit ShownUser(GalleryStage& stage, bool verified)
    {
        auto user = std::make_shared<UserInfo>();
        user->setNickname(std::string("小铃"));
        if (verified) {
            user->setIstruemobile(1);
            user->setMobile(std::string("13812345678"));
        }
        Global::setUserInfo(user);
        stage.keep(std::shared_ptr<void>(nullptr, [](void*) { Global::setUserInfo(nullptr); }));
    }
};

std::shared_ptr<UserCenterController> userCenterOf(GalleryStage& stage, bool verified)
{
    ShownUser user(stage, verified);
    auto page = showPage(stage, std::make_shared<UserCenterController>());
    page->bindData();
    stage.advance(0.5);
    return page;
}

void userCenter(GalleryStage& stage)
{
    userCenterOf(stage, false);
}

void userCenterCodeSent(GalleryStage& stage)
{
    auto page = userCenterOf(stage, false);
    page->txtTel->setText("13812345678");
    // The service's answer to the code request, as it arrives (no request of the page's own is pending).
    page->CMDCallback(nullptr,
        fnd::Value::dictionary({{"code", 1}, {"data", fnd::Value::dictionary({{"vcode", "000000"}})}}),
        "send_vcode");
    stage.advance(12.5);
}

void userCenterVerified(GalleryStage& stage)
{
    userCenterOf(stage, true);
}

void googleSheet(GalleryStage& stage)
{
    auto page = userCenterOf(stage, false);
    auto sheet = stage.keep(GoogleWebView::create());
    sheet->show();
    // What the provider's consent page shows (the gallery reaches no provider).
    sheet->webView()->loadHTMLString("<html><body><p>铃声应用想要查看你的基本资料（姓名和头像）。</p>"
                                     "<form method=\"post\" action=\"/o/oauth2/auth\">"
                                     "<button type=\"submit\" name=\"approve\" value=\"1\">允许</button>"
                                     "<button type=\"submit\" name=\"deny\" value=\"1\">拒绝</button>"
                                     "</form></body></html>",
        "http://127.0.0.1:8811/o/oauth2/auth");
    stage.advance(0.6);
}

void login(GalleryStage& stage)
{
    auto page = showPage(stage, std::make_shared<LoginController>());
    page->textFieldUserName->setText("fan@example.com");
}

void regist(GalleryStage& stage)
{
    auto page = showPage(stage, std::make_shared<LoginController>());
    page->buttonRegistClick(nullptr);
    stage.advance(1.2); // the flip
    page->registController()->textFieldUserName->setText("new@example.com");
}

void weiboShare(GalleryStage& stage)
{
    auto page = std::make_shared<WeiboShareController>();
    page->view()->setFrame({0, 20, 320, 460});
    stage.window->addSubview(page->view());
    std::string text = "推荐一首好听的铃声：";
    while (page->remaining() > -1) {
        text += "春";
        page->bindData({}, nullptr, text);
    }
    page->viewDidAppear(false);
    stage.advance(0.5);
    stage.keep(page);
}

void weiboSignIn(GalleryStage& stage)
{
    auto page = std::make_shared<WeiboLoginController>();
    page->view()->setFrame({0, 20, 320, 460});
    stage.window->addSubview(page->view());
    stage.keep(page);
    // The provider's own sign-in form, as its page shows it (the gallery reaches no provider).
    page->webView()->loadHTMLString(
        "<html><body><p>授权铃声应用访问你的微博帐号</p>"
        "<form method=\"post\" action=\"/oauth/authorize\">"
        "<input type=\"text\" name=\"userId\" placeholder=\"微博帐号\">"
        "<input type=\"password\" name=\"passwd\" placeholder=\"微博密码\">"
        "<button type=\"submit\" name=\"action\" value=\"submit\">登录并授权</button>"
        "</form></body></html>",
        "http://127.0.0.1:8810/oauth/authorize");
    stage.advance(0.5);
}

RT_GALLERY_SHOT("signin-user-center", "the user center of a user without a verified number", userCenter);
RT_GALLERY_SHOT("signin-user-center-code",
    "the user center 12 s after the code was sent: the code panel and the "
    "countdown",
    userCenterCodeSent);
RT_GALLERY_SHOT(
    "signin-user-center-verified", "the user center of a user with a verified number", userCenterVerified);
RT_GALLERY_SHOT(
    "signin-google", "the Google sheet over the user center, showing a consent page", googleSheet);
RT_GALLERY_SHOT("signin-login", "the login page with a stored account name", login);
RT_GALLERY_SHOT("signin-register", "the register page after the flip", regist);
RT_GALLERY_SHOT(
    "signin-weibo-share", "the share page with a text one counted character too long", weiboShare);
RT_GALLERY_SHOT("signin-weibo", "the microblog sign-in page showing the provider's form", weiboSignIn);

} // namespace
