#pragma once

// The bench of the online library: the ring pages' bench (the stand-in service, the virtual clock, the page
// stack in a window) with the library home pushed over the home page as the root page pushes it, its one
// ring list, and helpers that look at and touch the home as a user would.

#include "app/pages/RingPageFixture.h"

#include "pages/library/LibHomeController.h"
#include "pages/ring/RingListController.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class RecPlaceView;

namespace ringtest {

class LibraryTest : public RingPageTest {
protected:
    void TearDown() override;

    // The library home of the category, pushed and loaded (its carousel and categories in).
    std::shared_ptr<LibHomeController> openHome(std::int32_t category);
    // Enters the home again in a category, as the root page does (doLoadData); waits for nothing.
    void enterAgain(std::int32_t category);
    // The arguments of every request of the service, in the order they came; of the hot tags only.
    std::vector<std::map<std::string, std::string>> requests(const std::string& service) const;
    std::vector<std::map<std::string, std::string>> hotTagRequests() const;

    // The carousel's pages, in order.
    std::vector<RecPlaceView*> carouselPages() const;
    // The names of the categories listed.
    std::vector<std::string> categoryNames() const;

    // Touches the search field (the panel opens) and lets the 0.15 s pass and the hot tags come in.
    void openSearch();
    // Types a search and presses return; waits for the results.
    void searchFor(const std::string& text);
    bool waitForSearch();
    void pullUpResults();
    int resultRows() const { return home->baseTableView->numberOfRowsInSection(0); }
    void tapResult(int row);
    // The words of the hot-tag cloud, in order.
    std::vector<std::string> hotTagWords() const;

    std::shared_ptr<LibHomeController> home;
    std::shared_ptr<RingListController> ringList;
};

} // namespace ringtest
