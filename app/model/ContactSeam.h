#pragma once

// ContactSeam: everything the local record store asks of the address-book layer, in one place, so that the
// store is written against the names that layer gives its contacts (recordID, displayName, noName, image,
// smallImg) and is bound to it here alone.
//
// Until the address-book layer is bound, StoreContact is a plain person record and the contact list comes
// from a source that tests (and the runner) install; with no source the address book counts as unreadable,
// which keeps friends and template links as they were stored. Binding: StoreContact becomes the layer's
// contact type and contacts() reads its cached contact list, answering none when the book cannot be read.
//
// Threads: contacts() and the setters run on the main thread. The index-letter worker reads recordID,
// displayName, noName and image of the contacts it was handed; those reads must therefore be safe beside
// the main thread (the thumbnails it makes are handed back to the main thread).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui {
class Image;
}

class StoreContact {
public:
    StoreContact(std::int32_t recordID, std::string name, std::shared_ptr<ui::Image> image = nullptr)
        : m_recordID(recordID)
        , m_name(std::move(name))
        , m_image(std::move(image))
    {
    }

    std::int32_t recordID() const { return m_recordID; }
    // The name, or "未知" for a person without one.
    std::string displayName() const;
    bool noName() const { return m_name.empty(); }
    // The person's picture in the address book (none when there is none).
    std::shared_ptr<ui::Image> image() const { return m_image; }

    // The thumbnail the pages and the store last made (in memory only).
    const std::shared_ptr<ui::Image>& smallImg() const { return m_smallImg; }
    void setSmallImg(std::shared_ptr<ui::Image> image) { m_smallImg = std::move(image); }

private:
    std::int32_t m_recordID;
    std::string m_name;
    std::shared_ptr<ui::Image> m_image;
    std::shared_ptr<ui::Image> m_smallImg;
};

using StoreContactPtr = std::shared_ptr<StoreContact>;
using StoreContactList = std::vector<StoreContactPtr>;

class ContactSeam {
public:
    ContactSeam() = delete;

    // Every person of the address book in its own order; none when the book cannot be read.
    static std::optional<StoreContactList> contacts();
    // The first letter (lower case) of the Latin reading of a Chinese character; any other UTF-16 unit
    // gives its low eight bits, as the address-book layer's letter table does.
    static char pinyinFirstLetter(char16_t unit);

    using Source = std::function<std::optional<StoreContactList>()>;
    // Where contacts() reads from; empty: an unreadable book.
    static void setSource(Source source);
};
