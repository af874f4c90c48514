// The people half of the local record store: friends, person templates, the user record and the contact
// index letters.

#include "model/LocalRecordManager.h"

#include "common/ImageScale.h"
#include "contacts/ABContact.h"
#include "contacts/ContactData.h"
#include "model/LocalRecordState.h"
#include "model/LocalStoreFile.h"
#include "model/TemplateInfo.h"
#include "model/UserInfo.h"

#include "addressbook/AddressBook.h"
#include "foundation/Bundle.h"
#include "foundation/Files.h"
#include "foundation/Json.h"
#include "foundation/Keychain.h"
#include "foundation/PropertyList.h"
#include "foundation/ResetRegistry.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "foundation/ThreadSafety.h"
#include "ui/Image.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <condition_variable>
#include <thread>
#include <utility>

// Tests start every case with this shared state as it first was.
static const fnd::RegisteredReset kSharedReset {
    fnd::ResetStage::Application, [] { LocalRecordManager::resetForTests(); }};

namespace {

constexpr std::string_view kFriendsFile = "hy.plist";
constexpr std::string_view kTemplatesFile = "mb.plist";
constexpr std::string_view kLettersFile = "szm.plist";
constexpr std::string_view kUserPictureFile = "icon.png";
// The keychain item of the user record: its service and its account.
constexpr std::string_view kUserItem = "1493314251EDE5FC";
constexpr ui::Size kThumbnailSize {120, 120};
// The first template id after the eight defaults; ids below it are never given twice.
constexpr std::int32_t kFirstAddedTid = -9;

using Template = LocalRecordManager::Template;
using Contact = LocalRecordManager::Contact;
using Contacts = ContactData::Contacts;

// Every person of the address book (the contact layer's list, built on first use); none when the book
// cannot be read: no handle, no database, or people that were not read whole.
const Contacts* readableBook()
{
    // The order matters: the list is built on first use, so contactsWereRead() is asked only after
    // contactsArray() has had the chance to read it. The pointer leads into the contact layer's
    // own list and should not be kept beyond the current operation.
    const auto& handle = ContactData::addressBook();
    if (!handle || !handle->isAvailable())
        return nullptr;
    const Contacts& contacts = ContactData::contactsArray(false);
    return ContactData::contactsWereRead() ? &contacts : nullptr;
}

// The address book when it can tell who is in it. An unreadable book, and one that lists nobody while the
// store still holds people linked to it, cannot: nothing is dropped or unlinked on its word.
const Contacts* bookThatCanTell()
{
    // Both cases end in the same null, so callers need one test before they drop or unlink anyone.
    const Contacts* book = readableBook();
    return book && !book->empty() ? book : nullptr;
}

// Gives the first match of a plain walk, and none for an id that is not there. The contact is
// shared with the list, not copied.
Contact findPerson(const Contacts& list, std::int32_t recordID)
{
    for (const Contact& contact : list)
        if (contact && contact->recordID() == recordID)
            return contact;
    return nullptr;
}

std::shared_ptr<ui::Image> iconPicture(const TemplateInfo& templ)
{
    return ui::Image::named(templ.iconPath().value_or(""));
}

bool isLinked(const TemplateInfo& templ)
{
    // Record ids start at 1 here; 0 is what the store writes to unlink a template, and negative
    // values count as unlinked too.
    return templ.recordID() >= 1;
}

// --- Index letters ---------------------------------------------------------------------------------------

fnd::Mutex& lettersMutex()
{
    // One lock covers the reads and the whole read, merge and write of addLetters.
    static fnd::Mutex mutex;
    return mutex;
}

// Workers of the index-letter pass that have not ended yet.
struct Workers {
    // Guards the count. A waiter holds it while testing running, so the last worker's notice
    // cannot slip in between the test and the wait.
    fnd::Mutex mutex;
    std::condition_variable ended;
    int running RT_GUARDED_BY(mutex) {0};
};

Workers& workers()
{
    static Workers w;
    return w;
}

// The letter cache's file is named on the main thread, where the folder rules are read.
std::map<std::string, std::string> readLettersLocked(const std::string& path) RT_REQUIRES(lettersMutex())
{
    // A missing or damaged file gives an empty map and shows no notice, as this also runs on the
    // worker. Values that are not texts are skipped.
    std::map<std::string, std::string> letters;
    const auto file = LocalStoreFile::read(path, LocalStoreFile::dictionary);
    if (file.status == LocalStoreFile::Status::Read)
        for (const auto& [name, letter] : file.value.dictionary())
            if (letter.isString())
                letters.emplace(name, letter.string());
    return letters;
}

std::map<std::string, std::string> readLetters(const std::string& path)
{
    fnd::LockGuard guard(lettersMutex());
    return readLettersLocked(path);
}

bool addLetters(const std::string& path, const std::map<std::string, std::string>& letters)
{
    // Held from the read to the write. If it were let go between them, two callers could both
    // start from the same old file and the later write would lose the earlier one's letters.
    fnd::LockGuard guard(lettersMutex());
    std::map<std::string, std::string> stored = readLettersLocked(path);
    bool grew = false;
    // emplace stands first so that it runs for every pair; with grew in front, the first new pair
    // would stop the rest from being added. A name already stored keeps its letter, even when the
    // new one differs.
    for (const auto& [name, letter] : letters)
        grew = stored.emplace(name, letter).second || grew;
    // Nothing new counts as success, and the file is left untouched.
    if (!grew)
        return true;
    fnd::Value dict {fnd::Dictionary {}};
    for (const auto& [name, letter] : stored)
        dict.set(name, letter);
    return fnd::plist::writeFile(path, dict);
}

// One contact of the worker's list. needsThumbnail is decided on the main thread, so the worker
// need not read the contact's small picture, a field the main thread may be setting.
struct LetterJob {
    Contact contact;
    bool needsThumbnail {false};
};

void runLetterPass(const std::vector<LetterJob>& jobs, const std::string& lettersFile)
{
    // This copy only saves work on names already known. The lock is not held during the pass;
    // addLetters reads the file again, so letters that others stored meanwhile are kept.
    const std::map<std::string, std::string> known = readLetters(lettersFile);
    std::map<std::string, std::string> added;
    std::vector<std::pair<Contact, std::shared_ptr<ui::Image>>> thumbnails;
    for (const LetterJob& job : jobs) {
        // Done before the name test below, so a contact without a name still gets its thumbnail.
        if (job.needsThumbnail) {
            if (const auto picture = job.contact->image())
                if (auto thumbnail = captureImage(*picture, kThumbnailSize))
                    thumbnails.emplace_back(job.contact, std::move(thumbnail));
        }
        if (job.contact->noName())
            continue;
        const std::string name = job.contact->displayName();
        // The cache is keyed by display name, so two contacts of the same name need one letter
        // between them.
        if (!known.contains(name) && !added.contains(name))
            added.emplace(name, LocalRecordManager::indexLetter(name));
    }
    // The result is not used: after a failed write the names are still unknown to the file, and
    // the next pass works them out again.
    addLetters(lettersFile, added);
    // The thumbnails are the contacts' own fields, which the main thread reads: they are put in place there.
    if (!thumbnails.empty())
        fnd::RunLoop::postToMain([thumbnails = std::move(thumbnails)] {
            // The test is made again here because the main thread may have given the contact a
            // picture while the worker ran, and that one stays. The captured pointers keep the
            // contacts alive even if the book's list was rebuilt.
            for (const auto& [contact, thumbnail] : thumbnails)
                if (!contact->smallImg())
                    contact->setSmallImg(thumbnail);
        });
}

} // namespace

