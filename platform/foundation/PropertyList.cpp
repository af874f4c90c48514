#include "foundation/PropertyList.h"

#include "foundation/Files.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace fnd::plist {

namespace {

// Property-list dates count from 2001-01-01 00:00:00 UTC.
constexpr double secondsFrom1970To2001 = 978307200;

struct NodeFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, NodeFree>;

// The library frees a tree recursively and so cannot be handed one nested arbitrarily deep: texts are
// measured before they are parsed. Comments, CDATA and declarations are skipped; anything unusual about the
// tags is left for the parser to reject.
bool xmlNestingWithin(std::string_view xml, int limit)
{
    int depth = 0;
    std::size_t i = 0;
    auto skipPast = [&](std::string_view end) {
        std::size_t at = xml.find(end, i);
        i = at == std::string_view::npos ? xml.size() : at + end.size();
    };
    while ((i = xml.find('<', i)) != std::string_view::npos) {
        std::string_view rest = xml.substr(i);
        if (rest.starts_with("<!--")) {
            skipPast("-->");
        } else if (rest.starts_with("<![CDATA[")) {
            skipPast("]]>");
        } else if (rest.starts_with("<!") || rest.starts_with("<?")) {
            skipPast(">");
        } else if (rest.starts_with("</")) {
            if ((rest.starts_with("</array") || rest.starts_with("</dict")) && depth > 0)
                --depth;
            skipPast(">");
        } else {
            bool container = rest.starts_with("<array") || rest.starts_with("<dict");
            skipPast(">");
            bool selfClosing = i >= 2 && xml[i - 2] == '/';
            if (container && !selfClosing && ++depth > limit)
                return false;
        }
    }
    return true;
}

std::uint64_t bigEndian(std::string_view bytes, std::size_t at, std::size_t size)
{
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < size; ++k)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + k]);
    return v;
}

// The binary form's objects refer to each other by number, and the library trusts what it reads: it copies
// an object for every reference to it, and it asserts (ending the process) on a dictionary key that is not
// a string or that holds a NUL. So before the library sees a file, every object reachable from the root is
// checked here: its references lie inside the object table, the graph has no loop and is at most `limit`
// deep, it expands to at most max(4096, 32 x the file's bytes) nodes, and every dictionary key is an
// ASCII or UTF-16 string without a NUL.
bool binaryWithinBounds(std::string_view bin, int limit)
{
    constexpr std::size_t trailerSize = 32;
    if (bin.size() < 8 + trailerSize)
        return false;
    std::size_t trailer = bin.size() - trailerSize;
    std::size_t offsetSize = static_cast<unsigned char>(bin[trailer + 6]);
    std::size_t refSize = static_cast<unsigned char>(bin[trailer + 7]);
    std::uint64_t count = bigEndian(bin, trailer + 8, 8);
    std::uint64_t root = bigEndian(bin, trailer + 16, 8);
    std::uint64_t table = bigEndian(bin, trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || count == 0 || root >= count
        || table > trailer || count > (trailer - table) / offsetSize)
        return false;

    // An object's type (the marker's high half), its count of items or units and where they start; false
    // when its header does not fit before the offset table.
    struct Object {
        unsigned type {0};
        std::uint64_t n {0};
        std::uint64_t start {0};
    };
    auto object = [&](std::uint64_t index, Object& o) {
        std::uint64_t at = bigEndian(bin, table + index * offsetSize, offsetSize);
        if (at >= table)
            return false;
        unsigned marker = static_cast<unsigned char>(bin[at]);
        o.type = marker >> 4;
        o.n = marker & 0xF;
        o.start = at + 1;
        bool counted = o.type == 0x4 || o.type == 0x5 || o.type == 0x6 || o.type == 0xA || o.type == 0xB
            || o.type == 0xC || o.type == 0xD;
        if (counted && o.n == 0xF) {
            if (o.start >= table)
                return false;
            unsigned intMarker = static_cast<unsigned char>(bin[o.start]);
            std::size_t intSize = std::size_t {1} << (intMarker & 0xF);
            if ((intMarker >> 4) != 0x1 || intSize > 8 || o.start + 1 + intSize > table)
                return false;
            o.n = bigEndian(bin, o.start + 1, intSize);
            o.start += 1 + intSize;
        }
        return true;
    };

    // A dictionary key the library reads without asserting: an ASCII or UTF-16 string inside the file, no
    // NUL. Each object is looked at once, however many dictionaries share it.
    enum : std::uint8_t { unchecked, goodKey, badKey };
    std::vector<std::uint8_t> keyCheck(count, unchecked);
    auto isKey = [&](std::uint64_t index) {
        if (keyCheck[index] == unchecked) {
            Object key;
            bool good = object(index, key) && (key.type == 0x5 || key.type == 0x6);
            std::uint64_t unit = key.type == 0x6 ? 2 : 1;
            good = good && key.n <= (table - key.start) / unit;
            for (std::uint64_t k = 0; good && k < key.n; ++k)
                good = bigEndian(bin, key.start + k * unit, unit) != 0;
            keyCheck[index] = good ? goodKey : badKey;
        }
        return keyCheck[index] == goodKey;
    };

    // The references held by object `index`, or false when the object cannot be read.
    auto children = [&](std::uint64_t index, std::vector<std::uint64_t>& refs) {
        refs.clear();
        Object o;
        if (!object(index, o))
            return false;
        if (o.type != 0xA && o.type != 0xB && o.type != 0xC && o.type != 0xD)
            return true;
        std::uint64_t n = o.n;
        std::uint64_t keys = 0;
        if (o.type == 0xD) {
            if (n > (table - o.start) / 2)
                return false;
            keys = n;
            n *= 2;
        }
        if (n > (table - o.start) / refSize)
            return false;
        for (std::uint64_t k = 0; k < n; ++k) {
            std::uint64_t ref = bigEndian(bin, o.start + k * refSize, refSize);
            if (ref >= count || (k < keys && !isKey(ref)))
                return false;
            refs.push_back(ref);
        }
        return true;
    };

    // Per object: its height and the number of nodes it expands to, since the parser copies an object
    // for every reference to it (a few objects referring twice to the next expand beyond any memory).
    constexpr int unvisited = -1, inProgress = -2;
    const std::uint64_t maxNodes = std::max<std::uint64_t>(4096, 32 * static_cast<std::uint64_t>(bin.size()));
    std::vector<int> height(count, unvisited);
    std::vector<std::uint64_t> nodes(count, 0);
    struct Frame {
        std::uint64_t object;
        std::vector<std::uint64_t> refs;
        std::size_t next {0};
        int tallest {0};
        std::uint64_t nodes {1};
    };
    std::vector<Frame> path;
    auto enter = [&](std::uint64_t object) {
        Frame frame {object, {}};
        if (!children(object, frame.refs))
            return false;
        height[object] = inProgress;
        path.push_back(std::move(frame));
        return static_cast<int>(path.size()) <= limit + 1;
    };
    auto addChild = [&](Frame& parent, int childHeight, std::uint64_t childNodes) {
        parent.tallest = std::max(parent.tallest, childHeight);
        parent.nodes += childNodes;
        return parent.nodes <= maxNodes;
    };
    if (!enter(root))
        return false;
    while (!path.empty()) {
        Frame& top = path.back();
        if (top.next == top.refs.size()) {
            int h = top.refs.empty() ? 0 : top.tallest + 1;
            height[top.object] = h;
            nodes[top.object] = top.nodes;
            path.pop_back();
            if (!path.empty() && !addChild(path.back(), h, nodes[top.object]))
                return false;
            continue;
        }
        std::uint64_t child = top.refs[top.next++];
        if (height[child] == inProgress)
            return false;
        if (height[child] >= 0) {
            if (static_cast<int>(path.size()) + height[child] > limit
                || !addChild(top, height[child], nodes[child]))
                return false;
        } else if (!enter(child)) {
            return false;
        }
    }
    return height[root] <= limit;
}

