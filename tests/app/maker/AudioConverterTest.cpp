/*
 * Converts real audio, made by ffmpeg in the test's folder, and checks the files with a separate
 * decoder and the events with a listener. Listener watches one converter, starts it on its own
 * thread and blocks the test until a finish or error event arrives; handler and test share the
 * record under one mutex. The tests then measure the output's loudness, format, duration and bit
 * rate, or, for failures, check that an error came and no file stayed. Watching has to begin
 * before the conversion does, or early events would be lost.
 */
#include "maker/AudioConverter.h"
#include "maker/AudioMixer.h"

#include "MakerTesting.h"

#include "foundation/Files.h"
#include "foundation/ThreadSafety.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

#include <sys/resource.h>

namespace {

using audio::MediaTime;
namespace files = fnd::files;

constexpr audio::FourCC kAAC = audio::format::MPEG4AAC;
constexpr audio::FourCC kPCM = audio::format::LinearPCM;
constexpr audio::FourCC kALaw = audio::format::ALaw;

MediaTime seconds(double s)
{
    return MediaTime::fromSeconds(s, 1000);
}

// Watches one converter as the maker page does and records what it hears.
class Listener : public ZelEvent {
public:
    // run and heardSoFar hand this out by value, so tests read their copy without the lock.
    struct Heard {
        std::vector<std::string> events;
        std::vector<double> progress; // current / full at each progress event
        // Starts true and turns false for good at the first event on the test's thread; with no
        // events it stays true.
        bool otherThread {true};
        bool ended {false};
    };