// ---- Friends ------------------------------------------------------------------------------------------

void LocalRecordManager::doAddContact(const Contact& contact)
{
    if (!contact)
        return;
    // A friend who is added again moves to the end. The same call clears an id kept from an
    // unreadable book, so the person does not stand in both lists.
    doRmContactOnId(contact->recordID());
    state().friends.push_back(contact);
}

void LocalRecordManager::doRmContactOnId(std::int32_t recordID)
{
    doClearContactOnTemplateWithRecorID(recordID);
}

void LocalRecordManager::doRmContactOnRecID(std::int32_t recordID)
{
    doClearContactOnTemplateWithRecorID(recordID);
}

// Works on the friends alone, whatever the name says: templates linked to the person stay linked.
// It looks in the friends and in the ids kept without a contact, and a find in either one counts
// as removed.
bool LocalRecordManager::doClearContactOnTemplateWithRecorID(std::int32_t recordID)
{
    auto& s = state();
    bool removed = false;
    const auto found = std::find_if(
        s.friends.begin(), s.friends.end(), [&](const Contact& c) { return c && c->recordID() == recordID; });
    if (found != s.friends.end()) {
        s.friends.erase(found);
        removed = true;
    }
    const auto kept = std::find(s.keptFriendIDs.begin(), s.keptFriendIDs.end(), recordID);
    if (kept != s.keptFriendIDs.end()) {
        s.keptFriendIDs.erase(kept);
        removed = true;
    }
    return removed;
}

