#pragma once

// Property lists of the stored records, user defaults and the device's system files, read into and written
// from fnd::Value. Reads XML and binary; writes XML. Kinds survive a round trip: <integer> (64-bit signed;
// larger clamp), <real>, <true/>/<false/>, <string> (UTF-8), <data>, <date>, <array>, <dict>. What the format
// cannot hold:
//  - null has no plist form: null dictionary entries and array items are left out when writing, and a null
//    root writes nothing (toXml gives "", writeFile fails);
//  - a text is cut at an embedded NUL character;
//  - dates are kept to whole seconds, from late 1932 to early 2069 (32-bit seconds counted from 2001);
//  - a keyed-archive UID reads as {"CF$UID": integer}, its XML form, and such a one-entry dictionary with
//    a non-negative integer is written as a UID.
// readFile and writeFile keep the file whole (see WriteMode).

#include "foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace fnd::plist {

// None for bytes that are neither an XML nor a binary property list, or that nest deeper than maxDepth. A
// binary list is also refused when its shared objects expand to more than max(4096, 32 x its size) values,
// or when a dictionary key is not a string or holds a NUL.
std::optional<Value> parse(const Data& bytes);
std::optional<Value> parse(std::string_view bytes);
inline constexpr int maxDepth = 512;

std::string toXml(const Value& value);
// The binary form; empty for a null root.
Data toBinary(const Value& value);

// None when the file is missing or unreadable as a property list. A file damaged while being written in place
// is read from the side copy that such a write leaves (files::writeInPlace).
std::optional<Value> readFile(const std::string& path);

enum class WriteMode {
    Atomic, // a new file replaces the old one (files::writeAtomically)
    InPlace, // the same file is rewritten, keeping its identity and mode (files::writeInPlace)
};

// Absolute paths only; the folder must exist. A failed write leaves the earlier file readable.
bool writeFile(const std::string& path, const Value& value, WriteMode mode = WriteMode::Atomic);
// The same in the binary form, whole file replaced atomically.
bool writeBinaryFile(const std::string& path, const Value& value);

// The dictionary a store file holds (settings, user defaults, the keychain). None when there is no file, and
// when the file is not a dictionary property list: it is then moved aside ("name.bad"), so that the store's
// next write does not overwrite it.
std::optional<Dictionary> readStoreFile(const std::string& path);

} // namespace fnd::plist
