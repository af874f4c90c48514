/*
 * Gives contacts their own call and text tones and reads them back. Setting a tone installs the
 * file through RingtonesManager, takes the resulting GUID and writes it as an "itunes:" value into
 * the contact's row; reading goes the other way, from the row's prefix to a tone record, with the
 * default tone as fallback. Call and text tones share this code and differ by identifier. The
 * address-book connection is shared and kept open, while the call log is opened for each request.
 */
#include "ringtones/RingtoneSet.h"

#include "common/Notices.h"
#include "downloads/DownList.h"
#include "foundation/Bundle.h"
#include "foundation/ResetRegistry.h"
#include "foundation/Strings.h"
#include "model/Global.h"
#include "model/LocalRecordManager.h"
#include "model/TrackInfo.h"
#include "ringtones/CallHistoryDao.h"
#include "ringtones/RecordDao.h"
#include "ringtones/RingtoneIndex.h"
#include "ringtones/RingtoneRecord.h"
#include "ringtones/RingtonesManager.h"

#include <string_view>

// Tests start every case with this shared state as it first was.
static const fnd::RegisteredReset kSharedReset {
    fnd::ResetStage::Application, [] { RingtoneSet::resetForTests(); }};

namespace {

std::shared_ptr<RingtoneSet> s_shared;
// Made at first use and then kept. RecordDao tries to open its database only when it is made, so
// if the file was missing then, its statements go on failing until this object is replaced.
std::unique_ptr<RecordDao> s_recordDao;

RecordDao& recordDao()
{
    if (!s_recordDao)
        s_recordDao = std::make_unique<RecordDao>();
    return *s_recordDao;
}

// Must agree with the "itunes:" that RecordDao::deleteDataWithGUID() puts before a GUID, or
// removing a tone would leave its contact rows behind.
constexpr std::string_view itunesPrefix = "itunes:";
constexpr std::string_view systemPrefix = "system:";
constexpr std::string_view texttonePrefix = "texttone:";

} // namespace

std::shared_ptr<RingtoneSet> RingtoneSet::shared()
{
    if (!s_shared)
        s_shared = std::make_shared<RingtoneSet>(Token {});
    return s_shared;
}

void RingtoneSet::resetForTests()
{
    // Code that still holds the old shared object keeps it alive; the next shared() call makes
    // another. Dropping the DAO closes its connection unless db() was shared out, and the next use
    // opens the database again.
    s_shared.reset();
    s_recordDao.reset();
}

bool RingtoneSet::doSetRingtone(
    const Contacts& contacts, const std::shared_ptr<TrackInfo>& trk, bool isUpdate)
{
    return doSetTone(contacts, trk, isUpdate, CallIdentifier);
}

bool RingtoneSet::doSetMessagetone(
    const Contacts& contacts, const std::shared_ptr<TrackInfo>& trk, bool isUpdate)
{
    return doSetTone(contacts, trk, isUpdate, TextIdentifier);
}

// Reports the outcome both as the return value and as a state: 1 or 2 for a call tone set or
// failed, 3 or 4 for a text tone. A missing ring file is reported by a notice instead, leaving the
// state as it was.
bool RingtoneSet::doSetTone(
    const Contacts& contacts, const std::shared_ptr<TrackInfo>& trk, bool isUpdate, std::int32_t identifier)
{
    const bool call = identifier == CallIdentifier;
    // 1. Nothing to set.
    if (contacts.empty() || !trk) {
        Global::setRingtoneSetState(call ? 2 : 4);
        return false;
    }
    // 2. The ring file.
    const auto& own = trk->targetFilePath();
    // The track's own path wins when present and not empty; otherwise the path comes from the
    // download list.
    const std::string path = own && !own->empty() ? *own : DownList::getTrackPath(*trk);
    if (!Global::fileIsExists(path)) {
        Notices::showLoading(false, fnd::format(fnd::L("文件:%@ 不存在"), path), true);
        return false;
    }
    // 3. Each contact: install, then its row. One contact that fails fails the whole setting, whatever
    // comes after it.
    bool allWritten = true;
    int written = 0;
    for (const auto& contact : contacts) {
        // Entries without a contact or with a negative id are skipped without counting as
        // failures. If nothing else is in the list, written stays 0 and the setting fails in the
        // end.
        if (!contact || contact->recordID() < 0)
            continue;
        const int installed = RingtonesManager::setAsRingtone(
            path, trk->trkID(), trk->trkRecordID(), trk->trkName().value_or(""));
        // Read after the installation, which must both report kDone and leave a GUID: without one
        // there is nothing to put in the row.
        const auto guid = RingtonesManager::getDefaultGUID();
        if (installed != RingtonesManager::kDone || !guid) {
            allWritten = false;
            continue;
        }
        const std::string value = std::string(itunesPrefix) + *guid;
        RecordDao& dao = recordDao();
        const std::int32_t recordID = contact->recordID();
        // The check is needed because updateData() reports success even when no row matched, and
        // insertData() would add a second row beside an existing one.
        const bool ok = dao.isExists(recordID, identifier) ? dao.updateData(recordID, value, identifier)
                                                           : dao.insertData(recordID, value, identifier);
        if (!ok) {
            allWritten = false;
            continue;
        }
        ++written;
        // Only a contact whose row was written is recorded, and not at all when the caller is
        // updating.
        if (!isUpdate)
            LocalRecordManager::doAddContact(contact);
    }
    // The kept GUID served these rows; no later default setting may take it up.
    RingtonesManager::clearDefaultGUID();
    // 4. The result for the page that shows it.
    const bool result = written > 0 && allWritten;
    Global::setRingtoneSetState(result ? (call ? 1 : 3) : (call ? 2 : 4));
    return result;
}

