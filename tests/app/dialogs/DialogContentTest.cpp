/*
 * Builds the alert, progress, input and share dialogs over the shared fixture and checks what they
 * report and how they lay themselves out. Tests that tap first show the dialog and let the bounce
 * end, then read the single report from the recorder, and the dialog's own state after it. Layout
 * tests fix the text metrics first and then compare frames, since the expected positions are sums
 * of measured text heights and fixed gaps. Every dialog shares one mask window, so a dialog must
 * be gone before the next case begins.
 */
#include "DialogFixture.h"

#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/TextField.h"

#include <functional>

using dialogtest::DialogTest;

namespace {

class DialogContentTest : public DialogTest { };

TEST_F(DialogContentTest, EachDialogReportsThePressedButtonsTitleAndTag)
{
    // Each row makes a different dialog class, so it is handed on as a BYDialog and the row's own
    // button function casts it back to reach the button.
    struct Case {
        const char* what;
        std::function<std::shared_ptr<BYDialog>(std::shared_ptr<dialogtest::Recorder>)> make;
        std::function<ui::Button*(BYDialog&)> button;
        std::string title;
        // The input dialog's callback has no tag, and Recorder stores -1 for it; an alert made
        // without a tag reports 0.
        int tag;
    };
    // The unchecked cast holds only because a row's button function is run on the dialog which the
    // same row's make built.
    auto norm = [](BYDialog& d) -> NormAlertView& { return static_cast<NormAlertView&>(d); };
    const Case cases[] = {
        {"alert, cancel",
            [](auto r) { return NormAlertView::initWithTitle("提示", "删除铃声？", 7, r, "取消", "确定"); },
            [&](BYDialog& d) { return norm(d).btnCancel.get(); }, "取消", 7},
        {"alert, confirm",
            [](auto r) { return NormAlertView::initWithTitle("提示", "删除铃声？", 7, r, "取消", "确定"); },
            [&](BYDialog& d) { return norm(d).btnDetermine.get(); }, "确定", 7},
        {"alert, confirm title only",
            [](auto r) {
                return NormAlertView::initWithTitle("发现新版本", "请升级", 3, r, std::nullopt, "立即升级");
            },
            [&](BYDialog& d) { return norm(d).btnOnly.get(); }, "立即升级", 3},
        {"alert without a tag",
            [](auto r) { return NormAlertView::initWithTitle("提示", "好了", r, "知道了", std::nullopt); },
            [&](BYDialog& d) { return norm(d).btnOnly.get(); }, "知道了", 0},
        {"progress, renamed button",
            [](auto r) {
                // The title is changed after construction, so the report must carry the title the
                // button has when pressed; the next row shows the default, "取消".
                auto d = UploadAlertView::initWithTitle("正在下载新版本", 1, r);
                d->setButtonTitle("后台下载");
                return d;
            },
            [](BYDialog& d) { return static_cast<UploadAlertView&>(d).btnCancel.get(); }, "后台下载", 1},
        {"progress", [](auto r) { return UploadAlertView::initWithTitle("正在压缩DIY铃声", 0, r); },
            [](BYDialog& d) { return static_cast<UploadAlertView&>(d).btnCancel.get(); }, "取消", 0},
        {"input", [](auto r) { return InputAlertView::initWithMessage("修改昵称", r, "取消", "确认"); },
            [](BYDialog& d) { return static_cast<InputAlertView&>(d).btnDetermine.get(); }, "确认", -1},
        {"share", [](auto r) { return ShareAlertView::initWithTitle("分享这首铃声？", 5, r); },
            [](BYDialog& d) { return static_cast<ShareAlertView&>(d).btnConfirm.get(); }, "确定", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows share one recorder. Without clearing it the size check below would count the
        // reports of earlier rows too.
        recorder->reports.clear();
        auto dialog = c.make(recorder);
        dialog->show();
        waitForBounce();
        ui::Button* button = c.button(*dialog);
        // tap() returns the control that was hit, so equality shows that nothing covers the
        // button.
        EXPECT_EQ(driver.tap(*button), button);
        ASSERT_EQ(recorder->reports.size(), 1u);
        EXPECT_EQ(recorder->reports[0].title, c.title);
        EXPECT_EQ(recorder->reports[0].tag, c.tag);
        // The dialog stops counting as showing at the tap itself, while it leaves the screen only
        // after the animation waited for below.
        EXPECT_FALSE(dialog->isShowing());
        // One wait for all rows: longer than the 0.31 s that is enough for the progress dialog and
        // the alert in the next test, and than the input dialog's 0.4 s lowering.
        advance(0.41);
        EXPECT_FALSE(dialog->visible());
        EXPECT_EQ(BYDialog::maskWindow(), nullptr);
    }
}

TEST_F(DialogContentTest, ADelegateThatDoesNotAnswerIsSkippedAndTheDialogStillGoes)
{
    // The delegate base class itself is the listener here: its callback has a body that does
    // nothing for the test, so the press goes unanswered.
    auto silent = std::make_shared<UploadAlertViewDelegate>();
    auto progress = UploadAlertView::initWithTitle("正在下载新版本", 1, silent);
    progress->show();
    waitForBounce();
    driver.tap(*progress->btnCancel);
    advance(0.31);
    EXPECT_FALSE(progress->visible());

    // An empty weak_ptr locks to null, the same as a delegate that was destroyed before the press.
    // The dialog must still close and take the mask window along.
    auto orphan = NormAlertView::initWithTitle(
        "提示", "无人接收", 2, std::weak_ptr<NormAlertViewDelegate> {}, "好", std::nullopt);
    orphan->show();
    waitForBounce();
    driver.tap(*orphan->btnOnly);
    advance(0.31);
    EXPECT_EQ(BYDialog::maskWindow(), nullptr);
}

// The message font is 16 points; a line height ratio of 1.5 makes a line 24 points high, 25/16 makes it 25.
TEST_F(DialogContentTest, NormAlertViewLayoutFollowsTitleMessageAndButtons)
{
    using Text = std::optional<std::string>;
    // Expected positions add up from the top: the message starts at 52 below a title or at 12
    // without one, the buttons follow 12 points below the message, and the content ends 60 points
    // below the top of the buttons. With a title and a 24 point line that is 52 + 24 + 12 = 88 and
    // 88 + 60 = 148.
    struct Case {
        bool title;
        double lineHeight;
        Text cancel, determine;
        double msgY, msgH;
        // The message is one line in every row; its measured height decides. At 24 points it is
        // centred, at 25 it is aligned left.
        ui::TextAlignment align;
        double buttonsY, height;
    };
    const auto C = ui::TextAlignment::Center;
    const auto L = ui::TextAlignment::Left;
    const Text none;
    const Case cases[] = {
        {true, 24, "取消", "确定", 52, 24, C, 88, 148},
        {true, 24, none, "升级", 52, 24, C, 88, 148},
        {true, 24, none, none, 52, 24, C, 88, 148},
        {true, 25, "取消", "确定", 52, 25, L, 89, 149},
        {true, 25, "知道了", none, 52, 25, L, 89, 149},
        {true, 25, none, none, 52, 25, L, 89, 149},
        {false, 24, "取消", "确定", 12, 24, C, 48, 108},
        {false, 24, "知道了", none, 12, 24, C, 48, 108},
        {false, 24, none, none, 12, 24, C, 48, 108},
        {false, 25, "取消", "确定", 12, 25, L, 49, 109},
        {false, 25, none, "升级", 12, 25, L, 49, 109},
        {false, 25, none, none, 12, 25, L, 49, 109},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "title " << c.title << ", line " << c.lineHeight << ", buttons "
                                          << c.cancel.value_or("-") << "/" << c.determine.value_or("-"));
        // Must come before the dialog is built, because its frames are read with no further layout
        // step. It replaces the metrics that the fixture installed.
        ui::FontMetrics::setCurrent(std::make_shared<ui::FixedFontMetrics>(1.0, c.lineHeight / 16));
        auto d = NormAlertView::initWithTitle(c.title ? Text("提示") : none, "一行消息", 0,
            std::weak_ptr<NormAlertViewDelegate> {}, c.cancel, c.determine);
        auto& content = *d->contentView();

        // The label exists even without a title; being a subview of the content is what tells
        // whether it is used.
        EXPECT_EQ(d->lblTitle->superview() == &content, c.title);
        if (c.title) {
            EXPECT_EQ(d->lblTitle->frame().y(), 18);
            EXPECT_EQ(d->lblTitle->text(), "提示");
        }
        EXPECT_EQ(d->lblMsg->frame(), (ui::Rect {10, c.msgY, 260, c.msgH}));
        EXPECT_EQ(d->lblMsg->textAlignment(), c.align);
        EXPECT_EQ(d->lblMsg->text(), "一行消息");

        // All three buttons exist in each dialog. Two titles attach the cancel and confirm
        // buttons; one title or none attaches the single button instead.
        const bool pair = c.cancel && c.determine;
        EXPECT_EQ(d->btnCancel->superview() == &content, pair);
        EXPECT_EQ(d->btnDetermine->superview() == &content, pair);
        EXPECT_EQ(d->btnOnly->superview() == &content, !pair);
        if (pair) {
            EXPECT_EQ(d->btnCancel->frame().y(), c.buttonsY);
            EXPECT_EQ(d->btnDetermine->frame().y(), c.buttonsY);
            EXPECT_EQ(d->btnCancel->titleLabel()->text(), *c.cancel);
            EXPECT_EQ(d->btnDetermine->titleLabel()->text(), *c.determine);
        } else {
            EXPECT_EQ(d->btnOnly->frame().y(), c.buttonsY);
            // The single button takes whichever title was given. With neither it is still there,
            // with an empty title, so the dialog can be closed.
            EXPECT_EQ(d->btnOnly->titleLabel()->text(), c.cancel.value_or(c.determine.value_or("")));
        }
        EXPECT_EQ(d->imageViewMiddle->frame().maxY(), c.buttonsY + 40)
            << "the middle piece reaches the buttons";
        // The bottom piece begins exactly where the middle one ends. For buttons at 88 that is
        // 128, which leaves 20 of the 148 points for it.
        EXPECT_EQ(d->imageViewBottom->frame().y(), c.buttonsY + 40);
        EXPECT_EQ(content.frame().height(), c.height);
        d->show();
        // Size and centre are compared right after show(), without waiting for the bounce.
        EXPECT_EQ(d->bounds().size, (ui::Size {280, c.height}));
        EXPECT_EQ(d->center(), (ui::Point {160, 240}));
        // Taken down without animation, so the next row can start without moving the clock.
        d->dismissAnimated(false);
    }
}

TEST_F(DialogContentTest, ProgressFillsItsShareOfTheBar)
{
    auto progress = UploadAlertView::initWithTitle("正在下载新版本", 1, recorder);
    // The track's frame is the measure for the fill: same origin and height, with the width
    // multiplied by the value.
    const ui::Rect full = progress->imgMax->frame();
    // The values go down as well as up and include both ends; 0.0 must give a width of zero, and
    // 1.0 the whole track.
    for (double value : {0.5, 0.0, 1.0, 0.25}) {
        progress->setProValue(value);
        EXPECT_EQ(
            progress->imgMin->frame(), (ui::Rect {full.x(), full.y(), full.width() * value, full.height()}))
            << value;
        // The frame above already has its final width while this animation is still running.
        auto grow = progress->imgMin->layer().animationForKey("bounds");
        ASSERT_NE(grow, nullptr);
        EXPECT_DOUBLE_EQ(grow->duration, 0.1);
        // Lets the 0.1 s animation end, so that the next value is seen to start its own.
        advance(0.11);
    }
    progress->setTitle("正在安装");
    EXPECT_EQ(progress->lbltitle->text(), "正在安装");
}

TEST_F(DialogContentTest, InputAlertViewCountsLinesOnWholePoints)
{
    // The expected count drops the fraction of the width first and then divides by 260, rounding
    // up: 260.9 becomes 260 and stays one line, 261 needs two, 521 needs three.
    struct Case {
        double width; // of the message on one line
        int lines;
    };
    // The label is 260 wide; a line is 20 high.
    const Case cases[] = {{0, 0}, {120, 1}, {259.9, 1}, {260, 1}, {260.9, 1}, {261, 2}, {520, 2}, {521, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // Fixes the measured size of exactly this text, which must be the message passed on the
        // next line.
        metrics->setLineSize("昵称", {c.width, 20});
        auto d = InputAlertView::initWithMessage("昵称", recorder, "取消", "确定");
        const bool multi = c.lines >= 2;
        EXPECT_EQ(d->lblMsg->textAlignment(), multi ? ui::TextAlignment::Left : ui::TextAlignment::Center);
        // No line and one line both get the minimum height of 24; from two lines on it is 20 a
        // line, so three lines give 60.
        const double msgH = multi ? 20.0 * c.lines : 24;
        EXPECT_EQ(d->lblMsg->frame(), (ui::Rect {10, 18, 260, msgH}));
        // Everything below the message moves with its height: the input starts at 18 + 24 + 12 =
        // 54 for a short message and at 18 + 60 + 12 = 90 for three lines.
        EXPECT_EQ(d->txtInput->frame().y(), 18 + msgH + 12);
        EXPECT_EQ(d->btnCancel->frame().y(), d->txtInput->frame().maxY() + 12);
        EXPECT_EQ(d->contentView()->frame().height(), d->btnCancel->frame().maxY() + 20);
    }
}

TEST_F(DialogContentTest, InputAlertViewHasTheKeyboardAndSitsHigherWhileShown)
{
    auto d = InputAlertView::initWithMessage("修改昵称", recorder, "取消", "确认");
    d->show();
    // The field has the keyboard as soon as show() returns, before the bounce ends.
    EXPECT_TRUE(d->txtField->isFirstResponder());
    // 80 points above the usual centre at 240, to which the dialog returns when it is dismissed.
    EXPECT_EQ(d->center(), (ui::Point {160, 160}));
    waitForBounce();
    EXPECT_TRUE(driver.type("小明"));
    driver.tap(*d->btnDetermine);
    ASSERT_EQ(recorder->reports.size(), 1u);
    // The delegate's callback gets only the button title, so the typed text has to stay readable
    // in the field after the press.
    EXPECT_EQ(d->txtField->text(), "小明");
    EXPECT_FALSE(d->txtField->isFirstResponder());
    // The centre has its final value at once; the animation checked next only shows the way there.
    EXPECT_EQ(d->center(), (ui::Point {160, 240}));
    auto lowering = d->layer().animationForKey("position");
    ASSERT_NE(lowering, nullptr);
    EXPECT_DOUBLE_EQ(lowering->duration, 0.4);
}

TEST_F(DialogContentTest, ShareAlertViewCheckBoxTogglesItsPicture)
{
    auto d = ShareAlertView::initWithTitle("分享到微博", 4, recorder);
    d->show();
    waitForBounce();
    EXPECT_FALSE(d->isChecked());
    EXPECT_EQ(d->btnSel->currentImage()->name(), "btn_select.png");
    EXPECT_EQ(d->btnSel->frame().y(), d->lblTitle->frame().maxY() + 8);
    // The label sits 6 points lower than the box beside it, 14 instead of 8 below the title.
    EXPECT_EQ(d->lblSel->frame().y(), d->lblTitle->frame().maxY() + 14);
    EXPECT_EQ(d->btnConfirm->frame().y(), d->btnSel->frame().maxY() + 8);
    // An odd number of taps leaves the box checked, which the last check of this test relies on.
    const bool expected[] = {true, false, true};
    for (bool checked : expected) {
        driver.tap(*d->btnSel);
        EXPECT_EQ(d->isChecked(), checked);
        EXPECT_EQ(d->btnSel->currentImage()->name(), checked ? "btn_select_cl.png" : "btn_select.png");
    }
    // Ticking the box is no answer: it neither reports nor closes the dialog.
    EXPECT_TRUE(recorder->reports.empty());
    driver.tap(*d->btnCancel);
    ASSERT_EQ(recorder->reports.size(), 1u);
    EXPECT_EQ(recorder->reports[0].title, "取消");
    EXPECT_EQ(recorder->reports[0].tag, 4);
    // Cancelling does not reset the box, so a delegate can still read the choice after the report.
    EXPECT_TRUE(d->isChecked());
}

} // namespace
