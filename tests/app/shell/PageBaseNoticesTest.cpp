/*
 * Checks the one shared toast and the one-button alert that PageBase puts up, on simulated time
 * and with fixed text widths. showLoading fills the view, label and wheel that Notices holds, and
 * the tests read them back from there. Hiding is a matter of delays, so the tests step the clock
 * to just before and just after each due moment. The toast is reused between calls, which is why a
 * delay started for one message can act on the next.
 */
#include "app/dialogs/DialogFixture.h"

#include "shell/PageBase.h"

#include "device/Reachability.h"
#include "foundation/Bundle.h"
#include "foundation/RunLoop.h"
#include "ui/ActivityIndicator.h"
#include "ui/Label.h"
#include "ui/Layer.h"

#include <memory>

using dialogtest::DialogTest;

namespace {

class PageBaseNoticesTest : public DialogTest {
protected:
    // No network from now on: the device reports none to a watcher that has a target (so it shows no alert).
    void goOffline()
    {
        // Order matters: the watcher needs its target before it starts checking, and must be
        // checking before the status changes. Running the loop until idle lets the change reach it
        // before the assertion.
        watcher = std::make_unique<setUtil>();
        watcherTarget = std::make_shared<int>(0);
        watcher->setTarget(watcherTarget, [] {});
        watcher->checkNetWork();
        dev::Reachability::setDeviceStatus(0);
        fnd::RunLoop::main().runUntilIdle();
        ASSERT_FALSE(setUtil::canConnectNet());
    }
    // These dereference without a check, so the tests call showLoading before they use them.
    static ui::View& toast() { return *Notices::loadingToast(); }
    static ui::Label& label() { return *Notices::loadingLabel(); }
    static ui::ActivityIndicator& wheel() { return *Notices::loadingActivity(); }