std::shared_ptr<RingtoneRecord> RingtoneSet::ringRecordWithRecoID(std::int32_t recordID)
{
    return recordWithRecoID(recordID, CallIdentifier);
}

std::shared_ptr<RingtoneRecord> RingtoneSet::msgRecordWithRecoID(std::int32_t recordID)
{
    return recordWithRecoID(recordID, TextIdentifier);
}

// Picks the source by prefix: "system:Bark" and "texttone:Glass" look up "Bark" and "Glass" in the
// built-in table, and "itunes:" asks RingtonesManager for the GUID after it. A missing row, an
// unknown prefix or a name that is not found falls through to the default tone.
std::shared_ptr<RingtoneRecord> RingtoneSet::recordWithRecoID(std::int32_t recordID, std::int32_t identifier)
{
    const bool call = identifier == CallIdentifier;
    const auto value = recordDao().getRingName(recordID, identifier);
    std::shared_ptr<RingtoneRecord> record;
    bool system = true;
    if (value) {
        const std::string_view v = *value;
        if (v.starts_with(itunesPrefix)) {
            record = RingtonesManager::getRingtoneWithGUID(std::string(v.substr(itunesPrefix.size())));
            system = false;
        } else if (v.starts_with(systemPrefix)) {
            record = RingtoneIndex::shared().recordWithIdentify(v.substr(systemPrefix.size()));
        } else if (v.starts_with(texttonePrefix)) {
            record = RingtoneIndex::shared().recordWithIdentify(v.substr(texttonePrefix.size()));
        } else if (v == "<default>") {
            record = call ? RingtoneRecord::recordMaLinBaQin() : RingtoneRecord::recordTriTone();
        }
    }
    if (!record) {
        record = call ? RingtonesManager::defaultRingtone() : RingtonesManager::defaultRingtoneOnMsg();
        // Set again because an "itunes:" GUID that was not found has already made this false,
        // while the default now stands in for it.
        system = true;
    }
    if (record)
        record->setIsSysTone(system);
    return record;
}

bool RingtoneSet::doRemoveTeltoneWithRecoID(std::int32_t recordID)
{
    // True also when the contact had no such row; the text tone has a row of its own and stays.
    return recordDao().deleteData(recordID, CallIdentifier);
}

bool RingtoneSet::doRemoveMsgtoneWithRecoID(std::int32_t recordID)
{
    return recordDao().deleteData(recordID, TextIdentifier);
}

bool RingtoneSet::removeItemWithGUID(const std::string& guid)
{
    // An empty GUID is refused before the database is touched, as it would otherwise ask to delete
    // rows holding the bare "itunes:" prefix.
    return !guid.empty() && recordDao().deleteDataWithGUID(guid);
}

std::vector<std::string> RingtoneSet::getCallHistory()
{
    // The temporary object closes the log again when the statement ends.
    return CallHistoryDao().getCallHistory();
}

std::optional<std::vector<std::shared_ptr<AbPerson>>> RingtoneSet::getAllContacts()
{
    auto people = recordDao().resultSet();
    // A failed query and an empty address book both give none, and _contacts then keeps the list
    // of the last successful call.
    if (!people || people->empty())
        return std::nullopt;
    // Copies the list but not the people: the member and the caller share the same AbPerson
    // objects.
    _contacts = *people;
    return people;
}

bool RingtoneSet::isExistsPerson(const std::string& phone)
{
    // Not found is -1; an id of 0, which a NULL column would also give, counts as nobody too.
    return recordDao().getRecIDWithPhone(phone) > 0;
}
