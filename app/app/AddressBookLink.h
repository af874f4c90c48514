#pragma once

// AddressBookLink: what the application delegate asks of the address book, in one place: make a handle,
// hear the changes made outside it, revert a handle, make a handle the one shared handle of the contact
// layer, reload the contact cache and let the shared handle go.
//
// Until the address-book layer is bound here, a handle is a token of this file, changes come only from
// signalExternalChange() (the runner's "address-book-changed", tests), and the shared handle is kept here.
// Binding: Handle becomes the layer's handle type, watch() its external-change registration, setShared()
// and freeShared() the contact layer's setAddressBook() and freeAddressBook(), reloadContacts() its
// contactsArray(true). Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

class AddressBookLink {
public:
    AddressBookLink() = delete;

    struct Handle {
        std::uint64_t serial {0};
        bool reverted {false};
    };
    using HandlePtr = std::shared_ptr<Handle>;

    // Ends its registration when destroyed or reset.
    class Registration {
    public:
        Registration() = default;
        explicit Registration(std::uint64_t id)
            : m_id(id)
        {
        }
        ~Registration() { reset(); }
        Registration(Registration&& other) noexcept
            : m_id(other.m_id)
        {
            other.m_id = 0;
        }
        Registration& operator=(Registration&& other) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        void reset();
        explicit operator bool() const { return m_id != 0; }

    private:
        std::uint64_t m_id {0};
    };

    static HandlePtr create();
    // The callback hears every change made outside the handle, on a later turn of the main loop.
    [[nodiscard]] static Registration watch(
        const HandlePtr& handle, std::function<void(const HandlePtr&)> onChange);
    static void revert(const HandlePtr& handle);

    static const HandlePtr& shared();
    static void setShared(HandlePtr handle);
    static void freeShared();
    static void reloadContacts();

    // Every watched handle hears a change.
    static void signalExternalChange();
    // Handles made so far in this run (tests count the re-creations).
    static std::uint64_t handlesMade();
    static void resetForTests();
};
