#pragma once

// ab::Person: one person record. A record read from an address book belongs to it and is the same object
// for every caller that asks that book for its id, so a change made through one holder is seen by all at
// once; changes stay in memory until the book saves them. A record made by create() belongs to no book
// until one adds it, and has no record id until that book has saved it.
//
// Records are safe to read and change from any thread (one lock serves the whole address book); the
// easy thing to get wrong is holding on to a record across a revert of its book: it then reads what the
// database holds now, and reads empty when the person is gone.

#include "addressbook/MultiValue.h"
#include "addressbook/Properties.h"
#include "foundation/ThreadSafety.h"
#include "foundation/Value.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace ab {

class AddressBook;

namespace detail {
// The one lock of the address book layer: every book, record and loader runs under it.
extern fnd::Mutex g_lock;
class Store;
} // namespace detail

enum class ImageFormat { Thumbnail, OriginalSize };

class Person : public std::enable_shared_from_this<Person> {
public:
    // A new person in no address book.
    static std::shared_ptr<Person> create();
    ~Person();
    Person(const Person&) = delete;
    Person& operator=(const Person&) = delete;

    // The row id in the person table; InvalidRecordID before the first save.
    RecordID recordID() const;
    RecordType recordType() const { return RecordType::Person; }
    // Made by create() in this process (not read from the database).
    bool createdHere() const;

    // A single-valued property: a text, a date or (Kind) an integer; null when unset or not such a property.
    fnd::Value value(Property property) const;
    // A multi-valued property; none when it has no values or is not such a property.
    std::optional<MultiValue> multiValue(Property property) const;
    // False for an unknown property, a value of the wrong type, or a multi-valued property. Null removes.
    bool setValue(Property property, fnd::Value value);
    // False for a single-valued or unknown property or a multi-value of another type. Empty removes.
    bool setMultiValue(Property property, const MultiValue& values);
    bool removeValue(Property property);

    // The name as the phone composes it: a Chinese name family name first without a blank ("张三"), other
    // names "First Middle Last" with blanks and their prefix and suffix; the organisation for a person
    // without names; empty when there is none of these.
    std::string compositeName() const;

    bool hasImageData() const;
    // The thumbnail falls back on the full picture and the full picture on the thumbnail.
    std::optional<fnd::Data> imageData(ImageFormat format = ImageFormat::Thumbnail) const;
    // PNG or JPEG bytes; false for empty data. The old thumbnail goes with the old picture.
    bool setImageData(fnd::Data bytes);
    // False when there is no picture.
    bool removeImageData();

private:
    friend class AddressBook;
    friend class detail::Store;
    Person() = default;
    // A record of a book, its values read from the store when first asked for.
    static std::shared_ptr<Person> stored(std::weak_ptr<AddressBook> book,
        std::shared_ptr<detail::Store> store, RecordID recordID) RT_REQUIRES(detail::g_lock);

    // What a read needs, loaded from the book (under the lock) when not yet in memory.
    void ensureCore() const RT_REQUIRES(detail::g_lock);
    void ensureMultiValues() const RT_REQUIRES(detail::g_lock);
    void ensureImages() const RT_REQUIRES(detail::g_lock);
    bool hasChangesLocked() const RT_REQUIRES(detail::g_lock);
    void clearChangesLocked() RT_REQUIRES(detail::g_lock);
    std::string compositeNameLocked() const RT_REQUIRES(detail::g_lock);

    // The book the record belongs to, and the database it reads from (which outlives the book).
    std::weak_ptr<AddressBook> m_book RT_GUARDED_BY(detail::g_lock);
    std::shared_ptr<detail::Store> m_store RT_GUARDED_BY(detail::g_lock);
    RecordID m_id RT_GUARDED_BY(detail::g_lock) {InvalidRecordID};
    bool m_createdHere RT_GUARDED_BY(detail::g_lock) {false};

    // In memory: the single values (always), the multi-values and pictures once read or set.
    mutable std::map<Property, fnd::Value> m_values RT_GUARDED_BY(detail::g_lock);
    mutable std::map<Property, MultiValue> m_multiValues RT_GUARDED_BY(detail::g_lock);
    mutable bool m_coreStale RT_GUARDED_BY(detail::g_lock) {false};
    mutable bool m_multiValuesLoaded RT_GUARDED_BY(detail::g_lock) {true};
    mutable bool m_imagesLoaded RT_GUARDED_BY(detail::g_lock) {true};
    mutable bool m_hasImage RT_GUARDED_BY(detail::g_lock) {false};
    mutable std::optional<fnd::Data> m_fullImage RT_GUARDED_BY(detail::g_lock);
    mutable std::optional<fnd::Data> m_thumbnail RT_GUARDED_BY(detail::g_lock);

    // What a save has to write.
    std::set<Property> m_changedValues RT_GUARDED_BY(detail::g_lock);
    std::set<Property> m_changedMultiValues RT_GUARDED_BY(detail::g_lock);
    bool m_imageChanged RT_GUARDED_BY(detail::g_lock) {false};
};

} // namespace ab
