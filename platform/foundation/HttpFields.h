#pragma once

// The response fields whose numbers decide how many received bytes are taken and where they go:
// "Content-Length" and "Content-Range". Every caller reads them here, strictly: a lenient reading ("12abc"
// as 12, the first of two lengths, "bytes 9-3/10") lets a reply claim a size or a place it does not have.

#include <cstdint>
#include <optional>
#include <string_view>

namespace fnd::http {

// Decimal digits, blanks around them allowed. A field sent more than once reads as its values joined by
// commas: equal values ("10, 10") read as that value, differing ones ("10, 20") as none. None also for a
// sign, any other character, no digits, or a value beyond the signed 64-bit range.
std::optional<std::int64_t> contentLength(std::string_view field);

// The bytes a partial response holds: positions first to last (both included) of a file of full bytes.
struct ByteRange {
    std::int64_t first {0};
    std::int64_t last {0};
    std::int64_t full {0};
    std::int64_t length() const { return last - first + 1; }
};

// "bytes first-last/full" with first <= last < full, or "bytes first-/full" with first < full (last is then
// full - 1). The unit is case-insensitive; blanks between the parts are allowed. None for everything else,
// "bytes */full" (the form of a 416) and an unknown full length ("bytes 0-4/*") included.
std::optional<ByteRange> contentRange(std::string_view field);

} // namespace fnd::http
