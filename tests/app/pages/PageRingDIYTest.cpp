// The ringtone maker page through the test driver on the virtual clock: the microphone reads a generated WAV,
// the background is a generated 5 s ring on the download path, and the monitor thread is stepped one round
// at a time (the clock moves to where it sleeps until, then the round's values reach the page). Finishing
// runs the real converters and checks the ringtone with ffprobe and ffmpeg's decoder.

#include "app/maker/MakerTesting.h"
#include "app/pages/RingPageFixture.h"

#include "common/Notices.h"
#include "common/RootHooks.h"
#include "dialogs/BYDialog.h"
#include "dialogs/UploadAlertView.h"
#include "dialogs/ZELActionSheet.h"
#include "downloads/DownList.h"
#include "downloads/DownUtil.h"
#include "maker/AudioConverter.h"
#include "maker/AudioMixTrack.h"
#include "maker/RingSystemData.h"
#include "maker/RingSystemKit.h"
#include "model/Global.h"
#include "model/LocalRecordManager.h"
#include "model/TrackInfo.h"
#include "pages/maker/PageRingDIY.h"
#include "ringtones/RingtonesManager.h"
#include "ringtones/SystemTonePaths.h"
#include "support/WavFile.h"

#include "audio/AudioRecorder.h"
#include "audio/AudioSession.h"
#include "audio/Player.h"
#include "device/Recorders.h"
#include "foundation/Bundle.h"
#include "foundation/Files.h"
#include "foundation/Json.h"
#include "foundation/Settings.h"
#include "foundation/Strings.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Slider.h"
#include "ui/TextField.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr int kRate = 44100;
constexpr double kBackgroundSeconds = 5;

class MakerRoot : public ringtest::RecordingRoot {
public:
    void popToLibHome() override { calls.push_back("popToLibHome"); }
    void gotoRingList() override { calls.push_back("gotoRingList"); }
};

class PageRingDIYTest : public ringtest::RingPageTest {
protected:
    void SetUp() override
    {
        ringtest::RingPageTest::SetUp();
        RingSystemData::resetForTests();
        setRoot(&makerRoot);
        makerRoot.friendDetail = std::make_shared<ringtest::StandInPage>("好友详情");
        audio::AudioSession::shared().initialize(nullptr, nullptr);
        Global::setSetupCategory(1);
        Global::setEntryType(2);
        // The voice: one second each at 0, -16, -32 and -100 dBFS (below one step of 16 bits: silence).
        microphone({0, -16, -32, -100});

        background = catalogueRing(501, "海边", 1);
        background->setM4rplaytime("5");
        const std::string path = fnd::files::resolve(DownList::getTrackPath(*background));
        ASSERT_TRUE(fnd::files::createDirectories(path.substr(0, path.rfind('/'))));
        ASSERT_TRUE(support::writeWav(path, kRate, 2, static_cast<std::size_t>(kBackgroundSeconds * kRate),
            [](std::size_t f, int) { return 0.2 * std::sin(2 * M_PI * 220.0 * f / kRate); }));
    }

    void TearDown() override
    {
        if (page) {
            if (stack->currentController() != home)
                stack->doPopToViewController(home, false);
            advance(0.5);
            page.reset();
        }
        setRoot(nullptr);
        makerRoot.friendDetail.reset();
        // A sheet left up would stand over the next test's.
        ZELActionSheet::resetForTests();
        RingSystemData::resetForTests();
        ringtest::RingPageTest::TearDown();
    }

    // The microphone reads square waves at these levels, a second each, then silence.
    void microphone(const std::vector<double>& decibels)
    {
        const std::string path = support::DeviceTest::root().path() + "/voice.wav";
        ASSERT_TRUE(support::writeWav(path, kRate, 2, decibels.size() * kRate,
            [&](std::size_t f, int) { return support::squareWave(f, kRate, 100, decibels[f / kRate]); }));
        fnd::Settings::shared().setForThisRun(audio::kMicrophoneSourceSetting, "file:" + path);
    }

    void open()
    {
        page = std::make_shared<PageRingDIY>();
        push(page);
        page->bindData(background, 0);
        settle();
        // The first visit's tips and help view are out of the way.
        if (page->viewHelp->superview())
            driver.tap(page->btnCloseHelp);
        fnd::RunLoop::main().runUntilIdle();
    }

    // Until the monitor sleeps for a time still to come (it has caught up with the clock).
    void settle()
    {
        auto& loop = fnd::RunLoop::main();
        ASSERT_TRUE(
            spin([&] { return page->monitorThreads() == 1 && page->monitorNextTick() > loop.now(); }));
        loop.runUntilIdle();
    }

