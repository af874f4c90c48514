/*
 * Follows a ring's row through its life: binding as an online or a local row, previewing,
 * downloading, scrolling a long name and loading a picture. The fixture's player is set by hand
 * and records the calls that reach it, while the row learns of changes through its own callbacks.
 * bindData serves online rows, and bindData2, with the other methods ending in 2, serves local
 * ones. The ring-shaped progress view is then tested alone, and last the row with the fixture's
 * player taken away.
 */
#include "app/shell/PageFixture.h"

#include "cells/RoundProgressView.h"
#include "cells/UCTrackCell.h"
#include "downloads/DownList.h"

#include "foundation/Files.h"
#include "model/Global.h"
#include "network/ImageUtil.h"
#include "player/PlayUtil.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/Renderer.h"

#include <cmath>
#include <limits>
#include <numbers>

using pagetest::makeRing;
using pagetest::PageTest;

namespace {

class TrackCellTest : public PageTest {
protected:
    // Puts the row on the window for tests that touch it, animate it or scroll it; tests that only
    // read a binding create a bare cell.
    std::shared_ptr<UCTrackCell> shownCell()
    {
        auto cell = UCTrackCell::create();
        cell->setFrame({0, 60, 320, 50});
        window->addSubview(cell);
        return cell;
    }
    // A null play time or size leaves that field unset, which is how the fallback cases are made.
    // The name is the same for every ring, so one registered line size covers them all.
    static std::shared_ptr<TrackInfo> ring(
        std::int32_t id, const char* seconds = nullptr, const char* kb = nullptr)
    {
        auto t = makeRing(id, "夏夜微风");
        if (seconds)
            t->setMp3playtime(std::string(seconds));
        if (kb)
            t->setRingm4rsize(std::string(kb));
        t->setTrkReleaseTime(std::string("2012-06-18"));
        return t;
    }
    // Needs both the ring and its mask, so expecting false already holds when either of them is
    // hidden.
    static bool showsProgress(const UCTrackCell& cell)
    {
        return !cell._progressView->isHidden() && !cell.imageViewMask->isHidden();
    }
};

TEST_F(TrackCellTest, TheDescriptionLineOfOnlineAndLocalRows)
{
    // Sizes stay in K up to 1023. From 1024 on they are divided by 1024 and shown with one
    // decimal: 1536 / 1024 = 1.5.
    EXPECT_EQ(UCTrackCell::sizeText(1023), "1023K");
    EXPECT_EQ(UCTrackCell::sizeText(1024), "1.0M");
    EXPECT_EQ(UCTrackCell::sizeText(1536), "1.5M");

    struct Case {
        const char* what;
        bool local;
        int category;
        const char* mp3;
        const char* m4r;
        const char* expected;
    };
    // Without any play time an online row shows 00:00, while a local row assumes 10 s in category
    // 2 and 40 s in category 1. If both times are set, the mp3 one wins: 61 s gives 01:01, not
    // 00:12. Both dates are set in each case, so the date shown proves which one the row picked.
    const Case cases[] = {
        {"online, 75 s", false, 1, "75", nullptr, "时长 01:15 | 大小 1.5M | 发布日期 2012-06-18"},
        {"online, no play time", false, 2, nullptr, nullptr, "时长 00:00 | 大小 1.5M | 发布日期 2012-06-18"},
        {"local SMS list, none", true, 2, nullptr, nullptr, "时长 00:10 | 大小 1.5M | 添加日期 2012-07-02"},
        {"local call list, none", true, 1, nullptr, nullptr, "时长 00:40 | 大小 1.5M | 添加日期 2012-07-02"},
        {"local, m4r only", true, 1, nullptr, "12", "时长 00:12 | 大小 1.5M | 添加日期 2012-07-02"},
        {"local, mp3 wins", true, 1, "61", "12", "时长 01:01 | 大小 1.5M | 添加日期 2012-07-02"},
    };
    auto cell = UCTrackCell::create();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The category is global state that the local row consults for its fallback time, so it is
        // set before the binding.
        Global::setSetupCategory(c.category);
        auto t = ring(7, c.mp3, "1536");
        if (c.m4r)
            t->setM4rplaytime(std::string(c.m4r));
        t->setTrkSaveTime(std::string("2012-07-02"));
        if (c.local)
            cell->bindData2(t, 0);
        else
            cell->bindData(t, 0);
        EXPECT_EQ(cell->lblDesc->text(), c.expected);
    }
}

