// The stream cache's archive, as read back from its folder: decoding refuses or returns a cache without
// touching any file, and a cache it returns encodes and decodes back to the same archive.

#include "FileGuard.h"
#include "FuzzCheck.h"

#include "player/AudioStreamerCacheFile.h"

#include "foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto archive = fnd::plist::parse(bytesOf(data, size));
    if (!archive)
        return 0;
    fuzzguard::touchNothing();
    const auto cache = AudioStreamerCacheFile::initWithCoder(*archive);
    fuzzguard::touchAnything();
    if (!cache)
        return 0;
    RT_FUZZ_CHECK(cache->fileSize() >= 0 && cache->fileSize() <= AudioStreamerCacheFile::kMaxFileSize);
    RT_FUZZ_CHECK(cache->currentSize() >= 0 && cache->currentSize() <= cache->fileSize());
    const fnd::Value encoded = cache->encodeWithCoder();
    const auto again = AudioStreamerCacheFile::initWithCoder(encoded);
    RT_FUZZ_CHECK(again);
    RT_FUZZ_CHECK(again->encodeWithCoder() == encoded);
    return 0;
}
