/*
 * Describes the person properties in one constant table and answers lookups by searching it from
 * the front. Type and display name both go through the same search, so an unknown number gets an
 * empty answer from each. The single-valued rows stand at the head, which lets a plain subspan
 * serve for them. The table lives as long as the program, so the pointers and spans given out stay
 * valid.
 */
#include "addressbook/Properties.h"

#include "addressbook/PropertyTable.h"

#include <algorithm>
#include <array>

namespace ab {

namespace detail {

namespace {

// Single-valued properties first: singleValuedProperties() is the leading part of this table.
constexpr std::array<PropertyInfo, 24> table {{
    {person::FirstName, StringPropertyType, "First", "名字"},
    {person::LastName, StringPropertyType, "Last", "姓氏"},
    {person::MiddleName, StringPropertyType, "Middle", "中间名"},
    {person::FirstNamePhonetic, StringPropertyType, "FirstPhonetic", "名字拼音或音标"},
    {person::MiddleNamePhonetic, StringPropertyType, "MiddlePhonetic", "中间名拼音或音标"},
    {person::LastNamePhonetic, StringPropertyType, "LastPhonetic", "姓氏拼音或音标"},
    {person::Organization, StringPropertyType, "Organization", "公司"},
    {person::Department, StringPropertyType, "Department", "部门"},
    {person::Note, StringPropertyType, "Note", "备忘录"},
    {person::Kind, IntegerPropertyType, "Kind", "类型"},
    {person::Birthday, DateTimePropertyType, "Birthday", "生日"},
    {person::JobTitle, StringPropertyType, "JobTitle", "职位"},
    {person::Nickname, StringPropertyType, "Nickname", "昵称"},
    {person::Prefix, StringPropertyType, "Prefix", "前缀"},
    {person::Suffix, StringPropertyType, "Suffix", "后缀"},
    {person::CreationDate, DateTimePropertyType, "CreationDate", "创建日期"},
    {person::ModificationDate, DateTimePropertyType, "ModificationDate", "修改日期"},
    {person::Phone, MultiStringPropertyType, "", "电话"},
    {person::Email, MultiStringPropertyType, "", "电子邮件"},
    {person::Address, MultiDictionaryPropertyType, "", "地址"},
    {person::Date, MultiDateTimePropertyType, "", "日期"},
    {person::InstantMessage, MultiDictionaryPropertyType, "", "即时信息"},
    {person::URL, MultiStringPropertyType, "", "URL"},
    {person::RelatedNames, MultiStringPropertyType, "", "关联人"},
}};
// 17 single-valued rows and 7 multi-valued ones make the 24 of the table. A new single-valued
// property goes before Phone and raises both numbers.
constexpr std::size_t singleCount = 17;
// Stops the build when a row of the head has no column or a multi-valued type; the rows behind the
// head are not looked at.
static_assert(std::all_of(table.begin(), table.begin() + singleCount,
    [](const PropertyInfo& p) { return !p.column.empty() && !isMultiValueType(p.type); }));

} // namespace

std::span<const PropertyInfo> properties()
{
    return table;
}

std::span<const PropertyInfo> singleValuedProperties()
{
    // A row's place here is its place among the query columns, so inserting a row shifts those
    // after it by one.
    return std::span(table).first(singleCount);
}

// The index in the table is not the property number: Prefix is 6 but stands at index 13, so the
// rows are searched. Number 16 has no row and gives null.
const PropertyInfo* findProperty(Property property)
{
    const auto it = std::find_if(
        table.begin(), table.end(), [&](const PropertyInfo& p) { return p.property == property; });
    return it == table.end() ? nullptr : &*it;
}

} // namespace detail

PropertyType propertyType(Property property)
{
    const auto* info = detail::findProperty(property);
    return info ? info->type : InvalidPropertyType;
}

std::optional<std::string> localizedPropertyName(Property property)
{
    const auto* info = detail::findProperty(property);
    return info ? std::optional<std::string>(info->localizedName) : std::nullopt;
}

} // namespace ab