Contact LocalRecordManager::getContactWithId(std::int32_t recordID)
{
    // A friend known only by a kept id has no contact object and is not found here.
    return findPerson(state().friends, recordID);
}

Contact LocalRecordManager::getContactWithRecID(std::int32_t recordID)
{
    // An empty book will do here, unlike in the load methods: finding nobody in it changes nothing
    // in the store.
    const Contacts* book = readableBook();
    return book ? findPerson(*book, recordID) : nullptr;
}

const std::vector<Contact>& LocalRecordManager::getContactList()
{
    return state().friends;
}

bool LocalRecordManager::hasFilterContactOnTemplateWithRecordID(std::int32_t recordID)
{
    const auto& list = state().templates;
    // Looks through the templates, not the friends, and compares the plain ids without isLinked: 0
    // matches any template that is linked to nobody.
    return std::any_of(
        list.begin(), list.end(), [&](const Template& t) { return t && t->recordID() == recordID; });
}

void LocalRecordManager::loadContactByDisk()
{
    auto& s = state();
    s.friends.clear();
    s.keptFriendIDs.clear();
    // Null here means that the book cannot judge, and the ids of the file are then kept as numbers
    // instead of being looked up.
    const Contacts* book = bookThatCanTell();
    getIFile();
    const auto file = LocalStoreFile::read(filePath(kFriendsFile), LocalStoreFile::arrayOfTexts);
    if (file.status == LocalStoreFile::Status::Damaged) {
        showLoadFault("loadContactByDisk", file.fault);
        return;
    }
    if (file.status != LocalStoreFile::Status::Read)
        return;
    for (const fnd::Value& entry : file.value.array()) {
        const std::int32_t recordID = entry.intValue();
        // An id listed twice is taken once, at its first place, whichever of the two lists it went
        // to.
        if (findPerson(s.friends, recordID)
            || std::find(s.keptFriendIDs.begin(), s.keptFriendIDs.end(), recordID) != s.keptFriendIDs.end())
            continue;
        // Kept ids are written back by saveContactToDisk. With "5" and "7" in the file and no
        // usable book, both are kept and saved again; with a book that has only 5, the friend 5
        // remains and 7 is gone at the next save.
        if (!book) {
            s.keptFriendIDs.push_back(recordID);
            continue;
        }
        // A person the address book no longer has leaves the friends here, and the file at the next save.
        if (const auto contact = findPerson(*book, recordID)) {
            // The contact is the book's own object, so a friend with a picture has a small picture
            // from now on and a later letter pass makes no thumbnail for it.
            contact->setSmallImg(contact->image());
            s.friends.push_back(contact);
        }
    }
}

bool LocalRecordManager::saveContactToDisk()
{
    getIFile();
    const auto& s = state();
    fnd::Array ids;
    std::vector<std::int32_t> written;
    // Writes each id once, as decimal text, the form the load asks for. Friends come first and
    // kept ids after them: with 5 and 7 kept and 9 added, the file holds "9", "5", "7".
    auto add = [&](std::int32_t recordID) {
        if (std::find(written.begin(), written.end(), recordID) != written.end())
            return;
        written.push_back(recordID);
        ids.emplace_back(fnd::format("%d", recordID));
    };
    for (const Contact& contact : s.friends)
        if (contact)
            add(contact->recordID());
    for (const std::int32_t recordID : s.keptFriendIDs)
        add(recordID);
    return fnd::plist::writeFile(filePath(kFriendsFile), fnd::Value(std::move(ids)));
}

