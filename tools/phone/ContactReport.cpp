/*
 * Opens the device's address book, prints contacts with their phones and tones, and gives chosen
 * contacts a call ringtone. openContacts() has to succeed first, because the lookups go through
 * the handle it places in ContactData. setRingForContacts() returns 0 when the ring was set, 1
 * when the address book or the setting failed, and 2 for missing or unusable words.
 */
#include "ContactReport.h"
#include "ToneReport.h"

#include "addressbook/AddressBook.h"
#include "contacts/ContactData.h"
#include "device/Recorders.h"
#include "model/Global.h"
#include "model/TrackInfo.h"
#include "ringtones/RingtoneRecord.h"
#include "ringtones/RingtoneSet.h"

#include <charconv>
#include <cstdio>

namespace {

// A record that is not a system tone is marked inside the brackets, as in "Name [id, own]".
std::string tone(const std::shared_ptr<RingtoneRecord>& record)
{
    if (!record)
        return "none";
    return record->displayName() + " [" + record->identifyName() + (record->isSysTone() ? "" : ", own") + "]";
}

} // namespace

bool openContacts()
{
    auto book = ab::AddressBook::create();
    if (!book->isAvailable()) {
        std::printf("  address book: FAILED (no database at %s)\n", book->filePath().c_str());
        return false;
    }
    // The handle goes in before the cache is built from it.
    ContactData::setAddressBook(std::move(book));
    ContactData::contactsArray(true);
    return true;
}

void printContact(const ABContact& contact)
{
    std::string phones;
    for (const auto& entry : ContactData::getPhoneNumberAndPhoneLabelArray(contact)) {
        phones += phones.empty() ? "" : ", ";
        phones += entry[ContactData::KPhoneNumberDicDefine].stringValue();
        if (const auto label = ContactData::getPhoneLabelFromDic(entry))
            phones += " (" + *label + ")";
    }
    auto& store = *RingtoneSet::shared();
    const auto id = contact.recordID();
    std::printf("    %3d %s%s: %s; call %s, SMS %s\n", id, contact.displayName().c_str(),
        contact.record()->hasImageData() ? " (picture)" : "", phones.empty() ? "no phone" : phones.c_str(),
        tone(store.ringRecordWithRecoID(id)).c_str(), tone(store.msgRecordWithRecoID(id)).c_str());
}

int setRingForContacts(const std::shared_ptr<TrackInfo>& track, const std::vector<std::string>& words)
{
    if (words.empty()) {
        std::fprintf(stderr, "phone: usage: set-ring RINGID contact RECORDID...\n");
        return 2;
    }
    if (!openContacts())
        return 1;
    RingtoneSet::Contacts contacts;
    // Every word is resolved before anything is set, so one bad id leaves all tones as they were.
    for (const auto& word : words) {
        std::int32_t id = 0;
        const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), id);
        // The whole word must be a positive number: "12" passes, while "12a" stops short of the
        // end, "0" and "-3" fail the last test, and a value beyond 32 bits sets ec.
        const auto contact = ec == std::errc() && end == word.data() + word.size() && id > 0
            ? ContactData::getContactWithRecoID(id)
            : nullptr;
        if (!contact) {
            std::fprintf(stderr, "phone: no contact with record id %s\n", word.c_str());
            return 2;
        }
        contacts.push_back(contact);
    }
    const bool ok = RingtoneSet::shared()->doSetRingtone(contacts, track, false);
    std::printf("  set as the call ringtone of %zu contact%s: %s (ring-set result %d)\n", contacts.size(),
        contacts.size() == 1 ? "" : "s", ok ? "ok" : "FAILED", Global::getRingtoneSetState());
    // Printed after a failure too, to show the tones the contacts have now.
    for (const auto& contact : contacts)
        printContact(*contact);
    if (ok) {
        dev::HomeScreen::shared().restart();
        std::printf(
            "  restart the home screen: recorded (restart %d)\n", dev::HomeScreen::shared().restartCount());
    }
    std::fflush(stdout);
    return ok ? 0 : 1;
}
