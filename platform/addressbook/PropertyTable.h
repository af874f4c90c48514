#pragma once

// The person properties as the database keeps them: the type of each, the ABPerson column of a
// single-valued one and the name the phone shows. Shared by the property helpers and the address book.

#include "addressbook/Properties.h"

#include <span>
#include <string_view>

namespace ab::detail {

struct PropertyInfo {
    Property property;
    PropertyType type;
    std::string_view column; // empty for a multi-valued property
    std::string_view localizedName;
};

std::span<const PropertyInfo> properties();
const PropertyInfo* findProperty(Property property);
// The single-valued properties, in the order of their columns in the person queries.
std::span<const PropertyInfo> singleValuedProperties();

} // namespace ab::detail
