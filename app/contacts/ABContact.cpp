/*
 * One address book record is wrapped here, and reads and writes go directly to it with no cached
 * copy. Single values are checked for their type before they are returned; multi-value properties
 * are split into parallel arrays of values and labels, or paired as dictionaries with the keys
 * "value" and "label". The write side takes dictionaries of that same shape and builds a
 * multi-value from them, so a list can be read, edited and stored back. Static helpers describe
 * property types and build the dictionaries for addresses and instant-message accounts.
 */
#include "contacts/ABContact.h"

#include "addressbook/AddressBook.h"
#include "contacts/ContactData.h"
#include "foundation/Strings.h"
#include "ui/Image.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

namespace person = ab::person;

struct PropertyName {
    ab::Property property;
    const char* name;
};

// Fixed English names for propertyString, independent of the localized names the address book
// gives. The array size is spelled out, so a new entry needs the count raised too.
constexpr std::array<PropertyName, 24> propertyNames {{
    {person::FirstName, "First Name"},
    {person::LastName, "Last Name"},
    {person::MiddleName, "Middle Name"},
    {person::Prefix, "Prefix"},
    {person::Suffix, "Suffix"},
    {person::Nickname, "Nickname"},
    {person::FirstNamePhonetic, "Phonetic First Name"},
    {person::LastNamePhonetic, "Phonetic Last Name"},
    {person::MiddleNamePhonetic, "Phonetic Middle Name"},
    {person::Organization, "Organization"},
    {person::JobTitle, "Job Title"},
    {person::Department, "Department"},
    {person::Email, "Email"},
    {person::Birthday, "Birthday"},
    {person::Note, "Note"},
    {person::CreationDate, "Creation Date"},
    {person::ModificationDate, "Modification Date"},
    {person::Address, "Address"},
    {person::Date, "Date"},
    {person::Kind, "Kind"},
    {person::Phone, "Phone"},
    {person::InstantMessage, "Instant Message"},
    {person::URL, "URL"},
    {person::RelatedNames, "Related Name"},
}};

// propertyIsMultivalue treats whatever is absent from this list as multi-valued, so a new
// single-valued property must be added here. Of the 24 named properties, the seven left out are
// email, address, date, phone, instant message, URL and related names.
constexpr std::array<ab::Property, 17> singleValued {person::FirstName, person::LastName, person::MiddleName,
    person::Prefix, person::Suffix, person::Nickname, person::FirstNamePhonetic, person::LastNamePhonetic,
    person::MiddleNamePhonetic, person::Organization, person::JobTitle, person::Department, person::Birthday,
    person::Note, person::CreationDate, person::ModificationDate, person::Kind};

// The space goes in front of a value only once there is text, so the result has no leading
// separator from the joining: "a" and "b" give "a b", and an empty array gives an empty string.
std::string joined(const fnd::Array& values)
{
    std::string text;
    for (const auto& value : values)
        text += (text.empty() ? "" : " ") + value.stringValue();
    return text;
}

} // namespace

ABContact::ABContact(Token, Record record)
    : m_record(std::move(record))
{
}

std::shared_ptr<ABContact> ABContact::contactWithRecord(Record record)
{
    // The members use m_record without testing it, so a null record has to be stopped here, before
    // an object exists.
    if (!record)
        return nullptr;
    return std::make_shared<ABContact>(Token {}, std::move(record));
}

std::shared_ptr<ABContact> ABContact::contactWithRecordID(ab::RecordID recordID)
{
    const auto& book = ContactData::addressBook();
    // Null when there is no address book; a null record from the lookup also ends as null, through
    // contactWithRecord.
    return book ? contactWithRecord(book->personWithRecordID(recordID)) : nullptr;
}

std::shared_ptr<ABContact> ABContact::contact()
{
    // Wraps a newly created person; nothing here adds it to the address book.
    return contactWithRecord(ab::Person::create());
}

// --- Names -------------------------------------------------------------------------------------------------

std::string ABContact::contactName() const
{
    // The family name comes first: last "Li" and first "Wei" give "Li Wei". With only a first name
    // the text starts as " Wei", and the trim at the end removes that space. A contact with just
    // an organization is named by it.
    const auto first = firstname();
    const auto last = lastname();
    std::string name;
    if (first || last) {
        if (last)
            name += *last;
        if (first)
            name += " " + *first;
    }
    if (const auto org = organization())
        name += *org;
    return fnd::trimWhitespaceAndNewlines(name);
}