    Listener()
    {
        // One handler serves all three, and the notification's name tells them apart. The selector
        // strings must match those in the callback table below.
        for (const char* sel : {"progress:", "finish:", "error:"})
            setOperation(sel, [this](const fnd::Notification& n) { heard(n.name); });
    }
    // Ends the watching while the members are still there, since the registered handler captures
    // this.
    ~Listener() override
    {
        if (m_converter)
            zelNoWatchEventObj(*m_converter);
    }
    const ZelEventList& zelGetEvents() const override
    {
        static const ZelEventList none;
        return none;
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

    void watch(const std::shared_ptr<AudioConverter>& converter)
    {
        // Kept before watching starts, because the handler reads the progress through m_converter
        // and the destructor needs it to stop watching.
        m_converter = converter;
        zelWatchEventObj(*converter);
    }
    Heard heardSoFar()
    {
        fnd::LockGuard guard(m_mutex);
        return m_heard;
    }

    // Starts the conversion on its own thread and waits (bounded) for its end.
    Heard run(const std::shared_ptr<AudioConverter>& converter,
        std::function<void(AudioConverter&)> onFirstProgress = {})
    {
        // Stored before the conversion starts, as its thread reads it in heard.
        m_onFirstProgress = std::move(onFirstProgress);
        watch(converter);
        converter->startConvertAsync();
        // The wait tests `ended` under the lock before it sleeps, so an end that came earlier is
        // not missed. After 120 s without one, the record goes back with ended still false, which
        // endedWith rejects.
        fnd::UniqueLock lock(m_mutex);
        lock.waitFor(m_changed, std::chrono::seconds(120), [this] {
            // Tells the thread-safety analysis that the predicate runs with the lock held, which
            // it cannot see through the lambda.
            m_mutex.assertHeld();
            return m_heard.ended;
        });
        return m_heard;
    }

private:
    void heard(const std::string& name)
    {
        const double full = m_converter ? m_converter->fullProgress() : 0;
        // A full progress of 0 gives a ratio of 0 in place of a division by zero.
        const double ratio = full > 0 ? m_converter->currentProgress() / full : 0;
        std::function<void(AudioConverter&)> firstProgress;
        {
            fnd::LockGuard guard(m_mutex);
            m_heard.events.push_back(name);
            m_heard.otherThread = m_heard.otherThread && std::this_thread::get_id() != m_testThread;
            if (name == EVENT_AUDIO_CONVERTER_PROGRESS) {
                m_heard.progress.push_back(ratio);
                // True for the first progress event alone, so a stop requested from the callback
                // is requested once.
                if (m_heard.progress.size() == 1)
                    firstProgress = m_onFirstProgress;
            } else {
                m_heard.ended = true;
                m_changed.notify_all();
            }
        }
        // Called after the lock is released, so a callback that leads to another event on this
        // thread does not block on m_mutex. The posting thread goes no further until it returns.
        if (firstProgress)
            firstProgress(*m_converter);
    }

    // Taken at construction, so the listener has to be made on the test's thread.
    const std::thread::id m_testThread {std::this_thread::get_id()};
    std::shared_ptr<AudioConverter> m_converter;
    std::function<void(AudioConverter&)> m_onFirstProgress;
    fnd::Mutex m_mutex;
    std::condition_variable m_changed;
    Listener::Heard m_heard RT_GUARDED_BY(m_mutex);
};

class AudioConverterTest : public support::DeviceTest {
protected:
    // A sound made by ffmpeg in the test's folder.
    std::string media(const std::string& name, const std::string& arguments)
    {
        const std::string path = folder() + "/" + name;
        EXPECT_TRUE(makertest::ffmpeg(arguments, path)) << name;
        return path;
    }
    std::string folder()
    {
        const std::string path = root().path() + "/media";
        files::createDirectories(path);
        return path;
    }
    static std::string tone(int frequency, double duration, int rate = 44100)
    {
        // These are input options alone; callers append channels and codec. to_string writes the
        // duration with six decimals, so 10 becomes 10.000000.
        return "-f lavfi -i sine=frequency=" + std::to_string(frequency)
            + ":sample_rate=" + std::to_string(rate) + ":duration=" + std::to_string(duration);
    }
    // Names in the folder that are not `keep`: leftovers of a failed write show here.
    std::vector<std::string> leftovers(const std::vector<std::string>& keep)
    {
        std::vector<std::string> extra;
        for (const auto& name : files::list(folder()))
            if (std::find(keep.begin(), keep.end(), name) == keep.end())
                extra.push_back(name);
        return extra;
    }
    static bool endedWith(const Listener::Heard& heard, const char* event)
    {
        // `ended` is tested first because back() must not be called on an empty list. Exactly one
        // closing event is allowed, so a finish followed by an error fails, as does an end
        // reported twice.
        return heard.ended && heard.events.back() == event
            && std::count_if(heard.events.begin(), heard.events.end(),
                   [](const std::string& e) { return e != EVENT_AUDIO_CONVERTER_PROGRESS; })
            == 1;
    }
};

TEST_F(AudioConverterTest, PiecesMixedOverABackgroundBecomeARingThatFollowsTheVolumes)
{
    const std::string bg = media("bg.m4r", tone(440, 10) + " -ac 2 -c:a aac -b:a 128k -f ipod");
    const std::string p1 = media("p1.wav", tone(880, 1));
    const std::string p2
        = media("p2.wav", "-f lavfi -i anoisesrc=color=pink:amplitude=0.2:sample_rate=44100:duration=1");
    const std::string p3 = media("p3.wav", tone(1320, 1));

    auto background = AudioMixTrack::trackWithURL(makertest::fileURL(bg), kBackgroundTrackName);
    background->setTargetPosition(MediaTime::zero());
    // The two ramps cover 0 to 2 s and 8 to 10 s, leaving the background at full level under the
    // pieces at 3, 5 and 7 s.
    background->addBeginVolumeRampWithDuration(seconds(2));
    background->addEndVolumeRampWithDuration(seconds(2));
    AudioMixer mixer;
    mixer.addAudioMixTrack(background);
    const double at[] = {3, 5, 7};
    const std::string pieces[] = {p1, p2, p3};
    for (int i = 0; i < 3; ++i) {
        auto piece = AudioMixTrack::trackWithURL(makertest::fileURL(pieces[i]), "piece");
        piece->setTargetPosition(seconds(at[i]));
        piece->setVolume(2.0f);
        // The last piece ramps down over its second half.
        if (i == 2)
            piece->addSectionSetting(AudioMixTrackSectionSetting::settingVolumeRampFromStartVolume(
                2.0f, 0.0f, seconds(0.5), seconds(0.5)));
        mixer.addAudioMixTrack(piece);
    }

    // The maker's two conversions: the mix to linear PCM, then that file to AAC.
    const std::string raw = folder() + "/Raw.wav";
    // The temporary listener lives to the end of this statement, so it stops watching right after
    // its record is copied out.
    const auto mixdown = Listener().run(
        AudioConverter::initWithAVPlayerItem(mixer.avPlayerItem(), kPCM, makertest::fileURL(raw)));
    ASSERT_TRUE(endedWith(mixdown, EVENT_AUDIO_CONVERTER_FINISH));
    EXPECT_TRUE(mixdown.otherThread) << "events come on the conversion's thread";
    ASSERT_GE(mixdown.progress.size(), 2u);
    EXPECT_TRUE(std::is_sorted(mixdown.progress.begin(), mixdown.progress.end()));
    EXPECT_DOUBLE_EQ(mixdown.progress.back(), 1.0);
    // The progress of 1.0 must come directly before the finish. At least two progress events and
    // the end are known by now, so the index cannot go below zero.
    EXPECT_EQ(mixdown.events[mixdown.events.size() - 2], EVENT_AUDIO_CONVERTER_PROGRESS);

    const std::string ring = folder() + "/ring.m4r";
    const auto compress = Listener().run(
        AudioConverter::initWithSourceURL(makertest::fileURL(raw), kAAC, makertest::fileURL(ring)));
    ASSERT_TRUE(endedWith(compress, EVENT_AUDIO_CONVERTER_FINISH));
    EXPECT_DOUBLE_EQ(compress.progress.back(), 1.0);

    EXPECT_NE(makertest::probe(ring, "format=format_name").find("mp4"), std::string::npos);
    EXPECT_EQ(makertest::probe(ring, "stream=codec_name"), "aac");
    EXPECT_EQ(makertest::probe(ring, "stream=profile"), "LC");
    EXPECT_EQ(makertest::probe(ring, "stream=channels"), "2");
    // The background sets the length, since the last piece, 1 s long from 7 s, is over at 8 s.
    EXPECT_NEAR(std::stod(makertest::probe(ring, "format=duration")), 10.0, 0.05);
    EXPECT_NEAR(std::stod(makertest::probe(ring, "stream=bit_rate")), 96000, 9600);

    // Loudness at chosen times against the sources as an independent decoder reads them.
    const auto out = makertest::decode(ring);
    const auto b = makertest::decode(bg);
    const auto n = makertest::decode(p2);
    const auto t1 = makertest::decode(p1);
    const auto t3 = makertest::decode(p3);
    ASSERT_TRUE(out && b && n && t1 && t3);
    // Read from the source, which has no fades, so this is the background's level outside the
    // ramps.
    const double bgLevel = b->rms(4, 0.5);
    const double tone1 = t1->rms(0.2, 0.5);
    const double tone3 = t3->rms(0.2, 0.5);
    struct Expect {
        double time;
        double level;
    };
    // Unrelated signals add by power, so levels combine with hypot: at 3.5 s the background meets
    // a piece at volume 2, giving the root of bgLevel² + (2 · tone1)². At 7.75 s the last piece is
    // 0.75 s in, half-way down its ramp from 2 to 0, hence volume 1. The fades take 2 s, so 1 s
    // from either end leaves half the level.
    const Expect expected[] = {
        {1.0, 0.5 * bgLevel}, // half-way through the fade-in
        {2.5, bgLevel}, {3.5, std::hypot(bgLevel, 2 * tone1)},
        {7.75, std::hypot(bgLevel, 1 * tone3)}, // half-way down the piece's own ramp
        {9.0, 0.5 * bgLevel}, // half-way through the fade-out
    };
    for (const auto& e : expected) {
        // A 40 ms window centred on the time: for 1.0 s it spans 0.98 to 1.02 s, in which a 2 s
        // fade moves by just 2 percent of full level.
        const double level = out->rms(e.time - 0.02, 0.04);
        EXPECT_NEAR(makertest::decibels(level / e.level), 0, 1.0) << "at " << e.time << " s";
    }
    // Noise over the same stretch of the piece as it was recorded.
    EXPECT_NEAR(
        makertest::decibels(out->rms(5.05, 0.4) / std::hypot(bgLevel, 2 * n->rms(0.05, 0.4))), 0, 1.0);
    // After 10 ms of a 2 s fade the gain is at most 0.005, so 1 percent of the background's level
    // leaves room.
    EXPECT_LT(out->rms(0, 0.01), 0.01 * bgLevel) << "the fade starts from silence";
}

TEST_F(AudioConverterTest, AFullScalePieceAtGainFourClipsAndNeverWraps)
{
    // A peak of 0.9 at gain 4 asks for 3.6 times full scale, well past what 16 bits hold.
    const std::string loud
        = media("loud.wav", "-f lavfi -i 'aevalsrc=0.9*sin(2*PI*440*t):s=44100:d=1' -c:a pcm_s16le");
    auto piece = AudioMixTrack::trackWithURL(makertest::fileURL(loud), "piece");
    piece->setTargetPosition(MediaTime::zero());
    piece->setVolume(4.0f);
    AudioMixer mixer;
    mixer.addAudioMixTrack(piece);
    const std::string raw = folder() + "/Raw.wav";
    ASSERT_TRUE(endedWith(Listener().run(AudioConverter::initWithAVPlayerItem(
                              mixer.avPlayerItem(), kPCM, makertest::fileURL(raw))),
        EVENT_AUDIO_CONVERTER_FINISH));

    const auto in = makertest::decode(loud);
    const auto out = makertest::decode(raw);
    ASSERT_TRUE(in && out);
    ASSERT_EQ(in->samples.size(), out->samples.size());
    int worst = 0;
    for (std::size_t i = 0; i < in->samples.size(); ++i) {
        // Worked out in int, so the product does not wrap before the clamp: a sample of 29000
        // gives 116000 and is held at 32767.
        const int expected = std::clamp(4 * in->samples[i], -32768, 32767);
        worst = std::max(worst, std::abs(expected - out->samples[i]));
    }
    EXPECT_LE(worst, 2) << "a wrapped sample is off by about 65536";
    // Both ends of the range must be reached exactly, so turning the mix down to avoid clipping
    // would fail here.
    EXPECT_EQ(*std::max_element(out->samples.begin(), out->samples.end()), 32767);
    EXPECT_EQ(*std::min_element(out->samples.begin(), out->samples.end()), -32768);
}

TEST_F(AudioConverterTest, FailuresEndWithTheErrorEventAndLeaveNoFile)
{
    const std::string wav = media("long.wav", tone(440, 10) + " -ac 2 -c:a pcm_s16le");
    // faststart places the index ahead of the audio data, so the first half of the file still has
    // it and the damage shows up later, in the reading.
    const std::string m4r
        = media("long.m4r", tone(440, 10) + " -c:a aac -b:a 96k -movflags +faststart -f ipod");
    // Cut in the middle: the headers promise more than the files hold.
    const auto cut = [&](const std::string& from, const std::string& name) {
        const std::string to = folder() + "/" + name;
        const auto bytes = files::read(from).value_or(fnd::Data());
        EXPECT_TRUE(files::write(
            to, fnd::Data(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2))));
        return to;
    };
    const std::string cutM4r = cut(m4r, "cut.m4r");
    const std::string cutWav = cut(wav, "cut.wav");
    // The names that may stay; any other, "out" included, counts as left behind.
    const std::vector<std::string> sources {"long.wav", "long.m4r", "cut.m4r", "cut.wav"};

