/*
 * Checks how volume settings combine over time and which segment lists a composition track
 * accepts. One table of times is asked twice, through volumeAt() for single moments and through
 * VolumeCurve for a run of samples, so the two must agree. The composition test checks the error
 * for each list, that a refused list leaves the track empty, and that a copy keeps its own
 * duration.
 */
#include "audio/AudioMix.h"
#include "audio/Composition.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using audio::AudioMixInputParameters;
using audio::CompositionTrackSegment;
using audio::MediaTime;
using audio::MediaTimeRange;
using audio::SegmentError;

// A timescale of 1000 counts whole milliseconds, fine enough for times such as 2.9 s.
MediaTime s(double seconds)
{
    return MediaTime::fromSeconds(seconds, 1000);
}
MediaTimeRange range(double start, double duration)
{
    return MediaTimeRange::make(s(start), s(duration));
}

TEST(AudioMix, VolumeSettingsFollowOneAnother)
{
    auto p = AudioMixInputParameters::create(1);
    EXPECT_FLOAT_EQ(p->volumeAt(s(5)), 1.0f) << "no setting: full volume";
    ASSERT_TRUE(p->setVolume(0.8f, s(3)));
    ASSERT_TRUE(p->setVolumeRamp(0.0f, 0.8f, range(3, 2))); // replaces the point at 3 s
    ASSERT_TRUE(p->setVolumeRamp(1.0f, 0.0f, range(8, 2)));
    ASSERT_TRUE(p->setVolume(0.25f, s(9))); // cuts the fade-out short
    // A setting with an unset time, a negative time or a negative duration is refused.
    EXPECT_FALSE(p->setVolume(1.0f, MediaTime::invalid()));
    EXPECT_FALSE(p->setVolume(1.0f, s(-1)));
    EXPECT_FALSE(p->setVolumeRamp(1.0f, 0.0f, range(1, -1)));

    struct Case {
        double time;
        float volume;
    };
    // The first ramp rises from 0 to 0.8 between 3 and 5 s, so 4 s gives 0.4, and 0.8 then holds
    // until 8 s. The fade from 1 to 0 over 2 s has reached 1 - 0.5 / 2 = 0.75 at 8.5 s. The point
    // at 9 s replaces the rest of it, and 0.25 stays from there on.
    const Case cases[]
        = {{2.9, 1.0f}, {3, 0.0f}, {4, 0.4f}, {5, 0.8f}, {7.9, 0.8f}, {8.5, 0.75f}, {9, 0.25f}, {12, 0.25f}};
    for (const auto& c : cases)
        EXPECT_NEAR(p->volumeAt(s(c.time)), c.volume, 1e-6) << c.time;

    // Sample by sample, as a renderer asks, negative volumes taken as 0.
    ASSERT_TRUE(p->setVolume(-2.0f, s(11)));
    audio::VolumeCurve curve(*p, 1000);
    // At 1000 samples a second this covers 13 s, enough for the last case at 12 s. That case now
    // expects 0, because the negative volume set at 11 s applies by then.
    std::vector<float> gains(13000);
    curve.gains(0, gains);
    for (const auto& c : cases) {
        const auto frame = static_cast<std::size_t>(c.time * 1000);
        EXPECT_NEAR(gains[frame], c.time < 11 ? c.volume : 0.0f, 1e-3) << c.time;
    }
    std::vector<float> later(10);
    curve.gains(4000, later);
    EXPECT_NEAR(later[0], 0.4f, 1e-6) << "a curve may be asked again from anywhere";
}

TEST(Composition, SegmentsMustBeSetTimesThatFollowOneAnother)
{
    auto composition = audio::Composition::create();
    auto track = composition->addMutableTrack(audio::MediaType::Audio);
    EXPECT_EQ(track->trackID(), 1);
    // Id 1 went to the first track, so asking for it again yields the next free id.
    EXPECT_EQ(composition->addMutableTrack(audio::MediaType::Audio, 1)->trackID(), 2)
        << "a taken id is not given twice";

    // from is the start in the source file and at is the start in the track. Both ranges share one
    // length, so these segments are never stretched.
    const auto source = [](double from, double length, double at) {
        return CompositionTrackSegment::withURL("file:///a.wav", 1, range(from, length), range(at, length));
    };
    struct Case {
        const char* name;
        std::vector<CompositionTrackSegment> segments;
        SegmentError error;
    };
    // In the gap case the silence ends at 2 s but the source starts at 3 s. The stretched case
    // puts 2 s of source into 3 s of track. A zero-length silence is allowed and moves nothing.
    const Case cases[] = {
        {"silence then the source", {CompositionTrackSegment::emptySegment(range(0, 3)), source(1, 3, 3)},
            SegmentError::None},
        {"a zero-length silence", {CompositionTrackSegment::emptySegment(range(0, 0)), source(0, 3, 0)},
            SegmentError::None},
        {"a gap", {CompositionTrackSegment::emptySegment(range(0, 2)), source(1, 3, 3)},
            SegmentError::NotContiguous},
        {"a negative source start", {source(-1, 3, 0)}, SegmentError::InvalidTime},
        {"an unset place",
            {CompositionTrackSegment::emptySegment(MediaTimeRange::make(s(0), MediaTime::invalid()))},
            SegmentError::InvalidTime},
        {"a stretched source",
            {CompositionTrackSegment::withURL("file:///a.wav", 1, range(0, 2), range(0, 3))},
            SegmentError::LengthMismatch},
    };
    for (const auto& c : cases) {
        // Each case gets a new track, so a count of 0 after an error can't be hidden by segments
        // from an earlier case.
        auto fresh = audio::Composition::create()->addMutableTrack(audio::MediaType::Audio);
        EXPECT_EQ(fresh->setSegments(c.segments), c.error) << c.name;
        EXPECT_EQ(fresh->segments().size(), c.error == SegmentError::None ? c.segments.size() : 0u) << c.name;
    }
    ASSERT_EQ(track->setSegments(cases[0].segments), SegmentError::None);
    // 3 s of silence and 3 s of source make 6 s, so the silence counts towards the duration.
    EXPECT_EQ(composition->duration(), s(6));
    const auto frozen = composition->copy();
    // Emptying the track after the copy shows whether the copy still depends on it.
    track->setSegments({});
    EXPECT_EQ(frozen->duration(), s(6)) << "a copy does not follow later changes";
}

} // namespace
