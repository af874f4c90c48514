#pragma once

// ContactData: the application's address-book layer above ABContact. It holds the one shared address-book
// handle, the cached list of every person as ABContact (in the book's order; the same list object for the
// whole run, refilled in place, so every holder sees a refresh), the case-insensitive prefix test, the
// phone-entry helpers and matchers, and the index letters of names: the first letter of a character's pinyin
// from a table made at build time, and the index letter the contact picker and the letter cache file a name
// under.
//
// Main thread, except searchResult(), pinyinFirstLetter(), indexLetterForName() and the records of a
// snapshot, which any thread may use: a worker walks contactsSnapshot() (taken on the main thread), never the
// cache itself, which a refresh refills.

#include "addressbook/AddressBook.h"
#include "contacts/ABContact.h"
#include "foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ContactData {
public:
    ContactData() = delete;

    using Contacts = std::vector<std::shared_ptr<ABContact>>;

    // The keys of a phone entry (a dictionary of texts; the label key is absent for a phone without one).
    static constexpr std::string_view KPhoneNameDicDefine = "KPhoneNameDicDefine";
    static constexpr std::string_view KPhoneNumberDicDefine = "KPhoneNumberDicDefine";
    static constexpr std::string_view KPhoneLabelDicDefine = "KPhoneLabelDicDefine";

    // --- The shared handle and the cache
    // ----------------------------------------------------------------------

    // The one handle (`addressBook`); made and replaced by the application delegate, released by
    // freeAddressBook().
    static const std::shared_ptr<ab::AddressBook>& addressBook();
    static void setAddressBook(std::shared_ptr<ab::AddressBook> book);
    static void freeAddressBook();

    // The contact cache: built on the first call, re-read from the address book when refresh is true.
    static Contacts& contactsArray(bool refresh);
    // Whether the cache's last build read the whole address book: false before any build, without a
    // handle, and when the database was missing or could not be read (the cache is then empty or partial).
    static bool contactsWereRead();
    // The cached contact with that id; none when the cache holds none (also when it was never built).
    static std::shared_ptr<ABContact> getContactWithRecoID(std::int32_t recordID);
    // A copy of the cache for a worker thread to walk.
    static Contacts contactsSnapshot();

    // Whether text begins with searchText, ignoring case (the first UTF-16 units compared with Unicode case
    // folding). False when either is none or the text is the shorter; an empty search text matches all.
    static bool searchResult(
        const std::optional<std::string>& text, const std::optional<std::string>& searchText);

    // --- Phones
    // ---------------------------------------------------------------------------------------------

    // One entry per phone: the contact's contactName, the number and label as stored.
    static fnd::Array getPhoneNumberAndPhoneLabelArray(const ABContact& contact);
    // The entry of the phone with that multi-value identifier (name: the composite name); none when the
    // record has no such phone.
    static std::optional<fnd::Array> getPhoneNumberAndPhoneLabelArrayFromABRecodID(
        const ABContact::Record& record, ab::MultiValueIdentifier identifier);
    static std::optional<std::string> getPhoneNumberFromDic(const fnd::Value& entry);
    static std::optional<std::string> getPhoneNameFromDic(const fnd::Value& entry);
    // The label as shown ("_$!<Mobile>!$_" is "移动电话"; a typed label shows as it is).
    static std::optional<std::string> getPhoneLabelFromDic(const fnd::Value& entry);
    static std::optional<std::string> getPhoneLabelName(const std::optional<std::string>& label);
    // Only the characters "0123456789", in order; none for an empty or missing text.
    static std::optional<std::string> getPhoneNumberFomat(const std::optional<std::string>& text);
    static bool doesStringContain(std::string_view text, std::string_view character);

    // Matchers over the cache (digits and shown labels as the two Dic readers give them).
    static fnd::Value hasContactsExistInAddressBookByPhone(const std::string& digits);
    static std::shared_ptr<ABContact> byNameToGetContact(const std::string& name);
    static std::shared_ptr<ABContact> byPhoneNumberAndLabelToGetContact(
        const std::string& digits, const std::string& label);
    static std::shared_ptr<ABContact> byPhoneNumberAndNameToGetContact(
        const std::string& name, const std::string& digits);
    static std::shared_ptr<ABContact> byPhoneNumberlToGetContact(
        const std::string& digits, const std::string& label);
    // The digits (wantNumber) or shown label of the matching phone of the matched contact; "" when no phone
    // matches; none when no contact does.
    static std::optional<std::string> equalContactByAddressBookContacts(const std::string& name,
        const std::string& digits, const std::string& label, bool wantNumber, bool byNameFirst);
    static std::optional<std::string> getContactsNameByPhoneNumberAndLabel(
        const std::string& digits, const std::string& label);

    // Only for a person this application made (ABContact::contact()); an existing person's phones and the
    // person itself are the user's. addPhone replaces the phones by the one number (main label), unsaved;
    // removeSelfFromAddressBook removes the person and saves.
    static bool addPhone(const std::shared_ptr<ABContact>& contact, const std::string& phone);
    static bool removeSelfFromAddressBook(const std::shared_ptr<ABContact>& contact, ab::Error* error);

    // --- Index letters
    // ----------------------------------------------------------------------------------------

    // The table's letter for U+4E00..U+9FA5, else the code unit's low eight bits as a signed character.
    static signed char pinyinFirstLetter(char16_t unit);
    // The letter a name is filed under: "Z" 曾, "X" 解, "Q" 仇, "P" 朴, "Z" 查, "N" 能, "Y" 乐, "S" 单
    // (family names read otherwise), else the upper-cased pinyin letter of the first character, a Latin
    // letter in upper case or a digit; "#" for anything else.
    static std::string indexLetterForName(std::string_view name);
    // "#" for a contact without a name, else the letter of its displayName.
    static std::string indexLetter(const ABContact& contact);

    // Forgets the handle and empties the cache (between tests).
    static void resetForTests();
};
