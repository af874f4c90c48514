/*
 * Checks a feedback text, sends it and reacts to the reply. doSubmit trims the text, asks refusal
 * about it and starts the request held in feedHelper; CMDCallback takes the reply, drops that
 * request and, on success, schedules delayGoBack. The placeholder label is separate from the text
 * view, so textViewDidChange follows the typing and code that sets the text itself also sets the
 * label's visibility. A page instance can be shown many times, and viewDidAppear empties it at
 * each showing.
 */
#include "pages/more/FeedController.h"

#include "model/Global.h"
#include "network/CMDHelper.h"
#include "network/CMDs.h"
#include "pages/more/MoreText.h"
#include "shell/IPush.h"

#include "foundation/Bundle.h"
#include "foundation/Strings.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/Label.h"

#include <algorithm>

namespace {

// Only the plain space is trimmed: line breaks at the ends stay part of the text.
std::string trimSpaces(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    // Empty or all-space text has no first character to keep, and substr would throw on npos.
    // Otherwise both ends are inclusive: "  a b " gives first 2 and last 4, so 4 - 2 + 1 = 3
    // characters, "a b".
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

std::shared_ptr<ui::View> FeedController::buildInterface()
{
    auto root = ui::View::create({0, 0, 320, 460});
    root->addSubview(makeTopBar(fnd::L("意见反馈")));
    // A tap beside the text view puts the keyboard away.
    auto background = std::make_shared<ui::Control>(ui::Rect {0, 50, 320, 410});
    background->setBackgroundColor(ui::Color::clear());
    // The controls belong to the page's own view tree, so a strong pointer in their actions would
    // form a cycle and the page would never be freed. The weak one is locked at each tap, and a
    // tap after the page has gone does nothing.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    const auto onPage = [weak](void (FeedController::*method)(ui::Control*)) {
        return [weak, method](ui::Control* sender) {
            if (auto page = std::dynamic_pointer_cast<FeedController>(weak.lock()))
                ((*page).*method)(sender);
        };
    };
    background->addTarget(this, onPage(&FeedController::bgClick), ui::ControlEvent::TouchUpInside);
    // Added before the text view and the button, so those lie above it and get their own taps.
    root->addSubview(background);

    txtContent = ui::TextView::create({15, 62, 290, 150});
    txtContent->setBackgroundColor(ui::Color::whiteColor());
    txtContent->layer().setCornerRadius(6);
    txtContent->layer().setBorderWidth(1);
    txtContent->layer().setBorderColor(ui::Color::white(0.75));
    root->addSubview(txtContent);
    lblPlaceHold = ui::Label::create({23, 68, 274, 40});
    lblPlaceHold->setNumberOfLines(2);
    lblPlaceHold->setFont(ui::Font::system(14));
    lblPlaceHold->setTextColor(ui::Color::white(0.6));
    lblPlaceHold->setBackgroundColor(ui::Color::clear());
    root->addSubview(lblPlaceHold);
    btnSubmit = ui::Button::create({15, 224, 290, 40});
    btnSubmit->titleLabel()->setFont(ui::Font::boldSystem(17));
    btnSubmit->setTitleColor(ui::Color::whiteColor());
    btnSubmit->addTarget(this, onPage(&FeedController::doSubmit), ui::ControlEvent::TouchUpInside);
    root->addSubview(btnSubmit);
    return root;
}

void FeedController::viewDidLoad()
{
    PageBase::viewDidLoad();
    txtContent->setFont(ui::Font::system(16));
    txtContent->setTextColor(ui::Color::rgba(0, 0, 0, 0.9));
    txtContent->setDelegate(selfAs<ui::TextViewDelegate>());
    lblTopTitle->setText(fnd::L("意见反馈"));
    lblPlaceHold->setText(fnd::L("请输入反馈意见及您的电子邮箱，方便我们与您取得联系。"));
    if (auto picture = ui::Image::named("btn_bgnew.png"))
        btnSubmit->setBackgroundImage(picture->stretchable(10, 0), ui::ControlState::Normal);
    btnSubmit->setContentEdgeInsets({0, 1, 0, 0});
    btnSubmit->setTitle(fnd::L("提交"), ui::ControlState::Normal);
    btnSubmit->setTitle(fnd::L("提交"), ui::ControlState::Highlighted);
}

void FeedController::viewDidAppear(bool animated)
{
    txtContent->becomeFirstResponder();
    // Drops a draft left from an earlier visit. The label is shown by hand in the next line
    // instead of relying on textViewDidChange for a text set by code.
    txtContent->setText({});
    lblPlaceHold->setHidden(false);
    Global::trackPageview("系统设置/意见反馈");
    PageBase::viewDidAppear(animated);
}

void FeedController::viewClick()
{
    txtContent->resignFirstResponder();
}

void FeedController::bgClick(ui::Control* /*sender*/)
{
    viewClick();
}

void FeedController::textViewDidChange(ui::TextView& textView)
{
    lblPlaceHold->setHidden(!textView.text().empty());
}

std::optional<std::string> FeedController::refusal(const std::string& text)
{
    if (text.empty())
        return fnd::L("反馈内容不能为空");
    // Counts UTF-16 units, not bytes: 140 pass and 141 are refused, while an emoji outside the
    // basic plane counts as two, so 70 of them fill the limit.
    if (fnd::utf16Length(text) > kMaxLength)
        return fnd::L("输入的内容大小为1~140字");
    // The class holds the ASCII forms, so a full-width "，" or "？" passes.
    if (moretext::firstMatch(R"([\^,&%"?])", text))
        return fnd::L("您的反馈内容存在特殊字符，\n请与我们客服联系，谢谢");
    return std::nullopt;
}

void FeedController::doSubmit(ui::Control* /*sender*/)
{
    // 1.
    std::string text = trimSpaces(txtContent->text());
    // The trimmed text goes back into the view, so the user sees exactly what is checked, even
    // when it is refused.
    txtContent->setText(text);
    lblPlaceHold->setHidden(!text.empty());
    // 2. to 4.
    if (const auto refused = refusal(text)) {
        showNormAlert(fnd::L("提示"), *refused);
        return;
    }
    // 5. The service takes the text on one line.
    std::replace(text.begin(), text.end(), '\r', ' ');
    // One character replaces one, so the length checked above still holds; "\r\n" becomes two
    // spaces. The view keeps its line breaks for another try after a failure.
    std::replace(text.begin(), text.end(), '\n', ' ');
    txtContent->resignFirstResponder();
    if (feedHelper)
        feedHelper->cancelConnect();
    // The previous request was cancelled first, so the page follows at most one. The pointer also
    // lets CMDCallback tell this request from an older one.
    feedHelper = CMDs::CMD_feedback(selfAs<CMDDelegate>(), text);
    // The notice stays up until the reply takes it away.
    showLoading(true, fnd::L("正在提交"), false);
    Global::trackPageview("系统设置/意见反馈/提交");
}

void FeedController::CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd)
{
    if (cmd == "record_point_upload") {
        // Replies to usage records belong to the base class; returning here keeps them from
        // touching the feedback request or its notice.
        PageBase::CMDCallback(helper, data, cmd);
        return;
    }
    if (cmd == "feedback") {
        hiddeLoad_anyway();
        if (data["code"].intValue() == 1) {
            showLoading(false, fnd::L("提交成功，感谢您提出的宝贵意见。"), true);
            txtContent->setText({});
            lblPlaceHold->setHidden(false);
            performAfter("delayGoBack", 1.0, [this] { delayGoBack(); });
        } else {
            // The service's own message is preferred; a missing or empty one falls back to a fixed
            // text, so the notice is never blank.
            const auto message = data["msg"].textValue();
            showLoading(false, message && !message->empty() ? *message : fnd::L("提交失败"), true);
        }
    }
    // Cancelled before the reset below, because feedHelper may be the last owner and helper would
    // then point to a destroyed object. A late reply from an older request leaves the newer one in
    // place.
    if (helper)
        helper->cancelConnect();
    if (feedHelper.get() == helper)
        feedHelper.reset();
}

void FeedController::delayGoBack()
{
    // A user who left the page already during that second stays where they went.
    if (auto stack = _push(); stack && stack->currentController().get() == this)
        stack->doPopViewControllerAnimated(true);
}
