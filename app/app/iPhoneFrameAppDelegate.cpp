/*
 * Drives the application from launch to termination: it loads the stores, starts the network
 * watcher, and routes system events to the stores, the message list and the root page. Launch does
 * the loading first, then handles a launch notification, and leaves sign-in to the push
 * registration answer or a 40 s timer, whichever comes first. Each departure saves the stores,
 * renews the weekly reminder and arms one new network watcher for the next return. Delayed and
 * watcher callbacks hold the delegate weakly, so none of them keeps it alive.
 */
#include "app/iPhoneFrameAppDelegate.h"

#include "app/RootViewController.h"
#include "app/UncaughtExceptionHandler.h"
#include "downloads/DownList.h"
#include "model/Global.h"
#include "model/LocalRecordManager.h"
#include "model/UserInfo.h"
#include "network/CMDHelper.h"
#include "network/ImageUtil.h"
#include "network/MsgList.h"
#include "network/setUtil.h"

#include "device/DeviceRoot.h"
#include "device/Recorders.h"
#include "foundation/Bundle.h"
#include "foundation/DateFormat.h"
#include "foundation/Files.h"
#include "foundation/Keychain.h"
#include "foundation/ResetRegistry.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "ui/AlertView.h"
#include "ui/Window.h"

// Tests start every case with this shared state as it first was.
static const fnd::RegisteredReset kSharedReset {
    fnd::ResetStage::Application, [] { iPhoneFrameAppDelegate::resetForTests(); }};

namespace {

// Weak, so shared() gives null before launch and once the owner has let the delegate go.
std::weak_ptr<iPhoneFrameAppDelegate> g_shared;

std::string setting(std::string_view key)
{
    return fnd::Settings::shared().string(key);
}

// A keychain item kept under its own name.
std::optional<std::string> keychainItem(std::string_view key)
{
    return fnd::Keychain::shared().text(key, key);
}

} // namespace

iPhoneFrameAppDelegate::Flags iPhoneFrameAppDelegate::s;

// Defined here and not in the header, because the unique_ptr member needs the complete setUtil
// type.
iPhoneFrameAppDelegate::iPhoneFrameAppDelegate() = default;

iPhoneFrameAppDelegate::~iPhoneFrameAppDelegate()
{
    // Delayed calls are keyed by this pointer, so the pending sign-in and crash-handler timers are
    // dropped with the object.
    fnd::RunLoop::main().cancelPerforms(this);
    for (const auto& request : {_loginHelper, m_checkIn})
        if (request)
            request->cancelConnect();
    if (imgUtil)
        imgUtil->cancelConnection();
    releaseAddressBook();
}

std::shared_ptr<iPhoneFrameAppDelegate> iPhoneFrameAppDelegate::shared()
{
    return g_shared.lock();
}

void iPhoneFrameAppDelegate::resetForTests()
{
    s = Flags {};
    g_shared.reset();
}

// --- Start-up ------------------------------------------------------------------------------------------

