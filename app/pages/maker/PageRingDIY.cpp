/*
 * Lets the user record pieces of sound over a playing background ring and listen to the mix. A
 * phase from 0 to 5 drives the screen: 0 loads the background, 1 plays it, 3 records, 2 follows a
 * stopped piece, 5 plays the mix and 4 follows the background's end. Each finished piece is kept
 * with the background time at which it began, and audioMixer lays the pieces over the background.
 * A monitor thread reads the recording level and playing time under m_lock and posts them to the
 * main thread, which updates the display and notices the end. bindData must come first, because
 * phase 0 creates the player.
 */
#include "pages/maker/PageRingDIY.h"

#include "downloads/DownList.h"
#include "maker/AudioConverter.h"
#include "maker/AudioMixTrack.h"
#include "maker/AudioMixer.h"
#include "maker/RingSystemData.h"
#include "maker/RingSystemKit.h"
#include "model/Global.h"
#include "model/LocalRecordManager.h"
#include "model/TrackInfo.h"
#include "network/CMDHelper.h"

#include "audio/Asset.h"
#include "audio/AudioSession.h"
#include "audio/Player.h"
#include "foundation/Bundle.h"
#include "foundation/Strings.h"
#include "ui/AlertView.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/Slider.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>

using audio::MediaTime;