std::string ABContact::displayName() const
{
    // Falls back in order: the built name, then the first phone number, then a fixed text for an
    // unknown contact, so a list row has something to show.
    std::string name = contactName();
    if (!name.empty())
        return name;
    const auto phones = m_record->multiValue(person::Phone);
    if (phones && !phones->empty())
        return phones->valueAt(0).stringValue();
    return "未知";
}

bool ABContact::noName() const
{
    // An organization counts as a name here, a phone number does not, so a contact can have no
    // name while displayName still returns its number.
    return contactName().empty();
}

// --- Reads -------------------------------------------------------------------------------------------------

ab::RecordID ABContact::recordID() const
{
    return m_record->recordID();
}

std::uint32_t ABContact::recordType() const
{
    return static_cast<std::uint32_t>(m_record->recordType());
}

bool ABContact::isPerson() const
{
    return m_record->recordType() == ab::RecordType::Person;
}

std::optional<std::string> ABContact::getRecordString(ab::Property property) const
{
    // A value of another type is reported as absent, not converted; getRecordDate applies the same
    // rule to dates.
    const fnd::Value value = m_record->value(property);
    return value.isString() ? std::optional<std::string>(value.string()) : std::nullopt;
}

std::optional<std::string> ABContact::compositeName() const
{
    std::string name = m_record->compositeName();
    // The record's empty composite name becomes nullopt, so callers have one way to test for a
    // missing name.
    return name.empty() ? std::nullopt : std::optional<std::string>(std::move(name));
}

std::optional<fnd::Date> ABContact::getRecordDate(ab::Property property) const
{
    const fnd::Value value = m_record->value(property);
    return value.isDate() ? std::optional<fnd::Date>(value.date()) : std::nullopt;
}

fnd::Array ABContact::arrayForProperty(ab::Property property) const
{
    return arrayForProperty(property, m_record);
}

fnd::Array ABContact::labelsForProperty(ab::Property property) const
{
    fnd::Array labels;
    if (const auto values = m_record->multiValue(property))
        for (std::size_t i = 0; i < values->count(); ++i)
            labels.push_back(values->labelAt(i) ? fnd::Value(*values->labelAt(i)) : fnd::Value());
    return labels;
}

std::string ABContact::phonenumbers() const
{
    return joined(phoneArray());
}

std::string ABContact::emailaddresses() const
{
    return joined(emailArray());
}

std::string ABContact::urls() const
{
    return joined(urlArray());
}

fnd::Array ABContact::dictionaryArrayForProperty(ab::Property property) const
{
    // Values and labels come from two separate reads of the record, so the pairing stops at the
    // shorter list instead of assuming equal lengths.
    const fnd::Array values = arrayForProperty(property);
    const fnd::Array labels = labelsForProperty(property);
    fnd::Array dictionaries;
    for (std::size_t i = 0; i < std::min(values.size(), labels.size()); ++i)
        dictionaries.push_back(dictionaryWithValue(values[i], labels[i].textValue()));
    return dictionaries;
}

std::shared_ptr<ui::Image> ABContact::image() const
{
    // Asks for the thumbnail format, not the full picture, and decodes it again on each call; null
    // when the record has no picture data.
    const auto bytes = m_record->imageData(ab::ImageFormat::Thumbnail);
    return bytes ? ui::Image::fromData(*bytes) : nullptr;
}

// --- Writes ------------------------------------------------------------------------------------------------

bool ABContact::setString(std::optional<std::string> text, ab::Property property)
{
    // Absent text is passed to the record as a null value, which is distinct from an empty string;
    // setDate does the same for an absent date.
    return m_record->setValue(property, text ? fnd::Value(std::move(*text)) : fnd::Value());
}

bool ABContact::setDate(std::optional<fnd::Date> date, ab::Property property)
{
    return m_record->setValue(property, date ? fnd::Value(*date) : fnd::Value());
}

bool ABContact::setMulti(const ab::MultiValue& values, ab::Property property)
{
    return m_record->setMultiValue(property, values);
}

ab::MultiValue ABContact::createMultiValueFromArray(const fnd::Array& dictionaries, ab::PropertyType type)
{
    ab::MultiValue values(type);
    // Reads the keys that dictionaryWithValue writes, and keeps the order of the array.
    for (const auto& dictionary : dictionaries)
        values.add(dictionary["value"], dictionary["label"].textValue());
    return values;
}

bool ABContact::setDictionaries(const fnd::Array& dictionaries, ab::Property property)
{
    // The multi-value is created with the property's own type, so the caller supplies only the
    // entries. The whole list is handed over at once: to add one entry, read the existing ones
    // first and pass them along.
    return setMulti(createMultiValueFromArray(dictionaries, ab::propertyType(property)), property);
}

