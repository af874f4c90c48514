// Percent escapes (signed service addresses) and HTTP dates (Last-Modified): decoding refuses or returns,
// strict escaping keeps only unreserved characters and decodes back to the text, and a date that reads
// writes and reads back as the same instant.

#include "FuzzCheck.h"

#include "foundation/DateFormat.h"
#include "foundation/Strings.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = bytesOf(data, size);
    if (const auto decoded = fnd::percentDecode(text)) {
        const std::string escaped = fnd::percentEscapeStrict(*decoded);
        for (char c : escaped)
            RT_FUZZ_CHECK((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                || c == '-' || c == '.' || c == '_' || c == '~' || c == '%');
        RT_FUZZ_CHECK(fnd::percentDecode(escaped) == decoded);
        RT_FUZZ_CHECK(fnd::percentDecode(fnd::percentEscapeLenient(*decoded)) == decoded);
    }
    if (const auto seconds = fnd::parseHTTPDate(text)) {
        RT_FUZZ_CHECK(std::isfinite(*seconds));
        const std::string written = fnd::formatHTTPDate(*seconds);
        if (!written.empty())
            RT_FUZZ_CHECK(fnd::parseHTTPDate(written) == seconds);
    }
    return 0;
}
