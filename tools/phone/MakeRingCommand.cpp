// make-ring: the ringtone maker's road without its page. The background ring and the recorded pieces are
// copied into the maker's "TmpRecord" folder on the device, mixed as the maker does (the background from
// the start of the time line, each piece after the previous one at the voice's gain), with the background
// faded in and lowered under the voice; the mix is written to "Raw.wav", compressed to
// "ComperessedRing.m4r" and copied to OUT. Every step and the progress of both conversions are printed.

#include "RunnerCommand.h"

#include "kit/ZelEventKit.h"
#include "maker/AudioConverter.h"
#include "maker/AudioMixer.h"
#include "maker/RingSystemData.h"
#include "maker/RingSystemKit.h"

#include "foundation/Files.h"
#include "foundation/ThreadSafety.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using audio::MediaTime;

constexpr float kVoiceGain = 4.0f; // the maker page's volume for a recorded piece
constexpr float kLoweredBackground = 0.3f;
const MediaTime kFadeIn = MediaTime::make(1, 1);
// Equal to the fade-in, so the background has just reached full volume when the first piece lowers
// it.
const MediaTime kFirstPiece = MediaTime::make(1, 1);

// Waits on the calling thread for one converter's end, printing its progress in steps of a tenth.
class ConversionWatch : public ZelEvent {
public:
    // An event reaches its handler in two steps: the table in zelGetEventCallbacks() turns the
    // event into a name, and the name finds the operation set here. The strings in both places
    // must therefore agree.
    explicit ConversionWatch(const char* step)
        : m_step(step)
    {
        setOperation("progress:", [this](const fnd::Notification&) { progress(); });
        setOperation("finish:", [this](const fnd::Notification&) { end(true); });
        setOperation("error:", [this](const fnd::Notification&) { end(false); });
    }
    ~ConversionWatch() override
    {
        // Stops watching, so that the converter cannot call into a destroyed object. The pointer
        // is still null if run() was never called, as when the mixer gives no item.
        if (m_converter)
            zelNoWatchEventObj(*m_converter);
    }
    const ZelEventList& zelGetEvents() const override
    {
        // This object only listens and raises no events of its own, hence the empty list.
        static const ZelEventList events;
        return events;
    }
    const ZelEventCallbacks& zelGetEventCallbacks() const override
    {
        static const ZelEventCallbacks table {
            {EVENT_AUDIO_CONVERTER_PROGRESS, ZelEcbParam::initWithSEL("progress:", 0)},
            {EVENT_AUDIO_CONVERTER_FINISH, ZelEcbParam::initWithSEL("finish:", 0)},
            {EVENT_AUDIO_CONVERTER_ERROR, ZelEcbParam::initWithSEL("error:", 0)},
        };
        return table;
    }

    // Starts the conversion and blocks until it finishes or fails, with no time limit. Good for
    // one conversion only, since m_ended is never set back; each step of the command makes its own
    // watch.
    bool run(const std::shared_ptr<AudioConverter>& converter)
    {
        // The order matters: progress() reads m_converter, so it is stored before any event can
        // arrive, and watching begins before the start, or an early end would be missed and the
        // wait would never return.
        m_converter = converter;
        zelWatchEventObj(*converter);
        converter->startConvertAsync();
        fnd::UniqueLock lock(m_mutex);
        // Testing m_ended covers an end that came before the wait began, as well as wake-ups
        // without cause.
        lock.wait(m_changed, [this] {
            m_mutex.assertHeld();
            return m_ended;
        });
        return m_succeeded;
    }

private:
    void progress()
    {
        const double full = m_converter->fullProgress();
        // Rounds down to whole tenths, so 45 of 100 gives 4 and prints 40%. A full length of zero
        // counts as no progress and avoids the division.
        const int tenth = full > 0 ? static_cast<int>(m_converter->currentProgress() / full * 10) : 0;
        // Prints only when a higher tenth is reached. The start value of -1 lets 0% through once,
        // and a jump from 20% to 50% prints 50% alone.
        if (tenth > m_printed) {
            m_printed = tenth;
            std::printf("  %s: %d%%\n", m_step, tenth * 10);
            std::fflush(stdout);
        }
    }
    void end(bool succeeded)
    {
        // Both flags change under the lock that run() waits with, so the waiting thread sees the
        // end and its outcome together.
        fnd::LockGuard guard(m_mutex);
        m_ended = true;
        m_succeeded = succeeded;
        m_changed.notify_all();
    }

    const char* m_step;
    std::shared_ptr<AudioConverter> m_converter;
    int m_printed {-1};
    fnd::Mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ended RT_GUARDED_BY(m_mutex) {false};
    bool m_succeeded RT_GUARDED_BY(m_mutex) {false};
};

// Copies a host file into the maker's folder on the device; the phone path of the copy, or empty.
std::string bringIn(const std::string& hostFile, const std::string& name)
{
    // This is a path on the device; it has to go through resolve() before the host's file
    // functions can use it, while the caller gets the device path back.
    const std::string phone = RingSystemKit::cachePathWithDirectory(kTmpRecordFolder, name);
    std::error_code error;
    // With the error code passed in, a missing or unreadable source gives an empty result and no
    // exception.
    fs::copy_file(hostFile, fnd::files::resolve(phone), fs::copy_options::overwrite_existing, error);
    return error ? std::string() : phone;
}

