#pragma once

// ABContact: the application's object for one person of the address book. It reads and writes the person's
// record live (nothing read is kept here, so a change made through one contact is seen at once by every
// contact over the same record), owns the name rules every page shows and sorts people by (contactName,
// displayName, noName), and carries what the pages keep beside a person in memory: the selection flag, a
// thumbnail, an index-letter text and a phone-number text.
//
// Writes change the record in memory only; the caller saves through the shared address book
// (ContactData::addressBook()). The in-memory fields belong to the main thread; the record may be read from
// any thread.

#include "addressbook/MultiValue.h"
#include "addressbook/Person.h"
#include "addressbook/Properties.h"
#include "foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Image;
}

class ABContact {
    struct Token { };

public:
    using Record = std::shared_ptr<ab::Person>;

    // A new contact holding the record.
    static std::shared_ptr<ABContact> contactWithRecord(Record record);
    // The person with that id in the shared address book; none when nobody has it.
    static std::shared_ptr<ABContact> contactWithRecordID(ab::RecordID recordID);
    // A new person in no address book.
    static std::shared_ptr<ABContact> contact();

    ABContact(Token, Record record);

    const Record& record() const { return m_record; }

    // --- Names
    // ----------------------------------------------------------------------------------------------

    // Family name, a blank and given name (each when present), then the organisation glued on, trimmed.
    std::string contactName() const;
    // contactName, else the first phone number as stored, else "未知".
    std::string displayName() const;
    bool noName() const;

    // --- Reads
    // ----------------------------------------------------------------------------------------------

    ab::RecordID recordID() const;
    std::uint32_t recordType() const;
    bool isPerson() const;

    std::optional<std::string> getRecordString(ab::Property property) const;
    std::optional<std::string> firstname() const { return getRecordString(ab::person::FirstName); }
    std::optional<std::string> lastname() const { return getRecordString(ab::person::LastName); }
    std::optional<std::string> middlename() const { return getRecordString(ab::person::MiddleName); }
    std::optional<std::string> prefix() const { return getRecordString(ab::person::Prefix); }
    std::optional<std::string> suffix() const { return getRecordString(ab::person::Suffix); }
    std::optional<std::string> nickname() const { return getRecordString(ab::person::Nickname); }
    std::optional<std::string> firstnamephonetic() const
    {
        return getRecordString(ab::person::FirstNamePhonetic);
    }
    std::optional<std::string> lastnamephonetic() const
    {
        return getRecordString(ab::person::LastNamePhonetic);
    }
    std::optional<std::string> middlenamephonetic() const
    {
        return getRecordString(ab::person::MiddleNamePhonetic);
    }
    std::optional<std::string> organization() const { return getRecordString(ab::person::Organization); }
    std::optional<std::string> jobtitle() const { return getRecordString(ab::person::JobTitle); }
    std::optional<std::string> department() const { return getRecordString(ab::person::Department); }
    std::optional<std::string> note() const { return getRecordString(ab::person::Note); }
    std::optional<std::string> compositeName() const;

    std::optional<fnd::Date> getRecordDate(ab::Property property) const;
    std::optional<fnd::Date> birthday() const { return getRecordDate(ab::person::Birthday); }
    std::optional<fnd::Date> creationDate() const { return getRecordDate(ab::person::CreationDate); }
    std::optional<fnd::Date> modificationDate() const { return getRecordDate(ab::person::ModificationDate); }

    // Values and labels of a multi-valued property, in stored order (a value without a label has null).
    fnd::Array arrayForProperty(ab::Property property) const;
    fnd::Array labelsForProperty(ab::Property property) const;
    fnd::Array emailArray() const { return arrayForProperty(ab::person::Email); }
    fnd::Array emailLabels() const { return labelsForProperty(ab::person::Email); }
    fnd::Array phoneArray() const { return arrayForProperty(ab::person::Phone); }
    fnd::Array phoneLabels() const { return labelsForProperty(ab::person::Phone); }
    fnd::Array relatedNameArray() const { return arrayForProperty(ab::person::RelatedNames); }
    fnd::Array relatedNameLabels() const { return labelsForProperty(ab::person::RelatedNames); }
    fnd::Array urlArray() const { return arrayForProperty(ab::person::URL); }
    fnd::Array urlLabels() const { return labelsForProperty(ab::person::URL); }
    fnd::Array dateArray() const { return arrayForProperty(ab::person::Date); }
    fnd::Array dateLabels() const { return labelsForProperty(ab::person::Date); }
    fnd::Array addressArray() const { return arrayForProperty(ab::person::Address); }
    fnd::Array addressLabels() const { return labelsForProperty(ab::person::Address); }
    fnd::Array smsArray() const { return arrayForProperty(ab::person::InstantMessage); }
    fnd::Array smsLabels() const { return labelsForProperty(ab::person::InstantMessage); }
    // The values joined with " ".
    std::string phonenumbers() const;
    std::string emailaddresses() const;
    std::string urls() const;

    // {"value", "label"} dictionaries, one per index up to the smaller of the value and label counts.
    fnd::Array dictionaryArrayForProperty(ab::Property property) const;
    fnd::Array emailDictionaries() const { return dictionaryArrayForProperty(ab::person::Email); }
    fnd::Array phoneDictionaries() const { return dictionaryArrayForProperty(ab::person::Phone); }
    fnd::Array relatedNameDictionaries() const
    {
        return dictionaryArrayForProperty(ab::person::RelatedNames);
    }
    fnd::Array urlDictionaries() const { return dictionaryArrayForProperty(ab::person::URL); }
    fnd::Array dateDictionaries() const { return dictionaryArrayForProperty(ab::person::Date); }
    fnd::Array addressDictionaries() const { return dictionaryArrayForProperty(ab::person::Address); }
    fnd::Array smsDictionaries() const { return dictionaryArrayForProperty(ab::person::InstantMessage); }