    const auto itemOver = [](const std::string& path) {
        auto track = AudioMixTrack::trackWithURL(makertest::fileURL(path), kBackgroundTrackName);
        track->setTargetPosition(MediaTime::zero());
        AudioMixer mixer;
        mixer.addAudioMixTrack(track);
        return mixer.avPlayerItem();
    };
    struct Case {
        const char* name;
        std::function<std::shared_ptr<AudioConverter>(const std::string& out)> make;
        rlim_t fileSizeLimit; // 0: none
    };
    // Both size limits lie well below a full output: ten seconds of 16-bit stereo at 44100 Hz is
    // 1,764,000 bytes of PCM against 300000, and AAC near 96000 bit/s is about 120000 bytes
    // against 40000.
    const Case cases[] = {
        {"a mixed source that fails midway",
            [&](const std::string& out) {
                return AudioConverter::initWithAVPlayerItem(itemOver(cutM4r), kPCM, out);
            },
            0},
        {"a file source cut short",
            [&](const std::string& out) {
                return AudioConverter::initWithSourceURL(makertest::fileURL(cutWav), kAAC, out);
            },
            0},
        {"an unknown output format",
            [&](const std::string& out) {
                return AudioConverter::initWithSourceURL(makertest::fileURL(wav), audio::fourCC("mp3 "), out);
            },
            0},
        {"a disk that fills while packets are written",
            [&](const std::string& out) {
                return AudioConverter::initWithSourceURL(makertest::fileURL(wav), kPCM, out);
            },
            300000},
        {"a disk that fills while the file is closed",
            [&](const std::string& out) {
                return AudioConverter::initWithSourceURL(makertest::fileURL(wav), kAAC, out);
            },
            40000},
    };
    // Going over the file size limit raises SIGXFSZ, which by default ends the process. With the
    // signal ignored, the write fails with an error instead, which the converter can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit unlimited {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    for (const auto& c : cases) {
        const std::string out = folder() + "/out";
        files::remove(out);
        auto converter = c.make(makertest::fileURL(out));
        // The limit holds for the whole process, so it is set after the converter is made and
        // lifted right after the run, before anything else is written. Lowering just the soft
        // limit lets it be raised again without privileges.
        if (c.fileSizeLimit) {
            rlimit limited = unlimited;
            limited.rlim_cur = c.fileSizeLimit;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        }
        const auto heard = Listener().run(converter);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &unlimited), 0);
        EXPECT_TRUE(endedWith(heard, EVENT_AUDIO_CONVERTER_ERROR)) << c.name;
        EXPECT_FALSE(files::exists(out)) << c.name;
        EXPECT_EQ(leftovers(sources), std::vector<std::string>()) << c.name;
    }

    // A folder that is not there.
    const auto heard = Listener().run(AudioConverter::initWithSourceURL(
        makertest::fileURL(wav), kAAC, makertest::fileURL(folder() + "/none/out.m4r")));
    EXPECT_TRUE(endedWith(heard, EVENT_AUDIO_CONVERTER_ERROR));
}