int runMakeRing(RunnerContext& context)
{
    // A call with too few arguments returns 2, a step that fails returns 1, and success returns 0.
    if (context.args.size() < 3) {
        std::fputs("phone: make-ring needs BACKGROUND.m4r, at least one PIECE.wav and OUT.m4r\n", stderr);
        return 2;
    }
    std::puts("make-ring:");
    // Comes before the first bringIn(), since the copies go into the folder that is reset here.
    RingSystemKit::resetTmpRecordCache();
    const auto state = RingSystemData::sharedSystemData();

    // Only the extension of the host file is kept: "song.m4r" becomes "Background.m4r".
    const std::string background
        = bringIn(context.args.front(), "Background" + fs::path(context.args.front()).extension().string());
    if (background.empty()) {
        std::printf("  background %s: FAILED (cannot be copied)\n", context.args.front().c_str());
        return 1;
    }
    auto backgroundTrack
        = AudioMixTrack::trackWithURL(RingSystemKit::fileURLWithPath(background), kBackgroundTrackName);
    // The duration serves as the test for readable audio: a track object exists either way, but
    // without a numeric length it cannot be placed or mixed.
    if (!backgroundTrack->sourceDuration().isNumeric()) {
        std::printf("  background %s: FAILED (not a readable audio file)\n", context.args.front().c_str());
        return 1;
    }
    backgroundTrack->setTargetPosition(MediaTime::zero());
    backgroundTrack->addBeginVolumeRampWithDuration(kFadeIn);
    std::printf("  background: %.2f s, faded in over %.0f s\n", backgroundTrack->sourceDuration().seconds(),
        kFadeIn.seconds());

    AudioMixer mixer;
    mixer.addAudioMixTrack(backgroundTrack);
    // The running end of the voice. Pieces of 2 s and 3 s start at 1 s and 3 s and leave this at 6
    // s.
    MediaTime at = kFirstPiece;
    // Skips the first argument, the background, and the last, the output file; with four arguments
    // i takes the values 1 and 2.
    for (std::size_t i = 1; i + 1 < context.args.size(); ++i) {
        // The index in the name keeps two pieces apart that have the same file name in different
        // folders.
        const std::string piece = bringIn(
            context.args[i], "Piece" + std::to_string(i) + fs::path(context.args[i]).extension().string());
        auto track = piece.empty() ? nullptr
                                   : AudioMixTrack::trackWithURL(RingSystemKit::fileURLWithPath(piece),
                                       fs::path(piece).filename().string());
        if (!track || !track->sourceDuration().isNumeric()) {
            std::printf("  piece %s: FAILED (not a readable audio file)\n", context.args[i].c_str());
            return 1;
        }
        track->setTargetPosition(at);
        track->setVolume(kVoiceGain);
        // The background steps down under the voice and back up after it.
        backgroundTrack->addSectionSetting(
            AudioMixTrackSectionSetting::settingVolume(kLoweredBackground, at));
        // From here on `at` is the end of this piece: the background returns to full volume there,
        // and the next piece starts there. That next piece adds its lowering at the same time,
        // after this restore.
        at = at + track->sourceDuration();
        backgroundTrack->addSectionSetting(AudioMixTrackSectionSetting::settingVolume(1.0f, at));
        // The start has to be worked back from the end, because `at` has already moved on.
        std::printf("  piece %zu: %.2f s at %.2f s, gain %.1f\n", i, track->sourceDuration().seconds(),
            (at - track->sourceDuration()).seconds(), kVoiceGain);
        mixer.addAudioMixTrack(track);
    }

    const auto item = mixer.avPlayerItem();
    const std::string raw = RingSystemKit::cachePathWithDirectory(kTmpRecordFolder, kRawRecordFile);
    ConversionWatch mixdown("mix-down");
    // A null item skips the conversion and is reported as a failed mix-down. When run() returns
    // true the raw file is finished, which the compression below depends on, as it reads that
    // file.
    if (!item
        || !mixdown.run(AudioConverter::initWithAVPlayerItem(
            item, audio::format::LinearPCM, RingSystemKit::fileURLWithPath(raw)))) {
        std::puts("  mix-down: FAILED");
        return 1;
    }
    std::printf("  mix-down: ok (%s, %.2f s)\n", kRawRecordFile, item->duration().seconds());

    // Removes the ring of an earlier run before a new one is written to the same path.
    state->deleteComperessedRing();
    ConversionWatch compress("compress");
    const std::string ring = state->comperessedRingPath();
    if (!compress.run(AudioConverter::initWithSourceURL(RingSystemKit::fileURLWithPath(raw),
            audio::format::MPEG4AAC, RingSystemKit::fileURLWithPath(ring)))) {
        std::puts("  compress: FAILED");
        return 1;
    }
    // The copies and the raw mix have served their purpose once the ring is compressed. The ring
    // itself is read after this call, so its path must stay outside what the reset clears. A run
    // that stops earlier leaves its files to the reset at the start of the next.
    RingSystemKit::resetTmpRecordCache();

    std::error_code error;
    fs::copy_file(
        fnd::files::resolve(ring), context.args.back(), fs::copy_options::overwrite_existing, error);
    if (error) {
        std::printf("  copy to %s: FAILED (%s)\n", context.args.back().c_str(), error.message().c_str());
        return 1;
    }
    std::printf("  compress: ok (%s, %llu bytes) -> %s\n", kComperessedRingFile,
        static_cast<unsigned long long>(fs::file_size(context.args.back(), error)),
        context.args.back().c_str());
    return 0;
}

} // namespace

RT_RUNNER_COMMAND("make-ring", "make-ring BACKGROUND.m4r PIECE.wav... OUT.m4r",
    "    mixes the pieces one after another over the background (faded in, lowered under the voice) and\n"
    "    compresses the mix to an AAC ringtone, as the ringtone maker does\n",
    runMakeRing);
