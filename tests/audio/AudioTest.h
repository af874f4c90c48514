#pragma once

// The fixture of the audio layer's tests: a fresh device root and the tone files of AudioFixtures.h,
// made on demand in the test's temporary folder (outside the device root).

#include "audio/AssetReader.h"
#include "audio/AudioFixtures.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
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

    // A reader of the asset's first audio track over the range, started, and its output; none (after a
    // failure) when the asset has no such track.
    struct Started {
        std::shared_ptr<audio::AssetReader> reader;
        std::shared_ptr<audio::AssetReaderTrackOutput> output;
    };
    static std::optional<Started> startReader(const std::shared_ptr<audio::Asset>& asset, double start = 0,
        double duration = std::numeric_limits<double>::infinity())
    {
        const auto reader = audio::AssetReader::create(asset);
        const auto tracks = asset->tracksWithMediaType(audio::MediaType::Audio);
        if (!reader || tracks.empty()) {
            ADD_FAILURE() << "no reader or no audio track for " << asset->url();
            return std::nullopt;
        }
        const auto output = audio::AssetReaderTrackOutput::create(tracks.front());
        EXPECT_TRUE(reader->addOutput(output));
        reader->setTimeRange({start, duration});
        EXPECT_TRUE(reader->startReading());
        return Started {reader, output};
    }

    // Reads the first audio track of the asset at the address over the range, to the end.
    static ReadResult readAll(const std::string& address, double start = 0,
        double duration = std::numeric_limits<double>::infinity())
    {
        ReadResult result;
        const auto started = startReader(audio::Asset::create(address), start, duration);
        if (!started)
            return result;
        while (auto buffer = started->output->copyNextSampleBuffer()) {
            result.bytes.insert(result.bytes.end(), buffer->data.begin(), buffer->data.end());
            result.buffers.push_back(std::move(*buffer));
        }
        result.status = started->reader->status();
        return result;
    }
};

} // namespace audiotest