    // One round of the monitor, 0.2 s on: the clock moves to where it sleeps until, and the level and time
    // it read reach the page.
    void tick(int rounds = 1)
    {
        auto& loop = fnd::RunLoop::main();
        for (int i = 0; i < rounds; ++i) {
            const auto before = page->monitorTicks();
            const double next = page->monitorNextTick();
            loop.advance(std::max(0.0, next - loop.now()));
            ASSERT_TRUE(
                spin([&] { return page->monitorTicks() > before && page->monitorNextTick() > loop.now(); }));
            loop.runUntilIdle();
        }
    }

    void tickUntil(const std::function<bool()>& condition, int most = 60)
    {
        for (int i = 0; i < most && !condition(); ++i)
            tick();
        ASSERT_TRUE(condition());
    }

    void tap(const std::shared_ptr<ui::Button>& button)
    {
        ASSERT_TRUE(driver.tap(button)) << button->titleForState(ui::ControlState::Normal);
        fnd::RunLoop::main().runUntilIdle();
    }

    // The record button acts on touch-down: a tap is that.
    void tapRecord() { tap(page->btnBottomMiddle); }

    // The finish button pressed with this name typed, and the conversions waited for while the progress bar
    // is sampled (the bar's value with the format of the converter then running).
    void finishWithName(const std::string& name)
    {
        page->textFieldInputRingName->setText(name);
        tap(page->btnBottomRight);
    }
    bool waitForConversions()
    {
        return spin(
            [&] {
                if (const auto& alert = page->compressAlert(); alert && page->audioConverter()) {
                    const double full = alert->imgMax->frame().width();
                    progress.emplace_back(
                        page->audioConverter()->outputFormat(), alert->imgMin->frame().width() / full);
                }
                return !page->audioConverter();
            },
            60);
    }

    static std::string hidden(const ui::View& view) { return view.isHidden() ? "hidden" : "shown"; }
    static std::string enabled(const ui::Control& control) { return control.isEnabled() ? "on" : "off"; }
    // The controls as the user sees them.
    std::string controls() const
    {
        const auto& p = *page;
        const auto image = p.imgBg->image();
        return "play " + hidden(*p.btnBottomLeft) + "," + enabled(*p.btnBottomLeft) + " finish "
            + enabled(*p.btnBottomRight) + " record " + enabled(*p.btnBottomMiddle) + " redo "
            + hidden(*p.btnTopRecordRedo) + " stop " + hidden(*p.btnStop) + " playback "
            + hidden(*p.btnPlayback) + " " + (image ? image->name() : "-") + " glow "
            + hidden(*p.imgMicrophoneLightsFront);
    }

    std::string tmpRecord(const std::string& file = {}) const
    {
        return RingSystemKit::cachePathWithDirectory(kTmpRecordFolder, file);
    }

    double seconds(const audio::MediaTime& time) const { return time.isNumeric() ? time.seconds() : -1; }

    MakerRoot makerRoot;
    std::shared_ptr<TrackInfo> background;
    std::shared_ptr<PageRingDIY> page;
    std::vector<std::pair<audio::FourCC, double>> progress;
};