namespace {

// The level bar at rest: no height, standing on the bottom edge at 384. doSetLevelValue grows it
// upwards from there.
const ui::Rect kLevelEmpty {121, 384, 76, 0};
constexpr double kLevelBottom = 384;
constexpr double kLevelHeight = 62;

// Called after the view has been changed; the transition then blends the old look into the new
// one.
void fade(ui::View& view, const char* key)
{
    auto transition = std::make_shared<ui::Transition>();
    transition->duration = 0.15;
    transition->type = ui::TransitionType::Fade;
    view.layer().addAnimation(transition, key);
}

// "a/b.caf" gives "b.caf". A path without a slash comes back whole, and one that ends in a slash
// gives an empty name.
std::string lastPathComponent(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// The monitor's thread, with a run loop on the main loop's clock to sleep on; stop() wakes it at once.
class PageRingDIY::Monitor {
public:
    explicit Monitor(std::function<void(Monitor&)> body)
        : m_thread([this, body = std::move(body)] { run(body); })
    {
    }
    // Waits for the thread, so it must not run on that thread, nor while the caller holds a lock
    // that the body needs.
    ~Monitor()
    {
        stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    void stop()
    {
        // Set before the loop is woken, so that the sleeper finds the flag when it checks again.
        m_stopped = true;
        // The loop lives as long as its thread: it is stopped only while the thread still names it.
        fnd::LockGuard guard(m_lock);
        if (m_loop)
            m_loop->stop();
    }
    // Sleeps until the clock reads `until`; false when stopped first.
    bool sleepUntil(double until)
    {
        // Sleeps on the calling thread's own loop, so it works only from inside the body. runUntil
        // may return early, hence the loop that reads the clock again.
        auto& loop = fnd::RunLoop::current();
        while (!m_stopped && loop.now() < until)
            loop.runUntil(until);
        return !m_stopped;
    }

private:
    void run(const std::function<void(Monitor&)>& body)
    {
        auto& loop = fnd::RunLoop::current();
        // Keeps the loop from running dry; the sleeps are what pace the monitor.
        const auto keepAlive = loop.scheduleTimer(3600, true, [](fnd::Timer&) {});
        {
            // From here stop() can wake the thread. A stop() that came earlier found no loop to
            // wake and left only the flag, which is checked next.
            fnd::LockGuard guard(m_lock);
            m_loop = &loop;
        }
        if (!m_stopped)
            body(*this);
        keepAlive->invalidate();
        // Withdraws the loop before the thread ends, so a later stop() does not reach for a loop
        // that is gone.
        fnd::LockGuard guard(m_lock);
        m_loop = nullptr;
    }

    std::atomic<bool> m_stopped {false};
    fnd::Mutex m_lock;
    fnd::RunLoop* m_loop RT_GUARDED_BY(m_lock) {nullptr};
    std::thread m_thread; // last: it starts once everything above is made
};

// --- Phases ------------------------------------------------------------------------------------------

const PageRingDIY::PhaseControls& PageRingDIY::phaseControls(std::int32_t phase)
{
    using S = Shown;
    using E = Enabled;
    // Phases 4 and 5 offer the same tips, because the user has the same choices after recording
    // and while listening.
    constexpr std::uint16_t kDone = RecordTipPlayback | RecordTipRecorded | RecordTipRecordAgain;
    // One row for each phase, in order from 0, since the phase is the index. The row for phase 2
    // changes little: it hides the tips and the glow, sets the background picture and leaves every
    // button as it was.
    static const PhaseControls table[] = {
        {RecordTipStart, S::Shown, E::On, E::Off, E::Off, S::Hidden, S::Hidden, S::Hidden, "record_bg.png",
            false},
        {RecordTipRecording, S::Shown, E::On, E::Unchanged, E::On, S::Hidden, S::Hidden, S::Hidden, nullptr,
            false},
        {0, S::Unchanged, E::Unchanged, E::Unchanged, E::Unchanged, S::Unchanged, S::Unchanged, S::Unchanged,
            "record_bg.png", false},
        {RecordTipStopRecording, S::Hidden, E::On, E::Off, E::On, S::Hidden, S::Shown, S::Hidden,
            "record_bg2.png", true},
        {kDone, S::Hidden, E::On, E::On, E::Off, S::Shown, S::Hidden, S::Shown, "record_bg.png", false},
        {kDone, S::Hidden, E::On, E::On, E::Off, S::Shown, S::Hidden, S::Shown, "record_bg.png", false},
    };
    static const PhaseControls none {0, S::Unchanged, E::Unchanged, E::Unchanged, E::Unchanged, S::Unchanged,
        S::Unchanged, S::Unchanged, nullptr, false};
    // A phase outside 0 to 5 gets the row without button changes instead of reading past the
    // table.
    return phase >= 0 && phase <= 5 ? table[phase] : none;
}

PageRingDIY::PageRingDIY() = default;

PageRingDIY::~PageRingDIY()
{
    // First of all the monitor is joined, because it reads members through a plain this pointer.
    // It is joined before m_lock is taken, since the monitor may be waiting for that lock.
    stopMonitor(true);
    zelNoWatchEvent();
    replaceConverter(nullptr);
    if (_cmdUploadRing)
        _cmdUploadRing->cancelConnect();
    if (_cmdGetUploadUrl)
        _cmdGetUploadUrl->cancelConnect();
    if (_timerRotate)
        _timerRotate->invalidate();
    fnd::LockGuard guard(m_lock);
    if (m_audioRecorder) {
        // The delegate is removed before stopping, so the recorder does not call back into a page
        // that is being destroyed.
        m_audioRecorder->setDelegate({});
        m_audioRecorder->stop();
    }
    if (m_avplayer)
        m_avplayer->pause();
}

void PageRingDIY::viewDidLoad()
{
    PageBase::viewDidLoad();
    bindEvents();
    zelWatchEvent();
    const auto data = RingSystemData::sharedSystemData();
    // The serial number goes up with each load of the view, so the suggested names differ.
    const std::string name = fnd::format("%@%d", fnd::L("定制铃声"), data->increaseRingSerialNumber());
    textFieldInputRingName->setText(name);
    data->setTransitData(fnd::Value(name), RING_TRANSIT_DATA_RING_NAME);

    // The first 4 points keep their shape and the rest stretches, so one small picture serves any
    // slider length.
    sliderPlay->setMinimumTrackImage(ui::Image::named("recording_bg_cl.png")->stretchable(4, 0));
    sliderPlay->setMaximumTrackImage(ui::Image::named("recording_bg.png")->stretchable(4, 0));
    sliderPlay->setThumbImage(ui::Image::named("recording_btn.png"));
    const std::pair<const std::shared_ptr<ui::Button>*, const char*> tips[] = {{&btnTipsStart, "点击开始"},
        {&btnTipsPlayback, "点击回放"}, {&btnTipsRecordDoing, "点击录音"}, {&btnTipsRecordDone, "完成录制"},
        {&btnTipsRecordRedo, "不满意?重录"}, {&btnTipsRecordStop, "结束录音"}};
    for (const auto& [button, title] : tips)
        (*button)->setTitle(fnd::L(title), ui::ControlState::Normal);
    btnTopRecordRedo->setTitle(fnd::L("重录"), ui::ControlState::Normal);
    btnTopRecordRedo->setTitle(fnd::L("重录"), ui::ControlState::Highlighted);
    textFieldInputRingName->setPlaceholder(fnd::L("自定义铃声名称"));
    lblFile->setText(fnd::L("文件名:"));
    lblTitle->setText(fnd::L("铃声DIY"));
}

void PageRingDIY::viewDidAppear(bool animated)
{
    Global::trackPageview("高级Diy设置");
    PageBase::viewDidAppear(animated);
    ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::BlackTranslucent, true);
    startMonitor();
}

void PageRingDIY::viewDidDisappear(bool animated)
{
    PageBase::viewDidDisappear(animated);
    // Not joined here, which spares the main thread the wait. The next startMonitor or the
    // destructor does the joining.
    stopMonitor(false);
}

void PageRingDIY::viewDidUnload()
{
    PageBase::viewDidUnload();
    zelNoWatchEvent();
    RingSystemKit::resetTmpRecordCache();
}

void PageRingDIY::popBack(ui::Control* sender)
{
    // The label reads the other way round from what it names; analysts' reports are kept comparable.
    Global::trackEvent("DIY", "取消", m_currentPhase != 0 ? "无任何操作" : "操作");
    restoreStatusBar();
    PageBase::popBack(sender);
    DownList::instance()->clearAllDownTrks();
    // Leaves the page without a player, so times the monitor has already posted are dropped by
    // their serial.
    clearAll();
}

void PageRingDIY::restoreStatusBar()
{
    ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::Default, true);
}

// Without a track the name is empty; otherwise "DIY_" and the track's name go to
// LocalRecordManager together with the track's ID.
std::string PageRingDIY::defaultName() const
{
    if (!_trk)
        return {};
    return LocalRecordManager::defaultNewDiyName(
        fnd::format("DIY_%@", _trk->trkName().value_or("")), _trk->trkID());
}

void PageRingDIY::bindData(const std::shared_ptr<TrackInfo>& track, std::int32_t diyType)
{
    // Loads the view now, if it is not loaded yet. viewDidLoad fills the name field itself and
    // would otherwise overwrite the name set below.
    view();
    // A missing track is replaced by an empty one, so _trk can be used without a null check. The
    // method then returns early and starts no phase.
    _trk = track ? track : std::make_shared<TrackInfo>();
    if (!_trk->trkName())
        _trk->setTrkName(std::string());
    _sc = Global::getCurrentSetupCategory();
    textFieldInputRingName->setText({});
    if (!track)
        return;
    textFieldInputRingName->setText(defaultName());
    const auto data = RingSystemData::sharedSystemData();
    // enterPhaseInital reads the background's address back from this shared store, so it has to be
    // set before phase 0 is entered at the end.
    data->setTransitData(fnd::Value(RingSystemKit::fileURLWithPath(DownList::getTrackPath(*_trk))),
        RING_TRANSIT_DATA_ORIGIN_RING_URL);
    ringDIYType = diyType;
    // Type 0 prepares for AAC output, any other type for A-law. The two rates are shares of one
    // whole, 0.22 and 0.78, and swap places with the type; they must go on adding up to 1.
    if (diyType == 0) {
        m_comperessedFilePath = data->comperessedRingPath();
        m_comperessedMediaType = audio::format::MPEG4AAC;
        progressRawRate = 0.22f;
        progressCompressRate = 0.78f;
    } else {
        m_comperessedFilePath = data->comperessedRingPathALaw();
        m_comperessedMediaType = audio::format::ALaw;
        progressRawRate = 0.78f;
        progressCompressRate = 0.22f;
    }
    enterPhase(0);
}

// m_currentPhase changes only after the phase's own method has run, so that method can still see
// which phase came before. enterPhaseRecording depends on this.
void PageRingDIY::enterPhase(std::int32_t phase)
{
    switch (phase) {
    case 0:
        enterPhaseInital();
        break;
    case 1:
        enterPhasePlaying();
        break;
    case 2:
        enterPhaseRecordPause();
        break;
    case 3:
        enterPhaseRecording();
        break;
    case 4:
        enterPhaseRecordDone();
        break;
    case 5:
        enterPhasePlayback();
        break;
    default:
        break;
    }
    m_currentPhase = phase;
}

// Applies a row of phaseControls. Unchanged leaves a control as the previous phase set it, and a
// null background keeps the picture, but the tips and the glow are set every time.
void PageRingDIY::applyControls(const PhaseControls& c)
{
    if (c.tipsMask)
        displayRecordTips(c.tipsMask);
    else
        hiddenRecordTips();
    const auto show = [](ui::View& view, Shown shown) {
        if (shown != Shown::Unchanged)
            view.setHidden(shown == Shown::Hidden);
    };
    const auto enable = [](ui::Control& control, Enabled enabled) {
        if (enabled != Enabled::Unchanged)
            control.setEnabled(enabled == Enabled::On);
    };
    show(*btnBottomLeft, c.play);
    enable(*btnBottomLeft, c.playEnabled);
    enable(*btnBottomRight, c.finish);
    enable(*btnBottomMiddle, c.record);
    show(*btnTopRecordRedo, c.redo);
    show(*btnStop, c.stop);
    show(*btnPlayback, c.playback);
    if (c.background)
        imgBg->setImage(ui::Image::named(c.background));
    imgMicrophoneLights->setHidden(!c.glowShown);
    imgMicrophoneLightsFront->setHidden(!c.glowShown);
}

void PageRingDIY::enterPhaseInital()
{
    // Comes first because it makes the new player that is used below, and because it discards the
    // pieces and files of the previous attempt.
    reset();
    applyControls(phaseControls(0));
    const fnd::Value address
        = RingSystemData::sharedSystemData()->transitDataForKey(RING_TRANSIT_DATA_ORIGIN_RING_URL);
    // Without a stored address the screen is in its first state, but the player has no item.
    if (!address.isString())
        return;
    m_originRingAsset = audio::Asset::create(address.stringValue());
    m_originDuration = audio::assetDuration(*m_originRingAsset);
    {
        // The serial and the item change under one lock, so the monitor cannot pair a time from
        // the new item with the old number.
        fnd::LockGuard guard(m_lock);
        m_avplayer->pause();
        ++m_itemSerial;
        m_avplayer->replaceCurrentItem(audio::PlayerItem::playerItemWithAsset(*m_originRingAsset));
    }
    initPlayerProgressDisplay();
    // A length that is unknown or indefinite counts as 0 here too, because backgroundSeconds turns
    // it into 0.
    if (backgroundSeconds() <= 0) {
        // A ring with no sound to play would end at once and divide the slider by zero: it is refused.
        btnBottomLeft->setEnabled(false);
        auto alert = ui::AlertView::create(fnd::L("编码错误"),
            fnd::format("%@;%@", fnd::L("铃声文件无法读取"), fnd::L("文件中没有可以播放的声音")), nullptr,
            "OK");
        alert->show();
    }
}

void PageRingDIY::enterPhasePlaying()
{
    applyControls(phaseControls(1));
}

void PageRingDIY::enterPhaseRecordPause()
{
    applyControls(phaseControls(2));
    imgMinLevel->setFrame(kLevelEmpty);
}

void PageRingDIY::enterPhaseRecording()
{
    applyControls(phaseControls(3));
    // m_currentPhase still holds the phase being left. Coming from 1 this is the first piece, and
    // the finish button, switched off by the table, waits for kEnableFinishDelay. For further
    // pieces it is available at once.
    if (m_currentPhase == 1)
        performAfter(
            "delayEnableBtnBottomRight", kEnableFinishDelay, [this] { delayEnableBtnBottomRight(); });
    else
        btnBottomRight->setEnabled(true);
}

void PageRingDIY::enterPhaseRecordDone()
{
    applyControls(phaseControls(4));
}

void PageRingDIY::enterPhasePlayback()
{
    applyControls(phaseControls(5));
}

void PageRingDIY::delayEnableBtnBottomRight()
{
    btnBottomRight->setEnabled(true);
}

// Gives 0 for a length that is not a plain number, so callers test for a value above 0 before
// dividing by it.
double PageRingDIY::backgroundSeconds() const
{
    return m_originDuration.isNumeric() ? m_originDuration.seconds() : 0;
}

// --- Playing and recording ------------------------------------------------------------------------------

std::shared_ptr<audio::Player> PageRingDIY::avplayer() const
{
    // Hands out a shared pointer taken under the lock. The caller may then work without the lock,
    // and the player stays alive even if it is replaced meanwhile.
    fnd::LockGuard guard(m_lock);
    return m_avplayer;
}

std::shared_ptr<audio::AudioRecorder> PageRingDIY::audioRecorder() const
{
    fnd::LockGuard guard(m_lock);
    return m_audioRecorder;
}

std::vector<std::shared_ptr<AudioMixTrack>> PageRingDIY::recordTracks() const
{
    // A copy of the list, so it can be walked while pieces are added or cleared. The pieces
    // themselves are shared with the page.
    fnd::LockGuard guard(m_lock);
    return m_recordTracks;
}

// Every change of item goes with a new serial, which is how avplayerTimerCallback recognises times
// that belong to an earlier item.
void PageRingDIY::setPlayerItem(std::shared_ptr<audio::PlayerItem> item)
{
    fnd::LockGuard guard(m_lock);
    ++m_itemSerial;
    if (m_avplayer)
        m_avplayer->replaceCurrentItem(std::move(item));
}

void PageRingDIY::setAudioSessionCategory(std::uint32_t category)
{
    auto& session = audio::AudioSession::shared();
    session.setProperty(audio::property::AudioCategory, category);
    session.setActive(true);
}

// Once something has been recorded this plays the result; before that it plays the background
// alone.
void PageRingDIY::btnBottomLeft_Click(ui::Control*)
{
    textFieldInputRingName->resignFirstResponder();
    // Copied because enterPhase changes the member, and the tests further down mean the phase at
    // the time of the press.
    const std::int32_t phase = m_currentPhase;
    if (phase >= 2 && phase <= 5) {
        // Ends a recording in progress first, so its piece is in the list before the mixer
        // collects the pieces.
        stopRecordSync();
        avplayer()->pause();
        std::shared_ptr<audio::PlayerItem> item;
        // After finishing, the compressed file is played; until then the mixer supplies an item
        // made from the separate tracks.
        if (m_isFinished) {
            item
                = audio::PlayerItem::playerItemWithURL(RingSystemKit::fileURLWithPath(m_comperessedFilePath));
        } else {
            if (!m_audioMixer)
                m_audioMixer = audioMixer();
            item = m_audioMixer->avPlayerItem();
        }
        setPlayerItem(std::move(item));
        setAudioSessionCategory(audio::sessionCategory::MediaPlayback);
        avplayer()->play();
        enterPhase(5);
        return;
    }
    // A press while the background is playing starts it over: phase 0 loads it into a new player,
    // and the step below enters phase 1 again.
    if (phase == 1)
        enterPhase(0);
    if (phase == 0 || phase == 1) {
        enterPhase(1);
        setAudioSessionCategory(audio::sessionCategory::MediaPlayback);
        avplayer()->play();
    }
}

void PageRingDIY::btnRecord_TouchDown(ui::Control*)
{
    textFieldInputRingName->resignFirstResponder();
    // A recorder that exists means a piece is being recorded, so this press ends it and the next
    // one starts another. The local pointer is needed because keepPieceLocked lets go of the
    // member during stop(). The same thread may then take m_lock twice, which the lock has to
    // allow.
    if (auto recorder = audioRecorder()) {
        // Stopping the piece: its delegate call keeps it, under the same lock.
        fnd::LockGuard guard(m_lock);
        enterPhase(2);
        recorder->stop();
        return;
    }
    hiddenRecordTips();
    enterPhase(3);
    // The session has to permit recording before the recorder is made; keepPieceLocked switches it
    // back to playback.
    setAudioSessionCategory(audio::sessionCategory::PlayAndRecord);
    resetRecorder();
    // May be null when the recorder could not be created. The background then plays on without a
    // recording.
    const auto recorder = audioRecorder();
    const auto player = avplayer();
    if (recorder)
        recorder->prepareToRecord();
    // Each piece starts where the background is now; a piece started with no time known starts at zero,
    // never on top of the one before.
    m_recordStartTime = MediaTime::invalid();
    if (const MediaTime now = player->currentTime(); now.isValid())
        m_recordStartTime = now;
    // The background holds while the recording starts, so the piece lies where it was sung.
    player->pause();
    // Blocks the main thread on purpose, between pausing the background and starting the recorder;
    // the background resumes only after record() has been called.
    blockingWait(kRecordStartWait);
    if (recorder)
        recorder->record();
    player->play();
    btnBottomMiddle->setSelected(true);
}

void PageRingDIY::resetRecorder()
{
    fnd::LockGuard guard(m_lock);
    // A recorder left over is silenced before it is stopped, so its piece is not kept.
    if (m_audioRecorder) {
        m_audioRecorder->setDelegate({});
        if (m_audioRecorder->isRecording())
            m_audioRecorder->stop();
        m_audioRecorder.reset();
    }
    // Each piece gets a file of its own, for example RingRecord7.caf and then RingRecord8.caf,
    // because the mix still reads the files of earlier pieces.
    const std::string file = RingSystemKit::cachePathWithDirectory(kTmpRecordFolder,
        fnd::format(
            "%@%d.caf", "RingRecord", RingSystemData::sharedSystemData()->increaseRecordSerialNumber()));
    audio::AudioRecorderSettings settings;
    // Uncompressed stereo at 16 bits takes 44100 * 2 * 2 = 176400 bytes for each second recorded.
    settings.formatID = audio::format::LinearPCM;
    settings.sampleRate = 44100;
    settings.numberOfChannels = 2;
    settings.bitDepth = 16;
    settings.bigEndian = false;
    settings.isFloat = false;
    m_audioRecorder = audio::AudioRecorder::initWithURL(RingSystemKit::fileURLWithPath(file), settings);
    if (m_audioRecorder) {
        m_audioRecorder->setDelegate(selfAs<audio::AudioRecorderDelegate>());
        // The monitor reads the average power of this recorder, which needs metering turned on.
        m_audioRecorder->setMeteringEnabled(true);
    }
}

// The caller must hold m_lock, since the list of pieces and the current recorder both change here.
void PageRingDIY::keepPieceLocked(audio::AudioRecorder& recorder, bool successfully)
{
    if (successfully) {
        // Only a file that holds sound enters the mix: an empty or broken piece would fail every conversion.
        const auto asset = audio::Asset::create(recorder.url());
        if (asset->exists() && asset->duration() > 0) {
            auto piece = AudioMixTrack::trackWithURL(recorder.url(), lastPathComponent(asset->hostPath()));
            // A piece begun 12.5 seconds into the background is placed at 12.5 in the mix. A start
            // that is unknown or negative becomes zero.
            const bool placed = m_recordStartTime.isValid() && !m_recordStartTime.isNegative();
            piece->setTargetPosition(placed ? m_recordStartTime : MediaTime::zero());
            piece->setVolume(kPieceVolume);
            m_recordTracks.push_back(std::move(piece));
        }
    }
    setAudioSessionCategory(audio::sessionCategory::MediaPlayback);
    recorder.setDelegate({});
    // Lets go of the recorder only if it is still the current one; a newer one is left untouched.
    if (m_audioRecorder.get() == &recorder)
        m_audioRecorder.reset();
}

// The part of ending a piece that concerns the screen, shared by the delegate calls and
// stopRecordSync.
void PageRingDIY::pieceEnded()
{
    btnBottomMiddle->setSelected(false);
    ui::animate(0.2, [&] {
        imgMicrophoneLights->setAlpha(0);
        imgMicrophoneLightsFront->setAlpha(0);
    });
}

void PageRingDIY::audioRecorderDidFinishRecording(audio::AudioRecorder& recorder, bool successfully)
{
    {
        fnd::LockGuard guard(m_lock);
        keepPieceLocked(recorder, successfully);
    }
    pieceEnded();
}

// Ends the piece without relying on the delegate call, so it is in the list when this returns.
// With the delegate removed, the piece cannot be added a second time.
void PageRingDIY::stopRecordSync()
{
    bool stopped = false;
    {
        fnd::LockGuard guard(m_lock);
        if (auto recorder = m_audioRecorder) {
            recorder->setDelegate({});
            recorder->stop();
            // No result from the recorder is at hand, so success is assumed and the check of the
            // file's length decides whether the piece is kept.
            keepPieceLocked(*recorder, true);
            stopped = true;
        }
    }
    if (stopped)
        pieceEnded();
}

void PageRingDIY::audioRecorderEncodeErrorDidOccur(
    audio::AudioRecorder&, const audio::AudioRecorderError& error)
{
    auto alert = ui::AlertView::create(
        fnd::L("编码错误"), fnd::format("%@;%@", error.description, error.failureReason), nullptr, "OK");
    alert->show();
    pieceEnded();
}

void PageRingDIY::audioRecorderBeginInterruption(audio::AudioRecorder&)
{
    fnd::LockGuard guard(m_lock);
}

void PageRingDIY::audioRecorderEndInterruption(audio::AudioRecorder&, std::uint32_t)
{
    fnd::LockGuard guard(m_lock);
}

std::shared_ptr<AudioMixer> PageRingDIY::audioMixer()
{
    // Builds a new mixer from the state of the moment. The background runs over its full length
    // from zero; without one the mix consists of the pieces alone.
    auto mixer = std::make_shared<AudioMixer>();
    if (m_originRingAsset) {
        auto background = AudioMixTrack::trackWithURL(m_originRingAsset->url(), kBackgroundTrackName);
        background->setSourceStart_Duration(MediaTime::zero(), m_originDuration);
        background->setTargetPosition(MediaTime::zero());
        background->setVolume(kBackgroundVolume);
        mixer->addAudioMixTrack(std::move(background));
    }
    for (const auto& piece : recordTracks())
        mixer->addAudioMixTrack(piece);
    return mixer;
}

void PageRingDIY::blockingWait(double seconds)
{
    // A blocked main thread runs nothing while time passes.
    if (auto clock = std::dynamic_pointer_cast<fnd::VirtualClock>(fnd::RunLoop::main().clock()))
        clock->set(clock->now() + seconds);
    else
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// --- Resetting ---------------------------------------------------------------------------------------------

void PageRingDIY::reset()
{
    {
        // The pieces go before the cache is emptied, because they point to the files in it.
        fnd::LockGuard guard(m_lock);
        m_recordTracks.clear();
    }
    m_recordStartTime = MediaTime::invalid();
    RingSystemKit::resetTmpRecordCache();
    RingSystemData::sharedSystemData()->deleteComperessedRing();
    m_audioMixer.reset();
    replaceConverter(nullptr);
    // Has to go together with the compressed file deleted above, or the next press of play would
    // try to open a file that no longer exists.
    m_isFinished = false;
    _curRecordTrk.reset();
    _curRecordCustomName.reset();
    textFieldInputRingName->setEnabled(true);
    resetAVPlayer();
}

// The new player has no item, so the monitor sends no times until one is set. The new serial
// discards times still waiting from the old player.
void PageRingDIY::resetAVPlayer()
{
    fnd::LockGuard guard(m_lock);
    if (m_avplayer)
        m_avplayer->pause();
    ++m_itemSerial;
    m_avplayer = audio::Player::create();
}

// For leaving the page: unlike reset, it does not make a new player, so avplayer() returns null
// until a reset creates one.
void PageRingDIY::clearAll()
{
    {
        fnd::LockGuard guard(m_lock);
        if (m_avplayer)
            m_avplayer->pause();
        m_avplayer.reset();
        ++m_itemSerial;
    }
    {
        fnd::LockGuard guard(m_lock);
        if (m_audioRecorder) {
            m_audioRecorder->setDelegate({});
            if (m_audioRecorder->isRecording())
                m_audioRecorder->stop();
            m_audioRecorder.reset();
        }
        m_recordTracks.clear();
    }
    m_recordStartTime = MediaTime::invalid();
    RingSystemKit::resetTmpRecordCache();
    RingSystemData::sharedSystemData()->deleteComperessedRing();
    sliderPlay->setValue(0);
    m_audioMixer.reset();
    setAudioSessionCategory(audio::sessionCategory::MediaPlayback);
}

// Stops playing and recording but keeps the finished pieces and their files, which reset and
// clearAll throw away.
void PageRingDIY::stopAll()
{
    resetAVPlayer();
    {
        fnd::LockGuard guard(m_lock);
        if (m_audioRecorder) {
            m_audioRecorder->setDelegate({});
            if (m_audioRecorder->isRecording())
                m_audioRecorder->stop();
            m_audioRecorder.reset();
        }
    }
    m_audioMixer.reset();
}

void PageRingDIY::clearRecordCaches()
{
    // The player is replaced first, so it no longer plays from a file that is about to be deleted.
    resetAVPlayer();
    RingSystemKit::resetTmpRecordCache();
}

// --- The monitor -------------------------------------------------------------------------------------------

float PageRingDIY::levelForPower(float decibels)
{
    // 0 decibels gives 1, -16 gives 0.5, and -32 or less gives 0. Values above 0 are held at 1.
    return std::clamp(1.0f + decibels / 32.0f, 0.0f, 1.0f);
}

void PageRingDIY::startMonitor()
{
    // The monitor of an earlier appearance may still be between two rounds: it goes first, and it may
    // be waiting for the page lock, so it is joined without holding it.
    stopMonitor(true);
    std::uint64_t generation = 0;
    {
        fnd::LockGuard guard(m_lock);
        bShouldMonitorRun = true;
        // Each monitor carries the number it was started with and ends when the page's number has
        // moved on.
        generation = ++m_monitorGeneration;
    }
    // The monitor holds only a weak pointer and locks it only on the main thread. If its own
    // thread held the last reference, the page's destructor would run there and the thread would
    // wait for itself.
    std::weak_ptr<PageRingDIY> weak = std::static_pointer_cast<PageRingDIY>(shared_from_this());
    m_monitor = std::make_unique<Monitor>(
        [this, generation, weak](Monitor& monitor) { monitorMain(monitor, generation, weak); });
}

void PageRingDIY::stopMonitor(bool join)
{
    {
        // The lock is released again before the join, because the monitor needs it to see the flag
        // and leave its loop.
        fnd::LockGuard guard(m_lock);
        bShouldMonitorRun = false;
    }
    if (!m_monitor)
        return;
    m_monitor->stop();
    // Without join the finished or finishing thread stays in m_monitor, and the next joining call
    // collects it.
    if (join)
        m_monitor.reset();
}

void PageRingDIY::monitorMain(
    Monitor& monitor, std::uint64_t generation, const std::weak_ptr<PageRingDIY>& weak)
{
    ++m_monitorThreads;
    auto& main = fnd::RunLoop::main();
    while (true) {
        {
            fnd::LockGuard guard(m_lock);
            if (!bShouldMonitorRun || generation != m_monitorGeneration)
                break;
            // Without a recorder the level is 0, so the bar sinks back after a piece ends.
            float level = 0;
            if (m_audioRecorder) {
                // The meters have to be updated first, or the power read next would be an old one.
                m_audioRecorder->updateMeters();
                level = levelForPower(m_audioRecorder->averagePowerForChannel(0));
            }
            // Only values go to the main thread, and nothing here waits for it.
            main.post([weak, level] {
                if (auto page = weak.lock())
                    page->doSetLevelValue(level);
            });
            if (m_avplayer && m_avplayer->currentItem()) {
                // Time and serial are read under the same lock and so belong to the same item. The
                // main thread compares the serial later, when the item may have changed.
                const MediaTime time = m_avplayer->currentTime();
                const std::uint64_t item = m_itemSerial;
                main.post([weak, time, item] {
                    if (auto page = weak.lock())
                        page->avplayerTimerCallback(time, item);
                });
            }
        }
        // The pause is taken outside the lock.
        const double next = fnd::RunLoop::current().now() + kMonitorInterval;
        m_monitorNextTick = next;
        ++m_monitorTicks;
        // False means that stop() was called, so the loop ends without another round.
        if (!monitor.sleepUntil(next))
            break;
    }
    --m_monitorThreads;
}

void PageRingDIY::doSetLevelValue(float v)
{
    ui::animate(0.2, [&] {
        // The top moves up by as much as the height grows, which keeps the bottom edge at 384.
        // Level 0.5 gives a top of 353 and a height of 31.
        imgMinLevel->setFrame({121, kLevelBottom - kLevelHeight * v, 76, kLevelHeight * v});
        // The front light never goes fully dark while levels arrive: 0 gives 0.25, 0.5 gives 0.625
        // and 1 gives 1. The rear light runs from 0.15 to 0.6 and follows a tenth of a second
        // later.
        imgMicrophoneLightsFront->setAlpha(0.25 + 0.75 * v);
    });
    ui::AnimationOptions later;
    later.duration = 0.2;
    later.delay = 0.1;
    ui::animate(later, [&] { imgMicrophoneLights->setAlpha(0.15 + 0.45 * v); });
}

void PageRingDIY::avplayerTimerCallback(const MediaTime& time, std::uint64_t item)
{
    if (!time.isValid() || time.isNegative())
        return;
    {
        // A time read from an item the player no longer has says nothing about this one.
        fnd::LockGuard guard(m_lock);
        if (item != m_itemSerial)
            return;
    }
    displayPlayerProgress(time);
    // Phase 4 means the end has already been dealt with; without this test every further time at
    // or past the end would do it again.
    if (backgroundSeconds() <= 0 || time < m_originDuration || m_currentPhase == 4)
        return;
    // The background has ended.
    btnBottomMiddle->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    btnBottomMiddle->setHighlighted(false);
    const std::int32_t was = m_currentPhase;
    {
        fnd::LockGuard guard(m_lock);
        // The recorder is stopped before the phase changes, so the last piece is handed over
        // first. The local pointer keeps the recorder alive while its delegate call lets go of the
        // member.
        if (auto recorder = m_audioRecorder)
            recorder->stop();
    }
    // If only the background was playing, everything returns to the start. After recording or
    // listening to the mix the page goes to phase 4 and the pieces stay.
    enterPhase(was == 1 ? 0 : 4);
}

// --- Progress display
// ----------------------------------------------------------------------------------------

std::string PageRingDIY::timeToString(const MediaTime& time)
{
    // Fractions are cut off, so 7.9 seconds reads as 07. A time that is unknown or negative reads
    // as 00.
    const double seconds = time.isNumeric() ? std::max(0.0, time.seconds()) : 0;
    return fnd::format("%02d%@", static_cast<int>(seconds) % 60, fnd::L("秒"));
}

std::string PageRingDIY::timeLeftString(const MediaTime& t, const MediaTime& d)
{
    // At 12.4 of 30 seconds 17.6 are left, shown as 17 with a minus sign in front. At the end or
    // later the sign is dropped and the value stays at 00.
    const double left = d.isNumeric() && t.isNumeric() ? d.seconds() - t.seconds() : 0;
    return fnd::format("%@%02d%@", t >= d ? "" : "-", static_cast<int>(std::max(0.0, left)), fnd::L("秒"));
}

void PageRingDIY::initPlayerProgressDisplay()
{
    // Set here directly, because displayPlayerProgress leaves the slider alone when the background
    // has no length.
    sliderPlay->setValue(0);
    labelProgressFullTime->setText(fnd::format("-%@", timeToString(m_originDuration)));
    displayPlayerProgress(MediaTime::zero());
}

void PageRingDIY::displayPlayerProgress(const MediaTime& time)
{
    labelProgressCurrentTime->setText(timeToString(time));
    labelProgressFullTime->setText(timeLeftString(time, m_originDuration));
    const double d = backgroundSeconds();
    // While a finger is on the slider only the labels follow the player. Otherwise 10 of 40
    // seconds puts the slider at 0.25.
    if (!isTouchProgressSlider && d > 0)
        sliderPlay->setValue(static_cast<float>(time.seconds() / d));
}

// --- Tips, help, slider, turning image
// ----------------------------------------------------------------------

void PageRingDIY::displayRecordTips(std::uint16_t mask)
{
    hiddenRecordTips();
    const auto data = RingSystemData::sharedSystemData();
    const std::uint16_t flag = data->recordTipsFlag();
    // The flag holds the tips not shown so far, and bit n belongs to button n of tipButtons. A
    // mask of 6 with a flag of 5 shows only bit 4 and leaves a flag of 1.
    const std::uint16_t shown = mask & flag;
    const auto buttons = tipButtons();
    for (std::size_t bit = 0; bit < buttons.size(); ++bit) {
        if (shown & (1u << bit))
            buttons[bit]->setHidden(false);
    }
    // The help opens by itself together with the start tip, and so just as rarely.
    if (shown & RecordTipStart)
        showHelpView();
    // Each tip once in the life of the installation.
    if (shown)
        data->setRecordTipsFlag(static_cast<std::uint16_t>(flag & ~shown));
}

void PageRingDIY::hiddenRecordTips()
{
    for (const auto& tip : tipButtons())
        tip->setHidden(true);
}

void PageRingDIY::btnBackgroundTouchUpInside(ui::Control*)
{
    hiddenRecordTips();
    textFieldInputRingName->resignFirstResponder();
}

void PageRingDIY::btnHelpClick(ui::Control*)
{
    showHelpView();
}

void PageRingDIY::showHelpView()
{
    Global::trackPageview("高级Diy设置/帮助");
    viewHelp->setFrame({0, 0, 320, 460});
    view()->addSubview(viewHelp);
    fade(*view(), "showHelpView");
}

void PageRingDIY::btnCloseHelpClick(ui::Control*)
{
    viewHelp->removeFromSuperview();
    fade(*view(), "hiddenHelpView");
}

void PageRingDIY::btnRecordRedo_Click(ui::Control*)
{
    // Only asks the question. Nothing is reset here; the answer goes to the alert's delegate, with
    // kTagRecordAgain to tell which alert it came from.
    NormAlertView::initWithTitle(fnd::L("提示"), fnd::L("是否重新开始录制？"), kTagRecordAgain,
        selfAs<NormAlertViewDelegate>(), fnd::L("否"), fnd::L("是"))
        ->show();
}

void PageRingDIY::handleUIKeyboardWillShowNotification(const fnd::Notification&)
{
    hiddenRecordTips();
}

void PageRingDIY::handleUIKeyboardWillHideNotification(const fnd::Notification&)
{
    // The name reaches the shared store when the keyboard closes, not with each letter typed.
    RingSystemData::sharedSystemData()->setTransitData(
        fnd::Value(textFieldInputRingName->text()), RING_TRANSIT_DATA_RING_NAME);
}

void PageRingDIY::sliderTouchDown(ui::Control*)
{
    // Keeps displayPlayerProgress from moving the slider away under the finger.
    isTouchProgressSlider = true;
    touchSliderValue = sliderPlay->value();
}

void PageRingDIY::sliderTouchUP(ui::Control*)
{
    isTouchProgressSlider = false;
    sliderChangle = false;
}

void PageRingDIY::sliderValueChanged(ui::Control*)
{
    // A move counts once it is more than 0.1 away from where the touch began: from 0.4 it takes a
    // value above 0.5. Moving back does not undo it; only releasing the slider does.
    if (std::abs(sliderPlay->value() - touchSliderValue) > 0.1f)
        sliderChangle = true;
}

void PageRingDIY::doStartRotateTimer()
{
    // A second start replaces the running timer, so the image does not turn at double pace.
    if (_timerRotate)
        _timerRotate->invalidate();
    imgRotate->setHidden(false);
    // The timer first fires after half a second, so the first turn is started by hand.
    doStartRotate();
    // The timer repeats until it is stopped, so it must not keep the page alive.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    _timerRotate = fnd::RunLoop::main().scheduleTimer(0.5, true, [weak](fnd::Timer&) {
        if (auto page = std::dynamic_pointer_cast<PageRingDIY>(weak.lock()))
            page->doStartRotate();
    });
}

void PageRingDIY::doStartRotate()
{
    auto turn = std::make_shared<ui::BasicAnimation>();
    turn->keyPath = "transform.rotation.z";
    // The angle is kept in degrees and converted to radians here: 90 becomes about 1.571.
    turn->toValue = fnd::Value(m_rotateAngle * std::numbers::pi / 180);
    turn->duration = 0.5;
    // Together with the fill mode this holds the image at its end angle until the next turn
    // replaces the animation under the same key. Otherwise it would jump back in between.
    turn->removedOnCompletion = false;
    turn->fillMode = ui::FillMode::Forwards;
    imgRotate->layer().addAnimation(turn, "rotate");
    // The target for the next call is prepared here. 90 is followed by 180 and 270, and when the
    // sum reaches 360 it goes back to 90.
    m_rotateAngle += 90;
    if (m_rotateAngle >= 360)
        m_rotateAngle = 90;
}

void PageRingDIY::doStopRotate()
{
    if (_timerRotate)
        _timerRotate->invalidate();
    _timerRotate.reset();
    imgRotate->setHidden(true);
}