// ---- Templates ----------------------------------------------------------------------------------------

std::vector<Template> LocalRecordManager::defaultTemplates()
{
    // One row of the table below. The ids run from -1 to -7, and 0 belongs to the add slot.
    struct Slot {
        const char* name;
        std::int32_t tid;
        const char* icon;
    };
    static constexpr Slot slots[] = {{"我的", -1, "icon_0.png"}, {"另一半", -2, "icon_1.png"},
        {"老爸", -3, "icon_2.png"}, {"老妈", -4, "icon_3.png"}, {"Boss", -5, "icon_4.png"},
        {"好友A", -6, "icon_5.png"}, {"好友B", -7, "icon_6.png"}, {"添加好友", 0, "default_pic_add.png"}};
    std::vector<Template> list;
    for (const Slot& slot : slots) {
        auto templ = std::make_shared<TemplateInfo>();
        templ->setDisplayName(fnd::L(slot.name));
        templ->setTid(slot.tid);
        templ->setIconPath(std::string(slot.icon));
        // Needs the icon path set just before, as iconPicture reads it from the template.
        templ->setSmallImg(iconPicture(*templ));
        list.push_back(std::move(templ));
    }
    return list;
}

const std::vector<Template>& LocalRecordManager::getTemplateList()
{
    return state().templates;
}

Template LocalRecordManager::getTemplateWithID(std::int32_t tid)
{
    for (const Template& templ : state().templates)
        if (templ && templ->tid() == tid)
            return templ;
    return nullptr;
}

Template LocalRecordManager::getTemplateWithRecID(std::int32_t recordID)
{
    // The link test matters for 0: unlinked templates carry that id, and without the test a search
    // for 0 would return one of them.
    for (const Template& templ : state().templates)
        if (templ && isLinked(*templ) && templ->recordID() == recordID)
            return templ;
    return nullptr;
}

bool LocalRecordManager::isExistsTemplateTitle(std::string_view title)
{
    const auto& list = state().templates;
    return std::any_of(
        list.begin(), list.end(), [&](const Template& t) { return t && t->displayName() == title; });
}

std::int32_t LocalRecordManager::getNextTid()
{
    // Starting at 0 covers an empty list and leaves positive ids out of account. With the default
    // slots the lowest id is -7, so -8 is compared with -9 and -9 is given; the template after
    // that gets -10.
    std::int32_t lowest = 0;
    for (const Template& templ : state().templates)
        if (templ)
            lowest = std::min(lowest, templ->tid());
    return std::min(lowest - 1, kFirstAddedTid);
}

bool LocalRecordManager::doAddTemplate(const Template& templ)
{
    if (!templ)
        return false;
    // Any id the template came with is overwritten. With the eight default slots it then goes in
    // at index 7 and the add slot moves to index 8; in an empty list it simply becomes the only
    // entry.
    templ->setTid(getNextTid());
    auto& list = state().templates;
    // Before the add slot, which stays last.
    list.insert(list.empty() ? list.end() : list.end() - 1, templ);
    return true;
}

void LocalRecordManager::doRmTemplateOnId(std::int32_t tid)
{
    auto& list = state().templates;
    const auto found
        = std::find_if(list.begin(), list.end(), [&](const Template& t) { return t && t->tid() == tid; });
    if (found != list.end())
        list.erase(found);
}

void LocalRecordManager::doClearContactOnTemplateWithRecordID(std::int32_t recordID)
{
    // Unlinks one template per call. A second template of the same person is found only by a
    // further call, once the first no longer carries the id.
    if (const Template templ = getTemplateWithRecID(recordID)) {
        templ->setSmallImg(iconPicture(*templ));
        templ->setRecordID(0);
    }
}

void LocalRecordManager::doClearTemplateRecordIDOnContactChanged()
{
    const Contacts* book = bookThatCanTell();
    for (const Template& templ : state().templates) {
        if (!templ)
            continue;
        // Without a usable book a linked template shows its icon for now but keeps its record id,
        // so a later call with a readable book can bring the picture back.
        if (!isLinked(*templ) || !book) {
            templ->setSmallImg(iconPicture(*templ));
            continue;
        }
        const auto contact = findPerson(*book, templ->recordID());
        // The book can tell and does not have this person, so the link goes. With no contact there
        // is no picture either, and the icon is set below.
        if (!contact)
            templ->setRecordID(0);
        const auto picture = contact ? contact->image() : nullptr;
        templ->setSmallImg(picture ? captureImage(*picture, kThumbnailSize) : iconPicture(*templ));
    }
}

