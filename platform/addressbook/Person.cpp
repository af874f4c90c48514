/*
 * Holds one person in memory and fetches its parts from the store when they are first needed:
 * single values, multi-values and pictures each have their own state. Public methods take the
 * global lock, bring the needed part up to date through an ensure step, and then read or change
 * the maps. Changes are also noted by property, apart from the values, so that a save can tell
 * what to write. A record without a store skips the loading and lives from memory alone.
 */
#include "addressbook/Person.h"

#include "addressbook/AddressBook.h"
#include "addressbook/PropertyTable.h"
#include "addressbook/Store.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace ab {

namespace detail {
fnd::Mutex g_lock;
} // namespace detail

using detail::g_lock;

namespace {

// The multi-valued kinds and the invalid type reach the default and fit nothing. Null is let
// through by setValue before it asks here, because it means removal.
bool fitsType(PropertyType type, const fnd::Value& value)
{
    switch (type) {
    case StringPropertyType:
        return value.isString();
    case IntegerPropertyType:
        return value.isInteger();
    case RealPropertyType:
        return value.isInteger() || value.isReal();
    case DateTimePropertyType:
        return value.isDate();
    case DictionaryPropertyType:
        return value.isDictionary();
    default:
        return false;
    }
}

// Whether the text holds a Han ideograph (a Chinese name is composed family name first, without blanks).
bool hasHan(const std::string& text)
{
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (i < length) {
        UChar32 c = 0;
        // Moves i past the whole character, three bytes for "张", and gives a negative c for
        // malformed bytes, which the next test skips.
        U8_NEXT(text.data(), i, length, c);
        if (c >= 0 && u_hasBinaryProperty(c, UCHAR_IDEOGRAPHIC))
            return true;
    }
    return false;
}

} // namespace

// A new person has no store and its loaded flags start as true, so the ensure steps find nothing
// to fetch.
std::shared_ptr<Person> Person::create()
{
    std::shared_ptr<Person> person(new Person);
    fnd::LockGuard guard(g_lock);
    person->m_createdHere = true;
    return person;
}

std::shared_ptr<Person> Person::stored(
    std::weak_ptr<AddressBook> book, std::shared_ptr<detail::Store> store, RecordID recordID)
{
    std::shared_ptr<Person> person(new Person);
    person->m_book = std::move(book);
    person->m_store = std::move(store);
    person->m_id = recordID;
    // These two flags send the first read of multi-values and pictures to the store. m_coreStale
    // stays false, so ensureCore will not fetch the single values of this record until something
    // marks it stale.
    person->m_multiValuesLoaded = false;
    person->m_imagesLoaded = false;
    return person;
}

Person::~Person() = default;

RecordID Person::recordID() const
{
    fnd::LockGuard guard(g_lock);
    return m_id;
}

bool Person::createdHere() const
{
    fnd::LockGuard guard(g_lock);
    return m_createdHere;
}

fnd::Value Person::value(Property property) const
{
    fnd::LockGuard guard(g_lock);
    ensureCore();
    const auto it = m_values.find(property);
    return it == m_values.end() ? fnd::Value() : it->second;
}

std::optional<MultiValue> Person::multiValue(Property property) const
{
    if (!isMultiValueType(propertyType(property)))
        return std::nullopt;
    fnd::LockGuard guard(g_lock);
    ensureMultiValues();
    const auto it = m_multiValues.find(property);
    // A missing entry and an empty list give the same answer, so callers need not tell them apart.
    if (it == m_multiValues.end() || it->second.empty())
        return std::nullopt;
    return it->second;
}

bool Person::setValue(Property property, fnd::Value value)
{
    const PropertyType type = propertyType(property);
    if (type == InvalidPropertyType || isMultiValueType(type) || (!value.isNull() && !fitsType(type, value)))
        return false;
    fnd::LockGuard guard(g_lock);
    // A stale record is read before the change, so that the new value goes on top of what the
    // database holds.
    ensureCore();
    if (value.isNull())
        m_values.erase(property);
    else
        m_values.insert_or_assign(property, std::move(value));
    // Noted for a removal too, since the map no longer shows that there was anything to write.
    // Setting an equal value also counts as a change.
    m_changedValues.insert(property);
    return true;
}

bool Person::setMultiValue(Property property, const MultiValue& values)
{
    const PropertyType type = propertyType(property);
    // The kinds must match exactly: the phones are 257 and refuse a list of type 261.
    if (!isMultiValueType(type) || values.type() != type)
        return false;
    fnd::LockGuard guard(g_lock);
    ensureMultiValues();
    if (values.empty())
        m_multiValues.erase(property);
    else
        m_multiValues.insert_or_assign(property, values);
    m_changedMultiValues.insert(property);
    return true;
}

bool Person::removeValue(Property property)
{
    const PropertyType type = propertyType(property);
    if (type == InvalidPropertyType)
        return false;
    // The empty list carries the property's own type, so it passes the type check in setMultiValue
    // and is taken there as a removal. The setters take the lock, so none is taken here.
    if (isMultiValueType(type))
        return setMultiValue(property, MultiValue(type));
    return setValue(property, fnd::Value());
}