bool iPhoneFrameAppDelegate::didFinishLaunching(
    ui::Application& application, const fnd::Dictionary& launchOptions)
{
    // The delegate must already be owned by a shared_ptr: otherwise this stays empty and
    // shared_from_this in makeWatcher throws.
    g_shared = weak_from_this();

    // 1. The stored user.
    if (auto stored = LocalRecordManager::getUserInfo())
        Global::setUserInfo(std::move(stored));

    // 2. Analytics, and the crash handler 2 s later.
    analytics();

    // 3. The shared address-book handle, watched for changes made elsewhere.
    if (!AddressBookLink::shared()) {
        // The watched and the shared handle start out as the same one and part at the first
        // change. When a shared handle already exists, no watch is set up here.
        m_watchedBook = AddressBookLink::create();
        AddressBookLink::setShared(m_watchedBook);
        m_bookRegistration = AddressBookLink::watch(
            m_watchedBook, [weak = weak_from_this()](const AddressBookLink::HandlePtr& changed) {
                if (auto self = weak.lock())
                    self->addressBookChanged(changed);
            });
    }

    // 4. A system application keeps its caches under the mobile user's Library.
    const bool systemApplication
        = dev::DeviceRoot::current().documentsPath().starts_with("/var/mobile/Documents");
    // The test is on the start of the path: "/var/mobile/Documents" counts as a system
    // application, while a documents folder inside an application container does not.
    Global::setHasChangePath(systemApplication);
    const std::string caches = "/var/mobile/Library/MirdalSetupF_Caches";
    if (systemApplication && !fnd::files::exists(caches))
        fnd::files::createDirectories(caches);

    // 5. The network watcher.
    makeWatcher();

    // 6. Stored state: records, messages, downloads, then the application state.
    LocalRecordManager::doLoadAll();
    MsgList::instance()->loadByDisk();
    DownList::instance()->loadByDisk();
    Global::loadByDisk();

    // 7 and 8.
    application.registerForRemoteNotificationTypes(ui::RemoteNotificationType::Badge
        | ui::RemoteNotificationType::Sound | ui::RemoteNotificationType::Alert);
    // Raised to 1 here and put back to 0 in step 12.
    application.setApplicationIconBadgeNumber(1);

    // 9. A launch from a notification.
    if (auto remote = launchOptions.find(std::string(ui::LaunchOptionsRemoteNotificationKey));
        remote != launchOptions.end()) {
        // A remote payload wins when both keys are present. It is handled after step 6, so the
        // message update it starts comes after the stored messages were loaded.
        didReceiveRemoteNotification(application, remote->second);
    } else if (launchOptions.contains(std::string(ui::LaunchOptionsLocalNotificationKey))) {
        didReceiveLocalNotification(application, {});
    }

    // 10. Sign-in for a push token that never arrives.
    fnd::RunLoop::main().performAfter(this, "doLogin", 40.0, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->releaseSignIn();
            self->doLogin();
        }
    });

    // 11 and 12.
    m_userPermissions = fnd::Value::dictionary({});
    // Overrides what step 9 showed: a launch payload with badge 5 leaves the message count at 5
    // but the icon at 0.
    application.setApplicationIconBadgeNumber(0);
    application.setStatusBarHidden(false);

    // 13. The root page in the window (its first view runs its viewDidLoad, which pushes the home page).
    if (m_window && m_viewController) {
        m_window->addSubview(m_viewController->view());
        m_window->makeKeyAndVisible();
    }

    // 14. The social client, with the session stored after an earlier sign-in.
    if (!m_facebook)
        m_facebook = std::make_shared<StandInFacebook>(setting("FacebookAppID"), m_viewController);
    // Both items are needed; with one missing, the client starts without a session.
    const auto token = keychainItem("FBAccessTokenKey");
    const auto expiry = keychainItem("FBExpirationDateKey");
    if (token && expiry) {
        m_facebook->setAccessToken(*token);
        m_facebook->setExpirationDate(fnd::Value(*expiry).doubleValue());
    }
    return true;
}

void iPhoneFrameAppDelegate::analytics()
{
    auto& tracker = dev::Analytics::shared();
    tracker.start(setting("AnalyticsAccount"), 10);
    tracker.setReferrer(referrerText());
    // A crash in the first two seconds is therefore not reported, as the handlers are not yet in
    // place.
    fnd::RunLoop::main().performAfter(
        this, "installUncaughtExceptionHandler", 2.0, [weak = weak_from_this()] {
            if (auto self = weak.lock())
                self->installUncaughtExceptionHandler();
        });
}

// A carrier named "A&B" gives "utm_campaign=A%26B", so the text still splits into three fields.
std::string iPhoneFrameAppDelegate::referrerText()
{
    // Each value escaped strictly, so that a "&" or "=" in a carrier's name cannot add a field.
    return "utm_campaign=" + fnd::percentEscapeStrict(Global::curCarrierName())
        + "&utm_source=" + fnd::percentEscapeStrict(setting("DistributionID"))
        + "&utm_medium=" + fnd::percentEscapeStrict(fnd::Bundle::main().version());
}

void iPhoneFrameAppDelegate::installUncaughtExceptionHandler()
{
    InstallUncaughtExceptionHandler();
}

// --- Address book --------------------------------------------------------------------------------------

