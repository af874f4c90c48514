/*
 * Reading and writing are separate paths. parse() hands the text to the library's event parser,
 * whose events drive Builder to grow one Value tree in place; the first handler that returns false
 * ends the parse. Writing walks a Value recursively and appends to a single string, with append()
 * and appendObject() calling each other for nested values. Keys and texts all pass through
 * quoted() for their escapes, then get the quote that the layout asks for.
 */
#include "foundation/Json.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>

namespace fnd::json {

std::string quoted(std::string_view text)
{
    // No indent, and non-ASCII text kept as it is. The replace handler matters: the library's
    // default one throws on invalid UTF-8.
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// Builds the Value straight from the parser's events: no intermediate document, and the nesting bound is
// checked before a level is opened.
class Builder {
public:
    using json = nlohmann::json;

    bool null() { return put(Value()); }
    bool boolean(bool b) { return put(Value(b)); }
    bool number_integer(json::number_integer_t i) { return put(Value(static_cast<std::int64_t>(i))); }
    bool number_unsigned(json::number_unsigned_t u)
    {
        // The parser reports integers without a minus sign here. 9223372036854775807 still fits
        // and stays an integer; 9223372036854775808 becomes a real.
        if (u > static_cast<json::number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
            return put(Value(static_cast<double>(u)));
        return put(Value(static_cast<std::int64_t>(u)));
    }
    bool number_float(json::number_float_t d, const json::string_t&) { return put(Value(d)); }
    bool string(json::string_t& s) { return put(Value(std::move(s))); }
    // JSON text never produces this event, but the parser's interface requires the handler.
    bool binary(json::binary_t& b) { return put(Value(Data(b.begin(), b.end()))); }
    bool start_object(std::size_t) { return open(Value(Dictionary {})); }
    bool key(json::string_t& k)
    {
        // Held until the value's own event arrives, when insert() uses it up.
        m_key = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Value(Array {})); }
    bool end_array() { return close(); }
    // Returning false makes sax_parse report failure instead of throwing.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    Value take() { return std::move(m_root); }

private:
    // Puts a value where the parse currently stands: at the root, at the end of the open array, or
    // under the pending key of the open object. Returns the address of the stored value, which
    // open() keeps so that later values go into it. A repeated key keeps its last value:
    // {"a":1,"a":2} reads as a = 2.
    Value* insert(Value v)
    {
        if (m_open.empty()) {
            m_root = std::move(v);
            return &m_root;
        }
        Value& parent = *m_open.back();
        if (parent.isArray()) {
            auto& items = parent.mutableArray();
            items.push_back(std::move(v));
            return &items.back();
        }
        auto [it, inserted] = parent.mutableDictionary().insert_or_assign(std::move(m_key), std::move(v));
        m_key.clear();
        return &it->second;
    }
    bool put(Value v)
    {
        insert(std::move(v));
        return true;
    }
    bool open(Value container)
    {
        // With 512 containers open, the 513th is refused, which stops the parser.
        if (m_open.size() >= static_cast<std::size_t>(maxDepth))
            return false;
        // Only the innermost open container grows, so pointers to the outer ones stay valid.
        m_open.push_back(insert(std::move(container)));
        return true;
    }
    bool close()
    {
        // Only the pointer goes; the container already sits in its parent.
        m_open.pop_back();
        return true;
    }

    Value m_root;
    // The containers not yet closed, outermost first. They point into the tree under m_root and
    // own nothing.
    std::vector<Value*> m_open;
    std::string m_key;
};

// Three bytes make 24 bits, written as four 6-bit characters. A remainder of one or two bytes is
// filled with zero bits and padded: the bytes of "Ma" give "TWE=", those of "M" give "TQ==".
std::string base64(const Data& bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups: 4 bytes need 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    if (i < bytes.size()) {
        std::uint32_t n = bytes[i] << 16;
        if (i + 1 < bytes.size())
            n |= bytes[i + 1] << 8;
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// With a single quote, it's "x" is first escaped to "it's \"x\"" and then comes out as 'it\'s
// "x"'.
std::string quotedWith(std::string_view text, char quote)
{
    std::string escaped = quoted(text);
    if (quote == '"')
        return escaped;
    // Re-quote: the JSON escapes stay, except that a double quote needs none and the new quote needs one.
    std::string out(1, quote);
    // The bounds leave out the outer double quotes. A backslash always has its partner inside
    // them, so looking one character ahead stays in range.
    for (std::size_t i = 1; i + 1 < escaped.size(); ++i) {
        char c = escaped[i];
        if (c == '\\' && escaped[i + 1] == '"') {
            out += '"';
            ++i;
        } else if (c == '\\') {
            out += c;
            out += escaped[++i];
        } else if (c == quote) {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    out += quote;
    return out;
}

std::string realJson(double d)
{
    // The library writes a whole number with a fraction, 1.0 and not 1, which keeps it a real when
    // read back.
    return nlohmann::json(d).dump();
}

void append(std::string& out, const Value& value, const ObjectLayout& layout);

// Items are (key, value) pairs: a dictionary's in byte order, or an ordered list as given.
template<typename Items> void appendObject(std::string& out, const Items& items, const ObjectLayout& layout)
{
    out += '{';
    bool first = true;
    for (const auto& [key, item] : items) {
        if (!first)
            out += layout.itemSeparator;
        first = false;
        out += quotedWith(key, layout.quote);
        out += layout.keySeparator;
        append(out, item, layout);
    }
    out += '}';
}

void append(std::string& out, const Value& value, const ObjectLayout& layout)
{
    switch (value.type()) {
    case Value::Type::Null:
        out += "null";
        break;
    case Value::Type::Bool:
        out += value.boolValue() ? "true" : "false";
        break;
    case Value::Type::Integer:
        out += std::to_string(value.longLongValue());
        break;
    case Value::Type::Real:
        out += realJson(value.doubleValue());
        break;
    case Value::Type::String:
        out += quotedWith(value.string(), layout.quote);
        break;
    case Value::Type::Data:
        out += quotedWith(base64(value.data()), layout.quote);
        break;
    case Value::Type::Date:
        out += realJson(value.date().secondsSince1970);
        break;
    case Value::Type::Array: {
        out += '[';
        bool first = true;
        for (const Value& item : value.array()) {
            if (!first)
                out += layout.itemSeparator;
            first = false;
            append(out, item, layout);
        }
        out += ']';
        break;
    }
    case Value::Type::Dictionary:
        appendObject(out, value.dictionary(), layout);
        break;
    }
}

} // namespace

std::optional<Value> parse(std::string_view text)
{
    Builder builder;
    // The parser is strict by default: text left over after the first complete value makes it
    // return false. A partly built tree is then dropped with the builder.
    if (!nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &builder))
        return std::nullopt;
    return builder.take();
}

std::string write(const Value& value)
{
    std::string out;
    append(out, value, ObjectLayout {});
    return out;
}

std::string writeOrdered(const OrderedItems& items, const ObjectLayout& layout)
{
    std::string out;
    appendObject(out, items, layout);
    return out;
}

} // namespace fnd::json