TEST_F(TrackCellTest, LocalRowsShowTheirKindAndTheMenuMarkOnlyInContactEditing)
{
    auto cell = UCTrackCell::create();
    auto sms = ring(7);
    sms->setRingType(2);
    // The player is already on this ring, so the menu mark stays hidden because of the editing
    // state and not because the ids differ.
    player->trackID = 7;
    cell->bindData2(sms, 3);
    EXPECT_EQ(cell->cellType, 1);
    EXPECT_EQ(cell->lblHot->text(), "短信铃声");
    EXPECT_EQ(cell->imgHot->image(), ui::Image::named("list_icon_msg.png"));
    EXPECT_EQ(cell->lblHot->frame().width(), 80);
    EXPECT_TRUE(cell->lblListen->isHidden());
    EXPECT_TRUE(cell->imgMenu->isHidden()) << "not in contact-editing mode";
    Global::setEditRingtoneState(true);
    cell->bindData2(sms, 3);
    EXPECT_FALSE(cell->imgMenu->isHidden()) << "follows the player";
    // The same cell goes back to being an online row, so the label width and the listen count
    // changed by the local binding must be restored.
    cell->bindData(sms, 3);
    EXPECT_EQ(cell->lblHot->frame().width(), 22);
    EXPECT_FALSE(cell->lblListen->isHidden());
}

TEST_F(TrackCellTest, TheRowFollowsThePreviewOfItsRing)
{
    auto cell = shownCell();
    // Set before binding: the row has to show the running preview at once, with no callback to
    // tell it.
    player->trackID = 7;
    player->playing = true;
    cell->bindData(ring(7), 0);
    EXPECT_FALSE(cell->imgMenu->isHidden());
    EXPECT_TRUE(showsProgress(*cell));
    EXPECT_FALSE(cell->btnPause->isHidden());
    EXPECT_TRUE(cell->btnPlay->isHidden());

    cell->updatePlayProgress(0.25f);
    EXPECT_NEAR(cell->_progressView->angleView()->visibleShare(), 0.25, 1e-6);
    player->trackID = -7; // a report matches the row whatever the sign of the player's id
    player->playing = false;
    // Stands for the player's notification; the row reads the player's new state when this is
    // called.
    cell->OnStateChange();
    EXPECT_FALSE(cell->btnPlay->isHidden());
    EXPECT_TRUE(cell->btnPause->isHidden());

    // A tap on the row's play button goes to the player; another ring's row plays its own ring.
    player->trackID = 7;
    driver.tap(cell->btnPlay);
    EXPECT_EQ(player->calls, (std::vector<std::string> {"playOrPause"}));
    player->trackID = 9;
    driver.tap(cell->btnPlay);
    EXPECT_EQ(player->calls.back(), "play 7");

    // The end of playback leaves a full ring on view, and only onEnd takes away the progress and
    // the play button.
    cell->onPlayFinished();
    EXPECT_EQ(cell->_progressView->angleView()->visibleShare(), 1.0) << "2.0: the full ring";
    cell->onEnd();
    EXPECT_FALSE(showsProgress(*cell));
    EXPECT_TRUE(cell->btnPlay->isHidden());

    // Another ring, and a recording: rows of recordings follow the player's record id.
    cell->bindData(ring(8), 1);
    EXPECT_TRUE(cell->imgMenu->isHidden());
    // The recording has ring id 0 and is recognised by its record id, a string, instead.
    auto recording = ring(0);
    recording->setTrkRecordID(std::string("rec-1"));
    player->recordID = "rec-1";
    player->playing = true;
    cell->bindData2(recording, 2);
    cell->updatePlayProgress2(0.5f);
    EXPECT_TRUE(showsProgress(*cell));
    player->recordID = std::nullopt;
    cell->OnStateChange2();
    EXPECT_FALSE(showsProgress(*cell)) << "a player without a record id matches no local row";
}

