// What a fetch takes from a reply: the length and range fields (read strictly, one reader for every caller),
// the header fields a fetch operation keeps, and where the stream cache places the fetched bytes.
//
// Input: header lines ("Name: value\n") up to an empty line; after it, the cache's file size (2 bytes) and
// writes of 5 bytes each (position 3 bytes, length 2 bytes) of the file's own bytes; sizes below 8 KiB.

#include "FuzzCheck.h"

#include "kit/ZelURLConn.h"
#include "player/AudioStreamerCacheFile.h"

#include "foundation/HttpFields.h"
#include "foundation/URLRequest.h"

#include <string>

namespace {

class Reply : public ZelURLConn {
public:
    void check(const fnd::HTTPHeaders& headers)
    {
        proccessHTTPResponseHeaders(headers);
        RT_FUZZ_CHECK(ContentLength >= 0);
        if (ContentRangeFirstBytePos >= 0) {
            RT_FUZZ_CHECK(ContentRangeFirstBytePos <= ContentRangeLastBytePos);
            RT_FUZZ_CHECK(ContentRangeLastBytePos < ContentRangeInstanceLength);
        } else {
            RT_FUZZ_CHECK(ContentRangeLastBytePos == -1 && ContentRangeInstanceLength == -1);
        }
    }
};

void checkFields(const fnd::HTTPHeaders& headers)
{
    for (const auto& [name, value] : headers.fields()) {
        if (const auto length = fnd::http::contentLength(value))
            RT_FUZZ_CHECK(*length >= 0);
        if (const auto range = fnd::http::contentRange(value)) {
            RT_FUZZ_CHECK(range->first >= 0 && range->first <= range->last && range->last < range->full);
            RT_FUZZ_CHECK(range->length() >= 1);
        }
    }
    Reply().check(headers);
}

std::uint8_t fileByte(std::int64_t at)
{
    return static_cast<std::uint8_t>((at * 131 + 7) & 0xff);
}

// The cache's segments always tile the file, and every finished byte is the file's byte at its place.
void checkPlacement(std::string_view input)
{
    if (input.size() < 2)
        return;
    const std::int64_t size
        = 1 + ((static_cast<std::uint8_t>(input[0]) << 8 | static_cast<std::uint8_t>(input[1])) % 8192);
    input.remove_prefix(2);
    auto cache = AudioStreamerCacheFile::initWithURL("http://127.0.0.1:1/media/1.mp3");
    cache->setFileSize(size);
    for (int writes = 0; input.size() >= 5 && writes < 64; ++writes, input.remove_prefix(5)) {
        const auto byte
            = [&](int i) { return static_cast<std::int64_t>(static_cast<std::uint8_t>(input[i])); };
        const std::int64_t position = (byte(0) << 16 | byte(1) << 8 | byte(2)) % (size + 16);
        const std::int64_t length = (byte(3) << 8 | byte(4)) % 8192;
        fnd::Data bytes(static_cast<std::size_t>(length));
        for (std::int64_t k = 0; k < length; ++k)
            bytes[static_cast<std::size_t>(k)] = fileByte(position + k);
        const std::int64_t placed = cache->writeData(bytes, position);
        RT_FUZZ_CHECK(placed >= 0 && placed <= length);
    }
    std::int64_t next = 0, held = 0;
    for (const auto& segment : cache->segments()) {
        RT_FUZZ_CHECK(segment->offset() == next && segment->length() > 0);
        next += segment->length();
        if (!segment->isFinished())
            continue;
        held += segment->length();
        const auto buffer = segment->buffer();
        RT_FUZZ_CHECK(buffer && static_cast<std::int64_t>(buffer->size()) == segment->length());
        for (std::int64_t k = 0; k < segment->length(); ++k)
            RT_FUZZ_CHECK((*buffer)[static_cast<std::size_t>(k)] == fileByte(segment->offset() + k));
    }
    RT_FUZZ_CHECK(next == size);
    RT_FUZZ_CHECK(held == cache->currentSize());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input = bytesOf(data, size);
    fnd::HTTPHeaders headers;
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        if (line.empty())
            break;
        const std::size_t colon = line.find(':');
        headers.add(std::string(line.substr(0, colon)),
            colon == std::string_view::npos ? std::string() : std::string(line.substr(colon + 1)));
    }
    checkFields(headers);
    checkPlacement(input);
    return 0;
}