void LocalRecordManager::loadTemplateByDisk()
{
    getIFile();
    auto& list = state().templates;
    // Emptied first and filled only at the end, from a finished list.
    list.clear();
    const auto file = LocalStoreFile::read(filePath(kTemplatesFile), LocalStoreFile::listOfDictionaries);
    if (file.status != LocalStoreFile::Status::Read) {
        // No file, or a damaged one (kept aside): the grid starts again from its eight slots.
        if (file.status == LocalStoreFile::Status::Damaged)
            showLoadFault("loadTemplateByDisk", file.fault);
        list = defaultTemplates();
        return;
    }
    // Asked for only now, since the default slots above are linked to nobody and need no book.
    const Contacts* book = bookThatCanTell();
    std::vector<Template> loaded = TemplateInfo::getListJson(file.value["list"]);
    for (const Template& templ : loaded) {
        // Stored names go through the translation lookup again, as the default names did when they
        // were made.
        if (templ->displayName())
            templ->setDisplayName(fnd::L(*templ->displayName()));
        std::shared_ptr<ui::Image> picture;
        // The link is cleared only when a usable book lacks the person. Without such a book the id
        // stays, the picture is empty and the icon stands in for it.
        if (isLinked(*templ) && book) {
            if (const auto contact = findPerson(*book, templ->recordID()))
                picture = contact->image();
            else
                templ->setRecordID(0);
        }
        templ->setSmallImg(picture ? picture : iconPicture(*templ));
    }
    list = std::move(loaded);
}

bool LocalRecordManager::saveTemplateToDisk()
{
    // The add slot is written like the other templates. Loading adds no slot of its own after a
    // good read, so a list saved without it would come back without it.
    getIFile();
    fnd::Array items;
    for (const Template& templ : state().templates)
        if (templ)
            items.push_back(templ->toJson());
    fnd::Value dict {fnd::Dictionary {}};
    dict.set("list", fnd::Value(std::move(items)));
    return fnd::plist::writeFile(filePath(kTemplatesFile), dict);
}

// ---- The user record ----------------------------------------------------------------------------------

bool LocalRecordManager::doSetUserInfo(const UserInfo& user)
{
    // The picture is handled before the keychain item, and both are tried whatever happens to the
    // other. The result is true only when both went well.
    getIFile();
    const std::string text = fnd::json::write(user.toJson());
    const std::string picture = filePath(kUserPictureFile);
    bool stored = true;
    if (user.IMG()) {
        // When no PNG data can be made, the earlier picture file stays where it is and the call
        // reports false.
        const auto png = user.IMG()->pngData();
        stored = png && fnd::files::writeAtomically(picture, *png, fnd::files::Permissions::OwnerOnly);
    } else if (fnd::files::exists(picture)) {
        stored = fnd::files::remove(picture);
    }
    // setText stands before the && so that the record is stored even when the picture failed.
    return fnd::Keychain::shared().setText(kUserItem, kUserItem, text) && stored;
}

std::shared_ptr<UserInfo> LocalRecordManager::getUserInfo()
{
    const auto text = fnd::Keychain::shared().text(kUserItem, kUserItem);
    // No item, an empty text, text that does not parse and JSON that is no dictionary all give
    // none, so a caller cannot tell them apart.
    if (!text || text->empty())
        return nullptr;
    const auto parsed = fnd::json::parse(*text);
    if (!parsed || !parsed->isDictionary())
        return nullptr;
    auto user = std::make_shared<UserInfo>();
    user->initByJson(*parsed);
    // The record decides whether there is a picture: without a path in it, "icon.png" is not even
    // opened.
    if (!user->picpath() || user->picpath()->empty())
        return user;
    const std::string path = filePath(kUserPictureFile);
    auto picture = ui::Image::fromFile(path);
    // A picture that cannot be read or has no width is removed from the disk, and the user is
    // still returned, only without a picture.
    if (!picture || picture->pixelWidth() == 0) {
        fnd::files::remove(path);
        picture.reset();
    }
    user->setIMG(std::move(picture));
    return user;
}