// Integers are kept as 64 bits without a sign; a value read as negative is checked against its own text,
// which shows whether the file held a negative number or one beyond the signed range (then clamped).
std::int64_t integerOf(plist_t node)
{
    std::uint64_t raw = 0;
    plist_get_uint_val(node, &raw);
    auto value = static_cast<std::int64_t>(raw);
    if (value >= 0)
        return value;
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    bool negative = xml && std::string_view(xml, length).find("<integer>-") != std::string_view::npos;
    plist_to_xml_free(xml);
    return negative ? value : std::numeric_limits<std::int64_t>::max();
}

std::optional<Value> toValue(plist_t node, int depth)
{
    if (depth > maxDepth)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT:
        return Value(integerOf(node));
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        std::uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        return Value(std::string(s ? s : "", s ? length : 0));
    }
    case PLIST_DATA: {
        std::uint64_t length = 0;
        const char* p = plist_get_data_ptr(node, &length);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(p);
        return Value(p ? Data(bytes, bytes + length) : Data());
    }
    case PLIST_DATE: {
        std::int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return Value(Date {secondsFrom1970To2001 + sec + usec / 1e6});
    }
    case PLIST_UID: {
        std::uint64_t uid = 0;
        plist_get_uid_val(node, &uid);
        return Value::dictionary({{"CF$UID", Value(static_cast<std::int64_t>(uid))}});
    }
    case PLIST_ARRAY: {
        Array items;
        std::uint32_t n = plist_array_get_size(node);
        items.reserve(n);
        for (std::uint32_t k = 0; k < n; ++k) {
            auto item = toValue(plist_array_get_item(node, k), depth + 1);
            if (!item)
                return std::nullopt;
            items.push_back(std::move(*item));
        }
        return Value(std::move(items));
    }
    case PLIST_DICT: {
        Dictionary entries;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        bool ok = true;
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iter, &key, &item);
            if (!item) {
                std::free(key);
                break;
            }
            auto value = toValue(item, depth + 1);
            if (value && key)
                entries.insert_or_assign(std::string(key), std::move(*value));
            std::free(key);
            if (!value) {
                ok = false;
                break;
            }
        }
        std::free(iter);
        if (!ok)
            return std::nullopt;
        return Value(std::move(entries));
    }
    default:
        return std::nullopt;
    }
}

