#pragma once

// Field readers and writers shared by the records: replies put numbers or null where a text belongs, and
// stored files keep texts only when they are set, so both directions go through these helpers.

#include "foundation/Value.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace record {

// The text of a key: a text as it is, a number as its decimal text; none when absent, null or of another
// kind.
inline std::optional<std::string> text(const fnd::Value& dict, std::string_view key)
{
    const fnd::Value* v = dict.find(key);
    return v ? v->textValue() : std::nullopt;
}

// Writes the text only when it is set.
inline void putText(fnd::Value& dict, std::string key, const std::optional<std::string>& value)
{
    if (value)
        dict.set(std::move(key), *value);
}

// Truncation toward zero to 32 bits; out of range clamps and NaN is 0.
inline std::int32_t truncatedInt32(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (d <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(d);
}

// One record per dictionary of a list, filled by init (initByJson unless told); other items are skipped.
template<typename Record>
std::vector<std::shared_ptr<Record>> list(
    const fnd::Value& items, Record& (Record::*init)(const fnd::Value&) = &Record::initByJson)
{
    std::vector<std::shared_ptr<Record>> records;
    for (const fnd::Value& item : items.array()) {
        if (!item.isDictionary())
            continue;
        auto r = std::make_shared<Record>();
        ((*r).*init)(item);
        records.push_back(std::move(r));
    }
    return records;
}

} // namespace record
