#include "app/pages/more/AccountFixture.h"

#include "pages/more/FeedController.h"

#include "device/Recorders.h"
#include "dialogs/NormAlertView.h"
#include "ui/TextView.h"

#include <string>

using accounttest::AccountTest;

namespace {

class FeedbackPageTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        openHub();
        tapAndSlide("意见反馈");
        page = top<FeedController>();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use page
        // without checking it.
        ASSERT_TRUE(page);
    }
    // Types the text into the focused text view and taps 提交.
    void submit(const std::string& text)
    {
        driver.type(text);
        tap("提交");
    }
    // The one-button alert's message, then the alert answered; empty when no alert showed.
    std::string alertMessage()
    {
        advance(0.5);
        const auto& dialogs = BYDialog::dialogStack();
        if (dialogs.empty())
            return {};
        auto alert = std::dynamic_pointer_cast<NormAlertView>(dialogs.back());
        // The message is copied before the tap, since dialogs refers to the live stack, which
        // answering the alert changes.
        const std::string message = alert && alert->lblMsg ? alert->lblMsg->text() : std::string();
        tap("知道了");
        advance(0.5);
        return message;
    }
    bool replied()
    {
        // The page's helper being gone is taken as the end of the request. It is also absent when
        // none was started, so a caller that needs proof of sending checks the service's hits as
        // well.
        return spinUntil([&] { return !page->feedHelper; });
    }

    std::shared_ptr<FeedController> page;
};

TEST_F(FeedbackPageTest, ARefusedTextStaysOnThePageWithTheReasonAndSendsNothing)
{
    EXPECT_TRUE(page->txtContent->isFirstResponder()) << "the keyboard comes up with the page";
    submit("   ");
    EXPECT_EQ(alertMessage(), "反馈内容不能为空");
    EXPECT_EQ(page->txtContent->text(), "") << "the spaces were trimmed away";
    submit("建议,多一些");
    EXPECT_EQ(alertMessage(), "您的反馈内容存在特殊字符，\n请与我们客服联系，谢谢");
    EXPECT_EQ(service->hits("feedback"), 0);
    EXPECT_EQ(top<FeedController>(), page);
}

TEST_F(FeedbackPageTest, TheChecksCountUtf16UnitsTrimOnlySpacesAndRefuseSixCharacters)
{
    // The emoji takes two UTF-16 units: 138 letters plus it make 140 and pass, 139 make 141 and
    // are refused. The full-width comma and question mark pass where their ASCII forms do not, and
    // a lone line break is not trimmed to nothing.
    struct Case {
        std::string text;
        const char* refusal; // none: sent
    } const cases[] = {
        {"", "反馈内容不能为空"},
        {std::string(140, 'a'), nullptr},
        {std::string(141, 'a'), "输入的内容大小为1~140字"},
        {std::string(138, 'a') + "😀", nullptr},
        {std::string(139, 'a') + "😀", "输入的内容大小为1~140字"},
        {"好^", "您的反馈内容存在特殊字符，\n请与我们客服联系，谢谢"},
        {"好,", "您的反馈内容存在特殊字符，\n请与我们客服联系，谢谢"},
        {"好&", "您的反馈内容存在特殊字符，\n请与我们客服联系，谢谢"},
        {"好%", "您的反馈内容存在特殊字符，\n请与我们客服联系，谢谢"},
        {"好\"", "您的反馈内容存在特殊字符，\n请与我们客服联系，谢谢"},
        {"好?", "您的反馈内容存在特殊字符，\n请与我们客服联系，谢谢"},
        {"好，很好？", nullptr},
        {"it's fine", nullptr},
        {"\n", nullptr},
    };
    for (const auto& c : cases) {
        const auto refused = FeedController::refusal(c.text);
        // The null pointer is turned into nullopt explicitly, because a std::string must not be
        // built from one.
        EXPECT_EQ(refused, c.refusal ? std::optional<std::string>(c.refusal) : std::nullopt) << c.text;
    }
}

TEST_F(FeedbackPageTest, AGoodTextReachesTheServiceOnOneLineAndThePageClosesASecondLater)
{
    submit("  铃声很好听\n能否增加'节日'分类  ");
    EXPECT_EQ(toastText(), "正在提交");
    EXPECT_TRUE(page->lblPlaceHold->isHidden());
    ASSERT_TRUE(replied());
    ASSERT_EQ(service->hits("feedback"), 1);
    const auto request = service->lastRequest("feedback");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->args.at("content"), "铃声很好听 能否增加'节日'分类")
        << "the line break travels as a space and the apostrophe arrives as it was written";
    EXPECT_EQ(dev::Analytics::shared().pageViews().back(), "/系统设置/意见反馈/提交");
    EXPECT_EQ(toastText(), "提交成功，感谢您提出的宝贵意见。");
    EXPECT_EQ(page->txtContent->text(), "");
    EXPECT_FALSE(page->lblPlaceHold->isHidden());

    advance(0.9);
    EXPECT_EQ(top<FeedController>(), page) << "the thanks show for a second";
    // Now 1.5 seconds after the reply: one for the thanks, and half a second for the page to slide
    // away.
    advance(0.6);
    EXPECT_TRUE(top<AccountHomeController>());
}

TEST_F(FeedbackPageTest, ARefusedReplyShowsTheServiceTextAndThePageStays)
{
    service->setFault("feedback", *catsvc::parseFault("code:0"));
    submit("服务忙的时候");
    ASSERT_TRUE(replied());
    EXPECT_EQ(toastText(), "服务暂时不可用");
    // As long as the successful case needs to close the page, so a close wrongly scheduled here
    // would show.
    advance(1.5);
    EXPECT_EQ(top<FeedController>(), page);
    EXPECT_EQ(page->txtContent->text(), "服务忙的时候") << "the text stays for another try";
}

TEST_F(FeedbackPageTest, LeavingWithinTheSecondStaysWhereTheUserWent)
{
    submit("很快就离开");
    ASSERT_TRUE(replied());
    // The slide takes 0.5 seconds, so the user is back on the hub before the delayed close is due;
    // the 1.5 seconds below carry the clock past it. The fixture's page handle keeps the
    // controller alive meanwhile.
    tapAndSlide("返回");
    ASSERT_TRUE(top<AccountHomeController>());
    advance(1.5);
    EXPECT_TRUE(top<AccountHomeController>()) << "the delayed close does not pop the hub";
}

} // namespace
