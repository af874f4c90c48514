// The user center through the finger against the stand-in service: the phone binding by SMS code with its
// countdown, the nickname and the avatar, each kept in the stored user record once the service confirmed it.

#include "app/pages/signin/SignInFixture.h"

#include "pages/people/PictureHomeController.h"
#include "pages/signin/UserCenterController.h"

#include "crypto/ZelBase64.h"
#include "dialogs/InputAlertView.h"
#include "foundation/Strings.h"
#include "model/LocalRecordManager.h"
#include "model/UserInfo.h"
#include "ui/Image.h"
#include "ui/ImagePickerController.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace {

using signintest::SignInTest;

// Every test starts signed in with the user center already slid in, and the helpers work through
// its on-screen controls, so the page has to be in front when they are called. The tests share no
// page state, because SetUp opens the page anew for each.
class UserCenterTest : public SignInTest {
protected:
    void SetUp() override
    {
        // The sign-in has to come first: the page is opened from the root page of the launched
        // application and shows the current user's record.
        SignInTest::SetUp();
        openCenter();
    }
    void openCenter()
    {
        rootPage().gotoUserCenter();
        slide();
    }
    UserCenterController& center() { return *rootPage().userCenter(); }
    std::string codeButton() { return center().btnCheckTel->titleForState(ui::ControlState::Normal); }
    // Sends the number through the page and returns once the outcome is on screen. The wait ends
    // when the button shows something other than 获取, as in a running countdown, or when no notice
    // is showing, which is how it can end after a failure that puts the title back.
    void requestCode(const std::string& number)
    {
        typeInto("请输入手机号码", number);
        tap("获取");
        // The counter goes up before the wait because the service counts hits over the whole test:
        // a second call waits for hit 2, not for the first one again.
        ASSERT_TRUE(waitForHits("send_vcode", ++codeRequests));
        ASSERT_TRUE(spinUntil([&] { return codeButton() != "获取" || toastText().empty(); }));
        fnd::RunLoop::main().runUntilIdle();
    }
    void checkCode(const std::string& code)
    {
        // Typing adds to what the field holds, so a code left from an earlier attempt is cleared
        // first. With an empty code nothing is typed and the tap meets an empty field.
        center().txtSendCode->setText("");
        if (!code.empty())
            typeInto("请输入验证码", code);
        tap("验证");
    }
    int codeRequests {0};
};

TEST_F(UserCenterTest, PhoneNumbersOfTheCarriersRangesOnly)
{
    struct Case {
        const char* text;
        bool accepted;
    };
    // The refused numbers each miss one rule: ten or twelve digits, a prefix outside the ranges
    // (128, 154, 184), a bar as the third of eleven characters, and a full-width digit that is a
    // digit to the eye but not in ASCII.
    for (const auto& c :
        std::initializer_list<Case> {{"13812345678", true}, {"15212345678", true}, {"14712345678", true},
            {"18912345678", true}, {"1381234567", false}, {"12812345678", false}, {"15412345678", false},
            {"18412345678", false}, {"18|12345678", false}, {"138123456789", false}, {"1381234567８", false}})
        EXPECT_EQ(UserCenterController::isPhoneNumber(c.text), c.accepted) << c.text;

    // A twelfth character is not taken; deleting always is.
    typeInto("请输入手机号码", "138123456789");
    EXPECT_EQ(center().txtTel->text(), "13812345678");
    ASSERT_TRUE(driver.backspace());
    EXPECT_EQ(center().txtTel->text(), "1381234567");
    // Ten digits are left after the deletion, so the number is refused on the device and no SMS is
    // requested.
    tap("获取");
    EXPECT_EQ(toastText(), "请输入正确的手机号");
    EXPECT_EQ(service->hits("send_vcode"), 0);
}

