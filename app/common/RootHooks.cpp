/*
 * Requests to the root page pass through one shared object: each operation first appends its name
 * and argument to the record, then calls its hook if one is set. The alert and the icon badge are
 * recorded the same way but go straight to the platform. The record grows until reset, which also
 * drops the hooks.
 */
#include "common/RootHooks.h"

#include "foundation/Bundle.h"
#include "foundation/ResetRegistry.h"
#include "ui/AlertView.h"
#include "ui/Application.h"

// Tests start every case with this shared state as it first was.
static const fnd::RegisteredReset kSharedReset {
    fnd::ResetStage::Application, [] { RootHooks::shared().reset(); }};

RootHooks& RootHooks::shared()
{
    // Built on first use, so it is ready even for a call made while other static objects are still
    // being initialised.
    static RootHooks hooks;
    return hooks;
}

void RootHooks::record(std::string name, fnd::Value argument)
{
    m_calls.push_back({std::move(name), std::move(argument)});
}

std::vector<RootHooks::Call> RootHooks::calls(std::string_view name) const
{
    // The matches are copies in call order, so they stay valid when later calls grow the record or
    // reset clears it.
    std::vector<Call> found;
    for (const Call& call : m_calls)
        if (call.name == name)
            found.push_back(call);
    return found;
}

void RootHooks::reset()
{
    on_doSetMsgCount = nullptr;
    on_doShowHelpView = nullptr;
    on_gotoInstallDebHome = nullptr;
    on_gotoSinaWeibo = nullptr;
    m_calls.clear();
}

void RootHooks::doSetMsgCount(std::int32_t count)
{
    record("doSetMsgCount", fnd::Value(count));
    // The hook is copied before it runs, so it may replace or clear on_doSetMsgCount, or call
    // reset, without destroying the function being executed. The other hooks are called the same
    // way.
    if (auto hook = on_doSetMsgCount)
        hook(count);
}

void RootHooks::doShowHelpView(bool show)
{
    record("doShowHelpView", fnd::Value(show));
    if (auto hook = on_doShowHelpView)
        hook(show);
}

void RootHooks::gotoInstallDebHome()
{
    record("gotoInstallDebHome", fnd::Value());
    if (auto hook = on_gotoInstallDebHome)
        hook();
}

void RootHooks::gotoSinaWeibo()
{
    record("gotoSinaWeibo", fnd::Value());
    if (auto hook = on_gotoSinaWeibo)
        hook();
}

void RootHooks::todoMsg(std::string_view message)
{
    record("todoMsg", fnd::Value(message));
    ui::AlertView::create(fnd::L("提示"), std::string(message), nullptr, fnd::L("确定"))->show();
}

void RootHooks::setApplicationIconBadgeNumber(long number)
{
    record("setApplicationIconBadgeNumber", fnd::Value(number));
    ui::Application::shared().setApplicationIconBadgeNumber(number);
}
