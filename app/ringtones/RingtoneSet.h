#pragma once

// RingtoneSet: gives contacts of the address book a call ringtone or text tone of their own. It installs the
// ring in the system ringtone library (RingtonesManager) and writes the contact's tone row straight into the
// address-book database ("itunes:" + the installed tone's GUID, identifier -1 call ringtone, -2 text tone);
// reads a contact's tones back as RingtoneRecords; removes them, and every row of a tone that is uninstalled;
// and lists the contacts of the call log. The rows take effect for the phone when the home screen restarts.
//
// A setting for several contacts succeeds only when every contact's row was written; a contact becomes a
// friend (the local record store) only once its row is. One shared instance and one connection to the
// address book live for the process. Main thread only.

#include "contacts/ABContact.h"
#include "ringtones/ToneStoreModels.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class RingtoneRecord;
class TrackInfo;

class RingtoneSet {
    struct Token { };

public:
    using Contacts = std::vector<std::shared_ptr<ABContact>>;

    static constexpr std::int32_t CallIdentifier = -1;
    static constexpr std::int32_t TextIdentifier = -2;

    static std::shared_ptr<RingtoneSet> shared();
    explicit RingtoneSet(Token) { }

    // The track as call ringtone (text tone) of every contact with a record id of 0 or more. The application
    // state's ring-set result becomes 1 (3) on success, else 2 (4); a missing ring file shows
    // "文件:%@ 不存在", answers false and leaves the result as it was. Unless updating, each contact whose
    // row was written is added to the friends.
    bool doSetRingtone(const Contacts& contacts, const std::shared_ptr<TrackInfo>& trk, bool isUpdate);
    bool doSetMessagetone(const Contacts& contacts, const std::shared_ptr<TrackInfo>& trk, bool isUpdate);

    // The contact's own tone; the phone's current default (marked a system tone) when it has none.
    std::shared_ptr<RingtoneRecord> ringRecordWithRecoID(std::int32_t recordID);
    std::shared_ptr<RingtoneRecord> msgRecordWithRecoID(std::int32_t recordID);
    // The contact goes back to the default; true without a database error.
    bool doRemoveTeltoneWithRecoID(std::int32_t recordID);
    bool doRemoveMsgtoneWithRecoID(std::int32_t recordID);
    // Every contact row of the uninstalled tone; false for an empty GUID or a database error.
    bool removeItemWithGUID(const std::string& guid);

    // Record ids ("%d") of the contacts in the call log.
    std::vector<std::string> getCallHistory();
    // Every person of the address book, kept; none when there is nobody (or no database).
    std::optional<std::vector<std::shared_ptr<AbPerson>>> getAllContacts();
    // Whether a person has a phone that matches the number (RecordDao::getRecIDWithPhone).
    bool isExistsPerson(const std::string& phone);

    // Forgets the shared instance and its connection (between tests).
    static void resetForTests();

private:
    bool doSetTone(const Contacts& contacts, const std::shared_ptr<TrackInfo>& trk, bool isUpdate,
        std::int32_t identifier);
    std::shared_ptr<RingtoneRecord> recordWithRecoID(std::int32_t recordID, std::int32_t identifier);

    std::vector<std::shared_ptr<AbPerson>> _contacts;
};