void iPhoneFrameAppDelegate::addressBookChanged(const AddressBookLink::HandlePtr& changed)
{
    // A change can still be delivered while the handles are being released; without this test it
    // would create a new shared handle after the last one was freed.
    if (m_shutDown)
        return;
    // Only the shared handle is replaced. The watched one stays, since the registration was made
    // on it, and is reverted so that it drops its outdated view.
    AddressBookLink::revert(changed);
    AddressBookLink::setShared(AddressBookLink::create());
    if (m_viewController)
        m_viewController->addressChangeUpdate();
}

void iPhoneFrameAppDelegate::releaseAddressBook()
{
    // The flag comes first, so that a change arriving during the release is ignored. Termination
    // and the destructor both call this, so every step here has to bear a second run.
    m_shutDown = true;
    m_bookRegistration.reset();
    AddressBookLink::freeShared();
    m_watchedBook.reset();
}

// --- Departures and returns ----------------------------------------------------------------------------

void iPhoneFrameAppDelegate::saveAll(bool recordsFirst)
{
    // Both tests read the same flag, so the records are saved exactly once, either before or after
    // the other stores.
    if (recordsFirst)
        LocalRecordManager::doSaveAll();
    Global::saveToDisk();
    DownList::instance()->saveToDisk();
    MsgList::instance()->saveToDisk();
    Global::saveCheckDate(std::nullopt);
    if (!recordsFirst)
        LocalRecordManager::doSaveAll();
}

void iPhoneFrameAppDelegate::willResignActive(ui::Application& application)
{
    // On the way to the background didEnterBackground saves again, this time with the records
    // first.
    saveAll(false);
    application.setApplicationIconBadgeNumber(0);
    addWeekNoti();
    // Lets the next return make one fresh watcher.
    s.didReListen = false;
}

void iPhoneFrameAppDelegate::didEnterBackground(ui::Application& application)
{
    saveAll(true);
    application.setApplicationIconBadgeNumber(0);
    addWeekNoti();
    s.didReListen = false;
}

void iPhoneFrameAppDelegate::willEnterForeground(ui::Application& application)
{
    application.setApplicationIconBadgeNumber(0);
    // didBecomeActive follows and calls reListen too; the flag makes that second call do nothing.
    reListen();
}

void iPhoneFrameAppDelegate::didBecomeActive(ui::Application&)
{
    if (m_facebook)
        m_facebook->extendAccessTokenIfNeeded();
    reListen();
}

void iPhoneFrameAppDelegate::willTerminate(ui::Application&)
{
    // Writes the check date alone; the other stores are saved on resigning and on entering the
    // background.
    Global::saveCheckDate(std::nullopt);
    releaseAddressBook();
}

bool iPhoneFrameAppDelegate::handleOpenURL(ui::Application&, const std::string& url)
{
    // Before the social client exists, every address is reported as not handled.
    return m_facebook && m_facebook->handleOpenURL(url);
}

void iPhoneFrameAppDelegate::makeWatcher()
{
    _setUtil = std::make_unique<setUtil>();
    // The callback is set before the check starts, so the first result already has a receiver.
    _setUtil->setTarget(shared_from_this(), [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->onNetworkChanged();
    });
    _setUtil->checkNetWork();
    ++m_watchersMade;
}

void iPhoneFrameAppDelegate::reListen()
{
    // The flag starts out false, so the first activation after launch also replaces the watcher:
    // watchersMade() goes from 1 to 2.
    if (s.didReListen)
        return;
    s.didReListen = true;
    // Destroyed first, so that the old and the new watcher never exist side by side; the
    // assignment in makeWatcher alone would build the new one before dropping the old.
    _setUtil.reset();
    makeWatcher();
}

// --- Notifications -------------------------------------------------------------------------------------

std::string iPhoneFrameAppDelegate::tokenText(const fnd::Data& token)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < token.size(); ++i) {
        // The blank goes before bytes 4, 8 and so on, never at either end: 01 23 45 67 89 ab
        // becomes "01234567 89ab", and an empty token gives an empty text.
        if (i > 0 && i % 4 == 0)
            text += ' ';
        text += digits[token[i] >> 4];
        text += digits[token[i] & 0xf];
    }
    return text;
}

