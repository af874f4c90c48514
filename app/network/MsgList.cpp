/*
 * Holds the application's messages in one shared list, merges fetched or handed-in ones by id, and
 * keeps the list in a file. A fetch stores the caller's target and action and starts a request;
 * CMDCallback then merges, sorts, publishes the unread count through Global, saves and runs the
 * action. Reading or deleting a message changes only memory and the published count, so the file
 * follows with the next save, which writes the whole list.
 */
#include "network/MsgList.h"

#include "model/Global.h"
#include "model/MsgInfo.h"
#include "network/CMDHelper.h"
#include "network/CMDs.h"

#include "foundation/Files.h"
#include "foundation/PropertyList.h"
#include "foundation/ResetRegistry.h"

#include <algorithm>

// Tests start every case with this shared state as it first was.
static const fnd::RegisteredReset kSharedReset {
    fnd::ResetStage::Application, [] { MsgList::resetForTests(); }};

namespace {

// Written and read through fnd::plist, whatever the extension suggests.
constexpr std::string_view kListFile = "Message.json";
constexpr std::string_view kService = "get_message";

// Returned by reference, so that instance() can fill and resetForTests() can empty the same
// pointer. As a local static it exists from its first use, whatever the order of static
// initialisation.
std::shared_ptr<MsgList>& shared()
{
    static std::shared_ptr<MsgList> list;
    return list;
}

bool sameMessage(const MsgList::Message& a, std::int32_t id)
{
    return a && a->mID() == id;
}

} // namespace

std::shared_ptr<MsgList> MsgList::instance()
{
    auto& list = shared();
    if (!list)
        list = std::make_shared<MsgList>(Token {});
    return list;
}

void MsgList::resetForTests()
{
    shared().reset();
}

MsgList::~MsgList()
{
    if (m_request)
        m_request->cancelConnect();
}

// ---- Fetching -------------------------------------------------------------------------------------------

void MsgList::getMsgListCallBack(const std::shared_ptr<void>& target, std::function<void()> action)
{
    _target = target;
    _action = std::move(action);
    // The earlier request goes before the new one starts. Its caller's action has just been
    // replaced and is not run.
    endRequest();
    m_request = CMDs::CMD_get_message(shared_from_this(), std::string(), false, true);
}

void MsgList::updateMessage(const std::shared_ptr<void>& target, std::function<void()> action)
{
    getMsgListCallBack(target, std::move(action));
}

// Drops the notification only: a running request goes on, and its reply is still merged and saved.
void MsgList::cancelGetMsgCallBack()
{
    _target.reset();
    _action = nullptr;
}

// Runs the action only while the target lives, and holds the target until the action returns.
// Neither is cleared afterwards.
void MsgList::doAction()
{
    // Kept for the call: the action may start the next fetch, which replaces both.
    if (const auto target = _target.lock(); target && _action) {
        const auto action = _action;
        action();
    }
}

void MsgList::endRequest()
{
    // Moved out first, so m_request is already empty while the request is being cancelled.
    if (auto request = std::move(m_request))
        request->cancelConnect();
}

void MsgList::CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd)
{
    // A reply from a replaced request fails the comparison of helpers and is dropped.
    if (cmd != kService || helper != m_request.get())
        return;
    const auto self = shared_from_this();
    // A null "data" returns early, without running the action. A missing "data" adds nothing, yet
    // the save and the action still follow.
    const fnd::Value* body = data.isDictionary() ? data.find("data") : nullptr;
    // 1. A reply that says "no data" changes nothing.
    if (body && body->isNull()) {
        m_request.reset();
        return;
    }
    // 2. and 3. New messages join the list; a message already held stays as it is.
    if (body && body->isDictionary()) {
        for (const Message& message : MsgInfo::getListJson((*body)["list"])) {
            // Checked against the growing list, so repeats within one reply are caught too: with 5
            // held, a reply of 5, 7, 7 adds a single 7.
            if (std::none_of(m_messages.begin(), m_messages.end(),
                    [&](const Message& held) { return sameMessage(held, message->mID()); }))
                m_messages.push_back(message);
        }
    }
    // 5. Newest first; messages of one time keep their order.
    std::stable_sort(m_messages.begin(), m_messages.end(),
        [](const Message& a, const Message& b) { return a->mDateTime() > b->mDateTime(); });
    // 4. and 6. The unread count, with the badges.
    publishUnreadCount();
    // 7.
    saveToDisk();
    // 8. The next fetch asks for what came after this one.
    if (body && body->isDictionary())
        if (const fnd::Value* time = body->find("time"))
            Global::setMessageDate(time->textValue());
    // 9. and 10.
    doAction();
    // The action may have started another fetch; m_request then holds the new helper and must
    // stay.
    if (m_request.get() == helper)
        m_request.reset();
}

