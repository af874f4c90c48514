#pragma once

// The vocabulary of the address book: record ids, the person properties with their value types, the
// system's label texts and the keys of address and instant-message values. Property numbers are the ones
// the database stores; the phones are property 3. Property 16 holds each person's own call ringtone and
// text tone: the system reads those rows, the address book leaves them alone, so it is not a property here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ab {

using RecordID = std::int32_t;
inline constexpr RecordID InvalidRecordID = -1;

using MultiValueIdentifier = std::int32_t;
inline constexpr MultiValueIdentifier InvalidMultiValueIdentifier = -1;

enum class RecordType : std::uint32_t { Person = 0, Group = 1 };

using Property = std::int32_t;

// A property's value type; the multi-valued kinds are the single kind plus 256.
enum PropertyType : std::uint32_t {
    InvalidPropertyType = 0,
    StringPropertyType = 1,
    IntegerPropertyType = 2,
    RealPropertyType = 3,
    DateTimePropertyType = 4,
    DictionaryPropertyType = 5,
    MultiStringPropertyType = 257,
    MultiIntegerPropertyType = 258,
    MultiRealPropertyType = 259,
    MultiDateTimePropertyType = 260,
    MultiDictionaryPropertyType = 261,
};
inline constexpr std::uint32_t MultiValueMask = 256;

namespace person {
inline constexpr Property FirstName = 0;
inline constexpr Property LastName = 1;
inline constexpr Property MiddleName = 2;
inline constexpr Property Phone = 3;
inline constexpr Property Email = 4;
inline constexpr Property Address = 5;
inline constexpr Property Prefix = 6;
inline constexpr Property Suffix = 7;
inline constexpr Property Nickname = 8;
inline constexpr Property FirstNamePhonetic = 9;
inline constexpr Property LastNamePhonetic = 10;
inline constexpr Property MiddleNamePhonetic = 11;
inline constexpr Property Organization = 12;
inline constexpr Property JobTitle = 13;
inline constexpr Property Department = 14;
inline constexpr Property Birthday = 15;
inline constexpr Property Note = 17;
inline constexpr Property CreationDate = 18;
inline constexpr Property ModificationDate = 19;
inline constexpr Property Kind = 20;
inline constexpr Property Date = 21;
inline constexpr Property InstantMessage = 22;
inline constexpr Property URL = 23;
inline constexpr Property RelatedNames = 24;

// Values of Kind.
inline constexpr std::int64_t KindPerson = 0;
inline constexpr std::int64_t KindOrganization = 1;
} // namespace person

// The value type of a person property; InvalidPropertyType for anything else.
PropertyType propertyType(Property property);
constexpr bool isMultiValueType(PropertyType type)
{
    return (type & MultiValueMask) != 0;
}
// The name the phone shows for a property ("名字", "电话" ...); none for anything else.
std::optional<std::string> localizedPropertyName(Property property);

// The system's labels, as stored.
namespace label {
inline constexpr std::string_view Mobile = "_$!<Mobile>!$_";
inline constexpr std::string_view IPhone = "iPhone";
inline constexpr std::string_view Home = "_$!<Home>!$_";
inline constexpr std::string_view Work = "_$!<Work>!$_";
inline constexpr std::string_view Main = "_$!<Main>!$_";
inline constexpr std::string_view HomeFAX = "_$!<HomeFAX>!$_";
inline constexpr std::string_view WorkFAX = "_$!<WorkFAX>!$_";
inline constexpr std::string_view Pager = "_$!<Pager>!$_";
inline constexpr std::string_view Other = "_$!<Other>!$_";
inline constexpr std::string_view HomePage = "_$!<HomePage>!$_";
inline constexpr std::string_view Anniversary = "_$!<Anniversary>!$_";
} // namespace label

// Keys of an address value (a dictionary of texts).
namespace address {
inline constexpr std::string_view Street = "Street";
inline constexpr std::string_view City = "City";
inline constexpr std::string_view State = "State";
inline constexpr std::string_view ZIP = "ZIP";
inline constexpr std::string_view Country = "Country";
inline constexpr std::string_view CountryCode = "CountryCode";
} // namespace address

// Keys of an instant-message value.
namespace instantMessage {
inline constexpr std::string_view Service = "service";
inline constexpr std::string_view Username = "username";
} // namespace instantMessage

} // namespace ab
