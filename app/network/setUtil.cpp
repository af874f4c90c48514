/*
 * Turns monitor reports into two reachability flags and answers the static queries from them.
 * checkNetWork() registers the watcher and starts the shared monitor; each report then passes
 * through reachabilityChanged(), which updates the flags before it runs the target's action or,
 * without one, may show an alert. All instances share s_flags, s_monitor and s_watcher, while the
 * target and action belong to one watcher.
 */
#include "network/setUtil.h"

#include "common/NetworkHooks.h"
#include "common/Notices.h"
#include "device/Reachability.h"
#include "foundation/ResetRegistry.h"
#include "foundation/Settings.h"
#include "foundation/UserDefaults.h"

// Tests start every case with this shared state as it first was.
static const fnd::RegisteredReset kSharedReset {
    fnd::ResetStage::Application, [] { setUtil::resetForTests(); }};

namespace {

constexpr std::string_view kOnlyWifiKey = "_onlyUserOnWifi";
constexpr std::string_view kDefaultHost = "www.example.com";

// The notices and the application state sit below this class and ask it through NetworkHooks.
[[maybe_unused]] const bool kHooksInstalled = NetworkHooks::install(
    {&setUtil::canConnectNet, &setUtil::getOnlyUserOnWifi, &setUtil::setOnlyUserOnWifi});

} // namespace

setUtil::Flags setUtil::s_flags;

setUtil::~setUtil()
{
    // The observation's closure holds a bare `this`, so it must go before the object does. A newer
    // watcher may have taken over s_watcher, which is then left alone.
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    if (s_watcher == this)
        s_watcher = nullptr;
}

void setUtil::checkNetWork()
{
    auto& center = fnd::NotificationCenter::defaultCenter();
    if (s_watcher && s_watcher != this)
        center.removeObserver(s_watcher, dev::Reachability::changedNotification);
    s_watcher = this;
    if (!s_monitor)
        s_monitor = dev::Reachability::reachabilityWithHostName(monitorHostName());
    // Removing this watcher's own observation first keeps a second call from registering it twice,
    // which would handle each report twice.
    center.removeObserver(this, dev::Reachability::changedNotification);
    center.addObserver(this, std::string(dev::Reachability::changedNotification), s_monitor.get(),
        [this](const fnd::Notification& notification) { reachabilityChanged(notification); });
    s_monitor->startNotifier();
}

void setUtil::setTarget(const std::shared_ptr<void>& target, std::function<void()> action)
{
    // Held weakly: once the target is gone, answersAction() is false and reports fall back to the
    // alert.
    _target = target;
    _action = std::move(action);
}

void setUtil::reachabilityChanged(const fnd::Notification& notification)
{
    if (!notification.object)
        return;
    const auto* monitor = static_cast<const dev::Reachability*>(notification.object);
    // The flags are set before the action runs, so the action can already ask canConnectNet(). A
    // status outside these three leaves them as they were.
    switch (monitor->currentReachabilityStatus()) {
    case dev::Reachability::ReachableViaWWAN:
        s_flags.cellularReachable = true;
        s_flags.wifiReachable = false;
        break;
    case dev::Reachability::ReachableViaWiFi:
        s_flags.cellularReachable = false;
        s_flags.wifiReachable = true;
        break;
    case dev::Reachability::NotReachable:
        s_flags.cellularReachable = false;
        s_flags.wifiReachable = false;
        break;
    default:
        break;
    }
    if (answersAction()) {
        // The action may release this watcher: run a copy and touch nothing afterwards.
        auto action = _action;
        action();
        return;
    }
    // The Wi-Fi-only setting counts here: a cellular report with it on gives wifiReachable false,
    // so the alert shows although a network is there.
    if (!canConnectNet())
        Notices::showNormAlert("提示", "无法连接到网咯，请检查您的网络设置");
}

bool setUtil::canConnectNet()
{
    // Uses the cached flag, not the user defaults; it is false until getOnlyUserOnWifi() or
    // setOnlyUserOnWifi() fills it.
    if (s_flags.onlyWifi)
        return s_flags.wifiReachable;
    return haveNetWork();
}

bool setUtil::haveNetWork()
{
    return s_flags.cellularReachable || s_flags.wifiReachable;
}

bool setUtil::onLine_3gState()
{
    return s_flags.cellularReachable;
}

bool setUtil::online_wifiState()
{
    return s_flags.wifiReachable;
}

void setUtil::setOnlyUserOnWifi(bool onlyWifi)
{
    auto& defaults = fnd::UserDefaults::standard();
    defaults.setBool(onlyWifi, std::string(kOnlyWifiKey));
    defaults.synchronize();
    s_flags.onlyWifi = onlyWifi;
}

bool setUtil::getOnlyUserOnWifi()
{
    // Besides answering, this refreshes the flag that canConnectNet() reads.
    s_flags.onlyWifi = fnd::UserDefaults::standard().boolForKey(kOnlyWifiKey);
    return s_flags.onlyWifi;
}

void setUtil::setError_counts(bool error)
{
    s_flags.netError = error;
}

bool setUtil::isFirst_netError()
{
    return s_flags.netError;
}

void setUtil::open_3G(bool open)
{
    s_flags.mayUseCellular = open;
}

bool setUtil::local_3gState()
{
    return s_flags.mayUseCellular;
}

void setUtil::open_WIFI(bool open)
{
    s_flags.mayUseWifi = open;
}

bool setUtil::local_wifiState()
{
    return s_flags.mayUseWifi;
}

bool setUtil::isOffline()
{
    // Looks at the two permission flags only, not at reachability: with no network but the
    // starting values it is still false.
    return !s_flags.mayUseCellular && !s_flags.mayUseWifi;
}

std::string setUtil::monitorHostName()
{
    // checkNetWork() asks for the host only while there is no monitor, so a later change of the
    // setting does not reach an existing one.
    std::string host = fnd::Settings::shared().string("ReachabilityHost");
    return host.empty() ? std::string(kDefaultHost) : host;
}

std::shared_ptr<dev::Reachability> setUtil::monitor()
{
    return s_monitor;
}

void setUtil::resetForTests()
{
    if (s_watcher)
        fnd::NotificationCenter::defaultCenter().removeObserver(s_watcher);
    s_watcher = nullptr;
    // Stopped before the shared handle is dropped, since monitor() may have given out other
    // references that keep it alive.
    if (s_monitor)
        s_monitor->stopNotifier();
    s_monitor.reset();
    s_flags = Flags {};
}
