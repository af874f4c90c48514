#pragma once

// fnd::KeyedArchive: the application's state objects stored as keyed archives, a binary property list that
// keeps an object graph flat:
//
//   { "$archiver": "ZelKeyedArchiver", "$version": 100000,
//     "$top":     { "$0": UID(1) },
//     "$objects": [ "$null", { "$class": UID(2), "Key": 63, "Name": UID(3) },
//                   { "$classname": "Thing", "$classes": ["Thing"] }, "text" ] }
//
// Numbers and bools sit in the object's entry; texts, bytes and nested objects are entries of "$objects"
// named by UID, as are the class descriptions. The first object encoded without a key is the top-level
// object "$0".
//
// Easy to get wrong: the file comes from disk and may be damaged or hostile. Unarchiving checks every UID
// against "$objects", refuses reference loops and graphs nested deeper than plist::maxDepth, and refuses
// an archive whose marker, version or class descriptions are missing; it never half-decodes an object.

#include "foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fnd {

struct NamedArchivedObject;

// One archived object: its class chain, most derived first, and its keyed values. A value is null, a bool,
// an integer, a real, a text or bytes; a nested object sits in `objects` under its key.
struct ArchivedObject {
    std::vector<std::string> classes;
    Dictionary values;
    std::vector<NamedArchivedObject> objects;

    const std::string& className() const;
    const Value* value(std::string_view key) const;
    const ArchivedObject* object(std::string_view key) const;
};

struct NamedArchivedObject {
    std::string key;
    ArchivedObject object;
};

class KeyedArchive {
public:
    static constexpr std::string_view kArchiver = "ZelKeyedArchiver";
    static constexpr std::int64_t kVersion = 100000;
    // The key of the top-level object encoded without a key; "root" is read as well.
    static constexpr std::string_view kTopKey = "$0";

    // The binary property list of an archive whose top-level object is `root`. None when a value is of a
    // kind an archive does not hold here (dates, arrays, dictionaries) or the object has no class.
    static std::optional<Data> archive(const ArchivedObject& root);
    // The top-level object; none for anything that is not a whole, sound archive.
    static std::optional<ArchivedObject> unarchive(const Data& bytes);

    // Whole-file replace (files::writeAtomically); the folder must exist.
    static bool writeFile(const std::string& path, const ArchivedObject& root);
    // None when the file is missing or not a sound archive.
    static std::optional<ArchivedObject> readFile(const std::string& path);
};

} // namespace fnd