TEST_F(PageRingDIYTest, EachPhaseSetsItsControls)
{
    open();
    struct Step {
        const char* what;
        std::function<void()> act;
        std::int32_t phase;
        const char* controls;
    };
    const Step steps[] = {
        {"bound", [] {}, 0,
            "play shown,on finish off record off redo hidden stop hidden playback hidden record_bg.png glow "
            "hidden"},
        {"play", [&] { tap(page->btnBottomLeft); }, 1,
            "play shown,on finish off record on redo hidden stop hidden playback hidden record_bg.png glow "
            "hidden"},
        {"record from listening: finish comes 0.5 s later", [&] { tapRecord(); }, 3,
            "play hidden,on finish off record on redo hidden stop shown playback hidden record_bg2.png glow "
            "shown"},
        {"0.6 s on", [&] { tick(3); }, 3,
            "play hidden,on finish on record on redo hidden stop shown playback hidden record_bg2.png glow "
            "shown"},
        {"the piece stopped: the rest as it was", [&] { tapRecord(); }, 2,
            "play hidden,on finish on record on redo hidden stop shown playback hidden record_bg.png glow "
            "hidden"},
        {"record again: finish at once", [&] { page->btnBottomRight->setEnabled(false), tapRecord(); }, 3,
            "play hidden,on finish on record on redo hidden stop shown playback hidden record_bg2.png glow "
            "shown"},
        {"stop while recording: the mix plays", [&] { tick(2), tap(page->btnStop); }, 5,
            "play hidden,on finish on record off redo shown stop hidden playback shown record_bg.png glow "
            "hidden"},
        {"the mix ends", [&] { tickUntil([&] { return page->currentPhase() == 4; }); }, 4,
            "play hidden,on finish on record off redo shown stop hidden playback shown record_bg.png glow "
            "hidden"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(page->currentPhase(), step.phase);
        EXPECT_EQ(controls(), step.controls);
    }
    // Both pieces were kept, the one stopped by the stop button too.
    EXPECT_EQ(page->recordTracks().size(), 2u);

    // Record again, confirmed: a new name and the background from the start.
    page->textFieldInputRingName->setText("别的");
    tap(page->btnTopRecordRedo);
    ASSERT_TRUE(tapDialogButton(fnd::L("是")));
    EXPECT_EQ(page->currentPhase(), 0);
    EXPECT_THAT(page->textFieldInputRingName->text(), StartsWith("DIY_海边"));
    EXPECT_TRUE(page->recordTracks().empty());
    EXPECT_EQ(controls(),
        "play shown,on finish off record off redo hidden stop hidden playback hidden record_bg.png glow "
        "hidden");
}

TEST_F(PageRingDIYTest, PiecesLieWhereTheyWereRecordedAndTheEndOfTheBackgroundKeepsTheLast)
{
    open();
    tap(page->btnBottomLeft);
    std::vector<double> startedAt;
    double recorded = 0;
    for (int piece = 0; piece < 3; ++piece) {
        tick(2);
        startedAt.push_back(seconds(page->avplayer()->currentTime()));
        tapRecord();
        const double from = fnd::RunLoop::main().now();
        ASSERT_EQ(page->currentPhase(), 3);
        EXPECT_TRUE(page->audioRecorder()->isRecording());
        if (piece < 2) {
            tick(5);
            recorded = fnd::RunLoop::main().now() - from;
            tapRecord();
            EXPECT_EQ(page->currentPhase(), 2);
            EXPECT_FALSE(page->audioRecorder());
        }
    }
    // The background ends while the third piece is recording: it is kept, and the recording is over.
    tickUntil([&] { return page->currentPhase() == 4; });
    EXPECT_FALSE(page->audioRecorder());
    EXPECT_FALSE(page->btnBottomMiddle->isSelected());
    const auto pieces = page->recordTracks();
    ASSERT_EQ(pieces.size(), 3u);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(seconds(pieces[i]->targetStart()), startedAt[i], 1e-9);
        EXPECT_NEAR(pieces[i]->baseVolume(), 4.0, 1e-9);
        const std::string file
            = fnd::files::resolve(tmpRecord("RingRecord" + std::to_string(i + 1) + ".caf"));
        EXPECT_EQ(makertest::probe(file, "stream=codec_name,sample_rate,channels"), "pcm_s16le\n44100\n2");
    }
    EXPECT_GT(startedAt[1], startedAt[0] + 1);
    EXPECT_GT(startedAt[2], startedAt[1] + 1);
    // The pieces are as long as they were recorded; the last runs to the end of the background.
    EXPECT_NEAR(
        std::atof(
            makertest::probe(fnd::files::resolve(tmpRecord("RingRecord1.caf")), "format=duration").c_str()),
        recorded, 0.01);
    EXPECT_NEAR(
        std::atof(
            makertest::probe(fnd::files::resolve(tmpRecord("RingRecord3.caf")), "format=duration").c_str()),
        kBackgroundSeconds - startedAt[2], 0.25);
    // At the end the time left shows nothing to go.
    EXPECT_EQ(page->labelProgressCurrentTime->text(), fnd::format("05%@", fnd::L("秒")));
    EXPECT_EQ(page->labelProgressFullTime->text(), fnd::format("00%@", fnd::L("秒")));
}

TEST_F(PageRingDIYTest, TheEndOfTheBackgroundWhileListeningLoadsItAgain)
{
    open();
    tap(page->btnBottomLeft);
    ASSERT_EQ(page->currentPhase(), 1);
    tick(5);
    // Play again in phase 1 starts from the beginning.
    tap(page->btnBottomLeft);
    EXPECT_EQ(page->currentPhase(), 1);
    EXPECT_LT(seconds(page->avplayer()->currentTime()), 0.01);
    tickUntil([&] { return page->currentPhase() == 0; });
    EXPECT_TRUE(page->recordTracks().empty());
    EXPECT_EQ(page->avplayer()->rate(), 0);
    EXPECT_EQ(seconds(page->avplayer()->currentTime()), 0);
    // A time the monitor read from the ended item comes too late to end the reloaded one.
    tick(3);
    EXPECT_EQ(page->currentPhase(), 0);
}

