#pragma once

// The bench of the people pages: the whole application launched on a fresh device root (the template's
// address book and call log) against the stand-in service, past its guide, with the root page's real routes;
// a finger, and readers of what the pages leave behind (tone rows through sqlite3, the local record files).

#include "app/app/ShellFixture.h"

#include "app/MainViewController.h"
#include "cells/UCContactCell.h"
#include "contacts/ABContact.h"
#include "downloads/DownList.h"
#include "model/TrackInfo.h"
#include "pages/people/ContactHomeController.h"
#include "pages/people/FriendDetailController.h"
#include "pages/people/FriendManagerController.h"
#include "pages/people/ZELFriendItem.h"
#include "pages/ring/RingListController.h"

#include "addressbook/AddressBookTesting.h"
#include "dialogs/NormAlertView.h"
#include "dialogs/ZELActionSheet.h"
#include "foundation/Bundle.h"
#include "foundation/Files.h"
#include "foundation/UserDefaults.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace peopletest {

class PeopleTest : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        fnd::UserDefaults::standard().setObject(
            fnd::Value(fnd::Bundle::main().version()), "_last_cur_version");
        prepare();
        launch();
    }
    // Before the application starts (files on the device root).
    virtual void prepare() { }

    MainViewController& home() { return *rootPage().mainHome(); }
    // Lets a slide of the page stack end.
    void slide() { advance(0.4); }
    // Lets a dialog or a sheet come in, taps its button with that title and lets it go.
    void press(const std::string& title)
    {
        advance(0.6);
        auto* button = driver.findButton(fnd::L(title));
        ASSERT_TRUE(button) << "no button " << title << " on screen";
        driver.tap(*button);
        fnd::RunLoop::main().runUntilIdle();
        advance(0.5);
    }
    // The titles of the buttons of the action sheet on screen, cancel last.
    std::vector<std::string> sheetButtons()
    {
        advance(0.6);
        std::vector<std::string> titles;
        if (auto mask = ZELActionSheet::maskWindow(); mask && !mask->isHidden())
            for (auto* view : driver.findAll([&](const ui::View& v) { return v.isDescendantOf(mask.get()); }))
                if (auto* button = dynamic_cast<ui::Button*>(view))
                    titles.push_back(button->titleForState(ui::ControlState::Normal));
        return titles;
    }
    // The message of the topmost dialog, or "".
    std::string dialogMessage() const
    {
        if (BYDialog::dialogStack().empty())
            return "";
        auto alert = std::dynamic_pointer_cast<NormAlertView>(BYDialog::dialogStack().back());
        return alert && alert->lblMsg ? alert->lblMsg->text() : "";
    }

    // --- The friends grid ----------------------------------------------------------------------------------

    FriendManagerController& friends()
    {
        if (!home().friendManager())
            driver.tap(*driver.findButton("好友管理"));
        return *home().friendManager();
    }
    std::vector<std::shared_ptr<ZELFriendItem>> items() { return friends().friendList()->items(); }
    std::vector<std::string> itemNames()
    {
        std::vector<std::string> names;
        for (const auto& item : items())
            names.push_back(item->lblName->text());
        return names;
    }
    ZELFriendItem& item(std::size_t index)
    {
        const auto list = items();
        EXPECT_LT(index, list.size());
        return *list.at(index);
    }
    // A tap on the item's picture, and the slide of the page it opens.
    void tapItem(std::size_t index)
    {
        driver.tap(*item(index).viewTap);
        slide();
    }
    static constexpr std::size_t kAddSlotAlone = 7;

    // --- The people pages ----------------------------------------------------------------------------------

    FriendDetailController& detail() { return *rootPage().friendDetail(); }
    ContactHomeController& picker() { return *rootPage().contactHome(); }
    // The name label of a contact row of the picker on screen (not a chip), or null.
    ui::Label* row(const std::string& name) const
    {
        const auto found = driver.findAll([&](const ui::View& view) {
            const auto* label = dynamic_cast<const ui::Label*>(&view);
            if (!label || label->text() != name)
                return false;
            for (const ui::View* up = label->superview(); up; up = up->superview())
                if (dynamic_cast<const UCContactCell*>(up))
                    return true;
            return false;
        });
        return found.empty() ? nullptr : static_cast<ui::Label*>(found.front());
    }
    // A tap on a contact row of the picker (the row must be on screen).
    void tapRow(const std::string& name)
    {
        auto* label = row(name);
        ASSERT_TRUE(label) << name << " is not on screen";
        driver.tap(*label);
        fnd::RunLoop::main().runUntilIdle();
    }
    static std::vector<std::string> names(const ContactHomeController::Contacts& contacts)
    {
        std::vector<std::string> out;
        for (const auto& contact : contacts)
            out.push_back(contact->displayName());
        return out;
    }
    // Opens the picker's search and types into it.
    void search(const std::string& text)
    {
        driver.tap(*picker().txtSearch);
        advance(0.4);
        driver.type(text);
    }

    // --- The online library's road -------------------------------------------------------------------------

    // From the library home (already on screen), the ring list of that category, loaded, with the file of
    // its first ring on disk so that a setting needs no download. The list's first ring.
    std::shared_ptr<TrackInfo> openFirstCategory(const std::string& category = "热门推荐")
    {
        EXPECT_TRUE(spinUntil([&] { return driver.findLabel(category) != nullptr; }));
        driver.tap(*driver.findLabel(category));
        slide();
        auto list = rootPage().ringListController();
        EXPECT_TRUE(spinUntil([&] { return !list->_cmdRing && !list->_listData.empty(); }));
        slide();
        const auto ring = list->_listData.front();
        const auto served = service->ringFilePath(ring->trkID());
        EXPECT_TRUE(served && fnd::files::copy(*served, DownList::getTrackPath(*ring)));
        return ring;
    }
    // Taps the list's first ring row, then the menu button with that title.
    void chooseFirstRing(const std::string& button)
    {
        auto list = rootPage().ringListController();
        auto cell = list->baseTableView->cellForRowAtIndexPath({0, 0});
        ASSERT_TRUE(cell);
        driver.tap(*cell);
        advance(0.4);
        auto* menu = driver.findButton(fnd::L(button));
        ASSERT_TRUE(menu) << "no menu button " << button;
        driver.tap(*menu);
        fnd::RunLoop::main().runUntilIdle();
    }

    // --- What is left behind
    // --------------------------------------------------------------------------------

    // The tone rows (record id | identifier | value) of the address book, as sqlite3 reads them.
    static std::string toneRows(const std::string& where)
    {
        return abtest::sqlite(abtest::addressBookFile(),
            "SELECT record_id, identifier, value FROM ABMultiValue WHERE property = 16 AND " + where
                + " ORDER BY record_id, identifier");
    }
    static std::string sql(const std::string& statement)
    {
        return abtest::sqlite(abtest::addressBookFile(), statement);
    }
};

} // namespace peopletest