// XML keeps whole seconds only; rounding down here makes that the same for dates before 2001.
plist_t dateNode(Date date)
{
    double t = std::floor(date.secondsSince1970 - secondsFrom1970To2001);
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    if (std::isnan(t))
        t = 0;
    t = std::clamp(t, lowest, highest);
    return plist_new_date(static_cast<std::int32_t>(t), 0);
}

// {"CF$UID": n}, the form a UID reads as, stands for the UID n.
std::optional<std::uint64_t> uidOf(const Value& value)
{
    const auto& entries = value.dictionary();
    if (entries.size() != 1)
        return std::nullopt;
    const Value* uid = value.find("CF$UID");
    if (!uid || !uid->isInteger() || uid->longLongValue() < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(uid->longLongValue());
}

// None for null, which has no property-list form.
plist_t toNode(const Value& value)
{
    switch (value.type()) {
    case Value::Type::Null:
        return nullptr;
    case Value::Type::Bool:
        return plist_new_bool(value.boolValue() ? 1 : 0);
    case Value::Type::Integer:
        return plist_new_uint(static_cast<std::uint64_t>(value.longLongValue()));
    case Value::Type::Real:
        return plist_new_real(value.doubleValue());
    case Value::Type::String:
        return plist_new_string(value.string().c_str());
    case Value::Type::Data:
        return plist_new_data(reinterpret_cast<const char*>(value.data().data()), value.data().size());
    case Value::Type::Date:
        return dateNode(value.date());
    case Value::Type::Array: {
        plist_t array = plist_new_array();
        for (const Value& item : value.array()) {
            if (plist_t node = toNode(item))
                plist_array_append_item(array, node);
        }
        return array;
    }
    case Value::Type::Dictionary: {
        if (const auto uid = uidOf(value))
            return plist_new_uid(*uid);
        plist_t dict = plist_new_dict();
        for (const auto& [key, item] : value.dictionary()) {
            if (plist_t node = toNode(item))
                plist_dict_set_item(dict, key.c_str(), node);
        }
        return dict;
    }
    }
    return nullptr;
}

} // namespace

std::optional<Value> parse(std::string_view bytes)
{
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    auto length = static_cast<std::uint32_t>(bytes.size());
    plist_t raw = nullptr;
    if (plist_is_binary(bytes.data(), length)) {
        if (!binaryWithinBounds(bytes, maxDepth))
            return std::nullopt;
        plist_from_bin(bytes.data(), length, &raw);
    } else {
        if (!xmlNestingWithin(bytes, maxDepth))
            return std::nullopt;
        plist_from_xml(bytes.data(), length, &raw);
    }
    Node root(raw);
    if (!root)
        return std::nullopt;
    return toValue(root.get(), 0);
}

std::optional<Value> parse(const Data& bytes)
{
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string toXml(const Value& value)
{
    Node root(toNode(value));
    if (!root)
        return std::string();
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    std::string out = xml ? std::string(xml, length) : std::string();
    plist_to_xml_free(xml);
    return out;
}

Data toBinary(const Value& value)
{
    Node root(toNode(value));
    if (!root)
        return {};
    char* bin = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root.get(), &bin, &length);
    Data out;
    if (bin)
        out.assign(
            reinterpret_cast<const std::uint8_t*>(bin), reinterpret_cast<const std::uint8_t*>(bin) + length);
    plist_to_bin_free(bin);
    return out;
}

std::optional<Value> readFile(const std::string& path)
{
    if (!files::isAbsolute(path))
        return std::nullopt;
    if (auto text = files::readText(path)) {
        if (auto value = parse(*text))
            return value;
    }
    // A write in place that was cut short leaves its complete text beside the file.
    if (auto side = files::readText(files::inPlaceSideCopyPath(path)))
        return parse(*side);
    return std::nullopt;
}

bool writeFile(const std::string& path, const Value& value, WriteMode mode)
{
    std::string xml = toXml(value);
    if (xml.empty() || !files::isAbsolute(path))
        return false;
    if (mode == WriteMode::InPlace)
        return files::writeInPlace(path, xml);
    if (!files::writeAtomically(path, xml))
        return false;
    // A side copy left by an earlier interrupted write in place is older than what was just written.
    files::remove(files::inPlaceSideCopyPath(path));
    return true;
}

bool writeBinaryFile(const std::string& path, const Value& value)
{
    const Data bin = toBinary(value);
    if (bin.empty() || !files::isAbsolute(path) || !files::writeAtomically(path, bin))
        return false;
    files::remove(files::inPlaceSideCopyPath(path));
    return true;
}

std::optional<Dictionary> readStoreFile(const std::string& path)
{
    if (!files::exists(path))
        return std::nullopt;
    if (auto stored = readFile(path); stored && stored->isDictionary())
        return std::move(stored->mutableDictionary());
    files::moveAside(path);
    return std::nullopt;
}

} // namespace fnd::plist
