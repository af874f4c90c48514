// The media reader (libavformat behind our file-only, known-containers gate): any bytes open or are
// refused, and what opens can be read to its end, sought and rewound.

#include "FuzzCheck.h"

#include "audio/MediaFile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

const std::string& mediaPath()
{
    // Made once per process and reused for every input, so parallel processes never share a file;
    // `mkdtemp` fills in the X's in place.
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-media-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return pattern + "/input";
    }();
    return path;
}

void readMedia(const std::uint8_t* data, std::size_t size)
{
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // `open` reads them; truncation drops the tail of a longer earlier input.
    std::ofstream(mediaPath(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    auto file = audio::MediaFile::open(mediaPath());
    if (!file)
        return;
    const int streams = static_cast<int>(file->streams().size());
    audio::MediaFile::Packet packet;
    // The cap keeps an input that yields endless packets from stalling the run.
    for (int n = 0; n < 2000 && file->readPacket(packet) == audio::MediaFile::ReadStatus::Packet; ++n)
        RT_FUZZ_CHECK(packet.stream >= 0 && packet.stream < streams);
    const int audioStream = file->firstStream(audio::MediaType::Audio);
    if (audioStream >= 0)
        file->seek(audioStream, file->duration() / 2);
    // Runs whether or not a seek took place, so reading again from the start is tried from either
    // state.
    file->rewind();
    for (int n = 0; n < 100 && file->readPacket(packet) == audio::MediaFile::ReadStatus::Packet; ++n)
        RT_FUZZ_CHECK(packet.stream >= 0 && packet.stream < streams);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    readMedia(data, size);
    return 0;
}