TEST_F(PageRingDIYTest, TheLevelMeterFollowsTheVoice)
{
    open();
    tap(page->btnBottomLeft);
    const double recordingFrom = fnd::RunLoop::main().now() + PageRingDIY::kRecordStartWait;
    tapRecord();
    // In the middle of each second of the voice: level = 1 + p / 32 of its power p, clamped.
    struct Expect {
        double level;
        double height;
        double frontAlpha;
        double alpha;
    };
    const Expect expected[]
        = {{1, 62, 1, 0.6}, {0.5, 31, 0.625, 0.375}, {0, 0, 0.25, 0.15}, {0, 0, 0.25, 0.15}};
    for (int second = 0; second < 4; ++second) {
        SCOPED_TRACE(second);
        // The round whose 0.2 s lie wholly inside this second.
        tickUntil([&] { return fnd::RunLoop::main().now() - 0.2 >= recordingFrom + second + 0.05; });
        ASSERT_LE(fnd::RunLoop::main().now(), recordingFrom + second + 0.95);
        const auto level = page->imgMinLevel->frame();
        EXPECT_NEAR(level.height(), expected[second].height, 0.05);
        EXPECT_NEAR(level.y(), 384 - expected[second].height, 0.05);
        EXPECT_EQ(level.x(), 121);
        EXPECT_EQ(level.width(), 76);
        EXPECT_NEAR(page->imgMicrophoneLightsFront->alpha(), expected[second].frontAlpha, 0.001);
        EXPECT_NEAR(page->imgMicrophoneLights->alpha(), expected[second].alpha, 0.001);
    }
    // A stopped piece empties the bar and fades the glows.
    tapRecord();
    EXPECT_EQ(page->imgMinLevel->frame().height(), 0);
    EXPECT_EQ(page->imgMicrophoneLightsFront->alpha(), 0);
    // Without a recorder the meter reads nothing.
    tick();
    EXPECT_EQ(page->imgMinLevel->frame().height(), 0);
}