TEST_F(TrackCellTest, TheDownloadedMarkAndTheMask)
{
    auto cell = shownCell();
    auto t = ring(7);
    cell->bindData(t, 0);
    EXPECT_TRUE(cell->imgDown->isHidden());
    const std::string path = DownList::getTrackPath(*t);
    // The folder has to exist before the file can be written into it.
    fnd::files::createDirectories(path.substr(0, path.rfind('/')));
    ASSERT_TRUE(fnd::files::write(path, std::string_view("m4r")));
    // The mark is decided while binding, so the row is bound again. Three bytes of text are enough
    // to bring it up: it depends on the file being there, not on playable sound.
    cell->bindData(t, 0);
    EXPECT_FALSE(cell->imgDown->isHidden());

    cell->doShowDownImgWithAnimation(true);
    auto push = std::dynamic_pointer_cast<ui::Transition>(
        cell->imgDown->layer().animationForKey("doShowDownImgWithAnimation"));
    ASSERT_NE(push, nullptr);
    EXPECT_EQ(push->subtype, ui::TransitionSubtype::FromBottom);

    cell->doShowMaskView();
    EXPECT_EQ(cell->viewMask->superview(), cell.get());
    EXPECT_EQ(cell->viewMask->layer().zPosition(), 99);
    EXPECT_NE(cell->layer().animationForKey("doShowMaskView"), nullptr);
    // The mask lies over the row's other views, yet a touch at its centre must reach what is
    // beneath it.
    EXPECT_NE(driver.viewAt(ui::TestDriver::screenCenter(*cell->viewMask)), cell->viewMask.get())
        << "the mask takes no touch";
    cell->doHiddenMaskView();
    EXPECT_EQ(cell->viewMask->superview(), nullptr);
}

TEST_F(TrackCellTest, TheNameScrollsOnlyWhenWiderThanItsWindow)
{
    auto cell = shownCell();
    auto t = ring(7);
    metrics->setLineSize("夏夜微风", cell->labelTrackName->font(), {235, 16});
    cell->bindData(t, 0);
    cell->showWholeTitle();
    EXPECT_FALSE(cell->isMarqueeRunning()) << "235 points fit";

    // Six points more than the width that still fitted, which is why the offsets below stop at 6.
    metrics->setLineSize("夏夜微风", cell->labelTrackName->font(), {241, 16});
    cell->showWholeTitle();
    ASSERT_TRUE(cell->isMarqueeRunning());
    std::vector<double> offsets;
    // Each pass is one marquee tick of 0.2 s. Ticks 1 to 3 scroll to 6, ticks 4 to 7 rest there,
    // tick 8 jumps back to 0, ticks 9 to 11 rest, and tick 12 starts again with 2.
    for (int tick = 0; tick < 12; ++tick) {
        advance(0.2);
        offsets.push_back(cell->myScroller->contentOffset().x);
    }
    // 2 points a tick to the end, a rest there, back to the start, three ticks' rest, then on again.
    EXPECT_EQ(offsets, (std::vector<double> {2, 4, 6, 6, 6, 6, 6, 0, 0, 0, 0, 2}));
    // The offset is 2 at this moment, so reading 0 afterwards shows that stopping also rewinds the
    // name.
    cell->stopScroll();
    EXPECT_FALSE(cell->isMarqueeRunning());
    EXPECT_EQ(cell->myScroller->contentOffset().x, 0);
}

TEST_F(TrackCellTest, AReleasedRowLeavesNoTimerRunning)
{
    // The weak pointer tells whether the row is gone, and the timer is held apart from it so that
    // it can still be examined afterwards. A timer that owned its row would keep the row alive and
    // the pointer would not expire.
    std::weak_ptr<UCTrackCell> weak;
    std::shared_ptr<fnd::Timer> timer;
    {
        auto cell = UCTrackCell::create();
        metrics->setLineSize("夏夜微风", cell->labelTrackName->font(), {400, 16});
        cell->bindData(ring(7), 0);
        cell->showWholeTitle();
        timer = cell->myTimer();
        weak = cell;
        advance(0.5);
    }
    EXPECT_TRUE(weak.expired()) << "the marquee's timer does not keep the row";
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isValid());
    // Time for several more ticks: a timer still running would now fire for a row that no longer
    // exists.
    advance(1.0);
}

