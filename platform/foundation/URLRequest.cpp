/*
 * Keeps header fields as an ordered list of name and value pairs in which a name may occur several
 * times. Lookups and changes by name go through namesEqual, so the case rule sits in one place.
 * Adding keeps duplicates apart, setting leaves a single field, and reading a value joins them.
 */
#include "foundation/URLRequest.h"

#include "foundation/Strings.h"

#include <algorithm>

namespace fnd {

bool HTTPHeaders::namesEqual(std::string_view a, std::string_view b)
{
    return equalsIgnoringAsciiCase(a, b);
}

std::optional<std::string> HTTPHeaders::value(std::string_view name) const
{
    std::optional<std::string> joined;
    for (const auto& [fieldName, fieldValue] : m_fields) {
        if (!namesEqual(fieldName, name))
            continue;
        if (joined)
            joined->append(", ").append(fieldValue);
        else
            joined = fieldValue;
    }
    return joined;
}

bool HTTPHeaders::contains(std::string_view name) const
{
    return std::any_of(
        m_fields.begin(), m_fields.end(), [&](const Field& f) { return namesEqual(f.first, name); });
}

void HTTPHeaders::set(std::string name, std::string value)
{
    auto first = std::find_if(
        m_fields.begin(), m_fields.end(), [&](const Field& f) { return namesEqual(f.first, name); });
    if (first == m_fields.end()) {
        m_fields.emplace_back(std::move(name), std::move(value));
        return;
    }
    first->second = std::move(value);
    // Starts behind the first match, which keeps its place: with a:1, b:2, A:3, setting a to 9
    // leaves a:9, b:2.
    m_fields.erase(
        std::remove_if(first + 1, m_fields.end(), [&](const Field& f) { return namesEqual(f.first, name); }),
        m_fields.end());
}

void HTTPHeaders::add(std::string name, std::string value)
{
    m_fields.emplace_back(std::move(name), std::move(value));
}

void HTTPHeaders::remove(std::string_view name)
{
    std::erase_if(m_fields, [&](const Field& f) { return namesEqual(f.first, name); });
}

} // namespace fnd
