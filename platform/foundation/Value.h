#pragma once

// fnd::Value: the dynamic value of service replies, stored lists and user defaults.
// Number kinds stay apart (an integer stays an integer, a bool stays a bool) so that what is read from JSON
// or a property list is written back as the same kind. Readers coerce with the foundation rules below, which
// are the one place those rules live.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace fnd {

class Value;

using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value, std::less<>>;
using Data = std::vector<std::uint8_t>;

// A point in time: seconds since 1970-01-01 00:00:00 UTC.
struct Date {
    double secondsSince1970 {0};
    friend bool operator==(const Date&, const Date&) = default;
};

class Value {
public:
    enum class Type { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary };

    Value() = default;
    Value(std::nullptr_t) { }
    Value(bool b)
        : m_v(b)
    {
    }
    Value(int i)
        : m_v(std::int64_t {i})
    {
    }
    Value(unsigned i)
        : m_v(std::int64_t {i})
    {
    }
    Value(long i)
        : m_v(std::int64_t {i})
    {
    }
    Value(long long i)
        : m_v(std::int64_t {i})
    {
    }
    Value(unsigned long i)
        : m_v(clampUnsigned(i))
    {
    }
    Value(unsigned long long i)
        : m_v(clampUnsigned(i))
    {
    }
    Value(float d)
        : m_v(double {d})
    {
    }
    Value(double d)
        : m_v(d)
    {
    }
    Value(const char* s)
        : m_v(std::string(s))
    {
    }
    Value(std::string_view s)
        : m_v(std::string(s))
    {
    }
    Value(std::string s)
        : m_v(std::move(s))
    {
    }
    Value(fnd::Data d)
        : m_v(std::move(d))
    {
    }
    Value(fnd::Date d)
        : m_v(d)
    {
    }
    Value(fnd::Array a)
        : m_v(std::move(a))
    {
    }
    Value(fnd::Dictionary d)
        : m_v(std::move(d))
    {
    }

    // Literals: Value::array({1, "a"}), Value::dictionary({{"k", 1}}). The list is required so that a plain
    // v.array() is the accessor below.
    static Value array(std::initializer_list<Value> items) { return Value(fnd::Array(items)); }
    static Value dictionary(std::initializer_list<std::pair<const std::string, Value>> items)
    {
        return Value(fnd::Dictionary(items));
    }

    Type type() const { return static_cast<Type>(m_v.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isBool() || isInteger() || isReal(); }
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    // Foundation coercions. Texts read like the foundation's string scanners: leading white space, an
    // optional sign, digits, stop at the first non-digit, clamp on overflow; anything unreadable is 0.
    // Numbers truncate toward zero and clamp; bools are 1 and 0; every other kind is 0.
    std::int32_t intValue() const;
    std::int64_t longLongValue() const;
    float floatValue() const { return static_cast<float>(doubleValue()); }
    double doubleValue() const;
    // Texts: true when, after white space, an optional sign and zeros, the first character is one of
    // "YyTt1-9". Numbers: non-zero.
    bool boolValue() const;
    // Numbers as the foundation prints them ("12", "3.5", "1" for true); texts as they are; else "".
    std::string stringValue() const;
    // The text of a text value or of a number (its stringValue); none for null and other kinds.
    std::optional<std::string> textValue() const;

    // Direct access; the accessors of the wrong kind return an empty value.
    const std::string& string() const;
    const fnd::Data& data() const;
    fnd::Date date() const;
    const fnd::Array& array() const;
    const fnd::Dictionary& dictionary() const;
    fnd::Array& mutableArray(); // turns a non-array into an empty array first
    fnd::Dictionary& mutableDictionary(); // turns a non-dictionary into an empty dictionary first

    // Dictionary access. A missing key and a non-dictionary read as null.
    bool has(std::string_view key) const;
    const Value* find(std::string_view key) const;
    const Value& operator[](std::string_view key) const;
    void set(std::string key, Value v) { mutableDictionary().insert_or_assign(std::move(key), std::move(v)); }
    void remove(std::string_view key);

    // Array access. Out of range reads as null.
    const Value& operator[](std::size_t index) const;
    void append(Value v) { mutableArray().push_back(std::move(v)); }

    // Number of items of an array or dictionary, bytes of data, bytes of a text; 0 otherwise.
    std::size_t size() const;

    friend bool operator==(const Value& a, const Value& b);

    static const Value& null();

private:
    static std::int64_t clampUnsigned(unsigned long long i)
    {
        return i > 0x7fffffffffffffffULL ? 0x7fffffffffffffffLL : static_cast<std::int64_t>(i);
    }

    std::variant<std::monostate, bool, std::int64_t, double, std::string, fnd::Data, fnd::Date, fnd::Array,
        fnd::Dictionary>
        m_v;
};

// The foundation's text scanners, also used directly on texts.
std::int32_t intValue(std::string_view text);
std::int64_t longLongValue(std::string_view text);
double doubleValue(std::string_view text);
bool boolValue(std::string_view text);
// A real number as the foundation prints it: 16 significant digits without trailing zeros, an exponent only
// from 1e16 or below 1e-4 ("3.5", "100", "0.1", "1000000", "1e+16", "nan", "inf"); 17 digits where 16 would
// not read back as the same number, so that every finite number survives a trip through its text.
std::string realText(double d);

} // namespace fnd
