/*
 * Puts a page stack in a window on top of the service fixture before each test and takes it down
 * afterwards, then lets tests drive and read it. Pages go in through push(), time moves through
 * advance(), and replies from the service are awaited with spin(). The root page logs its routes
 * instead of opening pages, and the dialog helpers work on the last entry of the shared dialog
 * stack. What the code wrote to disk is read back from the property lists.
 */
#include "app/pages/RingPageFixture.h"

#include "contacts/ContactData.h"
#include "dialogs/BYDialog.h"
#include "dialogs/NormAlertView.h"
#include "downloads/DownList.h"
#include "model/Global.h"
#include "model/TrackInfo.h"
#include "ringtones/RingtoneSet.h"
#include "ringtones/RingtonesManager.h"
#include "ringtones/SystemTonePaths.h"

#include "addressbook/AddressBook.h"
#include "audio/AudioSession.h"
#include "foundation/Files.h"
#include "foundation/PropertyList.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "kit/ZelURLConnPool.h"
#include "ui/Button.h"
#include "ui/Label.h"

#include <algorithm>

namespace ringtest {

std::shared_ptr<ui::View> StandInPage::buildInterface()
{
    auto view = ui::View::create({0, 0, 320, 460});
    view->addSubview(makeTopBar(name));
    return view;
}

void StandInPage::viewDidAppear(bool /*animated*/)
{
    ++appearances;
}

void RecordingRoot::gotoRecordView(const std::shared_ptr<TrackInfo>& track)
{
    // A null track is still logged, as id 0, so the call is not lost.
    calls.push_back("gotoRecordView " + std::to_string(track ? track->trkID() : 0));
    // The entry type is global and may change later, so it is sampled during the call.
    // gotoInstallDebHome adds to calls alone: after it and one gotoRecordView, calls holds two
    // entries and entryTypes one, so the indexes need not match.
    entryTypes.push_back(Global::getEntryType());
}

void RecordingRoot::gotoContactView(const fnd::Value& value)
{
    calls.push_back("gotoContactView " + std::to_string(value["objid"].intValue()));
    entryTypes.push_back(Global::getEntryType());
}

void RingPageTest::SetUp()
{
    // The base comes first because the steps below use what it prepares, such as the main loop's
    // clock that the sink is given.
    nettest::ServiceFixture::SetUp();
    ZelURLConnPool::sharedPool()->reset();
    metrics = std::make_shared<ui::FixedFontMetrics>();
    ui::FontMetrics::setCurrent(metrics);
    sink = audio::NullSink::create({{44100, 2}, fnd::RunLoop::main().clock(), 1024, true, 0.001});
    audio::OutputSink::setShared(sink);
    ContactData::setAddressBook(ab::AddressBook::create());
    ContactData::contactsArray(true);
    setRoot(&root);
    setOnline(true);

    window = ui::Window::create();
    window->setBackgroundColor(ui::Color::whiteColor());
    window->makeKeyAndVisible();
    stack = std::make_shared<PushBaseController>();
    window->addSubview(stack->view());
    home = std::make_shared<StandInPage>("首页");
    stack->doPushViewController(home, false);
}

void RingPageTest::TearDown()
{
    // Outstanding requests are settled while the pages and the root still exist. The root is then
    // unregistered and the pages released before the base is torn down, rather than later when the
    // fixture's members are destroyed.
    settleRequests();
    setRoot(nullptr);
    root.friendDetail.reset();
    stack.reset();
    home.reset();
    window.reset();
    ZelURLConnPool::sharedPool()->reset();
    sink.reset();
    nettest::ServiceFixture::TearDown();
}

void RingPageTest::push(const std::shared_ptr<ui::ViewController>& page)
{
    stack->doPushViewController(page, false);
    fnd::RunLoop::main().runUntilIdle();
}

bool RingPageTest::spin(const std::function<bool()>& condition, double seconds)
{
    return fnd::RunLoop::main().spinUntil(condition, seconds);
}

// Work already due runs before each step, and a last pass runs what the final step made due.
// advance(0.12) moves the clock by 0.05, 0.05 and 0.02; zero just runs the loop once. The 1e-9
// bound keeps a rounding remainder from costing an extra step.
void RingPageTest::advance(double seconds)
{
    auto& loop = fnd::RunLoop::main();
    while (seconds > 1e-9) {
        const double step = std::min(seconds, 0.05);
        loop.runOnce(0);
        loop.advance(step);
        seconds -= step;
    }
    loop.runOnce(0);
}

std::shared_ptr<TrackInfo> RingPageTest::catalogueRing(
    std::int32_t id, const std::string& name, std::int32_t ringType)
{
    auto track = std::make_shared<TrackInfo>();
    track->setTrkID(id);
    track->setTrkName(name);
    track->setType(2);
    track->setRingType(ringType);
    return track;
}

// A failed assertion here ends this helper, not the calling test, which carries on with the
// failure recorded.
void RingPageTest::putOnDisk(const TrackInfo& track)
{
    const auto served = service->ringFilePath(track.trkID());
    ASSERT_TRUE(served);
    ASSERT_TRUE(fnd::files::copy(*served, DownList::getTrackPath(track)));
}

// The wait's result is not checked: after 10 seconds the list may be shorter than count, and it
// may be longer if more arrived. A request without a point yields an empty string, so positions
// still match the requests.
std::vector<std::string> RingPageTest::points(std::size_t count)
{
    spin([&] { return service->requests("record_point_upload").size() >= count; }, 10);
    std::vector<std::string> out;
    for (const auto& request : service->requests("record_point_upload")) {
        const auto found = request.args.find("point");
        out.push_back(found == request.args.end() ? "" : found->second);
    }
    return out;
}

bool RingPageTest::dialogShowing() const
{
    return !BYDialog::dialogStack().empty();
}

// The order is title, message, then the cancel, determine and single buttons, leaving out those
// not placed in a view. A topmost dialog of another kind gives an empty list even though
// dialogShowing() is true.
std::vector<std::string> RingPageTest::dialogTexts() const
{
    if (BYDialog::dialogStack().empty())
        return {};
    auto alert = std::dynamic_pointer_cast<NormAlertView>(BYDialog::dialogStack().back());
    if (!alert)
        return {};
    std::vector<std::string> texts;
    for (const auto& label : {alert->lblTitle, alert->lblMsg})
        if (label && label->superview())
            texts.push_back(label->text());
    for (const auto& button : {alert->btnCancel, alert->btnDetermine, alert->btnOnly})
        if (button && button->superview())
            texts.push_back(button->titleForState(ui::ControlState::Normal));
    return texts;
}

bool RingPageTest::tapDialogButton(const std::string& title)
{
    if (BYDialog::dialogStack().empty())
        return false;
    // A dialog takes touches once its bounce is over.
    advance(0.55);
    auto alert = std::dynamic_pointer_cast<NormAlertView>(BYDialog::dialogStack().back());
    if (!alert)
        return false;
    for (const auto& button : {alert->btnCancel, alert->btnDetermine, alert->btnOnly}) {
        if (button && button->superview() && button->titleForState(ui::ControlState::Normal) == title) {
            driver.tap(*button);
            // Runs what the tap set off before returning, so the caller can check its effects
            // straight away.
            fnd::RunLoop::main().runUntilIdle();
            return true;
        }
    }
    return false;
}

fnd::Value RingPageTest::homeScreenPreferences() const
{
    // Reads the file anew on each call; when nothing can be read the result is a default Value
    // rather than a failure.
    return fnd::plist::readFile(std::string(SystemTonePaths::homeScreenPreferences)).value_or(fnd::Value());
}

fnd::Value RingPageTest::ringtoneList() const
{
    return fnd::plist::readFile(std::string(SystemTonePaths::ringtoneList)).value_or(fnd::Value());
}

} // namespace ringtest
