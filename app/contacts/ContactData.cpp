/*
 * Keeps one address-book handle and one list of contacts built from it, and answers lookups by
 * name, number, label or id by walking that list in order, so the first match wins. Most lookups
 * go through contactsArray(false), which fills the list on first use and afterwards returns it as
 * it stands until a refresh is asked for. Phones are compared through entries made afresh from the
 * record, with numbers reduced to digits and labels turned into their shown text. Adding a phone
 * or removing a person is limited to records created here. The index-letter functions at the end
 * use no shared state beyond a constant table.
 */
#include "contacts/ContactData.h"

#include "contacts/FirstLetters.h"
#include "foundation/ResetRegistry.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <utility>

// Tests start every case with this shared state as it first was.
static const fnd::RegisteredReset kSharedReset {
    fnd::ResetStage::Application, [] { ContactData::resetForTests(); }};

namespace {

std::shared_ptr<ab::AddressBook> s_addressBook;
ContactData::Contacts s_contacts;
// Set once a build has run, even one without a handle, so an empty list also counts as built.
bool s_built {false};
bool s_read {false};

using Key = std::string_view;

std::string key(Key k)
{
    return std::string(k);
}

// The label key is left out for a phone without a label, so an entry holds either two or three
// keys.
fnd::Value phoneEntry(
    const std::string& name, const fnd::Value& number, const std::optional<std::string>& label)
{
    fnd::Dictionary entry {{key(ContactData::KPhoneNameDicDefine), fnd::Value(name)},
        {key(ContactData::KPhoneNumberDicDefine), number}};
    if (label)
        entry.emplace(key(ContactData::KPhoneLabelDicDefine), *label);
    return entry;
}

std::optional<std::string> textAt(const fnd::Value& entry, Key k)
{
    return entry[k].textValue();
}

// Whether one of the contact's phones has these digits (and, when given, this shown label).
bool hasPhone(const ABContact& contact, const std::string& digits, const std::string* label)
{
    // Number and label have to match on the same phone. A phone whose stored text is empty has no
    // number to compare and equals no digits, not even "".
    for (const auto& entry : ContactData::getPhoneNumberAndPhoneLabelArray(contact))
        if (ContactData::getPhoneNumberFromDic(entry) == digits
            && (!label || ContactData::getPhoneLabelFromDic(entry) == *label))
            return true;
    return false;
}

} // namespace

// --- The shared handle and the cache
// -------------------------------------------------------------------------

const std::shared_ptr<ab::AddressBook>& ContactData::addressBook()
{
    return s_addressBook;
}

// The cached list is left alone, so contactsArray(false) goes on returning people of the earlier
// handle until someone refreshes.
void ContactData::setAddressBook(std::shared_ptr<ab::AddressBook> book)
{
    s_addressBook = std::move(book);
}

void ContactData::freeAddressBook()
{
    s_addressBook.reset();
}

ContactData::Contacts& ContactData::contactsArray(bool refresh)
{
    if (s_built && !refresh)
        return s_contacts;
    // After a refresh the list holds new ABContact objects, so selection flags, thumbnails and
    // other in-memory fields start empty again. Iterators and element references taken before it
    // must not be used afterwards.
    Contacts fresh;
    // Cleared first so that a build without a handle reports the book as unread.
    s_read = false;
    if (s_addressBook) {
        const auto people = s_addressBook->copyArrayOfAllPeople();
        s_read = s_addressBook->hasReadAllPeople();
        fresh.reserve(people.size());
        for (const auto& person : people)
            fresh.push_back(ABContact::contactWithRecord(person));
    }
    // The same list object, refilled: every holder of it sees the new contents.
    s_contacts.swap(fresh);
    s_built = true;
    return s_contacts;
}

bool ContactData::contactsWereRead()
{
    return s_built && s_read;
}

