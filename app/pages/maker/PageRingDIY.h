#pragma once

// PageRingDIY: the ringtone maker. The user takes a downloaded ring as background, listens to it, records
// their voice over it in pieces, plays back the mix, then has it compressed to a ringtone, named, stored
// among the recordings and set (PageRingDIYFinish.cpp). The page moves through six phases:
//   0 background loaded, nothing playing      1 background playing, nothing recorded yet
//   2 a piece just stopped, background on     3 recording a piece over the playing background
//   4 recording over                          5 playing the mix (or the finished file)
// each with its own controls (phaseControls(), a table).
//
// Threads: a monitor thread, one per appearance, reads the recorder's level and the player's time every
// 0.2 s and hands the values to the main thread; the converter's events arrive on the converter's thread
// and only their values cross to the main thread, where everything else happens.
//
// What is easy to get wrong:
//  - The page lock is recursive: stopping a piece under it makes the recorder's delegate call take it again.
//  - A new monitor starts only after the old one has stopped and been joined, outside the page lock (the
//    old one may be waiting for that lock); the destructor joins the last one.
//  - A time the monitor posted carries the item it was read from: once the player has another item, a
//    late time of the old one is dropped instead of ending the new one.
//  - Only the current converter is listened to: an event from one replaced (a late error after a cancel)
//    does nothing.

#include "shell/PageBase.h"

#include "dialogs/UploadAlertView.h"
#include "dialogs/ZELActionSheet.h"
#include "kit/ZelEvent.h"

#include "audio/AudioRecorder.h"
#include "audio/MediaTime.h"
#include "foundation/RunLoop.h"
#include "foundation/ThreadSafety.h"
#include "ui/TextField.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace audio {
class Asset;
class Player;
class PlayerItem;
} // namespace audio
namespace ui {
class Button;
class Control;
class ImageView;
class Label;
class Slider;
} // namespace ui
class AudioConverter;
class AudioMixTrack;
class AudioMixer;
class CMDHelper;
class TrackInfo;

