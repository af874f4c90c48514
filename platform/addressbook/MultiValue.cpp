/*
 * Keeps a typed list of values whose entries carry a label and a number that survives edits around
 * them. Values from callers pass the type check before they are stored, while database rows come
 * in by a separate path that skips the check and keeps their old numbers. Both paths push one
 * counter forward, which keeps new identifiers apart from stored ones. Reads outside the list give
 * an empty answer instead of failing.
 */
#include "addressbook/MultiValue.h"

#include <algorithm>

namespace ab {

// A single-valued type falls back to the string list: StringPropertyType is 1, 1 & 256 is 0, so
// the type becomes 257.
MultiValue::MultiValue(PropertyType type)
    : m_type(isMultiValueType(type) ? type : MultiStringPropertyType)
{
}

const fnd::Value& MultiValue::valueAt(std::size_t index) const
{
    return index < m_entries.size() ? m_entries[index].value : fnd::Value::null();
}

std::optional<std::string> MultiValue::labelAt(std::size_t index) const
{
    return index < m_entries.size() ? m_entries[index].label : std::nullopt;
}

MultiValueIdentifier MultiValue::identifierAt(std::size_t index) const
{
    return index < m_entries.size() ? m_entries[index].identifier : InvalidMultiValueIdentifier;
}

std::optional<std::size_t> MultiValue::indexForIdentifier(MultiValueIdentifier identifier) const
{
    const auto it = std::find_if(
        m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.identifier == identifier; });
    // An entry could have been stored under -1, so the invalid identifier is refused even when the
    // search finds it.
    if (identifier == InvalidMultiValueIdentifier || it == m_entries.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - m_entries.begin());
}

fnd::Array MultiValue::values() const
{
    fnd::Array values;
    values.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        values.push_back(entry.value);
    return values;
}

bool MultiValue::accepts(const fnd::Value& value) const
{
    switch (m_type) {
    case MultiStringPropertyType:
        return value.isString();
    case MultiIntegerPropertyType:
        return value.isInteger();
    case MultiRealPropertyType:
        // An integer is kept as it came, so a reader of a real list can meet both kinds.
        return value.isInteger() || value.isReal();
    case MultiDateTimePropertyType:
        return value.isDate();
    case MultiDictionaryPropertyType:
        // An empty dictionary passes, since there is no item to fail the test.
        return value.isDictionary()
            && std::all_of(value.dictionary().begin(), value.dictionary().end(),
                [](const auto& item) { return item.second.isString(); });
    default:
        return false;
    }
}

MultiValueIdentifier MultiValue::add(fnd::Value value, std::optional<std::string> label)
{
    if (!accepts(value))
        return InvalidMultiValueIdentifier;
    // Taken after the check, so a refused value uses up no number; the first value of a new list
    // gets 0.
    const MultiValueIdentifier identifier = m_nextIdentifier++;
    m_entries.push_back({identifier, std::move(label), std::move(value)});
    return identifier;
}

bool MultiValue::replaceValueAt(std::size_t index, fnd::Value value)
{
    if (index >= m_entries.size() || !accepts(value))
        return false;
    m_entries[index].value = std::move(value);
    return true;
}

bool MultiValue::replaceLabelAt(std::size_t index, std::optional<std::string> label)
{
    if (index >= m_entries.size())
        return false;
    m_entries[index].label = std::move(label);
    return true;
}

bool MultiValue::removeAt(std::size_t index)
{
    if (index >= m_entries.size())
        return false;
    // The counter is not lowered: after adding 0, 1 and 2 and removing 2, the next value gets 3.
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

void MultiValue::appendStored(
    MultiValueIdentifier identifier, std::optional<std::string> label, fnd::Value value)
{
    m_entries.push_back({identifier, std::move(label), std::move(value)});
    // Rows may come in any order: after identifiers 4 and 2 the counter is 5 both times.
    m_nextIdentifier = std::max(m_nextIdentifier, identifier + 1);
}

} // namespace ab