TEST_F(PageRingDIYTest, TimesShowSecondsWithinTheMinuteAndTheRestLeft)
{
    using audio::MediaTime;
    struct Case {
        double t, d;
        const char* played;
        const char* left;
    };
    const Case cases[] = {{75, 150, "15", "-75"}, {0, 5, "00", "-05"}, {4.9, 5, "04", "-00"},
        {5, 5, "05", "00"}, {61, 200, "01", "-139"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(PageRingDIY::timeToString(MediaTime::fromSeconds(c.t, 600)),
            fnd::format("%@%@", c.played, fnd::L("秒")));
        EXPECT_EQ(
            PageRingDIY::timeLeftString(MediaTime::fromSeconds(c.t, 600), MediaTime::fromSeconds(c.d, 600)),
            fnd::format("%@%@", c.left, fnd::L("秒")));
    }
    // On the page: the labels and the slider follow the monitor's times.
    open();
    EXPECT_EQ(page->labelProgressFullTime->text(), fnd::format("-05%@", fnd::L("秒")));
    tap(page->btnBottomLeft);
    tickUntil([&] { return seconds(page->avplayer()->currentTime()) >= 2; });
    tick();
    const double t = seconds(page->avplayer()->currentTime());
    EXPECT_EQ(
        page->labelProgressCurrentTime->text(), fnd::format("%02d%@", static_cast<int>(t), fnd::L("秒")));
    EXPECT_EQ(
        page->labelProgressFullTime->text(), fnd::format("-%02d%@", static_cast<int>(5 - t), fnd::L("秒")));
    EXPECT_NEAR(page->sliderPlay->value(), t / 5, 1e-6);
}

TEST_F(PageRingDIYTest, TipsShowOnceInTheLifeOfTheInstallation)
{
    page = std::make_shared<PageRingDIY>();
    push(page);
    page->bindData(background, 0);
    EXPECT_FALSE(page->btnTipsStart->isHidden());
    EXPECT_TRUE(page->viewHelp->superview());
    EXPECT_THAT(dev::Analytics::shared().pageViews(), Contains("/高级Diy设置/帮助"));
    driver.tap(page->btnCloseHelp);
    EXPECT_FALSE(page->viewHelp->superview());
    tap(page->btnBottomLeft);
    EXPECT_FALSE(page->btnTipsRecordDoing->isHidden());
    EXPECT_TRUE(page->btnTipsStart->isHidden());
    // A tap on the page takes the tips away.
    tap(page->btnBackground);
    EXPECT_TRUE(page->btnTipsRecordDoing->isHidden());

    // Another run: "System.dat" remembers what was shown.
    stack->doPopViewControllerAnimated(false);
    fnd::RunLoop::main().runUntilIdle();
    RingSystemData::resetForTests();
    ASSERT_TRUE(fnd::files::exists(RingSystemKit::cachePathWithDirectory(std::nullopt, "System.dat")));
    page = std::make_shared<PageRingDIY>();
    push(page);
    page->bindData(background, 0);
    EXPECT_TRUE(page->btnTipsStart->isHidden());
    EXPECT_FALSE(page->viewHelp->superview());
    tap(page->btnBottomLeft);
    EXPECT_TRUE(page->btnTipsRecordDoing->isHidden());
    // The tips not shown yet still come.
    tapRecord();
    EXPECT_FALSE(page->btnTipsRecordStop->isHidden());
}

TEST_F(PageRingDIYTest, BindingWithoutATrackOnlyClearsTheName)
{
    page = std::make_shared<PageRingDIY>();
    push(page);
    page->bindData(nullptr, 0);
    EXPECT_EQ(page->textFieldInputRingName->text(), "");
    EXPECT_FALSE(page->originRingAsset());
    // A background with no sound is refused: it could only end at once.
    const std::string path = fnd::files::resolve(DownList::getTrackPath(*background));
    ASSERT_TRUE(fnd::files::write(path, ""));
    page->bindData(background, 0);
    EXPECT_FALSE(page->btnBottomLeft->isEnabled());
    EXPECT_THAT(driver.visibleTexts(), Contains(fnd::L("编码错误")));
    settle();
    tick(3);
    EXPECT_EQ(page->currentPhase(), 0);
}

TEST_F(PageRingDIYTest, BackDeletesTheRecordingsAndTheCompressedFile)
{
    open();
    tap(page->btnBottomLeft);
    tapRecord();
    tick(3);
    tapRecord();
    const std::string compressed = page->comperessedFilePath();
    ASSERT_TRUE(fnd::files::write(compressed, "ring"));
    ASSERT_TRUE(fnd::files::exists(tmpRecord("RingRecord1.caf")));
    ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::BlackTranslucent);
    tap(page->btnBack);
    advance(0.5);
    EXPECT_FALSE(fnd::files::exists(tmpRecord("RingRecord1.caf")));
    EXPECT_FALSE(fnd::files::exists(compressed));
    EXPECT_EQ(ui::Application::shared().statusBarStyle(), ui::StatusBarStyle::Default);
    EXPECT_EQ(stack->currentController(), home);
    EXPECT_FALSE(page->avplayer());
    // Out of sight, the monitor ends.
    EXPECT_TRUE(spin([&] { return page->monitorThreads() == 0; }));
}

TEST_F(PageRingDIYTest, AQuickDisappearAndAppearLeavesOneMonitor)
{
    open();
    auto over = std::make_shared<ringtest::StandInPage>("上面");
    for (int i = 0; i < 5; ++i) {
        stack->doPushViewController(over, false);
        stack->doPopViewControllerAnimated(false);
    }
    fnd::RunLoop::main().runUntilIdle();
    settle();
    EXPECT_EQ(page->monitorThreads(), 1);
    const auto before = page->monitorTicks();
    tick(2);
    EXPECT_EQ(page->monitorTicks(), before + 2) << "one round per 0.2 s, not one per thread";
}

// --- Finishing
// ------------------------------------------------------------------------------------------------

class PageRingDIYFinishTest : public PageRingDIYTest {
protected:
    // The background played, one piece recorded from about 0.4 s for a second.
    void recordOnePiece()
    {
        open();
        tap(page->btnBottomLeft);
        tick(2);
        tapRecord();
        tick(5);
        tapRecord();
    }
    std::string recordFolder() const { return DownUtil::getDocumentFile() + "/Record"; }
    std::vector<std::string> recordFiles() const
    {
        return fnd::files::exists(recordFolder()) ? fnd::files::list(recordFolder())
                                                  : std::vector<std::string> {};
    }
    const ZELActionSheet* sheet() const { return page->proSheet().get(); }
    bool tapSheet(const std::string& title)
    {
        if (!page->proSheet())
            return false;
        advance(0.5);
        for (const auto& button : page->proSheet()->buttons())
            if (button->titleForState(ui::ControlState::Normal) == title) {
                driver.tap(button);
                fnd::RunLoop::main().runUntilIdle();
                return true;
            }
        return false;
    }
};

