#pragma once

// ContactsSeam: the one call the shell makes into the address-book layer, releasing the shared address-book
// handle (ContactData freeAddressBook) before the home screen restarts. Until that layer is bound here, the
// call goes to the function installed (tests and the runner install one; none does nothing).
// Binding: freeAddressBook calls ContactData::freeAddressBook. Main thread only.

#include <functional>

class ContactsSeam {
public:
    ContactsSeam() = delete;

    static void freeAddressBook();
    static void setFreeAddressBook(std::function<void()> release);
};
