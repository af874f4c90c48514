#pragma once

// A device root whose address book (the template's 60 people) is the shared handle of ContactData, and
// everything the contact layer keeps between calls forgotten afterwards.

#include "addressbook/AddressBookTesting.h"
#include "contacts/ContactData.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>

class ContactsTest : public support::DeviceTest {
protected:
    void SetUp() override
    {
        support::DeviceTest::SetUp();
        ContactData::setAddressBook(ab::AddressBook::create());
        ASSERT_TRUE(ContactData::addressBook()->isAvailable());
    }
    static std::shared_ptr<ABContact> contact(ab::RecordID recordID)
    {
        return ContactData::getContactWithRecoID(recordID);
    }
    static std::string tool(const std::string& sql) { return abtest::sqlite(abtest::addressBookFile(), sql); }
};
