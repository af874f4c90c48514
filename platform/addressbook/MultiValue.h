#pragma once

// ab::MultiValue: the values of one multi-valued property (a person's phones, e-mails, addresses ...), each
// with an optional label and an identifier that stays with the value while it exists, so a picker can name a
// value that later edits move to another index. A plain value: reading a property gives a copy, changing it
// means setting the changed copy back on the person.

#include "addressbook/Properties.h"
#include "foundation/Value.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ab {

namespace detail {
class Store;
} // namespace detail

class MultiValue {
public:
    explicit MultiValue(PropertyType type = MultiStringPropertyType);

    PropertyType type() const { return m_type; }
    std::size_t count() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }

    // Out of range: null, none and InvalidMultiValueIdentifier.
    const fnd::Value& valueAt(std::size_t index) const;
    std::optional<std::string> labelAt(std::size_t index) const;
    MultiValueIdentifier identifierAt(std::size_t index) const;
    std::optional<std::size_t> indexForIdentifier(MultiValueIdentifier identifier) const;
    fnd::Array values() const;

    // Whether a value fits this multi-value's type (texts, integers, numbers, dates or dictionaries of
    // texts).
    bool accepts(const fnd::Value& value) const;
    // Appends a value; its identifier, or InvalidMultiValueIdentifier when the value does not fit.
    MultiValueIdentifier add(fnd::Value value, std::optional<std::string> label = std::nullopt);
    bool replaceValueAt(std::size_t index, fnd::Value value);
    bool replaceLabelAt(std::size_t index, std::optional<std::string> label);
    bool removeAt(std::size_t index);

    friend bool operator==(const MultiValue&, const MultiValue&) = default;

private:
    friend class detail::Store;
    struct Entry {
        MultiValueIdentifier identifier {InvalidMultiValueIdentifier};
        std::optional<std::string> label;
        fnd::Value value;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    // A value read back from the database, with the identifier it was stored under.
    void appendStored(MultiValueIdentifier identifier, std::optional<std::string> label, fnd::Value value);

    PropertyType m_type;
    std::vector<Entry> m_entries;
    MultiValueIdentifier m_nextIdentifier {0};
};

} // namespace ab
