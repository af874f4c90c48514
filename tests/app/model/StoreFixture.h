#pragma once

// The fixture of the local record store tests: a fresh device root whose address book (the device's own
// database, opened as the contact layer's handle) the test fills, the shared notice, a restart, and property
// lists as Python's plistlib reads them.

#include "addressbook/AddressBookTesting.h"
#include "common/Notices.h"
#include "contacts/ContactData.h"
#include "model/Global.h"
#include "model/LocalRecordManager.h"
#include "network/setUtil.h"
#include "support/CommandOutput.h"
#include "support/TestRoot.h"

#include "foundation/Files.h"
#include "foundation/Json.h"
#include "foundation/Strings.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/View.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace storetest {

class StoreFixture : public support::DeviceTest {
protected:
    void SetUp() override
    {
        support::DeviceTest::SetUp();
        ContactData::setAddressBook(ab::AddressBook::create());
    }

    // The application starts again on the same device root, opens the address book and loads its records;
    // beforeLoad runs between the two.
    void restart(const std::function<void()>& beforeLoad = nullptr)
    {
        LocalRecordManager::resetForTests();
        ContactData::resetForTests();
        Notices::resetForTests();
        root().reopen();
        ContactData::setAddressBook(ab::AddressBook::create());
        if (beforeLoad)
            beforeLoad();
        LocalRecordManager::doLoadAll();
    }

    std::string storeFile(std::string_view name) const
    {
        return fnd::files::resolve(LocalRecordManager::filePath(name));
    }

    // A property list (or, for the keychain, the item's bytes) as Python reads it, turned into JSON.
    std::optional<fnd::Value> readIndependently(
        const std::string& hostPath, const std::string& expression = "v")
    {
        const std::string command
            = "python3 -c 'import json,plistlib,sys; v = plistlib.load(open(sys.argv[1], \"rb\")); "
              "print(json.dumps("
            + expression + "))' '" + hostPath + "' 2>/dev/null";
        const auto read = support::runCommand(command);
        if (read.status != 0)
            return std::nullopt;
        return fnd::json::parse(fnd::trimWhitespaceAndNewlines(read.output));
    }

    // The shared notice's text while it shows.
    std::string notice() const
    {
        const auto toast = Notices::loadingToast();
        const auto label = Notices::loadingLabel();
        return toast && !toast->isHidden() && label ? label->text() : std::string();
    }

    static std::shared_ptr<ui::Image> picture(int width, int height, std::uint32_t argb = 0xff3366cc)
    {
        return ui::Image::fromPixels(width, height, std::vector<std::uint32_t>(width * height, argb));
    }
    static bool samePicture(const std::shared_ptr<ui::Image>& a, const std::shared_ptr<ui::Image>& b)
    {
        return a && b && a->pixelWidth() == b->pixelWidth() && a->pixelHeight() == b->pixelHeight()
            && a->pixels() == b->pixels();
    }

    // --- The address book ----------------------------------------------------------------------------------

    struct Person {
        std::string name; // empty: a person without a name
        std::shared_ptr<ui::Image> picture {};
    };

    // Everybody leaves the address book (the device template's people included).
    static void emptyAddressBook()
    {
        auto& book = *ContactData::addressBook();
        for (const auto& person : book.copyArrayOfAllPeople())
            EXPECT_TRUE(book.removeRecord(person));
        EXPECT_TRUE(book.save());
        ContactData::contactsArray(true);
    }
    // The people, added to the address book and saved; their contacts in the contact list, in that order.
    static ContactData::Contacts addPeople(std::initializer_list<Person> people)
    {
        auto& book = *ContactData::addressBook();
        std::vector<std::shared_ptr<ABContact>> added;
        for (const Person& person : people) {
            auto contact = ABContact::contact();
            if (!person.name.empty())
                contact->setLastname(person.name);
            contact->setImage(person.picture);
            EXPECT_TRUE(book.addRecord(contact->record()));
            added.push_back(std::move(contact));
        }
        EXPECT_TRUE(book.save());
        ContactData::contactsArray(true);
        ContactData::Contacts listed;
        for (const auto& contact : added)
            listed.push_back(ContactData::getContactWithRecoID(contact->recordID()));
        return listed;
    }
    // The person leaves the address book, as the user deleting it elsewhere would; the contact list is read
    // again.
    static void removePerson(std::int32_t recordID)
    {
        auto& book = *ContactData::addressBook();
        EXPECT_TRUE(book.removeRecord(book.personWithRecordID(recordID)));
        EXPECT_TRUE(book.save());
        ContactData::contactsArray(true);
    }
    static std::string bookFile() { return abtest::addressBookFile(); }
};

} // namespace storetest