class PageRingDIY : public PageBase,
                    public audio::AudioRecorderDelegate,
                    public ZelEvent,
                    public ZELActionSheetDelegate,
                    public UploadAlertViewDelegate {
public:
    // The controls a phase leaves as they were.
    enum class Shown { Unchanged, Shown, Hidden };
    enum class Enabled { Unchanged, On, Off };
    struct PhaseControls {
        std::uint16_t tipsMask {0}; // 0: the tips are hidden
        Shown play;
        Enabled playEnabled;
        Enabled finish;
        Enabled record;
        Shown redo;
        Shown stop;
        Shown playback;
        const char* background {nullptr}; // null: unchanged
        bool glowShown {false};
    };
    static const PhaseControls& phaseControls(std::int32_t phase);

    static constexpr double kMonitorInterval = 0.2;
    static constexpr double kRecordStartWait = 0.1;
    static constexpr double kEnableFinishDelay = 0.5;
    static constexpr float kBackgroundVolume = 1.0f;
    static constexpr float kPieceVolume = 4.0f;
    static constexpr int kTagRecordAgain = 7;

    PageRingDIY();
    ~PageRingDIY() override;

    // --- Page -------------------------------------------------------------------------------------------

    std::shared_ptr<ui::View> buildInterface() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidUnload() override;
    void popBack(ui::Control* sender) override;

    // The entry point: the background ring and the output kind (0 the compressed ringtone, 1 A-law).
    void bindData(const std::shared_ptr<TrackInfo>& track, std::int32_t diyType);
    // Runs the phase's entry work, then sets the phase (any other value only sets it).
    void enterPhase(std::int32_t phase);
    std::int32_t currentPhase() const { return m_currentPhase; }

    // --- Buttons ----------------------------------------------------------------------------------------

    void btnBottomLeft_Click(ui::Control* sender);
    void btnStopClick(ui::Control* sender) { btnBottomLeft_Click(sender); }
    void btnPlaybackClick(ui::Control* sender) { btnBottomLeft_Click(sender); }
    void btnRecord_TouchDown(ui::Control* sender);
    void btnRecord_TouchUp(ui::Control* /*sender*/) { }
    void btnRecordRedo_Click(ui::Control* sender);
    void btnBackgroundTouchUpInside(ui::Control* sender);
    void btnHelpClick(ui::Control* sender);
    void btnCloseHelpClick(ui::Control* sender);
    void sliderTouchDown(ui::Control* sender);
    void sliderTouchUP(ui::Control* sender);
    void sliderValueChanged(ui::Control* sender);
    // The finish button.
    void btnBottomRight_Click(ui::Control* sender);

    // --- Recorder delegate ------------------------------------------------------------------------------

    void audioRecorderDidFinishRecording(audio::AudioRecorder& recorder, bool successfully) override;
    void audioRecorderEncodeErrorDidOccur(
        audio::AudioRecorder& recorder, const audio::AudioRecorderError& error) override;
    void audioRecorderBeginInterruption(audio::AudioRecorder& recorder) override;
    void audioRecorderEndInterruption(audio::AudioRecorder& recorder, std::uint32_t flags) override;

    // --- Events -----------------------------------------------------------------------------------------

    const ZelEventList& zelGetEvents() const override;
    const ZelEventCallbacks& zelGetEventCallbacks() const override;
    void handleUIKeyboardWillShowNotification(const fnd::Notification& notification);
    void handleUIKeyboardWillHideNotification(const fnd::Notification& notification);

    // --- Finishing and setting --------------------------------------------------------------------------

    void Callback_onCancelUpload(UploadAlertView* alertView, const std::string& title, int tag) override;
    void finishProcess();
    void actionSheet(ZELActionSheet* actionSheet, const std::string& title) override;
    void doSomething(const PageObject& object) override;
    void normAlertView(NormAlertView* alertView, const std::string& title, int tag) override;
    void doSetCallRing();
    void doSetMsgRing();
    void doSetClRing() { }
    void doChangeRingtone();
    void doFillRecordTrack();
    static std::string rawFile();
    void CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd) override;
    void CMDCallback_upload(
        const std::string& service, std::int32_t sendBytes, std::int32_t totalBytes) override;
    // The finish and error of a conversion, on the main thread; sender: the converter that sent it.
    void handleAudioConvertFinish(const void* sender);
    void handleAudioConvertError(const void* sender);
    // The progress dialog's bar, on the main thread.
    void handleAudioConvertProgressValue(const void* sender, double value);

    // --- Helpers ----------------------------------------------------------------------------------------

    void reset();
    void resetRecorder();
    void resetAVPlayer();
    void stopAll();
    void clearAll();
    void clearRecordCaches();
    void stopRecordSync();
    // A new mixer of the background and every piece so far.
    std::shared_ptr<AudioMixer> audioMixer();
    void setAudioSessionCategory(std::uint32_t category);
    void displayRecordTips(std::uint16_t mask);
    void hiddenRecordTips();
    void initPlayerProgressDisplay();
    void displayPlayerProgress(const audio::MediaTime& time);
    static std::string timeToString(const audio::MediaTime& time);
    // The left label's text for a played time t of a background of duration d.
    static std::string timeLeftString(const audio::MediaTime& t, const audio::MediaTime& d);
    void doSetLevelValue(float level);
    // A played time from the monitor, with the serial of the item it was read from.
    void avplayerTimerCallback(const audio::MediaTime& time, std::uint64_t item);
    void delayEnableBtnBottomRight();
    void doStartRotateTimer();
    void doStartRotate();
    void doStopRotate();
    // The level the monitor shows for a recorder's average power (dBFS).
    static float levelForPower(float decibels);

    // --- State, for the runner and tests ----------------------------------------------------------------

    const std::shared_ptr<audio::Asset>& originRingAsset() const { return m_originRingAsset; }
    const std::string& comperessedFilePath() const { return m_comperessedFilePath; }
    audio::FourCC comperessedMediaType() const { return m_comperessedMediaType; }
    std::shared_ptr<audio::Player> avplayer() const;
    std::shared_ptr<audio::AudioRecorder> audioRecorder() const;
    std::vector<std::shared_ptr<AudioMixTrack>> recordTracks() const;
    const audio::MediaTime& recordStartTime() const { return m_recordStartTime; }
    const std::shared_ptr<AudioConverter>& audioConverter() const { return m_audioConverter; }
    bool isFinished() const { return m_isFinished; }
    const std::shared_ptr<TrackInfo>& curRecordTrk() const { return _curRecordTrk; }
    const std::optional<std::string>& curRecordCustomName() const { return _curRecordCustomName; }
    const std::shared_ptr<UploadAlertView>& compressAlert() const { return _compressAlert; }
    const std::shared_ptr<ZELActionSheet>& proSheet() const { return _proSheet; }
    const std::string& targetPath() const { return m_targetPath; }
    // The monitor: how many rounds it has run since the page was made, how many threads are running, and
    // the clock time it sleeps until.
    std::uint64_t monitorTicks() const { return m_monitorTicks; }
    int monitorThreads() const { return m_monitorThreads; }
    double monitorNextTick() const { return m_monitorNextTick; }

    // --- Controls (the interface "PageRingDIY") -----------------------------------------------------------

    std::shared_ptr<ui::TextField> textFieldInputRingName;
    std::shared_ptr<ui::Label> labelProgressCurrentTime;
    std::shared_ptr<ui::Label> labelProgressFullTime;
    std::shared_ptr<ui::Button> btnBottomLeft;
    std::shared_ptr<ui::Button> btnStop;
    std::shared_ptr<ui::Button> btnPlayback;
    std::shared_ptr<ui::Button> btnBottomMiddle;
    std::shared_ptr<ui::Button> btnBottomRight;
    std::shared_ptr<ui::Button> btnTopRecordRedo;
    std::shared_ptr<ui::Button> btnBackground;
    std::shared_ptr<ui::Button> btnHelp;
    std::shared_ptr<ui::Button> btnCloseHelp;
    std::shared_ptr<ui::Button> btnTipsStart;
    std::shared_ptr<ui::Button> btnTipsPlayback;
    std::shared_ptr<ui::Button> btnTipsRecordDoing;
    std::shared_ptr<ui::Button> btnTipsRecordDone;
    std::shared_ptr<ui::Button> btnTipsRecordRedo;
    std::shared_ptr<ui::Button> btnTipsRecordStop;
    std::shared_ptr<ui::Label> lblFile;
    std::shared_ptr<ui::Label> lblTitle;
    std::shared_ptr<ui::Slider> sliderPlay;
    std::shared_ptr<ui::ImageView> imgBg;
    std::shared_ptr<ui::ImageView> imgMinLevel;
    std::shared_ptr<ui::ImageView> imgMaxLevel;
    std::shared_ptr<ui::ImageView> imgMicrophoneLights;
    std::shared_ptr<ui::ImageView> imgMicrophoneLightsFront;
    std::shared_ptr<ui::ImageView> imgRotate;
    std::shared_ptr<ui::View> viewHelp;

    // The tip buttons by their bit, in bit order.
    std::vector<std::shared_ptr<ui::Button>> tipButtons() const;