TEST_F(PageRingDIYFinishTest, TheMixBecomesARingtoneStoredAmongTheRecordingsAndSetAsTheCallRingtone)
{
    // A voice at full scale: at gain 4 it saturates rather than wrapping round to near silence.
    microphone({0, 0});
    recordOnePiece();
    const double pieceAt = seconds(page->recordTracks().at(0)->targetStart());
    // A name with blanks around it and path characters in it.
    finishWithName(" ../我的/铃声\u3000");
    ASSERT_TRUE(page->compressAlert());
    ASSERT_TRUE(waitForConversions());
    fnd::RunLoop::main().runUntilIdle();

    // The bar: the mix-down fills 0.22, the compression the rest, never going back.
    ASSERT_FALSE(progress.empty());
    double last = 0;
    for (const auto& [format, value] : progress) {
        EXPECT_GE(value, last - 1e-9);
        if (format == audio::format::LinearPCM)
            EXPECT_LE(value, 0.22 + 1e-6);
        else
            EXPECT_GE(value, 0.22 - 1e-6);
        last = value;
    }
    EXPECT_GT(last, 0.9);
    EXPECT_FALSE(page->compressAlert());
    EXPECT_TRUE(page->isFinished());

    // The ringtone, in the recordings' folder under a file name of the name's, the name itself as typed.
    ASSERT_TRUE(page->curRecordTrk());
    EXPECT_EQ(page->curRecordCustomName(), "../我的/铃声");
    const std::string target = page->targetPath();
    EXPECT_EQ(target.substr(0, recordFolder().size() + 1), recordFolder() + "/");
    EXPECT_EQ(target.find('/', recordFolder().size() + 1), std::string::npos);
    EXPECT_EQ(target.substr(target.size() - 4), ".m4r");
    const std::string host = fnd::files::resolve(target);
    EXPECT_EQ(makertest::probe(host, "stream=codec_name"), "aac");
    EXPECT_NEAR(std::atof(makertest::probe(host, "format=duration").c_str()), kBackgroundSeconds, 0.1);
    const auto decoded = makertest::decode(host);
    ASSERT_TRUE(decoded);
    EXPECT_GT(makertest::decibels(decoded->rms(pieceAt + 0.3, 0.4)), -3) << "the loud piece saturated";
    EXPECT_LT(makertest::decibels(decoded->rms(pieceAt + 1.5, 1.0)), -10) << "the background alone after it";
    EXPECT_TRUE(fnd::files::list(fnd::files::resolve(tmpRecord())).empty()) << "the pieces are gone";

    // Stored, and found again by another run.
    LocalRecordManager::resetForTests();
    LocalRecordManager::loadDIYByDisk();
    ASSERT_EQ(LocalRecordManager::getDIYList().size(), 1u);
    const auto stored = LocalRecordManager::getDIYList()[0];
    EXPECT_EQ(stored->trkName(), "../我的/铃声");
    EXPECT_EQ(stored->targetFilePath(), target);
    EXPECT_EQ(stored->trkID(), 501);
    EXPECT_EQ(stored->m4rplaytime(), "5");
    EXPECT_EQ(stored->ringm4rsize(), std::to_string(fnd::files::fileSize(target).value_or(0) / 1024));
    EXPECT_EQ(stored->trkRecordID()->size(), 14u);

    // Set as the call ringtone: asked, installed, made the default, and back to the ring list.
    ASSERT_TRUE(sheet());
    EXPECT_THAT(dev::Analytics::shared().pageViews(), Contains("/高级Diy设置/设置选择"));
    ASSERT_TRUE(tapSheet(fnd::L("设为电话铃声")));
    EXPECT_EQ(page->currentPhase(), 4);
    EXPECT_THAT(dialogTexts(),
        Contains(fnd::format(fnd::L("是否将'%@'设置为您的默认%@?"), "../我的/铃声", fnd::L("来电铃声"))));
    ASSERT_TRUE(tapDialogButton(fnd::L("是")));
    const auto defaultRing = RingtonesManager::getDefaultRingtoneName();
    ASSERT_TRUE(defaultRing);
    EXPECT_THAT(*defaultRing, HasSubstr(*stored->trkRecordID()));
    EXPECT_NE(fnd::json::write(ringtoneList()).find("../我的/铃声"), std::string::npos);
    EXPECT_EQ(Global::getRingtoneSetState(), 1);
    EXPECT_THAT(makerRoot.calls, Contains("gotoRingList"));
    EXPECT_EQ(ui::Application::shared().statusBarStyle(), ui::StatusBarStyle::Default);
    EXPECT_FALSE(page->curRecordTrk());
}

