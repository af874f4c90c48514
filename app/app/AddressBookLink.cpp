/*
 * Passes requests on to an ab::AddressBook handle or to ContactData, which holds the shared
 * handle, so the count of handles made is the only state kept here. The static registration ties
 * resetForTests to the Application reset stage, where it resets ContactData and then the count.
 */
#include "app/AddressBookLink.h"

#include "contacts/ContactData.h"
#include "foundation/ResetRegistry.h"

// Tests start every case with this shared state as it first was.
static const fnd::RegisteredReset kSharedReset {
    fnd::ResetStage::Application, [] { AddressBookLink::resetForTests(); }};

namespace {

std::uint64_t g_made = 0;

} // namespace

AddressBookLink::HandlePtr AddressBookLink::create()
{
    ++g_made;
    return ab::AddressBook::create();
}

AddressBookLink::Registration AddressBookLink::watch(
    const HandlePtr& handle, std::function<void(const HandlePtr&)> onChange)
{
    // The lambda captures onChange but not the handle, so it does not keep the book alive. It
    // relies on shared_from_this, and handle must not be null.
    return handle->registerExternalChangeCallback(
        [onChange = std::move(onChange)](ab::AddressBook& book) { onChange(book.shared_from_this()); });
}

void AddressBookLink::revert(const HandlePtr& handle)
{
    if (handle)
        handle->revert();
}

const AddressBookLink::HandlePtr& AddressBookLink::shared()
{
    return ContactData::addressBook();
}

void AddressBookLink::setShared(HandlePtr handle)
{
    ContactData::setAddressBook(std::move(handle));
}

void AddressBookLink::freeShared()
{
    ContactData::freeAddressBook();
}

void AddressBookLink::reloadContacts()
{
    ContactData::contactsArray(true);
}

void AddressBookLink::signalExternalChange()
{
    ab::AddressBook::signalExternalChange();
}

std::uint64_t AddressBookLink::handlesMade()
{
    return g_made;
}

void AddressBookLink::resetForTests()
{
    ContactData::resetForTests();
    g_made = 0;
}