private:
    class Monitor;
    struct ConverterRelay;

    std::shared_ptr<ui::Button> makeButton(
        ui::Rect frame, void (PageRingDIY::*action)(ui::Control*), unsigned events = 1u << 6);
    void bindAction(ui::Control& control, void (PageRingDIY::*action)(ui::Control*), unsigned events);
    std::shared_ptr<ui::Button> makeTip(ui::Rect frame);
    void bindEvents();
    // The default name for the bound ring ("DIY_" and its name, numbered).
    std::string defaultName() const;
    // Phase entries.
    void enterPhaseInital();
    void enterPhasePlaying();
    void enterPhaseRecordPause();
    void enterPhaseRecording();
    void enterPhaseRecordDone();
    void enterPhasePlayback();
    void applyControls(const PhaseControls& controls);
    // The piece a finished recorder leaves: kept when its file holds sound; the recorder is let go.
    void keepPieceLocked(audio::AudioRecorder& recorder, bool successfully) RT_REQUIRES(m_lock);
    void pieceEnded();
    void startMonitor();
    void stopMonitor(bool join);
    void monitorMain(Monitor& monitor, std::uint64_t generation, const std::weak_ptr<PageRingDIY>& weak);
    // A new item for the player; a time read from the old one is then stale.
    void setPlayerItem(std::shared_ptr<audio::PlayerItem> item);
    void showHelpView();
    // Blocks the main thread for that long (on a virtual clock: the clock moves, nothing runs).
    static void blockingWait(double seconds);
    double backgroundSeconds() const;

    // Finishing.
    void startMixDown();
    // Unwatches (and stops) the converter there was, then watches this one (none: no converter).
    void replaceConverter(std::shared_ptr<AudioConverter> converter);
    // The name accepted (asked for again when refused), the ringtone copied among the recordings and
    // stored, the sheet shown: true when the sheet is up.
    bool nameAndStore();
    static bool isRecordingNameTaken(const std::string& name);
    // The recording installed and made the default call ringtone (or SMS tone): the installer's result.
    int installRecording(bool call) const;
    void setAsDefault(bool call);
    void popBackToFriendDetail();
    void restoreStatusBar();

    mutable fnd::RecursiveMutex m_lock;
    bool bShouldMonitorRun RT_GUARDED_BY(m_lock) {false};
    std::shared_ptr<audio::Player> m_avplayer RT_GUARDED_BY(m_lock);
    std::shared_ptr<audio::AudioRecorder> m_audioRecorder RT_GUARDED_BY(m_lock);
    std::vector<std::shared_ptr<AudioMixTrack>> m_recordTracks RT_GUARDED_BY(m_lock);
    std::uint64_t m_monitorGeneration RT_GUARDED_BY(m_lock) {0};
    std::uint64_t m_itemSerial RT_GUARDED_BY(m_lock) {0}; // grows with every item the player is given

    std::shared_ptr<audio::Asset> m_originRingAsset;
    audio::MediaTime m_originDuration;
    std::int32_t m_currentPhase {0};
    audio::MediaTime m_recordStartTime;
    std::shared_ptr<AudioMixer> m_audioMixer;
    std::shared_ptr<AudioConverter> m_audioConverter;
    std::shared_ptr<ConverterRelay> m_relay;
    bool m_isFinished {false};
    bool sliderChangle {false};
    bool isTouchProgressSlider {false};
    float touchSliderValue {0};
    std::optional<std::string> _curRecordCustomName;
    std::shared_ptr<TrackInfo> _curRecordTrk;
    std::shared_ptr<TrackInfo> _trk;
    std::int32_t _sc {0};
    std::shared_ptr<ZELActionSheet> _proSheet;
    std::shared_ptr<UploadAlertView> _compressAlert;
    std::shared_ptr<UploadAlertView> _uploadAlert;
    std::shared_ptr<CMDHelper> _cmdUploadRing;
    std::shared_ptr<CMDHelper> _cmdGetUploadUrl;
    std::string m_targetPath;
    std::int32_t ringDIYType {0};
    std::string m_comperessedFilePath;
    audio::FourCC m_comperessedMediaType {0};
    float progressRawRate {0};
    float progressCompressRate {0};
    std::shared_ptr<fnd::Timer> _timerRotate;
    double m_rotateAngle {90};
    bool m_eventsBound {false};

    std::unique_ptr<Monitor> m_monitor; // main thread
    std::atomic<std::uint64_t> m_monitorTicks {0};
    std::atomic<int> m_monitorThreads {0};
    std::atomic<double> m_monitorNextTick {0};
};
