/*
 * Keeps an atomic count of holders and, after each change, refreshes the indicator on the main
 * thread.
 */
#include "network/NetworkActivity.h"

#include "foundation/RunLoop.h"
#include "ui/Application.h"

#include <atomic>

namespace {

std::atomic<int> g_activity {0};

void showActivity()
{
    // The count is read when this runs, so a refresh posted late still shows the newest state.
    auto update = [] { ui::Application::shared().setNetworkActivityIndicatorVisible(g_activity.load() > 0); };
    if (fnd::RunLoop::main().isCurrent())
        update();
    else
        fnd::RunLoop::postToMain(update);
}

} // namespace

void NetworkActivity::begin()
{
    ++g_activity;
    showActivity();
}

void NetworkActivity::end()
{
    int current = g_activity.load();
    // An unmatched end leaves the count at 0, not below.
    while (current > 0 && !g_activity.compare_exchange_weak(current, current - 1)) { }
    showActivity();
}

int NetworkActivity::count()
{
    return g_activity.load();
}
