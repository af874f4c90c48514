/*
 * Lets the user edit a short text and posts it as a status through the Weibo wrapper. An edit
 * recounts what is left of 140 characters, and the return key starts the post: at once with a
 * bound account, otherwise after a yes in an alert and a sign-in that answers "1". A successful
 * post locks the page and leaves it half a second later, and the caller's action follows after
 * another half second.
 */
#include "pages/signin/WeiboShareController.h"

#include "model/Global.h"
#include "social/SinaWeiboSDK.h"

#include "foundation/Bundle.h"
#include "foundation/RunLoop.h"
#include "ui/Label.h"

std::shared_ptr<ui::View> WeiboShareController::buildInterface()
{
    auto root = ui::View::create({0, 0, 320, 460});
    root->addSubview(makeTopBar(fnd::L("分享到微博")));
    txtContent = std::make_shared<ui::TextView>(ui::Rect {10, 60, 300, 150});
    txtContent->setFont(ui::Font::system(15));
    txtContent->setBackgroundColor(ui::Color::whiteColor());
    txtContent->layer().setCornerRadius(6);
    txtContent->setDelegate(std::static_pointer_cast<WeiboShareController>(shared_from_this()));
    root->addSubview(txtContent);
    lblNumber = ui::Label::create({250, 214, 60, 20});
    lblNumber->setTextAlignment(ui::TextAlignment::Right);
    lblNumber->setBackgroundColor(ui::Color::clear());
    lblNumber->setFont(ui::Font::boldSystem(15));
    root->addSubview(lblNumber);
    return root;
}

void WeiboShareController::bindData(Target target, Action action, const std::string& content)
{
    // Turns the weak target into an owning one. If the caller is already gone this is null, and
    // popBack then skips the action.
    _target = target.lock();
    _action = std::move(action);
    _content = content;
    // The text view and the label exist only once buildInterface has run, so the view is asked for
    // before they are touched.
    view();
    txtContent->setText(content);
    txtContentChanged();
    txtContent->becomeFirstResponder();
}

void WeiboShareController::viewDidAppear(bool animated)
{
    PageBase::viewDidAppear(animated);
    // The text view takes the keyboard once it is on screen.
    txtContent->becomeFirstResponder();
}

int WeiboShareController::remaining() const
{
    // May go below zero: 150 counted characters give -10. Exactly 140 gives 0, which can still be
    // posted.
    return 140 - Global::charNumber(txtContent ? txtContent->text() : std::string());
}

void WeiboShareController::txtContentChanged()
{
    const int left = remaining();
    lblNumber->setText(std::to_string(left));
    lblNumber->setTextColor(left < 0 ? ui::Color::rgba(1, 0, 0) : ui::Color::black());
}

void WeiboShareController::textViewDidChange(ui::TextView&)
{
    txtContentChanged();
}

bool WeiboShareController::shouldChangeTextInRange(ui::TextView&, ui::Range, std::string_view replacement)
{
    if (replacement != "\n")
        return true;
    if (remaining() < 0) {
        showLoading(false, fnd::L("内容不能超过140个字符"), true);
    } else if (SinaWeiboSDK::isBound()) {
        post();
    } else {
        NormAlertView::initWithTitle(fnd::L("提示"), fnd::L("需要进行微博授权，是否继续？"),
            selfAs<NormAlertViewDelegate>(), fnd::L("否"), fnd::L("是"))
            ->show();
    }
    // Keeps the line feed out of the text, whichever branch ran.
    return false;
}

void WeiboShareController::post()
{
    auto sdk = SinaWeiboSDK::instance();
    std::weak_ptr<WeiboShareController> weak
        = std::static_pointer_cast<WeiboShareController>(shared_from_this());
    // The first value is a failure flag: true means the status was not posted.
    sdk->setTarget(weak, [weak](const fnd::Value& failed, const fnd::Value&) {
        if (auto self = weak.lock())
            self->postStatusDidSucceed(failed.boolValue());
    });
    sdk->sina_weibo_post_status(txtContent->text());
}

void WeiboShareController::normAlertView(NormAlertView*, const std::string& title, int)
{
    // The button is known by its localized title, so this text must match the one given to the
    // alert in shouldChangeTextInRange.
    if (title != fnd::L("是"))
        return;
    txtContent->resignFirstResponder();
    std::weak_ptr<WeiboShareController> weak
        = std::static_pointer_cast<WeiboShareController>(shared_from_this());
    if (auto root = _root())
        root->gotoSinaWeibo(
            weak,
            [weak](const fnd::Value& result) {
                if (auto self = weak.lock())
                    self->onAuthoSuccess(result);
            },
            shared_from_this());
}

void WeiboShareController::onAuthoSuccess(const fnd::Value& result)
{
    if (result.stringValue() == "1")
        post();
}

void WeiboShareController::postStatusDidSucceed(bool failed)
{
    if (failed) {
        showLoading(false, fnd::L("暂时无法分享，请稍等再试!"), true);
        return;
    }
    // Blocks edits and a second post during the half second before popBack, which unlocks the view
    // again.
    view()->setUserInteractionEnabled(false);
    showLoading(false, fnd::L("分享成功"), true);
    performAfter("popBack:", 0.5, [this] { popBack(nullptr); });
}

void WeiboShareController::popBack(ui::Control* sender)
{
    view()->setUserInteractionEnabled(true);
    PageBase::popBack(sender);
    if (!_target)
        return;
    // The caller is told once, 0.5 s later; the page keeps it alive until then.
    auto target = _target;
    auto action = _action;
    fnd::RunLoop::main().post(
        [target, action] {
            if (action)
                action(fnd::Value());
        },
        0.5);
}