    // Members, so that the watcher and its target live on after goOffline returns.
    std::unique_ptr<setUtil> watcher;
    std::shared_ptr<int> watcherTarget;
};

TEST_F(PageBaseNoticesTest, ToastSizeFollowsTheMeasuredText)
{
    using Text = std::optional<std::string>;
    struct Case {
        const char* what;
        bool loading;
        Text detail;
        double measured; // the shown text's one-line width in the 13-point system font
        std::string shown;
        ui::Rect frame;
        double labelX;
        int labelLines;
    };
    // A short text adds 20 points, or 50 with the wheel, and the toast is centred at x 160, y 215.
    // So 117 wide with the wheel gives 167, and x = (320 - 167) / 2 = 76.5. Longer texts get the
    // full 300 points and 20 points of height per line: 400 makes two lines, 700 makes three.
    // Exactly 280 already wraps, while 279.5 does not.
    const Case cases[] = {
        {"400 wide, loading", true, "很长的通知", 400, "很长的通知", {10, 195, 300, 40}, 35, 0},
        {"280 wide", false, "刚好两行", 280, "刚好两行", {10, 195, 300, 40}, 10, 0},
        {"10 wide", false, "短", 10, "短", {145, 197, 30, 36}, 10, 1},
        {"just under one line", false, "差一点", 279.5, "差一点", {10.25, 197, 299.5, 36}, 10, 1},
        {"three lines", true, "三行", 700, "三行", {10, 185, 300, 60}, 35, 0},
        {"spaces trimmed", false, "  两边空格  ", 40, "两边空格", {130, 197, 60, 36}, 10, 1},
        {"no text", true, std::nullopt, 117, "正在获取数据...", {76.5, 197, 167, 36}, 35, 1},
        {"empty text", true, "", 0, "", {135, 197, 50, 36}, 35, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The width must be set before showLoading, which measures the text. Clearing first keeps
        // an earlier case's size from being used.
        metrics->clearOverrides();
        metrics->setLineSize(c.shown, ui::Font::system(13), {c.measured, 16});
        PageBase::showLoading(c.loading, c.detail, false);
        EXPECT_EQ(label().text(), c.shown);
        EXPECT_EQ(toast().frame(), c.frame);
        // The label fills the toast from its left edge to the right side: 300 - 35 = 265 points
        // beside the wheel. The 20-point wheel is centred in height, at y 8 in a 36-point toast.
        EXPECT_EQ(label().frame(), (ui::Rect {c.labelX, 0, c.frame.width() - c.labelX, c.frame.height()}));
        EXPECT_EQ(label().numberOfLines(), c.labelLines);
        EXPECT_EQ(wheel().frame(), (ui::Rect {5, (c.frame.height() - 20) / 2, 20, 20}));
        EXPECT_EQ(wheel().isHidden(), !c.loading);
        EXPECT_FALSE(toast().isHidden());
    }
    EXPECT_FALSE(toast().isUserInteractionEnabled());
    EXPECT_EQ(toast().backgroundColor(), ui::Color::white(0, 0.8));
    EXPECT_EQ(toast().layer().cornerRadius(), 6);
    EXPECT_TRUE(wheel().isAnimating());
}

TEST_F(PageBaseNoticesTest, OfflineTheToastSaysSoAndHidesItself)
{
    goOffline();
    // The offline text replaces a given message as well as a missing one, and hides the wheel
    // although loading was asked for. The toast goes after 2 seconds even with auto-hide off.
    for (const auto& detail : {std::optional<std::string>("正在提交"), std::optional<std::string>()}) {
        PageBase::showLoading(true, detail, false);
        EXPECT_EQ(label().text(), "您当前处于离线状态");
        EXPECT_TRUE(wheel().isHidden());
        EXPECT_EQ(label().frame().x(), 10);
        advance(1.99);
        EXPECT_FALSE(toast().isHidden());
        advance(0.02);
        EXPECT_TRUE(toast().isHidden()) << "offline notices hide themselves";
        EXPECT_EQ(label().text(), "");
    }
}

TEST_F(PageBaseNoticesTest, AnEarlierHideIsNotCancelledByALaterToast)
{
    // On the test's clock the first toast is due to hide at 2 s and the second, shown at 1 s, at 3
    // s. Both hides stay scheduled, so the one at 2 s takes down whatever is showing.
    PageBase::showLoading(false, "第一条", true);
    advance(1.0);
    PageBase::showLoading(false, "第二条", true);
    EXPECT_EQ(toast().layer().animationForKey("msgViewHidde"), nullptr);
    advance(0.99);
    EXPECT_FALSE(toast().isHidden());
    EXPECT_EQ(label().text(), "第二条");
    advance(0.02);
    EXPECT_TRUE(toast().isHidden()) << "the first toast's hide takes the second one a second early";
    EXPECT_EQ(label().text(), "");
    auto fade = std::dynamic_pointer_cast<ui::Transition>(toast().layer().animationForKey("msgViewHidde"));
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->type, ui::TransitionType::Fade);
    EXPECT_DOUBLE_EQ(fade->duration, 0.6);
    advance(0.61);
    EXPECT_EQ(toast().layer().animationForKey("msgViewHidde"), nullptr) << "removed on completion";

    // Shown at about 2.62 s without auto-hide, yet gone 0.4 s later, because the hide due at 3 s
    // falls in between.
    PageBase::showLoading(true, "不自动隐藏", false);
    advance(0.4);
    EXPECT_TRUE(toast().isHidden()) << "the second toast's hide, due at 3 s, still runs";

    // Both scheduled hides have now run, so nothing is left to take this toast down but the
    // explicit call.
    PageBase::showLoading(true, "一直显示", false);
    advance(10);
    EXPECT_FALSE(toast().isHidden()) << "without auto-hide the toast stays";
    PageBase::hiddeLoad_anyway();
    EXPECT_TRUE(toast().isHidden());
}

TEST_F(PageBaseNoticesTest, TheToastIsPutOnTopOfItsHost)
{
    PageBase::showLoading(true, "载入", false);
    EXPECT_EQ(toast().superview(), appWindow.get())
        << "the application's window until the root page is there";
    auto page = ui::View::create({0, 20, 320, 460});
    auto rootView = ui::View::create({0, 20, 320, 460});
    appWindow->addSubview(rootView);
    // From here on the host callback decides where the toast goes, in place of the window. It
    // captures rootView by reference, so rootView must exist whenever a toast is shown.
    Notices::setLoadingHost([&](const std::shared_ptr<ui::View>& v) { rootView->addSubview(v); });
    PageBase::showLoading(true, "载入", false);
    EXPECT_EQ(toast().superview(), rootView.get());
    // The page now covers the toast. The next showLoading has to add it again to bring it forward,
    // and adding a view that is already there must move it, not double it.
    rootView->addSubview(page);
    PageBase::showLoading(false, "又一条", false);
    EXPECT_EQ(rootView->subviews().back().get(), &toast()) << "on top of the root page's view";
    EXPECT_EQ(rootView->subviews().size(), 2u) << "one toast";
}

TEST_F(PageBaseNoticesTest, AToastBeforeAnyWindowDoesNotCrash)
{
    // The application must forget its windows and the fixture must let go of both of its own, or
    // the toast would still find one.
    ui::Application::resetForTests();
    appWindow.reset();
    behind.reset();
    PageBase::showLoading(true, "启动中", true);
    EXPECT_EQ(toast().superview(), nullptr);
    EXPECT_EQ(label().text(), "启动中");
    // The automatic hide runs even though the toast is in no window.
    advance(2.01);
    EXPECT_TRUE(toast().isHidden());

    auto window = ui::Window::create();
    window->makeKeyAndVisible();
    // The same toast joins the window as soon as a later call finds one.
    PageBase::showLoading(false, "有窗口了", true);
    EXPECT_EQ(toast().superview(), window.get());
}

TEST_F(PageBaseNoticesTest, TheAlertHasOneButtonAndLocalizedTexts)
{
    struct Case {
        std::optional<std::string> btnTitle;
        std::string shown;
    };
    // Without a title the button gets the standard text; a given title is shown as it is.
    const Case cases[] = {{std::nullopt, "知道了"}, {"好的", "好的"}};
    for (const auto& c : cases) {
        PageBase::showNormAlert("提示", "升级文件下载失败", c.btnTitle);
        ASSERT_EQ(BYDialog::dialogStack().size(), 1u);
        auto alert = std::dynamic_pointer_cast<NormAlertView>(BYDialog::dialogStack().back());
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->lblTitle->text(), "提示");
        EXPECT_EQ(alert->lblMsg->text(), "升级文件下载失败");
        EXPECT_EQ(alert->btnOnly->superview(), alert->contentView().get());
        EXPECT_EQ(alert->btnCancel->superview(), nullptr);
        // The opening animation has to finish before the tap. Once tapped, the dialog leaves the
        // stack within 0.31 s, so the next case starts with an empty one.
        waitForBounce();
        EXPECT_EQ(driver.tap(*alert->btnOnly), alert->btnOnly.get());
        EXPECT_EQ(alert->btnOnly->titleLabel()->text(), c.shown);
        advance(0.31);
        EXPECT_TRUE(BYDialog::dialogStack().empty());
    }

    fnd::Bundle::main().setLocalizationTable(fnd::Dictionary {{"提示", fnd::Value("Notice")}});
    PageBase::showNormAlert("提示", "无法连接到网咯，请检查您的网络设置");
    auto alert = std::dynamic_pointer_cast<NormAlertView>(BYDialog::dialogStack().back());
    // The table is process-wide, so it is removed before the assertion, which could leave the test
    // early. The title still reads "Notice" afterwards because it was translated when the alert
    // was built; the message has no entry and stays as it is.
    fnd::Bundle::main().setLocalizationTable(std::nullopt);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->lblTitle->text(), "Notice");
    EXPECT_EQ(alert->lblMsg->text(), "无法连接到网咯，请检查您的网络设置");
}

} // namespace
