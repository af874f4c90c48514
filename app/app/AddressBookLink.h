#pragma once

// AddressBookLink: what the application delegate asks of the address book, in one place: make a handle,
// hear the changes made outside it, revert a handle, make a handle the contact layer's one shared handle,
// reload the contact cache and let the shared handle go. Main thread only.

#include "addressbook/AddressBook.h"

#include <cstdint>
#include <functional>
#include <memory>

class AddressBookLink {
public:
    AddressBookLink() = delete;

    using HandlePtr = std::shared_ptr<ab::AddressBook>;
    using Registration = ab::AddressBook::ChangeRegistration;

    static HandlePtr create();
    // The callback hears every change made outside the handle, on a later turn of the main loop.
    [[nodiscard]] static Registration watch(
        const HandlePtr& handle, std::function<void(const HandlePtr&)> onChange);
    static void revert(const HandlePtr& handle);

    static const HandlePtr& shared();
    static void setShared(HandlePtr handle);
    static void freeShared();
    static void reloadContacts();

    // Every watched handle hears a change (the runner's "address-book-changed").
    static void signalExternalChange();
    // Handles made so far in this run (tests count the re-creations).
    static std::uint64_t handlesMade();
    static void resetForTests();
};