    // The record's picture in the address book's thumbnail form; null without one.
    std::shared_ptr<ui::Image> image() const;

    // --- Writes (in memory; the caller saves)
    // ---------------------------------------------------------------

    bool setString(std::optional<std::string> text, ab::Property property);
    bool setFirstname(std::optional<std::string> v) { return setString(std::move(v), ab::person::FirstName); }
    bool setLastname(std::optional<std::string> v) { return setString(std::move(v), ab::person::LastName); }
    bool setMiddlename(std::optional<std::string> v)
    {
        return setString(std::move(v), ab::person::MiddleName);
    }
    bool setPrefix(std::optional<std::string> v) { return setString(std::move(v), ab::person::Prefix); }
    bool setSuffix(std::optional<std::string> v) { return setString(std::move(v), ab::person::Suffix); }
    bool setNickname(std::optional<std::string> v) { return setString(std::move(v), ab::person::Nickname); }
    bool setFirstnamephonetic(std::optional<std::string> v)
    {
        return setString(std::move(v), ab::person::FirstNamePhonetic);
    }
    bool setLastnamephonetic(std::optional<std::string> v)
    {
        return setString(std::move(v), ab::person::LastNamePhonetic);
    }
    bool setMiddlenamephonetic(std::optional<std::string> v)
    {
        return setString(std::move(v), ab::person::MiddleNamePhonetic);
    }
    bool setOrganization(std::optional<std::string> v)
    {
        return setString(std::move(v), ab::person::Organization);
    }
    bool setJobtitle(std::optional<std::string> v) { return setString(std::move(v), ab::person::JobTitle); }
    bool setDepartment(std::optional<std::string> v)
    {
        return setString(std::move(v), ab::person::Department);
    }
    bool setNote(std::optional<std::string> v) { return setString(std::move(v), ab::person::Note); }

    bool setDate(std::optional<fnd::Date> date, ab::Property property);
    bool setBirthday(std::optional<fnd::Date> date) { return setDate(date, ab::person::Birthday); }

    bool setMulti(const ab::MultiValue& values, ab::Property property);
    // A multi-value holding each dictionary's "value" under its "label", in list order.
    static ab::MultiValue createMultiValueFromArray(const fnd::Array& dictionaries, ab::PropertyType type);
    bool setEmailDictionaries(const fnd::Array& d) { return setDictionaries(d, ab::person::Email); }
    bool setPhoneDictionaries(const fnd::Array& d) { return setDictionaries(d, ab::person::Phone); }
    bool setUrlDictionaries(const fnd::Array& d) { return setDictionaries(d, ab::person::URL); }
    bool setRelatedNameDictionaries(const fnd::Array& d)
    {
        return setDictionaries(d, ab::person::RelatedNames);
    }
    bool setDateDictionaries(const fnd::Array& d) { return setDictionaries(d, ab::person::Date); }
    bool setAddressDictionaries(const fnd::Array& d) { return setDictionaries(d, ab::person::Address); }
    bool setSmsDictionaries(const fnd::Array& d) { return setDictionaries(d, ab::person::InstantMessage); }

    // The picture as PNG; null removes a picture the record has (and changes nothing when it has none).
    void setImage(const std::shared_ptr<ui::Image>& image);

    // --- In memory
    // ------------------------------------------------------------------------------------------

    bool isSel() const { return m_isSel; }
    void setIsSel(bool selected) { m_isSel = selected; }
    const std::shared_ptr<ui::Image>& smallImg() const { return m_smallImg; }
    void setSmallImg(std::shared_ptr<ui::Image> image) { m_smallImg = std::move(image); }
    const std::optional<std::string>& telNumber() const { return m_telNumber; }
    void setTelNumber(std::optional<std::string> number) { m_telNumber = std::move(number); }
    const std::optional<std::string>& py() const { return m_py; }
    void setPy(std::optional<std::string> text) { m_py = std::move(text); }

    // --- Class helpers
    // --------------------------------------------------------------------------------------

    static std::optional<std::string> localizedPropertyName(ab::Property property);
    static ab::PropertyType propertyType(ab::Property property);
    // "String" ... "Multi Dictionary"; "Invalid Property" for any other type.
    static std::string propertyTypeString(std::uint32_t type);
    // "First Name" ... "Related Name"; none for any other property.
    static std::optional<std::string> propertyString(ab::Property property);
    static bool propertyIsMultivalue(ab::Property property);
    static fnd::Array arrayForProperty(ab::Property property, const Record& record);
    // A single value, or a multi-valued property's values as a list; null when unset.
    static fnd::Value objectForProperty(ab::Property property, const Record& record);
    static fnd::Value dictionaryWithValue(std::optional<fnd::Value> value, std::optional<std::string> label);
    static fnd::Value addressWithStreet(std::optional<std::string> street, std::optional<std::string> city,
        std::optional<std::string> state, std::optional<std::string> zip, std::optional<std::string> country,
        std::optional<std::string> code);
    static fnd::Value smsWithService(std::optional<std::string> service, std::optional<std::string> user);

private:
    bool setDictionaries(const fnd::Array& dictionaries, ab::Property property);

    Record m_record;
    bool m_isSel {false};
    std::shared_ptr<ui::Image> m_smallImg;
    std::optional<std::string> m_telNumber;
    std::optional<std::string> m_py;
};