TEST_F(AudioConverterTest, StopEndsTheConversionAtTheNextBlock)
{
    const std::string wav = media("long.wav", tone(440, 20) + " -ac 2 -c:a pcm_s16le");
    const std::string out = folder() + "/out.m4r";
    const auto started = std::chrono::steady_clock::now();
    // The callback runs inside the first progress event, on the thread that posts it, so the stop
    // is requested before that thread goes on to the next block.
    const auto heard = Listener().run(
        AudioConverter::initWithSourceURL(makertest::fileURL(wav), kAAC, makertest::fileURL(out)),
        [](AudioConverter& converter) { converter.stopConvert(); });
    // A stop is reported as an error, not as a finish, and leaves no file.
    EXPECT_TRUE(endedWith(heard, EVENT_AUDIO_CONVERTER_ERROR));
    EXPECT_EQ(heard.progress.size(), 1u) << "the stop is seen before the next block";
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_FALSE(files::exists(out));
}

TEST_F(AudioConverterTest, WithoutASourceTheCallAnswersNoAndTheThreadReportsAnError)
{
    auto converter = std::make_shared<AudioConverter>();
    Listener quiet;
    quiet.watch(converter);
    EXPECT_FALSE(converter->startConvert());
    // Checked before the second run, since quiet still watches this converter and would hear that
    // run's error. The direct call just returns false and posts nothing.
    EXPECT_TRUE(quiet.heardSoFar().events.empty());
    EXPECT_TRUE(endedWith(Listener().run(converter), EVENT_AUDIO_CONVERTER_ERROR));
}

