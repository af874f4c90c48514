#pragma once

// JSON texts of the service and of the reply cache, read into and written from fnd::Value.
// Kinds stay apart: 1 reads as an integer, 1.0 as a real, true as a bool, and each is written back the same
// way. Integers beyond the 64-bit signed range read as reals (the magnitude survives, digits past double
// precision do not). Data and dates have no JSON form: data is written as its Base64 text and a date as its
// seconds since 1970 (a real); neither reads back as its own kind. Reals that are not finite are written as
// null. Text that is not valid UTF-8 fails to parse; on writing, each invalid sequence becomes U+FFFD.

#include "foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fnd::json {

// None for anything that is not one complete JSON text (trailing garbage included) or that nests deeper than
// maxDepth arrays and objects.
std::optional<Value> parse(std::string_view text);
inline constexpr int maxDepth = 512;

// Compact text: no blanks, object keys in byte order, non-ASCII text as UTF-8.
std::string write(const Value& value);

// A text value as a JSON string literal, quotes included ("a\"b" for a"b).
std::string quoted(std::string_view text);

// How an ordered object is laid out: what follows each comma and colon, and which quote surrounds keys and
// texts. With a single quote, a ' inside a text is written \' and a " stays as it is.
struct ObjectLayout {
    std::string_view itemSeparator {","};
    std::string_view keySeparator {":"};
    char quote {'"'};
};

using OrderedItems = std::vector<std::pair<std::string, Value>>;

// One JSON object with its keys in the given order (duplicates are written as given) and every value written
// by the JSON writer, so that no text can break out of its quotes. Nested arrays and objects use the same
// layout; nested objects list their keys in byte order.
//   writeOrdered({{"a", "1"}, {"b", "2"}})                 → {"a":"1","b":"2"}
//   writeOrdered({{"a", "1"}, {"b", "2"}}, {", ", ":"})    → {"a":"1", "b":"2"}
//   writeOrdered({{"a", "1"}, {"b", "2"}}, {",", ":", '\''}) → {'a':'1','b':'2'}
std::string writeOrdered(const OrderedItems& items, const ObjectLayout& layout = {});

} // namespace fnd::json
