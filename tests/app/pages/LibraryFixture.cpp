/*
 * Carries out the steps the library tests share: building and loading the home, acting on it
 * through the driver, and reading back what it shows or requested. The home clears a command
 * member when its request is done, so the waiting helpers turn the loops until that member is
 * empty. The readers take their answers from the live views and lists at the moment of the call.
 */
#include "app/pages/LibraryFixture.h"

#include "controls/RecPlaceView.h"
#include "model/Global.h"
#include "model/TrackInfo.h"

#include "foundation/RunLoop.h"
#include "ui/Button.h"
#include "ui/ScrollView.h"
#include "ui/TableView.h"
#include "ui/TextField.h"

namespace ringtest {

void LibraryTest::TearDown()
{
    // Both pages are released while the base bench they work with still stands.
    home.reset();
    ringList.reset();
    RingPageTest::TearDown();
}

std::shared_ptr<LibHomeController> LibraryTest::openHome(std::int32_t category)
{
    // The category must be set before doLoadData, which loads for the current one.
    Global::setSetupCategory(category);
    ringList = std::make_shared<RingListController>();
    ringList->view()->setFrame({0, 0, 320, 460});
    home = std::make_shared<LibHomeController>();
    home->setRingListController(ringList);
    home->view()->setFrame({0, 0, 320, 460});
    push(home);
    home->doLoadData();
    EXPECT_TRUE(spin([&] { return !home->_cmdRecs && !home->_cmdChannel; }));
    return home;
}

void LibraryTest::enterAgain(std::int32_t category)
{
    Global::setSetupCategory(category);
    home->doLoadData();
}

std::vector<std::map<std::string, std::string>> LibraryTest::requests(const std::string& name) const
{
    std::vector<std::map<std::string, std::string>> out;
    for (const auto& request : service->requests(name))
        out.push_back(request.args);
    return out;
}

std::vector<std::map<std::string, std::string>> LibraryTest::hotTagRequests() const
{
    // Carousel and hot tags share the request get_recommend; position "2" tells the hot tags
    // apart.
    std::vector<std::map<std::string, std::string>> out;
    for (auto& args : requests("get_recommend"))
        if (args["position"] == "2")
            out.push_back(args);
    return out;
}

// The pointers are not owning and go stale when the carousel is rebuilt, so ask again after that.
std::vector<RecPlaceView*> LibraryTest::carouselPages() const
{
    std::vector<RecPlaceView*> pages;
    for (const auto& view : home->scrollRec->subviews())
        if (auto* page = dynamic_cast<RecPlaceView*>(view.get()))
            pages.push_back(page);
    return pages;
}

std::vector<std::string> LibraryTest::categoryNames() const
{
    std::vector<std::string> names;
    for (const auto& row : home->_listLibData)
        names.push_back(row->trkName().value_or(""));
    return names;
}

void LibraryTest::openSearch()
{
    driver.tap(*home->txtSearch);
    // Passes the 0.15 s delay first: until the request starts, _cmdHotTag is empty as well and the
    // wait would end at once.
    advance(0.2);
    spin([&] { return !home->_cmdHotTag; });
    advance(0.05);
}

void LibraryTest::searchFor(const std::string& text)
{
    if (!home->txtSearch->isFirstResponder())
        driver.tap(*home->txtSearch);
    driver.type(text);
    driver.pressReturn();
    EXPECT_TRUE(waitForSearch()) << text;
}

bool LibraryTest::waitForSearch()
{
    // The search must already have started, since an empty _cmdSearch counts as done.
    const bool done = spin([&] { return !home->_cmdSearch; });
    advance(0.05);
    return done;
}

void LibraryTest::pullUpResults()
{
    auto& table = *home->baseTableView;
    // The offset 50 beyond the end: content 900 in a table of 400 gives 550.
    const double past = table.contentSize().height - table.bounds().height() + 50;
    driver.scroll(table, {0, past - table.contentOffset().y});
}

void LibraryTest::tapResult(int row)
{
    auto cell = home->baseTableView->cellForRowAtIndexPath({0, row});
    ASSERT_TRUE(cell) << "row " << row << " is not on screen";
    driver.tap(*cell);
}

std::vector<std::string> LibraryTest::hotTagWords() const
{
    std::vector<std::string> words;
    for (const auto& view : home->scrollSearch->subviews())
        if (auto* button = dynamic_cast<ui::Button*>(view.get()))
            words.push_back(button->titleForState(ui::ControlState::Normal));
    return words;
}

} // namespace ringtest
