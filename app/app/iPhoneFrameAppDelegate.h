#pragma once

// iPhoneFrameAppDelegate: the application delegate. It runs the start-up (stored user, analytics and the
// crash handler 2 s later, the shared address-book handle, the cache folder, the network watcher, the local
// records, push registration, the 40 s sign-in fallback, the window with the root page, the social client),
// saves at every departure, keeps the push token, turns push and local notifications into badge and message
// updates, and signs the device in: check-in, login by token, the message fetch, the update offer.
//
// What is easy to get wrong:
//  - Sign-in waits for push registration (or the 40 s fallback) so that the check-in carries the token;
//    only then do network changes sign in too. A token that arrives later and differs from the one the
//    check-in carried is checked in once more.
//  - The address-book handle that was registered for changes is kept apart from the shared handle, which
//    every change replaces; the registration ends before the last release, and a change after shutdown
//    does nothing.
//  - Outside input is read type-tolerantly: a push payload, a check-in reply or a login reply of the wrong
//    shape changes nothing (a login reply replaces the stored user only with a dictionary holding a uid),
//    and only the reply of the login now pending is acted on.
// Main thread only.

#include "app/AddressBookLink.h"
#include "app/Facebook.h"
#include "dialogs/NormAlertView.h"
#include "network/CMDDelegate.h"

#include "foundation/Value.h"
#include "ui/Application.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class Window;
}
class CMDHelper;
class ImageUtil;
class RootViewController;
class setUtil;

class iPhoneFrameAppDelegate : public ui::ApplicationDelegate,
                               public CMDDelegate,
                               public NormAlertViewDelegate,
                               public std::enable_shared_from_this<iPhoneFrameAppDelegate> {
public:
    iPhoneFrameAppDelegate();
    ~iPhoneFrameAppDelegate() override;

    // The delegate of this run (set when it finishes launching).
    static std::shared_ptr<iPhoneFrameAppDelegate> shared();

    // --- Life cycle --------------------------------------------------------------------------------------

    bool didFinishLaunching(ui::Application& application, const fnd::Dictionary& launchOptions) override;
    void willResignActive(ui::Application& application) override;
    void didEnterBackground(ui::Application& application) override;
    void willEnterForeground(ui::Application& application) override;
    void didBecomeActive(ui::Application& application) override;
    void willTerminate(ui::Application& application) override;
    void didReceiveMemoryWarning(ui::Application&) override { }
    bool handleOpenURL(ui::Application& application, const std::string& url) override;

    // --- Notifications -----------------------------------------------------------------------------------

    void didRegisterForRemoteNotifications(
        ui::Application& application, const fnd::Data& deviceToken) override;
    void didFailToRegisterForRemoteNotifications(
        ui::Application& application, const std::string& error) override;
    void didReceiveRemoteNotification(ui::Application& application, const fnd::Value& userInfo) override;
    void didReceiveLocalNotification(ui::Application& application, const ui::LocalNotification& n) override;

    void analytics();
    void installUncaughtExceptionHandler();
    void addWeekNoti();
    void onCallBackGetMsgList();
    void showAlert(long code, const std::string& error);

    // --- Sign-in, check-in and the update offer ----------------------------------------------------------

    void doLogin();
    void onNetworkChanged();
    void CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd) override;
    void normAlertView(NormAlertView* alertView, const std::string& title, int tag) override;
    void Cache_GetImage(ImageUtil* fetcher, const std::shared_ptr<ui::Image>& img, std::int32_t itemKey,
        std::int32_t arrIndex) override;

    // --- Properties --------------------------------------------------------------------------------------

    const std::shared_ptr<ui::Window>& window() const { return m_window; }
    void setWindow(std::shared_ptr<ui::Window> window) { m_window = std::move(window); }
    const std::shared_ptr<RootViewController>& viewController() const { return m_viewController; }
    void setViewController(std::shared_ptr<RootViewController> root) { m_viewController = std::move(root); }
    const std::shared_ptr<Facebook>& facebook() const { return m_facebook; }
    void setFacebook(std::shared_ptr<Facebook> client) { m_facebook = std::move(client); }
    const fnd::Value& userPermissions() const { return m_userPermissions; }
    void setUserPermissions(fnd::Value permissions) { m_userPermissions = std::move(permissions); }

    // --- State, for the runner and tests -----------------------------------------------------------------

    // The printed form of the token bytes without its brackets: lower-case hex, a blank after every 8 digits.
    static std::string tokenText(const fnd::Data& token);
    // The referrer text: carrier, distribution id and version, each strictly escaped.
    static std::string referrerText();
    static bool hasCheckIn() { return s._hasCheckIn; }
    static bool loginBack() { return s.loginBack; }
    static std::int32_t isupdate() { return s.isupdate; }
    static const std::optional<std::string>& updateAddress() { return s.updateAddress; }
    const std::shared_ptr<CMDHelper>& loginHelper() const { return _loginHelper; }
    bool signInReleased() const { return m_signInReleased; }
    // Watchers made so far (the first at launch, one more per activation cycle).
    int watchersMade() const { return m_watchersMade; }
    // The alert of the update offer while it shows.
    std::shared_ptr<NormAlertView> updateOffer() const { return m_updateOffer.lock(); }

    // Every store of the application, the records first (on entering the background) or last (on resigning
    // and before the process ends).
    static void saveAll(bool recordsFirst);
    // Ends the address-book registration and lets every handle go (termination, and before exit).
    void releaseAddressBook();
    // The process-wide flags back to their starting values (between tests).
    static void resetForTests();

private:
    void makeWatcher();
    void reListen();
    void addressBookChanged(const AddressBookLink::HandlePtr& changed);
    void sendLogin(const std::optional<std::string>& token);
    void releaseSignIn();
    void onCheckIn(CMDHelper* helper, const fnd::Value& reply);
    void onLogin(CMDHelper* helper, const fnd::Value& reply);

    std::shared_ptr<ui::Window> m_window;
    std::shared_ptr<RootViewController> m_viewController;
    std::unique_ptr<setUtil> _setUtil;
    std::shared_ptr<CMDHelper> _loginHelper;
    std::shared_ptr<CMDHelper> m_checkIn;
    std::shared_ptr<ImageUtil> imgUtil;
    std::shared_ptr<Facebook> m_facebook;
    fnd::Value m_userPermissions;

    AddressBookLink::HandlePtr m_watchedBook;
    AddressBookLink::Registration m_bookRegistration;
    bool m_shutDown {false};
    bool m_signInReleased {false};
    std::optional<std::string> m_checkedInToken;
    int m_watchersMade {0};
    std::weak_ptr<NormAlertView> m_updateOffer;

    struct Flags {
        bool didReListen {false};
        bool _hasCheckIn {false};
        bool loginBack {false};
        std::int32_t isupdate {0};
        std::optional<std::string> updateAddress;
    };
    static Flags s;
};
