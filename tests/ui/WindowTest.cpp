/*
 * Covers the toolkit around touches and text: the window list, view geometry, the view tree,
 * controllers, the device and the application object. Tests act on a fresh fixture and read
 * results back from getters, delegate logs or notifications. Work put off to a later turn or run
 * as an animation needs the driver's clock advanced before its result is checked. Several tests
 * also look into device services, such as the URL opener and the push service, to see what the
 * application passed on.
 */
#include "UiTest.h"

#include "device/URLOpener.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Settings.h"
#include "ui/Device.h"
#include "ui/Notifications.h"
#include "ui/Screen.h"
#include "ui/ViewController.h"

#include <string>
#include <vector>

using namespace ui;

namespace {

class WindowTest : public uitest::UiTest { };

TEST_F(WindowTest, WindowsAreListedByLevelThenByTheOrderShown)
{
    auto& app = Application::shared();
    auto main = showWindow();
    auto alert = Window::create();
    alert->setWindowLevel(WindowLevelAlert);
    // Shows the window without making it key, which is enough to get it listed.
    alert->setHidden(false);
    auto mask = Window::create();
    mask->setWindowLevel(WindowLevelStatusBar + 1);
    // Stays unshown throughout, so it must be absent from each list below.
    auto never = Window::create();
    EXPECT_EQ(app.windows(), (std::vector<std::shared_ptr<Window>> {main, alert}))
        << "a window is listed once shown";
    // Shown last but listed in the middle: its level lies between normal and alert, and level
    // counts before showing order.
    mask->makeKeyAndVisible();
    EXPECT_EQ(app.windows(), (std::vector<std::shared_ptr<Window>> {main, mask, alert}));
    EXPECT_TRUE(mask->isKeyWindow());
    EXPECT_FALSE(main->isKeyWindow());
    EXPECT_EQ(app.windows()[0], main) << "the application window stays first";

    // Takes key status back before the mask is released, so the later checks start from a known
    // key window.
    main->makeKeyAndVisible();
    mask.reset();
    EXPECT_EQ(app.windows(), (std::vector<std::shared_ptr<Window>> {main, alert}));
    EXPECT_TRUE(main->isKeyWindow());
    // keyWindow() hands out an owning pointer. It has to be dropped along with main, or the window
    // would live on and the last check would fail.
    auto key = app.keyWindow();
    key.reset();
    main.reset();
    EXPECT_EQ(app.keyWindow(), nullptr) << "the key window is not kept alive";
}

TEST_F(WindowTest, FrameFollowsBoundsCenterAndTransform)
{
    auto v = View::create({10, 20, 100, 50});
    // Half the size added to the origin: 10 + 50 and 20 + 25.
    EXPECT_EQ(v->center(), (Point {60, 45}));
    // Scaling works around the centre (60, 45): the size becomes 50x100, so the origin moves to 60
    // - 25 = 35 and 45 - 50 = -5. The bounds keep the unscaled size.
    v->setTransform(AffineTransform::scale(0.5, 2));
    EXPECT_EQ(v->frame(), Rect(35, -5, 50, 100));
    EXPECT_EQ(v->bounds(), Rect(0, 0, 100, 50));
    auto child = View::create({10, 10, 5, 5});
    v->addSubview(child);
    // The child's origin is (10, 10) in the parent, or (-40, -15) from the middle of its bounds.
    // Scaled, that is (-20, -30), and adding the centre (60, 45) gives (40, 15).
    EXPECT_EQ(child->convertPointTo({0, 0}, nullptr), (Point {40, 15}));
    EXPECT_EQ(child->convertPointFrom({40, 15}, nullptr), (Point {0, 0}));
}

TEST_F(WindowTest, AutoresizingSharesTheChangeAmongFlexibleParts)
{
    struct Case {
        unsigned mask;
        Rect expected;
    };
    // The parent grows by 100 across and 30 down, and flexible parts share the growth in
    // proportion to their size. In the last case top margin 10 and height 30 split 30 as 7.5 and
    // 22.5, giving 17.5 and 52.5. Inflexible parts keep their size.
    const Case cases[] = {
        {Autoresizing::None, {10, 10, 80, 30}},
        {Autoresizing::FlexibleWidth, {10, 10, 180, 30}},
        {Autoresizing::FlexibleLeftMargin, {110, 10, 80, 30}},
        {Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleRightMargin, {60, 10, 80, 30}},
        {Autoresizing::FlexibleHeight | Autoresizing::FlexibleTopMargin, {10, 17.5, 80, 52.5}},
    };
    for (const auto& c : cases) {
        auto parent = View::create({0, 0, 100, 50});
        auto child = View::create({10, 10, 80, 30});
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        // The resize triggers the layout, so the mask and the parent must be in place before it.
        parent->setFrame({0, 0, 200, 80});
        EXPECT_EQ(child->frame(), c.expected) << "mask " << c.mask;
    }
}

TEST_F(WindowTest, AddSubviewMovesTheViewAndPutsItOnTop)
{
    auto a = View::create(), b = View::create(), c = View::create();
    a->addSubview(c);
    // A sibling already in place, so that back() really shows the moved view landing on top.
    b->addSubview(View::create());
    // Adding a view that has a parent takes it out of the old one first; a view is never in two
    // lists.
    b->addSubview(c);
    EXPECT_TRUE(a->subviews().empty());
    EXPECT_EQ(b->subviews().back(), c);
    EXPECT_EQ(c->superview(), b.get());
    c->setTag(7);
    EXPECT_EQ(b->viewWithTag(7), c.get());
    c->removeFromSuperview();
    EXPECT_EQ(b->viewWithTag(7), nullptr);
}

TEST_F(WindowTest, ControllerBuildsItsViewOnFirstUseThenViewDidLoad)
{
    struct Page : ViewController {
        int built = 0, loaded = 0;
        bool viewReadyAtLoad = false;
        std::shared_ptr<View> buildInterface() override
        {
            ++built;
            return View::create({0, 0, 320, 460});
        }
        void viewDidLoad() override
        {
            ++loaded;
            // Records whether the view counts as loaded inside the hook, where an override is
            // likely to use it.
            viewReadyAtLoad = isViewLoaded();
        }
    };
    auto page = std::make_shared<Page>();
    EXPECT_FALSE(page->isViewLoaded());
    auto v = page->view();
    // The second request must reuse the view; building again would raise both counters to 2.
    page->view();
    EXPECT_EQ(page->built, 1);
    EXPECT_EQ(page->loaded, 1);
    EXPECT_TRUE(page->viewReadyAtLoad);
    // The controller follows its view in the responder chain, so events the view leaves alone can
    // reach it.
    EXPECT_EQ(v->nextResponder(), page.get());
    EXPECT_EQ(page->navigationController(), nullptr);
}

TEST_F(WindowTest, SystemVersionComesFromTheProfile)
{
    EXPECT_EQ(Device::current().systemVersion(), "4.3.3");
    // The version is looked up on each call, so a changed setting shows at once.
    fnd::Settings::shared().set("SystemVersion", "5.0");
    EXPECT_EQ(Device::current().systemVersion(), "5.0");
}

TEST_F(WindowTest, RotatingTheDeviceTurnsTheStatusBarAndPosts)
{
    int posted = 0;
    InterfaceOrientation seen {};
    fnd::NotificationCenter::defaultCenter().addObserver(
        this, std::string(DeviceOrientationDidChangeNotification), [&](const fnd::Notification&) {
            ++posted;
            // Read inside the observer to prove that the status bar has already turned when the
            // notification is posted.
            seen = Application::shared().statusBarOrientation();
        });
    // Device and interface orientations are mirrored: turning the device left leaves the interface
    // landscape right.
    Device::current().rotate(DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(seen, InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(Device::current().orientation(), DeviceOrientation::LandscapeLeft);
    EXPECT_DOUBLE_EQ(Application::shared().statusBarOrientationAnimationDuration(), 0.3);
}

TEST_F(WindowTest, BadgeKeepsItsHistoryAndURLsGoThroughTheOpener)
{
    auto& app = Application::shared();
    app.setApplicationIconBadgeNumber(3);
    // Clearing the badge is recorded like any other value, so the history has two entries.
    app.setApplicationIconBadgeNumber(0);
    EXPECT_EQ(app.badgeHistory(), (std::vector<long> {3, 0}));
    auto journal = dev::Journal("badge").entries("badge");
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].dictionary().at("number").intValue(), 3);
    // Asking whether a URL can be opened leaves no trace; just the one successful openURL call is
    // recorded below.
    EXPECT_TRUE(app.canOpenURL("cydia://sources"));
    EXPECT_FALSE(app.canOpenURL("ftp://example.org"));
    EXPECT_TRUE(app.openURL("cydia://sources"));
    EXPECT_FALSE(app.openURL("ftp://example.org"));
    EXPECT_EQ(dev::URLOpener::shared().openedURLs(), std::vector<std::string> {"cydia://sources"});
}

TEST_F(WindowTest, PushRegistrationDeliversTheTokenOnALaterTurn)
{
    struct Delegate : ApplicationDelegate {
        fnd::Data token;
        std::string failure;
        void didRegisterForRemoteNotifications(Application&, const fnd::Data& t) override { token = t; }
        void didFailToRegisterForRemoteNotifications(Application&, const std::string& e) override
        {
            failure = e;
        }
    };
    auto d = std::make_shared<Delegate>();
    auto& app = Application::shared();
    app.setDelegate(d);
    // The two types combine to the mask 5, which the push service records for this registration.
    app.registerForRemoteNotificationTypes(RemoteNotificationType::Badge | RemoteNotificationType::Alert);
    // Nothing may arrive inside the call itself; the token comes with the turn run by advance(0).
    EXPECT_TRUE(d->token.empty());
    driver.advance(0);
    EXPECT_EQ(d->token.size(), 32u);
    EXPECT_EQ(dev::PushNotifications::shared().registrations(), std::vector<unsigned> {5u});

    // Set before registering again, so the next request takes the failure path, which is also
    // answered a turn later.
    app.setRemoteRegistrationFailure("no network");
    app.registerForRemoteNotificationTypes(RemoteNotificationType::Badge);
    driver.advance(0);
    EXPECT_EQ(d->failure, "no network");
}

TEST_F(WindowTest, ModalControllerSlidesUpAndBackWithAppearanceCalls)
{
    struct Page : ViewController {
        // Not owned: the log must outlive the page and be set before the first appearance call.
        std::vector<std::string>* log;
        std::string name;
        void viewWillAppear(bool) override { log->push_back(name + " will appear"); }
        void viewDidAppear(bool) override { log->push_back(name + " did appear"); }
        void viewWillDisappear(bool) override { log->push_back(name + " will disappear"); }
        void viewDidDisappear(bool) override { log->push_back(name + " did disappear"); }
    };
    std::vector<std::string> log;
    auto window = showWindow();
    auto home = std::make_shared<Page>();
    home->log = &log;
    home->name = "home";
    window->setRootViewController(home);
    auto sheet = std::make_shared<Page>();
    sheet->log = &log;
    sheet->name = "sheet";
    // The sheet's view is in the window at its final frame straight away, although the slide still
    // has to run.
    home->presentModalViewController(sheet, true);
    EXPECT_EQ(sheet->view()->frame(), Screen::main().applicationFrame());
    EXPECT_EQ(sheet->view()->window(), window.get());
    // Lets the slide finish, so that the presentation's calls are complete before the dismissal
    // adds its own.
    driver.advance(0.3);
    // The sheet presents nothing itself, so the request goes to its presenter. Without animation
    // the view is gone on return.
    sheet->dismissModalViewControllerAnimated(false);
    EXPECT_EQ(sheet->view()->superview(), nullptr);
    // The order differs by direction: on the way up the sheet's "did appear" precedes home's "did
    // disappear", on the way back the sheet's "did disappear" comes first.
    EXPECT_EQ(log,
        (std::vector<std::string> {"home will disappear", "sheet will appear", "sheet did appear",
            "home did disappear", "sheet will disappear", "home will appear", "sheet did disappear",
            "home did appear"}));
}

TEST_F(WindowTest, ASecondDismissalOfAControllerOnItsWayOutLeavesItsPresentersAlone)
{
    auto window = showWindow();
    auto home = std::make_shared<ViewController>();
    window->setRootViewController(home);
    auto sheet = std::make_shared<ViewController>();
    auto picker = std::make_shared<ViewController>();
    // Builds a chain of three, home under sheet under picker, where a dismissal passed one step
    // too far would take the sheet down.
    home->presentModalViewController(sheet, false);
    sheet->presentModalViewController(picker, false);

    // The presenter dismisses the picker, then the picker dismisses itself as well (and once more after
    // its slide): the sheet it was shown over stays.
    sheet->dismissModalViewControllerAnimated(true);
    picker->dismissModalViewControllerAnimated(true);
    // Completes the slide, so the next call meets a picker that has already left and not one still
    // leaving.
    driver.advance(0.3);
    picker->dismissModalViewControllerAnimated(false);
    EXPECT_EQ(home->modalViewController(), sheet);
    EXPECT_EQ(sheet->view()->window(), window.get());
    EXPECT_FALSE(picker->view()->superview());

    // Asked of the presented controller itself, the dismissal still reaches its presenter.
    sheet->dismissModalViewControllerAnimated(false);
    EXPECT_FALSE(home->modalViewController());
}

TEST_F(WindowTest, LifeCycleReachesTheDelegateAndTheNotificationCentre)
{
    struct Delegate : ApplicationDelegate {
        std::vector<std::string> log;
        bool didFinishLaunching(Application&, const fnd::Dictionary&) override
        {
            log.push_back("launch");
            return true;
        }
        void didBecomeActive(Application&) override { log.push_back("active"); }
        void willResignActive(Application&) override { log.push_back("resign"); }
        void didEnterBackground(Application&) override { log.push_back("background"); }
        void willEnterForeground(Application&) override { log.push_back("foreground"); }
        void didReceiveRemoteNotification(Application&, const fnd::Value& v) override
        {
            // Takes the number out of the payload, which shows that the delivered value arrives
            // intact.
            log.push_back("push " + std::to_string(v.dictionary().at("badge").intValue()));
        }
    };
    auto d = std::make_shared<Delegate>();
    auto& app = Application::shared();
    app.setDelegate(d);
    int backgroundPosts = 0;
    fnd::NotificationCenter::defaultCenter().addObserver(this,
        std::string(ApplicationDidEnterBackgroundNotification),
        [&](const fnd::Notification&) { ++backgroundPosts; });
    // Launching also makes the application active, so two entries are logged.
    app.launch();
    // Resigning active comes before the background call, and the return mirrors it: foreground,
    // then active.
    app.enterBackground();
    EXPECT_EQ(app.applicationState(), ApplicationState::Background);
    app.enterForeground();
    // Delivered to the delegate within the call, so no clock advance is needed before the log is
    // compared.
    dev::PushNotifications::shared().deliver(fnd::Value::dictionary({{"badge", 2}}));
    EXPECT_EQ(d->log,
        (std::vector<std::string> {
            "launch", "active", "resign", "background", "foreground", "active", "push 2"}));
    EXPECT_EQ(backgroundPosts, 1);
}

} // namespace
