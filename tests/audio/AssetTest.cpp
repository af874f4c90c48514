/*
 * Checks how Asset turns an address into a host file and what it then reports about that file:
 * existence, readability, playability, duration and track format. Expected values come from the
 * case tables, from ffprobe through the audiotest probe functions, or from the source file's own
 * bytes. The media library tests add an index that maps ids to paths, so the index and the files
 * it names must be in place before an asset is created from a library address.
 */
#include "audio/Asset.h"
#include "audio/AudioTest.h"
#include "audio/MediaLibrary.h"
#include "foundation/Files.h"
#include "foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sys/stat.h>

namespace {

using audio::Asset;
using audio::MediaType;
using audiotest::AudioTest;

TEST_F(AudioTest, PlayableAndReadableFollowWhatTheFileHolds)
{
    struct Case {
        const char* name;
        bool make;
        bool exists;
        bool readable;
        bool playable;
        audio::FourCC formatID;
    };
    // notes.txt is the row that separates exists() from isReadable(): the file is there but holds
    // no audio. ac3.m4a expects AC3 although tone.m4r, also MPEG-4, expects AAC, so the format has
    // to come from the content and not from the container.
    const Case cases[] = {
        {"plain.mp3", true, true, true, true, audio::format::MPEGLayer3},
        {"tagged.mp3", true, true, true, true, audio::format::MPEGLayer3},
        {"tone.m4r", true, true, true, true, audio::format::MPEG4AAC},
        {"tone.aac", true, true, true, true, audio::format::MPEG4AAC},
        {"tone.ac3", true, true, true, true, audio::format::AC3},
        {"ac3.m4a", true, true, true, true, audio::format::AC3},
        {"tone.wav", true, true, true, true, audio::format::LinearPCM},
        {"tone.ogg", true, true, true, true, audio::format::Opus},
        {"notes.txt", true, true, false, false, 0},
        {"missing.mp3", false, false, false, false, 0},
    };
    for (const auto& c : cases) {
        // A missing file can't come from fixture(), so its path is built by hand.
        const std::string path = c.make ? fixture(c.name) : root().path() + "/fixtures/" + c.name;
        const auto asset = Asset::create(path);
        EXPECT_EQ(asset->url(), path);
        EXPECT_EQ(asset->exists(), c.exists) << c.name;
        EXPECT_EQ(asset->isReadable(), c.readable) << c.name;
        EXPECT_EQ(asset->isPlayable(), c.playable) << c.name;
        const auto audioTracks = asset->tracksWithMediaType(MediaType::Audio);
        // This is fatal because audioTracks[0] is indexed below for readable files.
        ASSERT_EQ(audioTracks.size(), c.readable ? 1u : 0u) << c.name;
        if (c.readable) {
            // Comparing the codes as text makes a mismatch print two strings instead of two
            // numbers.
            EXPECT_EQ(audio::fourCCText(audioTracks[0].format.formatID), audio::fourCCText(c.formatID))
                << c.name;
        } else {
            EXPECT_EQ(asset->duration(), 0) << c.name;
        }
    }
    EXPECT_FALSE(Asset::create(root().path())->isReadable()) << "a folder";
    // Neither a FIFO nor a device is opened: reading either would block or never end.
    const std::string fifo = root().path() + "/tone.mp3";
    // Mode 0600 lets the owner read the FIFO, so a refusal comes from the kind of file and not
    // from its permissions.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(Asset::create(fifo)->isReadable()) << "a FIFO";
    EXPECT_FALSE(Asset::create("/dev/zero")->isReadable()) << "a device";
}

TEST_F(AudioTest, AddressesNameFilesByFileAddressPhonePathOrHostPath)
{
    const std::string mp3 = fixture("plain.mp3");
    // The folder and file names contain spaces, so the %20 rows below can pass only if the address
    // is percent-decoded.
    ASSERT_TRUE(fnd::files::createDirectories(root().hostPath("/var/mobile/Documents/My Rings")));
    ASSERT_TRUE(fnd::files::copy(mp3, root().hostPath("/var/mobile/Documents/My Rings/a tone.mp3")));
    const std::string inRoot = root().hostPath("/var/mobile/Documents/My Rings/a tone.mp3");

    struct Case {
        std::string address;
        std::string hostPath; // empty: the address names no local file
    };
    // The scheme matches in either case, and the host may be absent, empty or localhost, while any
    // other host yields no path. /User leads to the same file as /var/mobile, and a query is
    // dropped. A malformed escape such as %zz, a relative name and an empty address all give an
    // empty host path.
    const Case cases[] = {
        {mp3, mp3},
        {"file://" + mp3, mp3},
        {"FILE://localhost" + mp3, mp3},
        {"file:" + mp3, mp3},
        {"/var/mobile/Documents/My Rings/a tone.mp3", inRoot},
        {"file:///var/mobile/Documents/My%20Rings/a%20tone.mp3", inRoot},
        {"file:///User/Documents/My%20Rings/a%20tone.mp3", inRoot},
        {"file:///var/mobile/Documents/My%20Rings/a%20tone.mp3?x=1", inRoot},
        {"file://elsewhere" + mp3, ""},
        {"file:///var/mobile/Documents/%zz.mp3", ""},
        {"file://", ""},
        {"http://127.0.0.1:8808/ring.mp3", ""},
        {"plain.mp3", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const auto asset = Asset::create(c.address);
        EXPECT_EQ(asset->hostPath(), c.hostPath) << c.address;
        // One column can drive both flags because each non-empty hostPath in the table is a real
        // MP3.
        EXPECT_EQ(asset->isPlayable(), !c.hostPath.empty()) << c.address;
        EXPECT_EQ(asset->isReadable(), !c.hostPath.empty()) << c.address;
    }
}

TEST_F(AudioTest, DurationAndTrackFormatAgreeWithAnIndependentReader)
{
    struct Case {
        const char* name;
        double sampleRate;
        unsigned channels;
        unsigned framesPerPacket;
    };
    const Case cases[] = {
        {"plain.mp3", 44100, 1, 1152},
        {"tagged.mp3", 44100, 1, 1152},
        {"tone.m4r", 44100, 1, 1024},
        {"tone.ac3", 48000, 2, 1536},
        {"ac3.m4a", 48000, 2, 1536},
        {"tone.wav", 22050, 1, 1},
    };
    for (const auto& c : cases) {
        const std::string path = fixture(c.name);
        const auto asset = Asset::create(path);
        const auto probed = audiotest::probeDuration(path);
        // The probed duration is dereferenced below, so a failed probe has to end the test here.
        ASSERT_TRUE(probed) << c.name;
        const auto tracks = asset->tracksWithMediaType(MediaType::Audio);
        ASSERT_EQ(tracks.size(), 1u) << c.name;
        const auto& f = tracks[0].format;
        EXPECT_EQ(f.sampleRate, c.sampleRate) << c.name;
        EXPECT_EQ(f.channelsPerFrame, c.channels) << c.name;
        EXPECT_EQ(f.framesPerPacket, c.framesPerPacket) << c.name;
        // ffprobe's answer is text. The rates are whole numbers, which a double holds exactly, so
        // plain equality works.
        EXPECT_EQ(f.sampleRate, std::atof(audiotest::probeStream(path, "sample_rate").c_str())) << c.name;
        // The tolerance is one packet: 1152 / 44100 is about 26 ms for MP3 and 1536 / 48000 is 32
        // ms for AC-3. A PCM packet is a single frame, about 45 microseconds at 22050 Hz, which is
        // too strict, so 10 ms is used instead.
        const double frame = c.framesPerPacket == 1 ? 0.01 : c.framesPerPacket / c.sampleRate;
        EXPECT_NEAR(asset->duration(), *probed, frame) << c.name;
        EXPECT_NEAR(asset->duration(), 3.0, 2 * frame) << c.name; // the tone plus the encoder's padding
        EXPECT_GT(tracks[0].timeRange.duration, 0) << c.name;
    }
    // Indexing without a check is fine here because the loop has already asserted one audio track
    // for tone.wav. With 16 bits and one channel a frame takes 2 bytes, and a packet of one frame
    // takes the same 2.
    const auto pcm = Asset::create(fixture("tone.wav"))->tracks()[0].format;
    EXPECT_EQ(pcm.bitsPerChannel, 16u);
    EXPECT_EQ(pcm.bytesPerFrame, 2u);
    EXPECT_EQ(pcm.bytesPerPacket, 2u);
    EXPECT_EQ(pcm.formatFlags, audio::formatFlag::IsSignedInteger | audio::formatFlag::IsPacked);
}

class MediaLibraryTest : public AudioTest {
protected:
    // Stores items under the "Items" key, keyed by id. A failed assertion returns from this helper
    // only, and the calling test is marked as failed but goes on.
    void writeIndex(const fnd::Value& items)
    {
        ASSERT_TRUE(fnd::plist::writeFile(
            std::string(audio::mediaLibrary::kIndexFile), fnd::Value::dictionary({{"Items", items}})));
    }
};

TEST_F(MediaLibraryTest, ANewDeviceHasAnEmptyIndex)
{
    // Nothing in this test writes the index, so it has to exist from the device's setup. Items
    // must already be a dictionary, not just absent, for the lookup of id 1 to fail as an unknown
    // id.
    const auto index = fnd::plist::readFile(std::string(audio::mediaLibrary::kIndexFile));
    ASSERT_TRUE(index);
    EXPECT_TRUE((*index)["Items"].isDictionary());
    EXPECT_EQ((*index)["Items"].size(), 0u);
    EXPECT_FALSE(Asset::create("ipod-library://item/item.mp3?id=1")->isReadable());
}

TEST_F(MediaLibraryTest, LibraryAddressesResolveThroughTheIndex)
{
    const std::string music(audio::mediaLibrary::kMusicFolder);
    ASSERT_TRUE(fnd::files::createDirectories(music + "/F07"));
    ASSERT_TRUE(fnd::files::copy(fixture("tagged.mp3"), root().hostPath(music + "/F07/QWER.mp3")));
    ASSERT_TRUE(fnd::files::copy(fixture("tone.m4r"), root().hostPath("/var/mobile/Documents/outside.m4r")));
    // Ids are decimal text and may be negative. The first is just below 2^63, about 9.22e18, so it
    // fits a signed 64-bit integer but not a double exactly. Id 8 names a file that was copied
    // above, so its refusal is about the path and not about absence. Id 10 holds the same path as
    // the good entries, so only its shape is wrong.
    writeIndex(fnd::Value::dictionary({
        {"8830212203914410045", fnd::Value::dictionary({{"Path", "F07/QWER.mp3"}, {"Title", "Tone"}})},
        {"-42", fnd::Value::dictionary({{"Path", "F07/QWER.mp3"}})},
        {"7", fnd::Value::dictionary({{"Path", "../../../Documents/outside.m4r"}})},
        {"8", fnd::Value::dictionary({{"Path", root().hostPath("/var/mobile/Documents/outside.m4r")}})},
        {"9", fnd::Value::dictionary({{"Path", "F07/NONE.mp3"}})},
        {"10", "F07/QWER.mp3"},
    }));
    // hostPath() on the asset returns the host form, so the expected path is mapped the same way.
    const std::string song = root().hostPath(music + "/F07/QWER.mp3");

    struct Case {
        const char* address;
        bool readable;
    };
    // The third address shows that id is found after another parameter, that the fragment is cut
    // off, and that the .m4a extension need not match the MP3 behind it. The 21-digit id is too
    // large for 64 bits.
    const Case cases[] = {
        {"ipod-library://item/item.mp3?id=8830212203914410045", true},
        {"IPOD-LIBRARY://item/item.mp3?id=8830212203914410045", true},
        {"ipod-library://item/item.m4a?x=1&id=-42#t", true},
        {"ipod-library://item/item.mp3?id=1", false}, // not in the index
        {"ipod-library://item/item.mp3", false}, {"ipod-library://item/item.mp3?id=", false},
        {"ipod-library://item/item.mp3?id=12ab", false},
        {"ipod-library://item/item.mp3?id=123456789012345678901", false},
        {"ipod-library://item/item.m4r?id=7", false}, // climbs out of the music folder
        {"ipod-library://item/item.m4r?id=8", false}, // not relative to it
        {"ipod-library://item/item.mp3?id=9", false}, // no such file
        {"ipod-library://item/item.mp3?id=10", false}, // not an entry dictionary
    };
    for (const auto& c : cases) {
        const auto asset = Asset::create(c.address);
        EXPECT_EQ(asset->isReadable(), c.readable) << c.address;
        EXPECT_EQ(asset->isPlayable(), c.readable) << c.address;
        if (c.readable) {
            EXPECT_EQ(asset->hostPath(), song) << c.address;
        }
    }

    // Reading through the library address must give the file's audio packets joined together.
    // tagged.mp3 carries ID3 tags, which are not packets, so the result differs from the whole
    // file.
    const auto read = readAll("ipod-library://item/item.mp3?id=8830212203914410045");
    const auto file = fnd::files::read(song);
    ASSERT_TRUE(file);
    EXPECT_EQ(read.bytes, audiotest::packetBytes(*file, audiotest::probePackets(song)));
    EXPECT_EQ(read.status, audio::AssetReader::Status::Completed);

    // This has to come last, as it removes the index that the lookups above rely on. The address
    // used was readable in the loop, so only the missing index can explain the refusal.
    ASSERT_TRUE(fnd::files::remove(std::string(audio::mediaLibrary::kIndexFile)));
    EXPECT_FALSE(Asset::create(cases[0].address)->isReadable()) << "without an index";
}

} // namespace
