#pragma once

// RootHooks: where the classes built before the root page reach it. The root page fills the badge and
// help-view hooks when it is made; until then a call only goes into the record, so tests can read what was
// asked for. The system alert and the icon badge are the platform's own and need no page; they are recorded
// here too. Main thread only.

#include "foundation/Value.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class RootHooks {
public:
    static RootHooks& shared();

    struct Call {
        std::string name; // the operation's name ("doSetMsgCount", "todoMsg", ...)
        fnd::Value argument;
    };

    // The root page's unread-message badge.
    void doSetMsgCount(std::int32_t count);
    // The root page's help view.
    void doShowHelpView(bool show);
    // The root page opens the install-hint page (after a failed ringtone setting).
    void gotoInstallDebHome();
    // The root page opens the Weibo sign-in page (the settings cell's "授权").
    void gotoSinaWeibo();
    // A system alert titled "提示" with the message and the one button "确定".
    void todoMsg(std::string_view message);
    // The application icon's badge number.
    void setApplicationIconBadgeNumber(long number);

    std::function<void(std::int32_t count)> on_doSetMsgCount;
    std::function<void(bool show)> on_doShowHelpView;
    std::function<void()> on_gotoInstallDebHome;
    std::function<void()> on_gotoSinaWeibo;

    // Every call, in order (the argument as a value: a number, a bool or a text).
    const std::vector<Call>& calls() const { return m_calls; }
    std::vector<Call> calls(std::string_view name) const;
    // Forgets the hooks and the record (between tests).
    void reset();

private:
    RootHooks() = default;
    void record(std::string name, fnd::Value argument);

    std::vector<Call> m_calls;
};