void iPhoneFrameAppDelegate::didRegisterForRemoteNotifications(ui::Application&, const fnd::Data& deviceToken)
{
    const std::string token = tokenText(deviceToken);
    auto& defaults = fnd::UserDefaults::standard();
    // Stored before the sign-in below begins.
    defaults.setObject(fnd::Value(token), "velquin_token");
    defaults.synchronize();
    // A check-in that went out without this token is sent once more.
    if (s._hasCheckIn && m_checkedInToken != token)
        s._hasCheckIn = false;
    // Cancels the 40 s timer, which would otherwise start a second sign-in. A check-in sent by
    // that timer without a token compares as different above, so it is repeated with this one.
    releaseSignIn();
    doLogin();
}

void iPhoneFrameAppDelegate::didFailToRegisterForRemoteNotifications(ui::Application&, const std::string&)
{
    // Without a token there is nothing left to wait for, so sign-in starts now and not after 40 s.
    releaseSignIn();
    doLogin();
}

void iPhoneFrameAppDelegate::releaseSignIn()
{
    // Every start of sign-in passes through here first, so the timer cannot fire after a push
    // answer.
    fnd::RunLoop::main().cancelPerforms(this, "doLogin");
    m_signInReleased = true;
}

void iPhoneFrameAppDelegate::didReceiveRemoteNotification(
    ui::Application& application, const fnd::Value& userInfo)
{
    // Read whatever shape the payload has: anything but a number under aps.badge counts as 0.
    std::int32_t badge = 0;
    if (userInfo.isDictionary()) {
        const fnd::Value& aps = userInfo["aps"];
        // A badge sent as text is let through to intValue as well. A missing or misshapen aps
        // leaves 0, which also clears the icon.
        if (aps.isDictionary()
            && (aps["badge"].isInteger() || aps["badge"].isReal() || aps["badge"].isString()))
            badge = aps["badge"].intValue();
    }
    Global::setMsgCount(badge);
    application.setApplicationIconBadgeNumber(badge);
    MsgList::instance()->updateMessage(shared_from_this(), [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->onCallBackGetMsgList();
    });
}

void iPhoneFrameAppDelegate::didReceiveLocalNotification(
    ui::Application& application, const ui::LocalNotification&)
{
    application.setApplicationIconBadgeNumber(0);
}

void iPhoneFrameAppDelegate::onCallBackGetMsgList()
{
    // The count is written before the root page is told to refresh.
    Global::setMessageUnreadCount(Global::getMessageUnreadCount());
    if (m_viewController)
        m_viewController->messageChange();
}

void iPhoneFrameAppDelegate::addWeekNoti()
{
    auto& app = ui::Application::shared();
    // The reminder is recognised by its "Name" entry. Removing the old one before adding the new
    // keeps one pending, although resigning and entering the background both call this. The loop
    // stops at the first match, so it does not walk on through a list that the cancel may have
    // changed.
    for (const auto& pending : app.scheduledLocalNotifications()) {
        if (pending.userInfo.isDictionary() && pending.userInfo["Name"].stringValue() == "WeekNoti") {
            app.cancelLocalNotification(pending.identifier);
            break;
        }
    }
    ui::LocalNotification reminder;
    // 604800 s is 7 × 86400, seven days from this departure. Each later departure moves it on, so
    // it fires only after a full week away.
    reminder.fireDate = fnd::nowSince1970() + 604800;
    reminder.timeZone = "default";
    reminder.alertBody = fnd::L("换个铃音，换个心情，甜蜜悲伤，尽在Velquin");
    reminder.alertAction = fnd::L("提醒");
    reminder.soundName = "default";
    reminder.applicationIconBadgeNumber = 1;
    reminder.userInfo = fnd::Value::dictionary({{"Name", "WeekNoti"}});
    app.scheduleLocalNotification(reminder);
}

void iPhoneFrameAppDelegate::showAlert(long code, const std::string& error)
{
    // Code 404 with the error "x" shows as "404ERROR:x". No delegate is passed, so nothing here
    // reacts to the button.
    ui::AlertView::create("标题", std::to_string(code) + "ERROR:" + error, nullptr, "OK")->show();
}
