#pragma once

// LocalStoreFile: one file of the local record store read back. A file that is there but is not what the
// store writes (no property list, or not of the store's shape) is damaged: it is moved aside as "name.bad"
// before the store goes on without it, so that the store's next save cannot overwrite what may still be
// recovered, and the reason comes back for the store's notice.

#include "foundation/Value.h"

#include <functional>
#include <optional>
#include <string>

struct LocalStoreFile {
    enum class Status { Missing, Read, Damaged };

    Status status {Status::Missing};
    fnd::Value value; // the file's property list when Read
    std::string fault; // why it was taken as damaged

    // shape: none when the value is of the store's shape, else the fault.
    using ShapeCheck = std::function<std::optional<std::string>(const fnd::Value&)>;
    static LocalStoreFile read(const std::string& path, const ShapeCheck& shape);

    // The common shapes: a dictionary whose "list" (when present) is an array of dictionaries; an array of
    // texts; a dictionary.
    static std::optional<std::string> listOfDictionaries(const fnd::Value& value);
    static std::optional<std::string> arrayOfTexts(const fnd::Value& value);
    static std::optional<std::string> dictionary(const fnd::Value& value);
};
