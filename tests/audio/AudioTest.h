#pragma once

// The fixture of the audio layer's tests: a fresh device root and the tone files of AudioFixtures.h,
// made on demand in the test's temporary folder (outside the device root).

#include "audio/AssetReader.h"
#include "audio/AudioFixtures.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace audiotest {

struct ReadResult {
    fnd::Data bytes;
    std::vector<audio::SampleBuffer> buffers;
    audio::AssetReader::Status status {audio::AssetReader::Status::Unknown};
};

class AudioTest : public support::DeviceTest {
protected:
    std::string fixture(const std::string& name)
    {
        const std::string path = makeFixture(root().path() + "/fixtures", name);
        EXPECT_FALSE(path.empty()) << "ffmpeg could not make " << name;
        return path;
    }

    // Reads the first audio track of the asset at the address over the range, to the end.
    static ReadResult readAll(const std::string& address, double start = 0,
        double duration = std::numeric_limits<double>::infinity())
    {
        ReadResult result;
        const auto asset = audio::Asset::create(address);
        const auto reader = audio::AssetReader::create(asset);
        const auto tracks = asset->tracksWithMediaType(audio::MediaType::Audio);
        if (!reader || tracks.empty()) {
            ADD_FAILURE() << "no reader or no audio track for " << address;
            return result;
        }
        const auto output = audio::AssetReaderTrackOutput::create(tracks.front());
        EXPECT_TRUE(reader->addOutput(output));
        reader->setTimeRange({start, duration});
        EXPECT_TRUE(reader->startReading());
        while (auto buffer = output->copyNextSampleBuffer()) {
            result.bytes.insert(result.bytes.end(), buffer->data.begin(), buffer->data.end());
            result.buffers.push_back(std::move(*buffer));
        }
        result.status = reader->status();
        return result;
    }
};

} // namespace audiotest
