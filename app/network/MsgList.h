#pragma once

// MsgList: the shared list of server messages, newest first. A fetch ("get_message") merges the reply into
// the list by message id (a message already held keeps its fields and its read state), counts the unread
// messages into the application state (which draws the root page's badge), keeps the list in
// "Message.json" and tells the object that asked. The message page marks and deletes messages through it.
//
// It is the one writer of "Message.json": the settings cell merges the older message-list reply and the
// message page leaves its read marks through it, so that no save of the list overwrites theirs.
//
// What is easy to get wrong: a reply whose "data" is null changes nothing and tells nobody, while a fetch
// with no reply at all (offline without a cached reply, or failed) recounts the stored messages and does
// tell. "Message.json" is rewritten in place; a "read" of "YES" in it counts as read when it is loaded.
// Main thread only.

#include "network/CMDDelegate.h"

#include "foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CMDHelper;
class MsgInfo;

class MsgList : public CMDDelegate, public std::enable_shared_from_this<MsgList> {
    struct Token { };

public:
    using Message = std::shared_ptr<MsgInfo>;

    static std::shared_ptr<MsgList> instance();
    explicit MsgList(Token) { }
    ~MsgList() override;
    MsgList(const MsgList&) = delete;
    MsgList& operator=(const MsgList&) = delete;

    // Fetches with the stored message date. The target is remembered, not owned (replacing the previous one),
    // until the next fetch or cancelGetMsgCallBack; the action runs after the reply while the target lives.
    // A running fetch is ended first.
    void getMsgListCallBack(const std::shared_ptr<void>& target, std::function<void()> action);
    void updateMessage(const std::shared_ptr<void>& target, std::function<void()> action);
    // Forgets the target and the action (a reply still updates the list, the count and the file).
    void cancelGetMsgCallBack();
    // The shared list itself.
    std::vector<Message>& getMsgList() { return m_messages; }

    // "<Library>/MirdalSetupF_Caches/Local/Message.json".
    static std::string listFilePath();
    bool saveToDisk();
    void loadByDisk();
    void doAction();

    // The message is read: the unread count (and the badges) follow. Already read: nothing changes.
    void readMsg(const Message& message);
    // The message (by id) leaves the list; the unread count follows.
    void deleteMsg(const Message& message);
    // The number of unread messages in the list.
    std::int32_t unreadCount() const;

    // Merges a message list in the older entry shape ("id", compared by its integer value; "read"), in
    // order: a listed message already held counts 1 when it is unread, one not held joins the list and
    // counts 1. Saves the list in every case; the count is none when the list was missing or empty.
    std::optional<std::int32_t> mergeOlderList(const fnd::Value& list);
    // Every message gets the older marker "read" = "YES" (its own read state is left as it is) and the list
    // is saved. An empty list writes nothing.
    void markAllWithReadMark();

    void CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd) override;

    // Forgets the shared list (between tests).
    static void resetForTests();

private:
    void publishUnreadCount() const;
    void endRequest();

    std::vector<Message> m_messages;
    std::shared_ptr<CMDHelper> m_request;
    // Weak: the shared list lives for the process, its targets (the root page, the delegate) do not.
    std::weak_ptr<void> _target;
    std::function<void()> _action;
};