// Reads the list directly and never triggers a build, unlike the matchers further down.
std::shared_ptr<ABContact> ContactData::getContactWithRecoID(std::int32_t recordID)
{
    for (const auto& contact : s_contacts)
        if (contact->recordID() == recordID)
            return contact;
    return nullptr;
}

// Copies the pointers, not the contacts: the worker shares the objects with the cache and keeps
// them alive when a refresh drops them from the list.
ContactData::Contacts ContactData::contactsSnapshot()
{
    return contactsArray(false);
}

bool ContactData::searchResult(
    const std::optional<std::string>& text, const std::optional<std::string>& searchText)
{
    if (!text || !searchText)
        return false;
    const icu::UnicodeString whole = icu::UnicodeString::fromUTF8(*text);
    const icu::UnicodeString search = icu::UnicodeString::fromUTF8(*searchText);
    if (whole.length() < search.length())
        return false;
    // Only as many units of the text as the search has are compared: for "Anna" and "an", "An" is
    // folded and matches. The length test above keeps that range inside the text.
    return whole.caseCompare(0, search.length(), search, U_FOLD_CASE_DEFAULT) == 0;
}

// --- Phones ------------------------------------------------------------------------------------------------

fnd::Array ContactData::getPhoneNumberAndPhoneLabelArray(const ABContact& contact)
{
    fnd::Array entries;
    const auto phones = contact.record()->multiValue(ab::person::Phone);
    if (!phones)
        return entries;
    const std::string name = contact.contactName();
    for (std::size_t i = 0; i < phones->count(); ++i)
        entries.push_back(phoneEntry(name, phones->valueAt(i), phones->labelAt(i)));
    return entries;
}

// A null record, a record without phones and an unknown identifier all end in none; a hit gives a
// list of exactly one entry.
std::optional<fnd::Array> ContactData::getPhoneNumberAndPhoneLabelArrayFromABRecodID(
    const ABContact::Record& record, ab::MultiValueIdentifier identifier)
{
    // A picker names a phone by its identifier, which is no index once phones were edited.
    const auto phones = record ? record->multiValue(ab::person::Phone) : std::nullopt;
    const auto index = phones ? phones->indexForIdentifier(identifier) : std::nullopt;
    if (!index)
        return std::nullopt;
    return fnd::Array {phoneEntry(record->compositeName(), phones->valueAt(*index), phones->labelAt(*index))};
}

std::optional<std::string> ContactData::getPhoneNumberFromDic(const fnd::Value& entry)
{
    return getPhoneNumberFomat(textAt(entry, KPhoneNumberDicDefine));
}

std::optional<std::string> ContactData::getPhoneNameFromDic(const fnd::Value& entry)
{
    return textAt(entry, KPhoneNameDicDefine);
}

std::optional<std::string> ContactData::getPhoneLabelFromDic(const fnd::Value& entry)
{
    return getPhoneLabelName(textAt(entry, KPhoneLabelDicDefine));
}

// Matches the stored label exactly. A label outside the table is returned unchanged, and a missing
// one stays missing.
std::optional<std::string> ContactData::getPhoneLabelName(const std::optional<std::string>& label)
{
    static constexpr std::array<std::pair<std::string_view, const char*>, 8> names {{
        {ab::label::Mobile, "移动电话"},
        {ab::label::Home, "住宅"},
        {ab::label::Work, "工作"},
        {ab::label::Main, "主要"},
        {ab::label::HomeFAX, "住宅传真"},
        {ab::label::WorkFAX, "工作传真"},
        {ab::label::Pager, "传呼"},
        {ab::label::Other, "其它"},
    }};
    if (!label)
        return std::nullopt;
    for (const auto& [stored, shown] : names)
        if (*label == stored)
            return std::string(shown);
    return label;
}

// "+1 (23) 4-5" becomes "12345". Text without any digit, such as "abc", gives an empty string,
// which differs from the none given for empty text.
std::optional<std::string> ContactData::getPhoneNumberFomat(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return std::nullopt;
    std::string digits;
    for (char c : *text)
        if (c >= '0' && c <= '9')
            digits += c;
    return digits;
}