TEST_F(AudioConverterTest, ALawIsEightKilohertzMonoAndLowRateSourcesGetABitRateTheyCanTake)
{
    const std::string wav = media("stereo.wav", tone(440, 3) + " -ac 2 -c:a pcm_s16le");
    const std::string alaw = folder() + "/ring.wav";
    ASSERT_TRUE(endedWith(Listener().run(AudioConverter::initWithSourceURL(
                              makertest::fileURL(wav), kALaw, makertest::fileURL(alaw))),
        EVENT_AUDIO_CONVERTER_FINISH));
    EXPECT_EQ(makertest::probe(alaw, "stream=codec_name"), "pcm_alaw");
    EXPECT_EQ(makertest::probe(alaw, "stream=sample_rate"), "8000");
    EXPECT_EQ(makertest::probe(alaw, "stream=channels"), "1");
    EXPECT_NEAR(std::stod(makertest::probe(alaw, "format=duration")), 3.0, 0.05);
    const auto in = makertest::decode(wav);
    const auto out = makertest::decode(alaw);
    ASSERT_TRUE(in && out);
    // Both channels hold the same tone, so mixing them to mono and resampling should keep the
    // level. The middle second of the three stays clear of the edges.
    EXPECT_NEAR(makertest::decibels(out->rms(1, 1) / in->rms(1, 1)), 0, 0.5);

    // 96000 bit/s is beyond what AAC takes for 8 kHz mono: the converter asks for the most it can have.
    const std::string low = media("low.wav", tone(440, 3, 8000) + " -c:a pcm_s16le");
    const std::string ring = folder() + "/low.m4r";
    ASSERT_TRUE(endedWith(Listener().run(AudioConverter::initWithSourceURL(
                              makertest::fileURL(low), kAAC, makertest::fileURL(ring))),
        EVENT_AUDIO_CONVERTER_FINISH));
    EXPECT_EQ(makertest::probe(ring, "stream=sample_rate"), "8000");
    // A tenth of slack over 24000 gives 26400, still far below 96000.
    EXPECT_LE(std::stod(makertest::probe(ring, "stream=bit_rate")), 24000 * 1.1);
}

} // namespace
