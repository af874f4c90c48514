/*
 * Places audio tracks on a target timeline, asks a mixer for a player item and reads back what the
 * item would play. Tracks come from one fixture helper, which makes a 10-second sine tone; the
 * tests then give them positions, source parts, volumes or ramps and add them to the mixer. The
 * results are read from two places: the segments of the asset's tracks for timing, and the audio
 * mix's parameters, found by track ID, for volume. A track needs its target position before the
 * item is asked for, because one without a position is left out.
 */
#include "maker/AudioMixer.h"

#include "MakerTesting.h"

#include <gtest/gtest.h>

namespace {

using audio::MediaTime;
using audio::MediaTimeRange;

// The value over a timescale of 1, so expected times are exact whole seconds.
MediaTime seconds(std::int64_t s)
{
    return MediaTime::make(s, 1);
}

class AudioMixerTest : public support::DeviceTest {
protected:
    // A 10-second tone; every track here is made over it.
    std::shared_ptr<AudioMixTrack> track(const char* name = "piece")
    {
        const std::string path = root().path() + "/tone10.wav";
        // Tracks made in one test share this path: ffmpeg runs with -y, so a later call writes the
        // same tone over the earlier one.
        static_cast<void>(
            makertest::ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=8000:duration=10", path));
        return AudioMixTrack::trackWithURL(makertest::fileURL(path), name);
    }
    // The mix knows its parameters by track ID, not by position, so the index is first turned into
    // the ID of the asset's track. An index past the end throws from at().
    static std::shared_ptr<const audio::AudioMixInputParameters> parametersOf(
        const audio::PlayerItem& item, std::size_t index)
    {
        const auto& tracks = item.asset()->tracks();
        return item.audioMix()->parametersForTrack(tracks.at(index)->trackID());
    }
};

TEST_F(AudioMixerTest, ATrackIsSilenceUntilItsPlaceThenItsSourcePart)
{
    EXPECT_EQ(AudioMixer().avPlayerItem(), nullptr) << "no tracks, no item";

    auto whole = track(kBackgroundTrackName);
    EXPECT_EQ(whole->sourceDuration(), seconds(10));
    EXPECT_FALSE(whole->targetStart().isValid()) << "placed only when told";
    whole->setTargetPosition(MediaTime::zero());
    auto part = track();
    // Source 1 s to 4 s is 3 s long; placed at 3 s it fills 3 s to 6 s of the target, after a
    // silence from 0 to 3 s.
    part->setSourceStart_End(seconds(1), seconds(4));
    part->setTargetPosition(seconds(3));

    AudioMixer mixer;
    mixer.addAudioMixTrack(whole);
    mixer.addAudioMixTrack(part);
    const auto item = mixer.avPlayerItem();
    ASSERT_TRUE(item);
    const auto& tracks = item->asset()->tracks();
    ASSERT_EQ(tracks.size(), 2u);

    const auto& first = tracks[0]->segments();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_TRUE(first[0].isEmpty());
    EXPECT_EQ(first[0].target.duration, MediaTime::zero()) << "placed at 0: a zero-length silence";
    EXPECT_EQ(first[1].target.start, MediaTime::zero());

    const auto& second = tracks[1]->segments();
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].target.end(), seconds(3));
    EXPECT_EQ(second[1].source.start, seconds(1));
    EXPECT_EQ(second[1].source.end(), seconds(4));
    EXPECT_EQ(second[1].target.start, seconds(3));
    EXPECT_EQ(second[1].target.end(), seconds(6));
    EXPECT_EQ(item->duration(), seconds(10));

    // The item was built from the mixer as it was: later changes do not reach it.
    part->setTargetPosition(seconds(5));
    EXPECT_EQ(item->asset()->tracks()[1]->segments()[1].target.start, seconds(3));
}