// Steps through the text one code point at a time and compares that code point's bytes with the
// whole of character, so a character argument made of several code points is never found.
bool ContactData::doesStringContain(std::string_view text, std::string_view character)
{
    if (text.empty() || character.empty())
        return false;
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(text.data(), i, length, c);
        if (text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)) == character)
            return true;
    }
    return false;
}

// Looks at the first phone of each contact only. The entry returned carries the digits asked for
// and the shown label, not the stored number and label.
fnd::Value ContactData::hasContactsExistInAddressBookByPhone(const std::string& digits)
{
    for (const auto& contact : contactsArray(false)) {
        const fnd::Array entries = getPhoneNumberAndPhoneLabelArray(*contact);
        if (entries.empty() || getPhoneNumberFromDic(entries[0]) != digits)
            continue;
        return phoneEntry(contact->contactName(), fnd::Value(digits), getPhoneLabelFromDic(entries[0]));
    }
    return {};
}

std::shared_ptr<ABContact> ContactData::byNameToGetContact(const std::string& name)
{
    for (const auto& contact : contactsArray(false))
        if (contact->contactName() == name)
            return contact;
    return nullptr;
}

std::shared_ptr<ABContact> ContactData::byPhoneNumberAndLabelToGetContact(
    const std::string& digits, const std::string& label)
{
    for (const auto& contact : contactsArray(false))
        if (hasPhone(*contact, digits, &label))
            return contact;
    return nullptr;
}

std::shared_ptr<ABContact> ContactData::byPhoneNumberAndNameToGetContact(
    const std::string& name, const std::string& digits)
{
    for (const auto& contact : contactsArray(false))
        if (contact->contactName() == name && hasPhone(*contact, digits, nullptr))
            return contact;
    return nullptr;
}

// Matches on digits alone, under any label, but only when the caller passes the label "未知".
std::shared_ptr<ABContact> ContactData::byPhoneNumberlToGetContact(
    const std::string& digits, const std::string& label)
{
    if (label != "未知")
        return nullptr;
    for (const auto& contact : contactsArray(false))
        if (hasPhone(*contact, digits, nullptr))
            return contact;
    return nullptr;
}

// Tries the matchers from one to the next until a contact is found. With byNameFirst, a contact of
// that name ends the search even if it does not have the number.
std::optional<std::string> ContactData::equalContactByAddressBookContacts(const std::string& name,
    const std::string& digits, const std::string& label, bool wantNumber, bool byNameFirst)
{
    std::shared_ptr<ABContact> contact;
    if (byNameFirst)
        contact = byNameToGetContact(name);
    if (!contact)
        contact = byPhoneNumberAndLabelToGetContact(digits, label);
    if (!contact)
        contact = byPhoneNumberAndNameToGetContact(name, digits);
    if (!contact && label == "未知")
        contact = byPhoneNumberlToGetContact(digits, label);
    if (!contact)
        return std::nullopt;
    const fnd::Array entries = getPhoneNumberAndPhoneLabelArray(*contact);
    auto answer = [&](const fnd::Value& entry) {
        // A missing number or label becomes "", because none is reserved for "no contact found".
        return (wantNumber ? getPhoneNumberFromDic(entry) : getPhoneLabelFromDic(entry)).value_or("");
    };
    // A sole phone answers without being compared: a contact found by name whose only number is
    // "123" gives "123" even when "555" was asked for.
    if (entries.size() == 1)
        return answer(entries[0]);
    for (const auto& entry : entries)
        if (getPhoneNumberFromDic(entry) == digits && getPhoneLabelFromDic(entry) == label)
            return answer(entry);
    return std::string();
}

std::optional<std::string> ContactData::getContactsNameByPhoneNumberAndLabel(
    const std::string& digits, const std::string& label)
{
    const auto contact = byPhoneNumberAndLabelToGetContact(digits, label);
    return contact ? std::optional<std::string>(contact->contactName()) : std::nullopt;
}

