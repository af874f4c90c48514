#pragma once

// ContactHomeController: the contact picker, one page for the whole run. It lists the address book's
// contacts under index letters, with the chosen contacts as chips ("已选联系人") and the contacts of the call
// log ("常用联系人") above them, a side index and a search by name or initials. Two modes:
//  - multi-select (bindData with a ring): any number of contacts, then the ring becomes the call ringtone or
//    the SMS tone of all of them at once, and the page returns where the ring page came from;
//  - single-select (bindData with a target and an operation): one contact, whose record id the operation
//    gets 0.3 s after the page has brought the friend detail page back.
//
// The contacts are read 0.5 s after the page's view first loads, again after every address-book change, and
// not on later openings. Index letters come from the letter cache ("szm.plist"), which wins over the rules,
// and newly computed ones are added to it.
//
// What is easy to get wrong: the chips' row changes height as contacts are chosen, and the table moves its
// offset with it (including the section's 22-point header) so that the rows under the finger stay put; the
// single-select hand-over captures the record id when done is pressed, since an address-book change may empty
// the choice before it is handed over.

#include "cells/UCContactCell.h"
#include "pages/people/ContactSelCreate.h"
#include "shell/IRootPage.h"
#include "shell/PageBase.h"

#include "ui/TableView.h"
#include "ui/TextField.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fnd {
class Timer;
}
namespace ui {
class ActivityIndicator;
class Button;
class Control;
class ImageView;
class Label;
} // namespace ui
class ABContact;
class TrackInfo;

class ContactHomeController : public PageBase,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate,
                              public ui::TextFieldDelegate,
                              public UCContactCellDelegate,
                              public ContactSelCreateDelegate {
public:
    using Contacts = std::vector<std::shared_ptr<ABContact>>;
    using Target = IRootPage::Target;
    using Action = IRootPage::Action;

    ContactHomeController();
    ~ContactHomeController() override;

    // --- Modes ---------------------------------------------------------------------------------------------

    // Multi-select for the ring; the choice is cleared and the setup category read now.
    void bindData(const std::shared_ptr<TrackInfo>& track);
    // Single-select: the operation gets the chosen record id (a number) while the target lives.
    void bindData(Target target, Action action);
    bool isSingle() const { return _isSingle; }

    // --- Page
    // -----------------------------------------------------------------------------------------------

    std::shared_ptr<ui::View> buildInterface() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidUnload() override;
    void addressUpdate() override;
    void popBack(ui::Control* sender) override;
    void onHomeClick(ui::Control* sender);

    // --- Loading
    // ----------------------------------------------------------------------------------------------

    void doLoadAllContacts();
    void initData();
    void reSetSelData();
    // How many contacts carry the selection flag.
    int selContactCount() const;

    // --- Choosing and setting
    // -------------------------------------------------------------------------------

    void Callback_onItemClick(const std::shared_ptr<ABContact>& contact) override;
    void CallBackOnItemClick(const std::shared_ptr<ABContact>& contact) override;
    void CallBackOnLoadFinished(double contentHeight) override;
    void onDoneClick(ui::Control* sender);
    // With nothing: the multi-select confirmation; anything else goes to the base page.
    void doSomething(const PageObject& object) override;
    void normAlertView(NormAlertView* alertView, const std::string& title, int tag) override;
    void doSetCallRing();
    void doSetMsgRing();
    void doSetClRing() { }
    void dealyOnSelSingle();

    // --- Search
    // ---------------------------------------------------------------------------------------------

    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    void textFieldEditChanged(ui::Control* sender);
    void doSearch();
    void showSearchView(bool show);
    void doShowSearchView();
    void doHideSearchView();
    void removeSearchBarOnTable();
    void addSearchBarOnTable();
    void onClearClick(ui::Control* sender);
    void onCancelClick(ui::Control* sender);
    void onBgClick(ui::Control* sender);
    void onControlBgClick(ui::Control* sender);
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    // --- Tables (tableBody and tableSearch)
    // -----------------------------------------------------------------

    int numberOfSections(ui::TableView& table) override;
    int numberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(
        ui::TableView& table, ui::IndexPath path) override;
    std::optional<std::string> titleForHeaderInSection(ui::TableView& table, int section) override;
    std::vector<std::string> sectionIndexTitles(ui::TableView& table) override;
    int sectionForSectionIndexTitle(ui::TableView& table, const std::string& title, int index) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void willDisplayCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

    // --- State
    // ------------------------------------------------------------------------------------------------

    Contacts contacts;
    Contacts frequentContracts;
    std::map<std::string, Contacts> sectionDics;
    std::vector<std::string> contactKeys;
    Contacts curSelContract;
    Contacts filteredArray;
    std::string _curSearchText;
    bool _isSingle {false};
    std::shared_ptr<TrackInfo> _curTrk;
    std::int32_t _curSetupCategory {0};
    std::shared_ptr<ContactSelCreate> _contactSelCreate;
    std::shared_ptr<ui::View> _viewSelContact;
    double _selContentHeight {0};
    bool isFirstBeginEditing {true};
    std::shared_ptr<fnd::Timer> loadTimer;

    // --- Interface
    // --------------------------------------------------------------------------------------------

    std::shared_ptr<ui::TableView> tableBody;
    std::shared_ptr<ui::View> viewTableBodyHead;
    std::shared_ptr<ui::View> viewBody;
    std::shared_ptr<ui::View> viewSearchBar;
    std::shared_ptr<ui::View> viewSearchInput;
    std::shared_ptr<ui::ImageView> imgSearch_m;
    std::shared_ptr<ui::ImageView> imgSearch_r;
    std::shared_ptr<ui::TextField> txtSearch;
    std::shared_ptr<ui::Button> btnSearchClear;
    std::shared_ptr<ui::Button> btnSearchCancel;
    std::shared_ptr<ui::TextField> txtTmp;
    std::shared_ptr<ui::View> viewSearch;
    std::shared_ptr<ui::TableView> tableSearch;
    std::shared_ptr<ui::Control> controlBg;
    std::shared_ptr<ui::Control> viewMask;
    std::shared_ptr<ui::View> viewTip;
    std::shared_ptr<ui::ActivityIndicator> activity;
    std::shared_ptr<ui::Label> lblTip;
    std::shared_ptr<ui::Label> lblEmptyContactList;
    std::shared_ptr<ui::Label> lblTitle;
    std::shared_ptr<ui::Button> btnDone;

protected:
    bool isContactHomeController() const override { return true; }

private:
    enum class Section { Chosen, Frequent, Letter };
    // What section s of tableBody shows, and for a letter section its letter.
    Section sectionKind(int section) const;
    int specialSections() const;
    const Contacts* rowsOf(ui::TableView& table, int section) const;
    std::shared_ptr<ABContact> contactAt(ui::TableView& table, ui::IndexPath path) const;
    void refreshVisibleMarks(ui::TableView& table);
    void relayChips();
    void setForChosen(bool call);
    void buildSearchBar();
    // The chips view emptied and both chips heights forgotten, without a report.
    void forgetChips();
    std::shared_ptr<ContactHomeController> self();

    Target _target;
    Action _action;
    // The first non-zero chips height and the last one; both 0 each time the page shows.
    double m_firstChipsHeight {0};
    double m_lastChipsHeight {0};
    // The record id taken when done was pressed in single-select mode.
    std::optional<std::int32_t> m_handOverID;
};
