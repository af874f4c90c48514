// Property lists (XML and binary), as every stored record, setting and system file is read: whatever the
// bytes, the reader returns or refuses without crashing, and what it returns writes and reads back as a
// fixed point.

#include "FuzzCheck.h"

#include "foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto value = fnd::plist::parse(bytesOf(data, size));
    if (!value)
        return 0;
    const std::string xml = fnd::plist::toXml(*value);
    if (xml.empty())
        return 0; // null has no form
    const auto back = fnd::plist::parse(xml);
    RT_FUZZ_CHECK(back);
    RT_FUZZ_CHECK(fnd::plist::toXml(*back) == xml);
    return 0;
}