TEST_F(AudioMixerTest, VolumesFadesAndRatios)
{
    auto t = track();
    t->setTargetPosition(seconds(3));
    t->setVolume(-0.5f);
    t->addSectionSetting(AudioMixTrackSectionSetting::settingVolume(-2.0f, seconds(1)));
    // The ramp runs from the volume at this moment, -0.5, down to 0, so it has to be added before
    // the ratio below changes the base volume.
    t->addEndVolumeRampWithDuration(seconds(2));
    // With false only the base changes: -0.5 * 2 = -1. The section stays at -2 and the ramp at
    // -0.5.
    t->setVolumeByRatio(2.0f, false);
    EXPECT_FLOAT_EQ(t->baseVolume(), -1.0f);
    EXPECT_FLOAT_EQ(t->sectionSettings()[1]->volumeStart(), -0.5f)
        << "the ramp keeps the volume it was made with";
    // With true the offset reaches the sections as well: base -1 + 0.25 = -0.75, first section -2
    // + 0.25 = -1.75, ramp -0.25 to 0.25.
    t->setVolumeByOffset(0.25f, true);
    EXPECT_FLOAT_EQ(t->sectionSettings()[0]->volumeStart(), -1.75f);

    AudioMixer mixer;
    mixer.addAudioMixTrack(t);
    const auto item = mixer.avPlayerItem();
    ASSERT_TRUE(item);
    const auto& settings = parametersOf(*item, 0)->settings();
    ASSERT_EQ(settings.size(), 3u);
    EXPECT_EQ(settings[0].start, seconds(3));
    EXPECT_FLOAT_EQ(settings[0].startVolume, -0.75f) << "the base volume is passed on as it is";
    // Section times count from the track's start: 1 s into a track placed at 3 s is 4 s.
    EXPECT_EQ(settings[1].start, seconds(4));
    EXPECT_FLOAT_EQ(settings[1].startVolume, 0.0f) << "a section below 0 is applied as 0";
    // The fade-out: the last 2 s of the 10 s part, counted from the track's start at 3 s.
    EXPECT_EQ(settings[2].start, seconds(11));
    EXPECT_EQ(settings[2].duration, seconds(2));
    // The offset left the ramp's start at -0.25, which is applied as 0, while its end moved from 0
    // up to 0.25.
    EXPECT_FLOAT_EQ(settings[2].startVolume, 0.0f);
    EXPECT_FLOAT_EQ(settings[2].endVolume, 0.25f);

    // A fade-in at the track's start replaces the base volume set there; ratios are exact on media times.
    auto faded = track();
    faded->setTargetPosition(seconds(2));
    faded->addBeginVolumeRampWithRatio(0.2f);
    AudioMixer fadeMixer;
    fadeMixer.addAudioMixTrack(faded);
    const auto fadeItem = fadeMixer.avPlayerItem();
    const auto params = parametersOf(*fadeItem, 0);
    ASSERT_EQ(params->settings().size(), 1u);
    // The ratio is taken of the 10-second part: 0.2 * 10 s = 2 s.
    EXPECT_EQ(params->settings()[0].duration, seconds(2));
    // The fade runs from 2 s to 4 s, so 3 s is its middle, halfway from 0 to 1.
    EXPECT_FLOAT_EQ(params->volumeAt(seconds(3)), 0.5f);
}

TEST_F(AudioMixerTest, ATrackWithoutPlaceableTimesIsLeftOut)
{
    auto unplaced = track();
    auto backwards = track();
    backwards->setTargetPosition(seconds(1));
    // The end lies before the start, so the part has no length that could be placed.
    backwards->setSourceStart_End(seconds(4), seconds(2));
    auto good = track();
    good->setTargetPosition(seconds(1));
    auto missing = AudioMixTrack::trackWithURL(makertest::fileURL(root().path() + "/none.wav"), "missing");
    missing->setTargetPosition(seconds(0));

    AudioMixer mixer;
    for (const auto& t : {unplaced, backwards, missing})
        mixer.addAudioMixTrack(t);
    // With no usable track the result is the same null as for an empty mixer.
    EXPECT_EQ(mixer.avPlayerItem(), nullptr);
    mixer.addAudioMixTrack(good);
    const auto item = mixer.avPlayerItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->asset()->tracks().size(), 1u);
    // The mixer keeps the tracks it could not place; they are passed over while the item is built,
    // not removed.
    EXPECT_EQ(mixer.tracks().size(), 4u);
}

} // namespace
