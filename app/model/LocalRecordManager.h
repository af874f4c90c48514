#pragma once

// LocalRecordManager: the user's local records, class operations over lists kept for the whole run: the
// downloaded rings, the recordings (DIY rings) with the counters of their default names, the friends, the
// person templates of the friends grid, the stored user record with its picture, and the cache of contact
// index letters. Everything lives in "<Library>/MirdalSetupF_Caches/Local" as property lists written whole
// and atomically ("dl.plist", "diy.plist", "diy_count.plist", "hy.plist", "mb.plist", "szm.plist"), plus
// "icon.png"; the user record itself is a keychain item.
//
// What is easy to get wrong:
//  - A damaged file is moved aside ("name.bad") and its list starts empty (the templates start from the
//    defaults), with the notice "load...ByDisk exception:<reason>"; the next save then cannot destroy it.
//  - Friends and template links follow the address book (the contact list of ContactData) only when it
//    could be read and lists someone: an unreadable book (no handle, no database, people not read whole)
//    or an empty one leaves every stored friend and link as it was, and only a person the book positively
//    no longer has is dropped or unlinked.
//  - Template ids are never reused: a new template takes one below the lowest id there is (and -9 at most).
//
// Main thread only, except the index-letter pass (delayLoadContactCache), whose worker reads a snapshot of
// the contacts and hands its thumbnails back to the main thread.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ABContact;
class TemplateInfo;
class TrackInfo;
class UserInfo;

class LocalRecordManager {
public:
    using Track = std::shared_ptr<TrackInfo>;
    using Template = std::shared_ptr<TemplateInfo>;
    using Contact = std::shared_ptr<ABContact>;

    LocalRecordManager() = delete;

    // --- The whole store ---------------------------------------------------------------------------------

    // The local-records folder, made when missing.
    static std::string getIFile();
    // In this order: recordings, downloads, friends, templates.
    static void doLoadAll();
    // In this order: recordings, downloads, friends, templates.
    static void doSaveAll();
    // Does nothing.
    static void doClearAllData() { }

    // --- Downloaded rings (key: trkID), newest first -------------------------------------------------------

    // Stamps both save times with now and puts the ring at the head (an earlier record of the id goes).
    static void doAddTrkDown(const Track& track);
    // Stamps both save times with now and puts the ring at the end, unless a record of the id is there:
    // rings found elsewhere (the system ringtone library) come after the user's own downloads.
    static void doAppendTrkDown(const Track& track);
    static void doRmTrkDown(std::int32_t trkID);
    static Track getDownTrkWithId(std::int32_t trkID);
    static const std::vector<Track>& getDownList();
    // The records of that kind (ringType), in list order.
    static std::vector<Track> getDownListWithType(std::int32_t ringType);
    static bool saveDownToDisk();
    static void loadDownByDisk();

    // --- Recordings (key: trkRecordID), newest first ------------------------------------------------------

    static void doAddTrkDIY(const Track& track);
    static void doRmTrkDIY(std::string_view recordID);
    static Track getDIYTrkWithId(std::string_view recordID);
    static bool isExistsDIYTrkName(std::string_view name);
    // The next default name "<prefix><n>", n at least three digits, for a recording made from the ring
    // trkID; the number is remembered for that ring (and reaches "diy_count.plist" at the next save).
    static std::string defaultNewDiyName(std::string_view prefix, std::int32_t trkID);
    static const std::vector<Track>& getDIYList();
    static std::vector<Track> getDIYListWithType(std::int32_t ringType);
    static bool saveDIYToDisk();
    static void loadDIYByDisk();

    // --- Friends (key: recordID), in the order they were added ---------------------------------------------

    // An earlier entry of the same person goes; the contact is appended.
    static void doAddContact(const Contact& contact);
    static void doRmContactOnId(std::int32_t recordID);
    // The same as doRmContactOnId: friends are told apart by their record id.
    static void doRmContactOnRecID(std::int32_t recordID);
    static Contact getContactWithId(std::int32_t recordID);
    // The person of the address book with that record id (none also when the book cannot be read).
    static Contact getContactWithRecID(std::int32_t recordID);
    static const std::vector<Contact>& getContactList();
    static void loadContactByDisk();
    static bool saveContactToDisk();
    // True when a friend with that record id was removed.
    static bool doClearContactOnTemplateWithRecorID(std::int32_t recordID);
    static bool hasFilterContactOnTemplateWithRecordID(std::int32_t recordID);

    // --- Person templates (key: tid), the add slot last
    // -----------------------------------------------------

    static const std::vector<Template>& getTemplateList();
    static Template getTemplateWithID(std::int32_t tid);
    // The first linked template of that person.
    static Template getTemplateWithRecID(std::int32_t recordID);
    static bool isExistsTemplateTitle(std::string_view title);
    // One below the lowest template id there is, and never above -9.
    static std::int32_t getNextTid();
    // Gives the template the next id and puts it before the add slot; false for none.
    static bool doAddTemplate(const Template& templ);
    static void doRmTemplateOnId(std::int32_t tid);
    // The first template linked to that person is unlinked and shows its icon again.
    static void doClearContactOnTemplateWithRecordID(std::int32_t recordID);
    // After an address-book change: pictures of linked people again, links to vanished people cleared.
    static void doClearTemplateRecordIDOnContactChanged();
    static void loadTemplateByDisk();
    static bool saveTemplateToDisk();
    // The eight slots of a first start: me, partner, father, mother, boss, two friends, the add slot.
    static std::vector<Template> defaultTemplates();

    // --- The user record -----------------------------------------------------------------------------------

    // Keeps the record (JSON) in the keychain and its picture as "icon.png" (removed without a picture).
    static bool doSetUserInfo(const UserInfo& user);
    // The stored record, with its picture when it names one; none when nothing (readable) is stored.
    static std::shared_ptr<UserInfo> getUserInfo();

    // --- Index letters -------------------------------------------------------------------------------------

    // Starts the worker that fills "szm.plist" with the index letter of every named contact it does not
    // know yet and makes missing thumbnails (120 x 120); the thumbnails reach the contacts on the main loop.
    static void delayLoadContactCache();
    // The letter rule: the surnames whose reading as a surname differs, else the first character's reading.
    static std::string indexLetter(std::string_view displayName);
    // "szm.plist": display name -> letter. Reads and writes of it take one lock, so that the worker and the
    // contact picker never write over each other's letters.
    static std::map<std::string, std::string> readIndexLetters();
    // Adds the pairs the file does not have yet and writes it when it gained any; false when a write failed.
    static bool addIndexLetters(const std::map<std::string, std::string>& letters);
    // True while an index-letter worker is running (tests wait for it to end).
    static bool isLoadingContactCache();

    // Paths of the store's files.
    static std::string filePath(std::string_view name);

    // Forgets every list, as a new process starts (between tests). Waits for a running worker.
    static void resetForTests();

private:
    struct State;
    static State& state();
    static void showLoadFault(std::string_view operation, const std::string& fault);
};