TEST_F(UserCenterTest, TheCodeOfTheSmsBindsTheNumberAndTheButtonCountsDownASecondAtATime)
{
    requestCode("13812345678");
    EXPECT_EQ(codeButton(), "60秒");
    EXPECT_FALSE(center().btnCheckTel->isEnabled());
    EXPECT_FALSE(center().txtTel->isEnabled());
    EXPECT_TRUE(center().viewSendCode->superview());
    // The countdown runs on the run loop's clock, so the minute passes without real waiting: 60
    // less 59 leaves 1秒, and the single second further down brings 获取 back.
    advance(59);
    EXPECT_EQ(codeButton(), "1秒");

    checkCode("");
    EXPECT_EQ(toastText(), "验证码不能为空");
    const auto codes = service->vcodes("13812345678");
    ASSERT_FALSE(codes.empty());
    // The first five characters of the right code show that the whole code is compared, not just
    // its beginning. Both refusals happen on the device, hence no set_userinfo yet.
    checkCode(codes.front().substr(0, 5));
    EXPECT_EQ(toastText(), "你输入的验证码不匹配");
    EXPECT_EQ(service->hits("set_userinfo"), 0);

    advance(1);
    EXPECT_EQ(codeButton(), "获取");
    EXPECT_TRUE(center().btnCheckTel->isEnabled());

    // The code is still taken after the countdown has run out; the countdown holds back a new
    // request, not the entry of the code.
    checkCode(codes.front());
    ASSERT_TRUE(spinUntil([&] { return toastText() == "手机绑定成功"; }));
    const auto sent = service->lastRequest("set_userinfo");
    EXPECT_EQ(sent->args.at("istruemobile"), "1");
    EXPECT_EQ(sent->args.at("mobile"), "13812345678");
    // The binding goes out with 22, while the avatar uploads below use the same set_userinfo call
    // with 21.
    EXPECT_EQ(sent->args.at("headtype"), "22");
    EXPECT_EQ(center().lblBindTel->text(), "13812345678");
    EXPECT_TRUE(center().viewChecked->superview());
    EXPECT_FALSE(center().viewSetTel->superview());
    // The stored record knows the number.
    EXPECT_EQ(LocalRecordManager::getUserInfo()->istruemobile(), 1);
    EXPECT_EQ(LocalRecordManager::getUserInfo()->mobile(), std::optional<std::string>("13812345678"));
}

TEST_F(UserCenterTest, AFailedCodeRequestAlertsAndFreesTheButtonAtOnce)
{
    // The fault has to be in place before the tap, since the request leaves with it.
    service->setFault("send_vcode", *catsvc::parseFault("code:0"));
    requestCode("13812345678");
    EXPECT_TRUE(driver.findLabel("验证码获取失败"));
    EXPECT_EQ(codeButton(), "获取");
    EXPECT_TRUE(center().btnCheckTel->isEnabled());
    // Without a code on its way there is nothing to enter, so the code field's view stays off the
    // page.
    EXPECT_FALSE(center().viewSendCode->superview());
}