// ---- Reading and deleting ---------------------------------------------------------------------------------

std::int32_t MsgList::unreadCount() const
{
    // Only hasRead counts here; readMark matters to mergeOlderList alone.
    return static_cast<std::int32_t>(std::count_if(
        m_messages.begin(), m_messages.end(), [](const Message& m) { return m && !m->hasRead(); }));
}

void MsgList::publishUnreadCount() const
{
    Global::setMessageUnreadCount(unreadCount());
}

void MsgList::readMsg(const Message& message)
{
    if (!message || message->hasRead())
        return;
    message->setHasRead(true);
    publishUnreadCount();
}

void MsgList::deleteMsg(const Message& message)
{
    if (!message)
        return;
    const auto found = std::find_if(m_messages.begin(), m_messages.end(),
        [&](const Message& held) { return held == message || sameMessage(held, message->mID()); });
    if (found == m_messages.end())
        return;
    // The argument may refer to the very element erased, so it must not be used after this.
    m_messages.erase(found);
    publishUnreadCount();
}

// Returns how many entries of the given list count as unread, or nothing when it is empty or no
// array. With 1 held unread and unmarked and 2 held read, merging 1, 2, 3 gives 2: one for 1, one
// for the new 3. The count is returned, not published.
std::optional<std::int32_t> MsgList::mergeOlderList(const fnd::Value& list)
{
    std::optional<std::int32_t> unread;
    if (list.isArray() && !list.array().empty()) {
        unread = 0;
        for (const fnd::Value& entry : list.array()) {
            if (!entry.isDictionary())
                continue;
            const std::int32_t id = entry["id"].intValue();
            const auto held = std::find_if(
                m_messages.begin(), m_messages.end(), [&](const Message& m) { return sameMessage(m, id); });
            if (held != m_messages.end()) {
                if (!(*held)->hasRead() && !(*held)->readMark())
                    ++*unread;
                continue;
            }
            auto message = std::make_shared<MsgInfo>();
            message->initByJson(entry);
            // Set after initByJson, so that the message is held under the same id the search above
            // used.
            message->setMID(id);
            m_messages.push_back(std::move(message));
            ++*unread;
        }
        std::stable_sort(m_messages.begin(), m_messages.end(),
            [](const Message& a, const Message& b) { return a->mDateTime() > b->mDateTime(); });
    }
    saveToDisk();
    return unread;
}

// Leaves hasRead and the published count alone; marked messages just stop counting in
// mergeOlderList.
void MsgList::markAllWithReadMark()
{
    if (m_messages.empty())
        return;
    for (const Message& message : m_messages)
        if (message)
            message->setReadMark(true);
    saveToDisk();
}

// ---- Storage --------------------------------------------------------------------------------------------

std::string MsgList::listFilePath()
{
    return Global::localRecordsPath() + "/" + std::string(kListFile);
}

bool MsgList::saveToDisk()
{
    fnd::Array items;
    items.reserve(m_messages.size());
    for (const Message& message : m_messages)
        if (message)
            items.push_back(message->toJson());
    fnd::files::createDirectories(Global::localRecordsPath());
    return fnd::plist::writeFile(
        listFilePath(), fnd::Value(std::move(items)), fnd::plist::WriteMode::InPlace);
}

void MsgList::loadByDisk()
{
    // Cleared before the file is looked at, so a missing or unreadable file leaves an empty list.
    m_messages.clear();
    const std::string path = listFilePath();
    if (!fnd::files::exists(path))
        return;
    const auto stored = fnd::plist::readFile(path);
    if (!stored || !stored->isArray()) {
        // Kept aside rather than overwritten by the next save.
        fnd::files::moveAside(path);
        return;
    }
    // The message page marks what it showed with "read" = "YES": that counts as read as well.
    for (const fnd::Value& item : stored->array()) {
        if (!item.isDictionary())
            continue;
        auto message = std::make_shared<MsgInfo>();
        message->initByJson(item);
        // Applied after initByJson and only ever towards read: another value leaves what
        // initByJson set.
        if (item["read"].stringValue() == "YES")
            message->setHasRead(true);
        m_messages.push_back(std::move(message));
    }
}
