/*
 * Checks how an MPEG-4 audio setup becomes ADTS headers. The first test parses setups into object
 * type, sampling index and channels, or into nothing when a header cannot carry them. The second
 * frames a block of bytes, compares the header bit for bit, and tries both sides of the size
 * limit.
 */
#include "audio/AdtsFramer.h"

#include <gtest/gtest.h>

namespace {

using audio::AdtsFramer;

TEST(AdtsFramer, ReadsTheCoreSetupOfAnAudioSpecificConfig)
{
    struct Case {
        const char* what;
        fnd::Data config;
        int objectType; // 0: no ADTS header can express it
        int samplingIndex;
        int channels;
    };
    // In the first case 0x12 0x10 reads as 00010 0100 0010 000: object type 2, sampling index 4,
    // two channels.
    const Case cases[] = {
        {"LC 44.1 kHz stereo", {0x12, 0x10}, 2, 4, 2},
        {"LC 22.05 kHz mono", {0x13, 0x88}, 2, 7, 1},
        {"LC 48 kHz 5.1", {0x11, 0xB0}, 2, 3, 6},
        {"Main 8 kHz mono", {0x0D, 0x88}, 1, 11, 1},
        // Explicit HE-AAC: SBR (5), core 22.05 kHz, stereo, extension 44.1 kHz, core LC.
        {"HE-AAC explicit", {0x2B, 0x92, 0x08, 0x00}, 2, 7, 2},
        // Explicit rate of 44100 Hz written out in 24 bits.
        {"LC explicit rate", {0x17, 0x80, 0x56, 0x22, 0x10}, 2, 4, 2},
        {"LC explicit odd rate", {0x17, 0x80, 0x55, 0xF0, 0x10}, 0, 0, 0},
        {"channels in a program config element", {0x12, 0x00}, 0, 0, 0},
        {"sampling index 13 is reserved", {0x16, 0x90}, 0, 0, 0},
        {"ER AAC LD (23)", {0xB9, 0x90}, 0, 0, 0},
        {"escaped object type 42", {0xF9, 0x48, 0x40}, 0, 0, 0},
        {"truncated", {0x12}, 0, 0, 0},
        {"empty", {}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto framer = AdtsFramer::fromAudioSpecificConfig(c.config);
        ASSERT_EQ(framer.has_value(), c.objectType != 0) << c.what;
        if (!framer)
            continue;
        EXPECT_EQ(framer->objectType(), c.objectType) << c.what;
        EXPECT_EQ(framer->samplingIndex(), c.samplingIndex) << c.what;
        EXPECT_EQ(framer->channelConfiguration(), c.channels) << c.what;
    }
}

TEST(AdtsFramer, WritesAHeaderThatDescribesTheFrame)
{
    const auto framer = AdtsFramer::fromAudioSpecificConfig({0x12, 0x10});
    ASSERT_TRUE(framer);
    const fnd::Data frame(0x1A3, 0x5C); // 419 bytes: the length field is 426 = 0b110101010
    // The byte already there must stay in front: frames are appended, so the header starts at
    // offset 1.
    fnd::Data out = {0xAA};
    ASSERT_TRUE(framer->appendFrame(frame.data(), frame.size(), out));
    const fnd::Data header(out.begin() + 1, out.begin() + 8);
    // The 13 bits of 426 are split 2, 8 and 3: 00 ends 0x80, 00110101 is 0x35, and 010 opens 0x5F.
    // The object type is stored less one, so 2 gives the leading 01 of 0x50.
    EXPECT_EQ(header, (fnd::Data {0xFF, 0xF1, 0x50, 0x80, 0x35, 0x5F, 0xFC}));
    EXPECT_EQ(fnd::Data(out.begin() + 8, out.end()), frame);
    EXPECT_TRUE(AdtsFramer::isAdtsFrame(out.data() + 1, out.size() - 1));
    EXPECT_FALSE(AdtsFramer::isAdtsFrame(out.data() + 1, out.size() - 2)) << "length disagrees";
    EXPECT_FALSE(AdtsFramer::isAdtsFrame(frame.data(), frame.size()));

    // One byte more than fits beside the header. The call must refuse it and leave the output as
    // it was.
    const fnd::Data tooLong(AdtsFramer::kMaxFrameSize - AdtsFramer::kHeaderSize + 1, 0);
    fnd::Data unchanged = {1, 2};
    EXPECT_FALSE(framer->appendFrame(tooLong.data(), tooLong.size(), unchanged));
    EXPECT_EQ(unchanged, (fnd::Data {1, 2}));
    const fnd::Data longest(AdtsFramer::kMaxFrameSize - AdtsFramer::kHeaderSize, 0);
    EXPECT_TRUE(framer->appendFrame(longest.data(), longest.size(), unchanged));
    // The two old bytes are skipped. A frame of exactly the limit must still be accepted.
    EXPECT_TRUE(AdtsFramer::isAdtsFrame(unchanged.data() + 2, unchanged.size() - 2));
}

} // namespace