std::string Person::compositeName() const
{
    fnd::LockGuard guard(g_lock);
    ensureCore();
    return compositeNameLocked();
}

std::string Person::compositeNameLocked() const
{
    // Works on its own copy of the map, so the lambda touches no guarded member. A property that
    // is not set reads as empty text.
    auto text = [values = m_values](Property p) {
        const auto it = values.find(p);
        return it == values.end() ? std::string() : it->second.stringValue();
    };
    const std::string first = text(person::FirstName);
    const std::string middle = text(person::MiddleName);
    const std::string last = text(person::LastName);
    std::string name;
    // One ideograph in the first or last name decides; one in the middle name alone does not. Last
    // "张" and first "三" give "张三", and prefix and suffix are left out.
    if (hasHan(first) || hasHan(last)) {
        name = last + middle + first;
    } else {
        // Empty parts add no blank: "Dr", "Ann", "", "Lee", "" becomes "Dr Ann Lee".
        for (const std::string& part : {text(person::Prefix), first, middle, last, text(person::Suffix)})
            if (!part.empty())
                name += (name.empty() ? "" : " ") + part;
    }
    // Replaces what was built above, so a person with only the prefix "Dr" shows the organisation
    // and not "Dr".
    if (first.empty() && middle.empty() && last.empty())
        name = text(person::Organization);
    return name;
}

bool Person::hasImageData() const
{
    fnd::LockGuard guard(g_lock);
    ensureCore();
    return m_hasImage;
}

std::optional<fnd::Data> Person::imageData(ImageFormat format) const
{
    fnd::LockGuard guard(g_lock);
    ensureCore();
    // Tested before the pictures are loaded, so a person without one costs no picture read.
    if (!m_hasImage)
        return std::nullopt;
    ensureImages();
    const auto& preferred = format == ImageFormat::Thumbnail ? m_thumbnail : m_fullImage;
    const auto& other = format == ImageFormat::Thumbnail ? m_fullImage : m_thumbnail;
    // Both can be empty when the pictures could not be read; the result is then none although
    // m_hasImage is true.
    return preferred ? preferred : other;
}

bool Person::setImageData(fnd::Data bytes)
{
    if (bytes.empty())
        return false;
    fnd::LockGuard guard(g_lock);
    ensureCore();
    m_fullImage = std::move(bytes);
    m_thumbnail.reset();
    m_hasImage = true;
    // Counts as loaded, so that ensureImages does not fetch the stored pictures over the new one.
    m_imagesLoaded = true;
    m_imageChanged = true;
    return true;
}

bool Person::removeImageData()
{
    fnd::LockGuard guard(g_lock);
    ensureCore();
    if (!m_hasImage)
        return false;
    m_fullImage.reset();
    m_thumbnail.reset();
    m_hasImage = false;
    m_imagesLoaded = true;
    m_imageChanged = true;
    return true;
}

void Person::ensureCore() const
{
    if (!m_coreStale || !m_store)
        return;
    // Loading fills in members during a const read, and the store needs a writable record for
    // that.
    auto& self = const_cast<Person&>(*this);
    switch (m_store->loadCore(self)) {
    case detail::Store::Load::Loaded:
        break;
    case detail::Store::Load::Failed:
        break; // still stale: read again next time
    case detail::Store::Load::Gone:
        // The record keeps its id and reads empty; it leaves its book.
        self.m_values.clear();
        self.m_multiValues.clear();
        self.m_hasImage = false;
        self.m_fullImage.reset();
        self.m_thumbnail.reset();
        // With all three flags settled, later reads stay in memory and do not ask the store for
        // the lost row again.
        self.m_coreStale = false;
        self.m_multiValuesLoaded = true;
        self.m_imagesLoaded = true;
        // The book may already be destroyed, as the record holds it only weakly. The global lock
        // is held here, hence the Locked variant.
        if (auto book = m_book.lock())
            book->forgetLocked(self);
        self.m_book.reset();
        break;
    }
}

void Person::ensureMultiValues() const
{
    // Has to come before the flag is tested: when the row is gone, ensureCore sets the flag, and
    // the load below is skipped.
    ensureCore();
    if (m_multiValuesLoaded || !m_store)
        return;
    // A failed load leaves the flag false, so the next read tries again.
    m_multiValuesLoaded = m_store->loadMultiValues(const_cast<Person&>(*this));
}

void Person::ensureImages() const
{
    // Does not check the core itself; imageData runs ensureCore before it calls this.
    if (m_imagesLoaded || !m_store)
        return;
    m_imagesLoaded = m_store->loadImages(const_cast<Person&>(*this));
}

bool Person::hasChangesLocked() const
{
    return !m_changedValues.empty() || !m_changedMultiValues.empty() || m_imageChanged;
}

// Drops only the notes of what to write; the values and pictures stay in memory.
void Person::clearChangesLocked()
{
    m_changedValues.clear();
    m_changedMultiValues.clear();
    m_imageChanged = false;
}

} // namespace ab