bool ContactData::addPhone(const std::shared_ptr<ABContact>& contact, const std::string& phone)
{
    if (!contact || !contact->record()->createdHere())
        return false;
    ab::MultiValue phones(ab::MultiStringPropertyType);
    // The list starts empty and setMulti stores it as the whole phone property, so earlier phones
    // of the contact are replaced.
    phones.add(phone, std::string(ab::label::Main));
    return contact->setMulti(phones, ab::person::Phone);
}

bool ContactData::removeSelfFromAddressBook(const std::shared_ptr<ABContact>& contact, ab::Error* error)
{
    if (!contact || !s_addressBook || !contact->record()->createdHere()) {
        if (error)
            *error = ab::Error {
                ab::Error::Code::InvalidRecord, "only a person made by this application is removed"};
        return false;
    }
    // Saving is attempted only if the removal succeeded. The cached list is not touched, so a
    // contact in it stays there until the next refresh.
    return s_addressBook->removeRecord(contact->record(), error) && s_addressBook->save(error);
}

// --- Index letters
// -------------------------------------------------------------------------------------------

signed char ContactData::pinyinFirstLetter(char16_t unit)
{
    // The subtraction is unsigned, so a unit below the base wraps to a huge number and the single
    // comparison below rejects both ends of the range.
    const auto index = static_cast<std::uint32_t>(unit) - FirstLetterBase;
    if (index < FirstLetterCount)
        return static_cast<signed char>(firstLetterArray[index]);
    return static_cast<signed char>(unit & 0xFF);
}

// The family-name table is consulted before the pinyin table, so its letter wins for those
// characters.
std::string ContactData::indexLetterForName(std::string_view name)
{
    // Family names whose common reading is not the one a name is read with, in the order they are tested.
    static constexpr std::array<std::pair<char16_t, char>, 8> families {{
        {u'曾', 'Z'},
        {u'解', 'X'},
        {u'仇', 'Q'},
        {u'朴', 'P'},
        {u'查', 'Z'},
        {u'能', 'N'},
        {u'乐', 'Y'},
        {u'单', 'S'},
    }};
    if (name.empty())
        return "#";
    // Case folding leaves ideographs as they are, so comparing the first unit is the prefix test.
    std::int32_t i = 0;
    UChar32 c32 = 0;
    U8_NEXT(name.data(), i, static_cast<std::int32_t>(name.size()), c32);
    // U8_NEXT gives a negative value for malformed UTF-8, and a code point above 0xFFFF does not
    // fit the single unit used from here on.
    if (c32 < 0 || c32 > 0xFFFF)
        return "#";
    const auto first = static_cast<char16_t>(c32);
    for (const auto& [character, letter] : families)
        if (first == character)
            return std::string(1, letter);
    // Without this test U+0141 would be cut to its low byte 0x41 and filed under "A"; it gets "#"
    // instead. ASCII passes, since its low byte is the character itself.
    const bool inTable = static_cast<std::uint32_t>(first) - FirstLetterBase < FirstLetterCount;
    if (!inTable && first >= 0x80)
        return "#"; // the low eight bits of another character name no letter
    const char c = static_cast<char>(pinyinFirstLetter(first));
    if (c >= 'a' && c <= 'z')
        return std::string(1, static_cast<char>(c - 'a' + 'A'));
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return std::string(1, c);
    return "#";
}

// As contactName puts the family name first, that name decides the letter when present; a contact
// with only an organisation is filed under the organisation.
std::string ContactData::indexLetter(const ABContact& contact)
{
    // A contact with a name shows that name (its displayName is its contactName).
    const std::string name = contact.contactName();
    return name.empty() ? "#" : indexLetterForName(name);
}

// Clears both flags along with the list, so the next contactsArray call builds again from whatever
// handle is set by then.
void ContactData::resetForTests()
{
    s_addressBook.reset();
    s_contacts.clear();
    s_built = false;
    s_read = false;
}