TEST_F(PageRingDIYFinishTest, AFailedConversionSaysSoAndLeavesNoRing)
{
    recordOnePiece();
    // The mix-down cannot be written: a folder stands where it goes.
    ASSERT_TRUE(fnd::files::createDirectories(PageRingDIY::rawFile() + "/blocked"));
    finishWithName("失败的");
    ASSERT_TRUE(waitForConversions());
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(page->compressAlert());
    EXPECT_TRUE(BYDialog::dialogStack().empty()) << "the dialog does not wait for a cancel";
    ASSERT_TRUE(Notices::loadingLabel());
    EXPECT_EQ(Notices::loadingLabel()->text(), fnd::L("铃声生成失败"));
    EXPECT_EQ(page->currentPhase(), 4);
    EXPECT_FALSE(page->isFinished());
    EXPECT_FALSE(fnd::files::exists(page->comperessedFilePath()));
    EXPECT_TRUE(recordFiles().empty());
    EXPECT_TRUE(LocalRecordManager::getDIYList().empty());
    EXPECT_FALSE(sheet());
    // The pieces are still there, and the next press starts from the mix-down again.
    EXPECT_EQ(page->recordTracks().size(), 1u);
    ASSERT_TRUE(fnd::files::remove(PageRingDIY::rawFile()));
    tap(page->btnBottomRight);
    ASSERT_TRUE(waitForConversions());
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(sheet());
    EXPECT_EQ(recordFiles().size(), 1u);
}

TEST_F(PageRingDIYFinishTest, NamesAreTrimmedATakenOneIsAskedAgainWithoutConvertingAgain)
{
    recordOnePiece();
    // Blanks only, the ideographic space too: refused before anything is converted.
    for (const char* blank : {"", "  ", "\u3000\t\n"}) {
        SCOPED_TRACE(blank);
        finishWithName(blank);
        EXPECT_FALSE(page->compressAlert());
        EXPECT_EQ(Notices::loadingLabel()->text(), fnd::L("文件名不能为空"));
        EXPECT_TRUE(page->textFieldInputRingName->isFirstResponder());
        page->textFieldInputRingName->resignFirstResponder();
    }
    EXPECT_EQ(page->recordTracks().size(), 1u);

    auto taken = std::make_shared<TrackInfo>();
    taken->setTrkName("旧的");
    taken->setTrkRecordID("20250101000000");
    LocalRecordManager::doAddTrkDIY(taken);
    finishWithName(" 旧的 ");
    ASSERT_TRUE(waitForConversions());
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_THAT(dialogTexts(), Contains(fnd::format(fnd::L("名称为'%@'的文件已存在，请更换"), "旧的")));
    EXPECT_FALSE(sheet());
    EXPECT_EQ(page->currentPhase(), 4);
    EXPECT_TRUE(fnd::files::exists(page->comperessedFilePath())) << "kept for the next try";
    EXPECT_TRUE(page->textFieldInputRingName->isEnabled());
    ASSERT_TRUE(tapDialogButton(dialogTexts().back()));
    advance(0.5);

    finishWithName("新的");
    EXPECT_FALSE(page->compressAlert()) << "not converted again";
    ASSERT_TRUE(sheet());
    EXPECT_EQ(page->curRecordCustomName(), "新的");
    EXPECT_FALSE(page->textFieldInputRingName->isEnabled());
    EXPECT_EQ(LocalRecordManager::getDIYList().size(), 2u);
}

TEST_F(PageRingDIYFinishTest, ACancelledConversionIsGoneAndALateEventOfItDoesNotDisturbTheNextOne)
{
    recordOnePiece();
    finishWithName("取消后");
    ASSERT_TRUE(page->compressAlert());
    const auto first = page->audioConverter();
    // The dialog takes touches once it is in; the converter waits for the main thread at each step of the
    // bar, so it is still at the beginning.
    advance(0.55);
    ASSERT_EQ(page->audioConverter(), first);
    driver.tap(page->compressAlert()->btnCancel);
    EXPECT_FALSE(page->compressAlert());
    EXPECT_EQ(page->currentPhase(), 4);
    advance(0.4);
    EXPECT_TRUE(spin([&] { return !page->audioConverter(); })) << "it ended with its error";
    EXPECT_FALSE(fnd::files::exists(page->comperessedFilePath()));
    EXPECT_TRUE(BYDialog::dialogStack().empty());
    EXPECT_FALSE(Notices::loadingLabel() && Notices::loadingLabel()->text() == fnd::L("铃声生成失败"))
        << "a cancel is no failure to tell";

    tap(page->btnBottomRight);
    ASSERT_TRUE(page->compressAlert());
    ASSERT_NE(page->audioConverter(), first);
    // The cancelled one speaks once more, as if late: nobody listens.
    first->zelTriggerEvent(EVENT_AUDIO_CONVERTER_ERROR);
    first->zelTriggerEvent(EVENT_AUDIO_CONVERTER_FINISH);
    fnd::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(page->compressAlert());
    ASSERT_TRUE(waitForConversions());
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(sheet()) << "the new conversion ended as its own";
    EXPECT_EQ(recordFiles().size(), 1u);
}