void ABContact::setImage(const std::shared_ptr<ui::Image>& image)
{
    // A null image means removal, and the record is touched only if it has a picture. When a given
    // image cannot be encoded as PNG, the present picture stays as it is.
    if (!image) {
        if (m_record->hasImageData())
            m_record->removeImageData();
        return;
    }
    if (auto png = image->pngData())
        m_record->setImageData(std::move(*png));
}

// --- Class helpers -----------------------------------------------------------------------------------------

std::optional<std::string> ABContact::localizedPropertyName(ab::Property property)
{
    return ab::localizedPropertyName(property);
}

ab::PropertyType ABContact::propertyType(ab::Property property)
{
    return ab::propertyType(property);
}

std::string ABContact::propertyTypeString(std::uint32_t type)
{
    // Takes the raw number, so values outside the known types are possible and end in the default
    // text.
    switch (type) {
    case ab::StringPropertyType:
        return "String";
    case ab::IntegerPropertyType:
        return "Integer";
    case ab::RealPropertyType:
        return "Float";
    case ab::DateTimePropertyType:
        return "Date";
    case ab::DictionaryPropertyType:
        return "Dictionary";
    case ab::MultiStringPropertyType:
        return "Multi String";
    case ab::MultiIntegerPropertyType:
        return "Multi Integer";
    case ab::MultiRealPropertyType:
        return "Multi Float";
    case ab::MultiDateTimePropertyType:
        return "Multi Date";
    case ab::MultiDictionaryPropertyType:
        return "Multi Dictionary";
    default:
        return "Invalid Property";
    }
}

std::optional<std::string> ABContact::propertyString(ab::Property property)
{
    // A linear search through the table; a property without an entry gives nullopt, not an empty
    // name.
    for (const auto& entry : propertyNames)
        if (entry.property == property)
            return entry.name;
    return std::nullopt;
}

bool ABContact::propertyIsMultivalue(ab::Property property)
{
    // Decided by the list above and not by the address book's type, so a property unknown to this
    // code counts as multi-valued.
    return std::find(singleValued.begin(), singleValued.end(), property) == singleValued.end();
}

fnd::Array ABContact::arrayForProperty(ab::Property property, const Record& record)
{
    // A null record and a property without values both give an empty array, so callers can loop
    // over the result without a test.
    const auto values = record ? record->multiValue(property) : std::nullopt;
    return values ? values->values() : fnd::Array {};
}

fnd::Value ABContact::objectForProperty(ab::Property property, const Record& record)
{
    if (!record)
        return {};
    // The property's type decides the shape of the answer: an array of the values, without their
    // labels, for a multi-value, and the plain value otherwise. A null result means there is no
    // record or no multi-value.
    if (ab::isMultiValueType(ab::propertyType(property))) {
        const auto values = record->multiValue(property);
        return values ? fnd::Value(values->values()) : fnd::Value();
    }
    return record->value(property);
}

fnd::Value ABContact::dictionaryWithValue(std::optional<fnd::Value> value, std::optional<std::string> label)
{
    fnd::Dictionary dictionary;
    // A null value is treated like an absent one and its key is left out, so the dictionary can
    // hold just a label or be empty.
    if (value && !value->isNull())
        dictionary.emplace("value", std::move(*value));
    if (label)
        dictionary.emplace("label", std::move(*label));
    return dictionary;
}

fnd::Value ABContact::addressWithStreet(std::optional<std::string> street, std::optional<std::string> city,
    std::optional<std::string> state, std::optional<std::string> zip, std::optional<std::string> country,
    std::optional<std::string> code)
{
    fnd::Dictionary address;
    // The table points at the by-value parameters, so each text can be moved into the dictionary
    // instead of copied. Only absent parts are skipped; an empty string still gets its key.
    const std::pair<std::string_view, std::optional<std::string>*> parts[]
        = {{ab::address::Street, &street}, {ab::address::City, &city}, {ab::address::State, &state},
            {ab::address::ZIP, &zip}, {ab::address::Country, &country}, {ab::address::CountryCode, &code}};
    for (const auto& [key, part] : parts)
        if (*part)
            address.emplace(std::string(key), std::move(**part));
    return address;
}

fnd::Value ABContact::smsWithService(std::optional<std::string> service, std::optional<std::string> user)
{
    // Service and user name are independent: either may be missing, and with neither the result is
    // an empty dictionary, not a null value.
    fnd::Dictionary sms;
    if (service)
        sms.emplace(std::string(ab::instantMessage::Service), std::move(*service));
    if (user)
        sms.emplace(std::string(ab::instantMessage::Username), std::move(*user));
    return sms;
}
