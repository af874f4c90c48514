#pragma once

// The bench of the ring pages: the stand-in service on loopback and a device root on the virtual clock
// (nettest::ServiceFixture), the real player on a null sink, the page stack in a shown window with a home
// page at its bottom, a root page that records the routes it is asked for, the template's address book as
// the shared handle, and every shared store forgotten before and after each test.

#include "app/network/ServiceFixture.h"

#include "shell/IRootPage.h"
#include "shell/PageBase.h"
#include "shell/PushBaseController.h"

#include "audio/NullSink.h"
#include "ui/FontMetrics.h"
#include "ui/TestDriver.h"
#include "ui/Window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TrackInfo;

namespace ringtest {

// A page of the stack that only stands there (the home page, the friend detail page).
class StandInPage : public PageBase {
public:
    explicit StandInPage(std::string name)
        : name(std::move(name))
    {
    }
    std::shared_ptr<ui::View> buildInterface() override;
    void viewDidAppear(bool animated) override;
    std::string name;
    int appearances {0};
};

// The root page's routes, recorded: "gotoContactView <ringid>", "gotoRecordView <ringid>", ...
class RecordingRoot : public IRootPage {
public:
    std::vector<std::string> calls;
    std::shared_ptr<StandInPage> friendDetail;
    // The entry page when a route was taken (the page that opens reads it as it is made).
    std::vector<std::int32_t> entryTypes;

    void addLoadingView(const std::shared_ptr<ui::View>&) override { }
    void doSetMsgCount(std::int32_t) override { }
    void doShowHelpView(bool) override { }
    void myRingChange() override { }
    void userDidChange() override { }
    void messageChange() override { }
    void gotoInstallDebHome() override { calls.push_back("gotoInstallDebHome"); }
    void gotoSinaWeibo(Target, Action, const Page&) override { }
    void gotoSinaWeibo() override { }
    void refreshWeiboState() override { }
    void gotoFriendDetailWithTid(std::int32_t) override { }
    void gotoFriendDetailWithRecID(std::int32_t) override { }
    void gotoRecordView(const std::shared_ptr<TrackInfo>& track) override;
    void gotoContactView(const fnd::Value& value) override;
    void gotoContactView(Target, Action) override { }
    void gotoWeiboShared(Target, Action, const Page&, const std::string&) override { }
    void gotoSettingView() override { }
    void gotoLibHomeView() override { }
    void gotoLocalHomeView() override { }
    void popToLibHome() override { }
    void gotoRingList() override { }
    void gotoPictureHome(const Page&, PictureAction) override { }
    void gotoUserCenter() override { }
    Page getFriendDetail() override { return friendDetail; }
    Page FriendDetail() override { return friendDetail; }
    void popToFriendDetail() override { }
    void addressChangeUpdate() override { }
    void refreshTableView() override { }
    void login() override { }
};

class RingPageTest : public nettest::ServiceFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Pushes the page (not animated) and lets the stack settle.
    void push(const std::shared_ptr<ui::ViewController>& page);
    // Spins the main loop in real time (virtual time frozen) until the condition holds; bounded.
    bool spin(const std::function<bool()>& condition, double seconds = 20);
    // Advances the virtual clock in steps of at most 0.05 s, also letting loopback work arrive.
    void advance(double seconds);

    // A ring of the catalogue as the service lists it, and its file put where a download leaves it.
    static std::shared_ptr<TrackInfo> catalogueRing(
        std::int32_t id, const std::string& name, std::int32_t ringType);
    void putOnDisk(const TrackInfo& track);

    // The points the service received, in order (polled until count have come).
    std::vector<std::string> points(std::size_t count);
    // The texts of the topmost dialog, or none.
    std::vector<std::string> dialogTexts() const;
    bool dialogShowing() const;
    // Once the topmost dialog has come in (0.55 s), taps its button with that title; false when none.
    bool tapDialogButton(const std::string& title);
    // The home screen's preferences, as written.
    fnd::Value homeScreenPreferences() const;
    fnd::Value ringtoneList() const;

    std::shared_ptr<ui::FixedFontMetrics> metrics;
    std::shared_ptr<audio::NullSink> sink;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<PushBaseController> stack;
    std::shared_ptr<StandInPage> home;
    RecordingRoot root;
    ui::TestDriver driver;

private:
    std::vector<std::string> m_points;
    int m_pointHits {0};
};

} // namespace ringtest