TEST_F(PageRingDIYFinishTest, EditingAContactWithoutAContactFailsWithoutACrashAndGoesBack)
{
    Global::setEditRingtoneState(true);
    Global::setSelRecoID(0);
    stack->doPushViewController(makerRoot.friendDetail, false);
    recordOnePiece();
    finishWithName("给朋友");
    ASSERT_TRUE(waitForConversions());
    fnd::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(sheet());
    ASSERT_TRUE(tapSheet(fnd::L("确认更换")));
    advance(0.5);
    EXPECT_EQ(Global::getRingtoneSetState(), 2);
    EXPECT_EQ(stack->currentController(), makerRoot.friendDetail);
    EXPECT_EQ(ui::Application::shared().statusBarStyle(), ui::StatusBarStyle::Default);
    page.reset();
}

TEST_F(PageRingDIYFinishTest, AFailedInstallSaysSoAndOpensTheInstallHint)
{
    // Finished while a piece is recording: the piece is kept and mixed.
    open();
    tap(page->btnBottomLeft);
    tick(2);
    tapRecord();
    tick(5);
    ASSERT_EQ(page->currentPhase(), 3);
    finishWithName("装不上");
    EXPECT_FALSE(page->audioRecorder());
    EXPECT_EQ(page->recordTracks().size(), 1u);
    ASSERT_TRUE(waitForConversions());
    fnd::RunLoop::main().runUntilIdle();
    // A ringtone list the installer must not overwrite.
    ASSERT_TRUE(fnd::files::write(std::string(SystemTonePaths::ringtoneList), "not a property list"));
    ASSERT_TRUE(tapSheet(fnd::L("设为电话铃声")));
    ASSERT_TRUE(tapDialogButton(fnd::L("是")));
    EXPECT_EQ(Notices::loadingLabel()->text(), fnd::L("铃声设置失败"));
    EXPECT_FALSE(RingtonesManager::getDefaultRingtoneName()) << "no default without the ring installed";
    EXPECT_EQ(Global::getRingtoneSetState(), 0);
    advance(0.45);
    EXPECT_FALSE(RootHooks::shared().calls("gotoInstallDebHome").empty());
    EXPECT_TRUE(page->curRecordTrk()) << "kept for another try";
}

} // namespace

namespace {

TEST_F(PageRingDIYFinishTest, ASetRingtoneGoesBackWhereTheMakerWasOpenedFrom)
{
    struct Case {
        std::int32_t category;
        std::int32_t entry;
        const char* answer; // the alert's message part
        std::int32_t state;
        std::vector<std::string> routes;
    };
    const Case cases[] = {
        {1, 1, "来电铃声", 1, {"popToLibHome"}},
        {2, 0, "短信铃声", 3, {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        Global::resetForTests();
        Global::setSetupCategory(c.category);
        Global::setEntryType(c.entry);
        makerRoot.calls.clear();
        recordOnePiece();
        const std::string name = "去处" + std::to_string(++n);
        finishWithName(name);
        ASSERT_TRUE(waitForConversions());
        fnd::RunLoop::main().runUntilIdle();
        ASSERT_TRUE(tapSheet(fnd::L("设为电话铃声")));
        EXPECT_THAT(dialogTexts(),
            Contains(fnd::format(fnd::L("是否将'%@'设置为您的默认%@?"), name, fnd::L(c.answer))));
        ASSERT_TRUE(tapDialogButton(fnd::L("是")));
        EXPECT_EQ(Global::getRingtoneSetState(), c.state);
        EXPECT_EQ(makerRoot.calls, c.routes);
        stack->doPopToViewController(home, false);
        advance(0.5);
        page.reset();
        ZELActionSheet::resetForTests();
    }
}

} // namespace