// ---- Index letters ------------------------------------------------------------------------------------

std::string LocalRecordManager::indexLetter(std::string_view displayName)
{
    // Surnames read otherwise than the character's everyday reading; tested in this order.
    static constexpr std::pair<std::string_view, char> surnames[] = {{"曾", 'Z'}, {"解", 'X'}, {"仇", 'Q'},
        {"朴", 'P'}, {"查", 'Z'}, {"能", 'N'}, {"乐", 'Y'}, {"单", 'S'}};
    // The test is on the start of the name: one that begins with 单 gets "S" here and is not looked
    // up in the pinyin table.
    for (const auto& [surname, letter] : surnames)
        if (fnd::hasPrefixIgnoringCase(displayName, surname))
            return std::string(1, letter);
    const icu::UnicodeString name = icu::UnicodeString::fromUTF8(
        icu::StringPiece(displayName.data(), static_cast<int32_t>(displayName.size())));
    // An empty name has no first character to look up and goes under "#".
    if (name.isEmpty())
        return "#";
    // Takes the first UTF-16 unit, not the first whole character: one beyond the basic plane is
    // judged by the first half of its surrogate pair.
    char letter = static_cast<char>(ContactData::pinyinFirstLetter(static_cast<char16_t>(name.charAt(0))));
    // Brings small letters to capitals so that both share a section: 'b' is 98, and 98 - 97 + 65
    // gives 66, 'B'.
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    // A unit outside the table that is no printable ASCII character has no letter of its own.
    if (letter < '!' || letter > '~')
        letter = '#';
    return std::string(1, letter);
}

std::map<std::string, std::string> LocalRecordManager::readIndexLetters()
{
    return readLetters(filePath(kLettersFile));
}

bool LocalRecordManager::addIndexLetters(const std::map<std::string, std::string>& letters)
{
    // The folder is made before the write. readIndexLetters does not need this, as a missing file
    // simply reads as no letters.
    getIFile();
    return addLetters(filePath(kLettersFile), letters);
}

void LocalRecordManager::delayLoadContactCache()
{
    const Contacts* book = bookThatCanTell();
    if (!book)
        return;
    // The worker gets its own list: the address-book layer may refill its cache while the worker runs.
    std::vector<LetterJob> jobs;
    // Copies the pointers, not the contacts: the list is the worker's own, while the contact
    // objects are still shared with the main thread.
    jobs.reserve(book->size());
    for (const Contact& contact : *book)
        if (contact)
            jobs.push_back({contact, contact->smallImg() == nullptr});
    // Done here because the worker only gets a finished path and makes no folder itself.
    getIFile();
    auto& w = workers();
    {
        // Counted before the thread starts. If the worker counted itself, isLoadingContactCache()
        // could say false right after this call, and resetForTests() could miss a worker that had
        // not begun.
        fnd::LockGuard guard(w.mutex);
        ++w.running;
    }
    // The captures are filled on the calling thread, so filePath() runs there and not in the
    // worker. The thread is detached; the count is the only way to learn that it ended.
    std::thread([jobs = std::move(jobs), lettersFile = filePath(kLettersFile)] {
        runLetterPass(jobs, lettersFile);
        auto& w = workers();
        fnd::LockGuard guard(w.mutex);
        --w.running;
        w.ended.notify_all();
    }).detach();
}

bool LocalRecordManager::isLoadingContactCache()
{
    auto& w = workers();
    fnd::LockGuard guard(w.mutex);
    // False means that the letters have been dealt with. Thumbnails posted to the main loop may
    // still be waiting there.
    return w.running > 0;
}

void LocalRecordManager::resetForTests()
{
    auto& w = workers();
    {
        fnd::UniqueLock lock(w.mutex);
        // wait gives up the lock while it sleeps, so workers can count themselves down. The loop
        // tests again after each wake, since one of several workers may have ended, or none.
        while (w.running > 0)
            lock.wait(w.ended);
    }
    // Replaces the lists, the kept ids and the counters in one go. The files and the keychain item
    // stay, so a load afterwards reads them as a new process would.
    state() = State {};
}