TEST_F(UserCenterTest, NicknameAndAvatarAreKeptOnceConfirmedAndSurviveARestart)
{
    // The nickname through the edit menu's dialog.
    tap("编辑");
    advance(0.6); // the sheet comes up
    tap("修改昵称");
    advance(0.6); // the sheet goes, the dialog comes up
    // The dialog's field holds the nickname.
    const std::string old = Global::getUserInfo()->nickname().value_or("");
    // The field is found by its content, so the old nickname has to be read before anything is
    // edited.
    auto fields = driver.findAll([&](const ui::View& v) {
        auto* field = dynamic_cast<const ui::TextField*>(&v);
        return field && field->text() == old;
    });
    ASSERT_FALSE(fields.empty());
    auto* nickname = static_cast<ui::TextField*>(fields.front());
    if (!nickname->isFirstResponder())
        driver.tap(*nickname);
    // The count is in UTF-16 units, not bytes: a name such as 小铃 takes 2 deletions, not 6.
    ASSERT_TRUE(driver.backspace(static_cast<int>(fnd::utf16Length(nickname->text()))));
    ASSERT_TRUE(driver.type("小铃"));
    tap("确定");
    ASSERT_TRUE(spinUntil([&] { return toastText() == "昵称已修改"; }));
    EXPECT_EQ(center().lblDisplayName->text(), "小铃");

    // A photo of the album: JPEG data as "png", Base64 in lines of 76.
    auto photo = ui::Image::fromPixels(40, 30, std::vector<std::uint32_t>(40 * 30, 0xFF3366CCu));
    // The picker's button is later recognised by comparing its background with this very image.
    ui::ImagePickerController::setLibraryImages({photo});
    advance(2.5); // the notice goes
    tap("编辑");
    advance(0.6);
    tap("手机相册");
    advance(0.6);
    slide();
    auto pictures = driver.findAll([&](const ui::View& v) {
        auto* button = dynamic_cast<const ui::Button*>(&v);
        return button && button->currentBackgroundImage() == photo;
    });
    ASSERT_FALSE(pictures.empty());
    driver.tap(*pictures.front());
    ASSERT_TRUE(spinUntil([&] { return toastText() == "头像已保存"; }));
    slide(); // the picker slides away
    const auto sent = service->lastRequest("set_userinfo");
    EXPECT_EQ(sent->args.at("headtype"), "21");
    EXPECT_EQ(sent->args.at("picformat"), "png");
    const std::string& lines = sent->extraValue;
    // More than 77 characters means at least one full line with its line feed and something after
    // it, so the loop below cannot pass without checking anything.
    ASSERT_GT(lines.size(), 77u);
    // A full line takes 77 places, 76 characters and the line feed, so the line feeds are expected
    // at 76, 153, 230 and so on. The condition leaves out a shorter last line.
    for (std::size_t at = 0; at + 76 < lines.size(); at += 77)
        EXPECT_EQ(lines[at + 76], '\n') << "a line feed after every 76 characters";
    std::string joined;
    for (char c : lines)
        if (c != '\n')
            joined += c;
    const auto jpeg = ZelBase64::decode(joined);
    ASSERT_TRUE(jpeg);
    // FF D8 opens a JPEG stream, whatever the picformat argument says.
    EXPECT_EQ((*jpeg)[0], 0xFF);
    EXPECT_EQ((*jpeg)[1], 0xD8);
    const auto picpath = Global::getUserInfo()->picpath();

    // A new run that cannot reach the service shows the stored record.
    service->setFault("*", *catsvc::parseFault("status:500"));
    relaunch();
    auto stored = LocalRecordManager::getUserInfo();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->nickname(), std::optional<std::string>("小铃"));
    EXPECT_EQ(stored->picpath(), picpath);
}

TEST_F(UserCenterTest, ABuiltInPictureUploadsAsJpgAndACancelSendsNothing)
{
    auto openPictures = [&] {
        tap("编辑");
        advance(0.6); // the sheet comes up
        tap("系统头像");
        advance(0.6);
        slide();
        ASSERT_TRUE(rootPage().pictureHome());
    };
    openPictures();
    tap("取消");
    slide();
    EXPECT_EQ(service->hits("set_userinfo"), 0);
    EXPECT_FALSE(rootPage().pictureHome()->view()->window()) << "the user center dismisses the picker";

    advance(2.5); // the notice goes
    openPictures();
    auto picker = rootPage().pictureHome();
    // The search is limited to the picker's own views, because a view elsewhere on screen may
    // carry tag 3 as well.
    auto third = driver.findAll([&](const ui::View& v) {
        return dynamic_cast<const ui::Button*>(&v) && v.tag() == 3 && v.isDescendantOf(picker->view().get());
    });
    ASSERT_EQ(third.size(), 1u);
    driver.tap(*third.front());
    ASSERT_TRUE(spinUntil([&] { return toastText() == "头像已保存"; }));
    slide();
    const auto sent = service->lastRequest("set_userinfo");
    EXPECT_EQ(sent->args.at("headtype"), "21");
    EXPECT_EQ(sent->args.at("picformat"), "jpg");
    // The button's tag leads to the file name: tag 3 gives 3.jpg.
    EXPECT_EQ(center().imgIcon->image(), ui::Image::named("3.jpg"));
}

} // namespace