TEST_F(TrackCellTest, APictureForAnEarlierBindingChangesNothing)
{
    auto cell = UCTrackCell::create();
    auto a = ring(1), b = ring(2);
    a->setTrkPicAddress(std::string("http://127.0.0.1:9/a.jpg"));
    b->setTrkPicAddress(std::string("http://127.0.0.1:9/b.jpg"));
    cell->bindData(a, 0);
    // Holding the first fetch keeps it alive after the row has dropped it, so its pointer is still
    // good for the late answer and cannot be reused by the second fetch.
    const auto first = cell->_imgUtil;
    ASSERT_NE(first, nullptr);
    cell->bindData(b, 0);
    const auto second = cell->_imgUtil;
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    EXPECT_EQ(cell->imageViewTrack->image(), ui::Image::named("default_pic_b.png"));

    // The earlier fetch's answer, already on its way, arrives late.
    auto picture = ui::Image::named("default_pic_3.png");
    // The row compares the sender with the fetch it currently holds. The first one no longer
    // matches, so neither the picture nor the live fetch changes. The second one matches, so its
    // picture is shown and the fetch is let go.
    cell->Cache_GetImage(first.get(), picture, 1, 0);
    EXPECT_EQ(cell->imageViewTrack->image(), ui::Image::named("default_pic_b.png"));
    EXPECT_EQ(cell->_imgUtil, second) << "the live fetch is kept";
    cell->Cache_GetImage(second.get(), picture, 2, 0);
    EXPECT_EQ(cell->imageViewTrack->image(), picture);
    EXPECT_EQ(cell->_imgUtil, nullptr);
}

TEST(RoundProgressTest, TheVisibleShareOfTheRing)
{
    auto view = RoundProgressView::initWithImages(
        {0, 0, 34, 34}, ui::Image::named("list_play_bg.png"), ui::Image::named("list_play_bg_cl.png"));
    EXPECT_EQ(view->angleView()->visibleShare(), 1.0) << "3π/2 at first: the whole picture";
    // Only values strictly between 0 and 1 cut the ring. Zero, negative values, 1 and above, NaN
    // and infinity all show it whole, so 0.001 leaves a sliver where 0 leaves everything.
    const std::pair<float, double> cases[] = {{-0.5f, 1.0}, {0.0f, 1.0}, {0.001f, 0.001}, {0.25f, 0.25},
        {0.999f, 0.999}, {1.0f, 1.0}, {2.0f, 1.0}, {std::numeric_limits<float>::quiet_NaN(), 1.0},
        {std::numeric_limits<float>::infinity(), 1.0}};
    for (const auto& [progress, share] : cases) {
        view->disPlayProgress(progress);
        EXPECT_NEAR(view->angleView()->visibleShare(), share, 1e-5) << progress;
        // A NaN or infinite progress must not get into the angle used for drawing.
        EXPECT_TRUE(std::isfinite(view->angleView()->endAngle())) << progress;
    }
}

TEST(RoundProgressTest, AQuarterShowsFromTwelveToThreeOClock)
{
    auto view
        = RoundProgressView::initWithImages({0, 0, 34, 34}, nullptr, ui::Image::named("list_play_bg_cl.png"));
    view->disPlayProgress(0.25f);
    auto image = ui::Renderer::renderView(*view->angleView());
    ASSERT_NE(image, nullptr);
    // Turns an hour on the clock face into a pixel. Taking off π/2 puts 12 at the top, and because
    // y grows downwards the angle runs clockwise. For 1.5 the angle is -π/4, which gives pixel
    // (27, 6) around the centre (17, 17). The shift leaves the alpha of the ARGB value.
    auto alpha = [&](double clock) {
        const double a = clock / 12 * 2 * std::numbers::pi - std::numbers::pi / 2, r = 15;
        return image->pixelAt(int(17 + r * std::cos(a)), int(17 + r * std::sin(a))) >> 24;
    };
    EXPECT_GT(alpha(1.5), 200u) << "inside the quarter";
    EXPECT_EQ(alpha(7.5), 0u) << "erased";
    EXPECT_EQ(alpha(4.5), 0u);
}

} // namespace

namespace {

TEST_F(TrackCellTest, WithoutAStandInTheRowsAskThePlayerController)
{
    PlayerSeam::install(nullptr);
    // Has to be read before clearPlayTrk, which changes the id from 0 to -1.
    EXPECT_EQ(PlayerSeam::getTrackID(), 0) << "before the first play";
    PlayUtil::clearPlayTrk();
    EXPECT_EQ(PlayerSeam::getTrackID(), -1);
    EXPECT_FALSE(PlayerSeam::isPlaying());
    auto cell = UCTrackCell::create();
    // Ring 1 is chosen because the player's id is now -1. Callbacks ignore the sign, but a binding
    // does not, so the row must not take itself for the one playing.
    cell->bindData(ring(1), 0);
    EXPECT_TRUE(cell->imgMenu->isHidden()) << "a binding asks for the very id";
}

} // namespace
