/*
 * Shows the address book as sections of contacts and lets the user choose one or several. The two
 * bindData overloads set the mode: with a track, Done asks for confirmation and sets a ringtone
 * for the chosen contacts; with a target and action, Done hands over one record ID after a short
 * delay. Contacts load from a timer into lists that both tables read. The choice lives twice, in
 * curSelContract and in each contact's own flag, and the two must change together. Each change
 * runs through relayChips, and CallBackOnLoadFinished then takes the height of the chips section
 * and corrects the scroll position.
 */
#include "pages/people/ContactHomeController.h"

#include "contacts/ABContact.h"
#include "contacts/ContactData.h"
#include "model/Global.h"
#include "model/LocalRecordManager.h"
#include "model/TrackInfo.h"
#include "network/CMDs.h"
#include "network/ImageUtil.h"
#include "ringtones/RingtoneSet.h"
#include "shell/IPush.h"

#include "foundation/Bundle.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "ui/ActivityIndicator.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <algorithm>

namespace {

// Height of a contact row in both tables; heightForRowAtIndexPath returns the same value, while
// the chips row has a height of its own.
constexpr double kRowHeight = 40;
// A plain table's section header, which the chips section brings and takes with it.
constexpr double kHeaderHeight = 22;
// Seconds between viewDidLoad and the reading of the contacts, during which the loading tip is on
// screen.
constexpr double kLoadDelay = 0.5;
// Seconds between leaving the page in single mode and calling the action with the chosen ID.
constexpr double kHandOverDelay = 0.3;
// Seconds the failure notice has before delayGotoInstallDebHome runs.
constexpr double kInstallHintDelay = 0.2;
// The tags carry the kind of ringtone from the question in doSomething to the answer in
// normAlertView, so both switches must know the same values.
constexpr int kTagCall = 1;
constexpr int kTagSMS = 2;
constexpr int kTagRingBack = 3;

// True for a track whose target path has at least two UTF-16 units; a null track or a missing path
// gives false. Here it only picks the page name that is reported.
bool isRecording(const TrackInfo* track)
{
    return track && track->targetFilePath() && fnd::utf16Length(*track->targetFilePath()) >= 2;
}

} // namespace

ContactHomeController::ContactHomeController() = default;

ContactHomeController::~ContactHomeController()
{
    // The page may go before its load timer has fired, so the timer is stopped with it.
    if (loadTimer)
        loadTimer->invalidate();
}

// Needs a page already owned by a shared_ptr, so it cannot be used in the constructor or
// destructor.
std::shared_ptr<ContactHomeController> ContactHomeController::self()
{
    return std::static_pointer_cast<ContactHomeController>(shared_from_this());
}

// --- Modes -----------------------------------------------------------------------------------------------

void ContactHomeController::bindData(const std::shared_ptr<TrackInfo>& track)
{
    // Comes first because the labels below, and the table that reSetSelData touches, exist only
    // once the view has been built.
    view();
    _isSingle = false;
    // Also drops the target and action of an earlier single choice.
    reSetSelData();
    lblTopTitle->setText(fnd::L("至少一位"));
    lblTopDesc->setText(fnd::L("第二步：选择联系人"));
    lblTopTitle->setHidden(false);
    lblTopDesc->setHidden(false);
    lblTitle->setHidden(true);
    _curTrk = track;
    // The category is read once here, and doSomething later uses this copy to choose its question.
    _curSetupCategory = Global::getCurrentSetupCategory();
}

void ContactHomeController::bindData(Target target, Action action)
{
    // The view is needed for the labels below. reSetSelData must not be called after the next
    // lines, as it would clear the target and action just stored.
    view();
    _isSingle = true;
    _target = std::move(target);
    _action = std::move(action);
    lblTopTitle->setHidden(true);
    lblTopDesc->setHidden(true);
    lblTitle->setHidden(false);
}

// --- Page ------------------------------------------------------------------------------------------------

std::shared_ptr<ui::View> ContactHomeController::buildInterface()
{
    auto root = ui::View::create({0, 0, 320, 460});
    // The top bar leaves upwards while a search is open; nothing of it shows above the page.
    root->setClipsToBounds(true);

    viewBody = ui::View::create({0, 50, 320, 410});
    viewBody->setBackgroundColor(ui::Color::clear());
    tableBody = ui::TableView::create({0, 0, 320, 410});
    tableBody->setBackgroundColor(ui::Color::clear());
    tableBody->setRowHeight(kRowHeight);
    viewBody->addSubview(tableBody);
    buildSearchBar();
    // As the table's header view, the search bar scrolls away together with the rows.
    viewTableBodyHead = ui::View::create({0, 0, 320, 50});
    viewTableBodyHead->addSubview(viewSearchBar);
    tableBody->setTableHeaderView(viewTableBodyHead);

    viewTip = ui::View::create({0, 130, 320, 70});
    viewTip->setBackgroundColor(ui::Color::clear());
    activity = ui::ActivityIndicator::create(ui::ActivityIndicatorStyle::Gray);
    activity->setFrame({150, 8, 20, 20});
    activity->startAnimating();
    viewTip->addSubview(activity);
    lblTip = ui::Label::create({0, 36, 320, 20});
    lblTip->setTextAlignment(ui::TextAlignment::Center);
    lblTip->setFont(ui::Font::system(14));
    lblTip->setTextColor(ui::Color::white(0.35));
    lblTip->setBackgroundColor(ui::Color::clear());
    viewTip->addSubview(lblTip);
    viewBody->addSubview(viewTip);
    lblEmptyContactList = ui::Label::create({0, 170, 320, 24});
    lblEmptyContactList->setTextAlignment(ui::TextAlignment::Center);
    lblEmptyContactList->setFont(ui::Font::system(15));
    lblEmptyContactList->setTextColor(ui::Color::white(0.35));
    lblEmptyContactList->setBackgroundColor(ui::Color::clear());
    // Stays hidden until doLoadAllContacts finds that there are no contacts.
    lblEmptyContactList->setHidden(true);
    viewBody->addSubview(lblEmptyContactList);
    root->addSubview(viewBody);

    // The search results and the dimming view come and go inside viewBody.
    viewSearch = ui::View::create({0, 50, 320, 410});
    viewSearch->setBackgroundColor(ui::Color::whiteColor());
    tableSearch = ui::TableView::create({0, 0, 320, 410});
    tableSearch->setRowHeight(kRowHeight);
    // Lies behind the result rows, so a tap where no row covers it reaches onControlBgClick.
    controlBg = std::make_shared<ui::Control>(ui::Rect {0, 0, 320, 410});
    controlBg->setBackgroundColor(ui::Color::whiteColor());
    tableSearch->setBackgroundView(controlBg);
    viewSearch->addSubview(tableSearch);
    viewMask = std::make_shared<ui::Control>(ui::Rect {0, 50, 320, 410});
    viewMask->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.6));

    // Added after viewBody so that it is drawn above it. It also has to precede the title and the
    // Done button, which are placed inside viewTop.
    root->addSubview(makeTopBar(""));
    lblTitle = ui::Label::create({68, 10, 184, 30});
    lblTitle->setFont(ui::Font::boldSystem(17));
    lblTitle->setTextColor(ui::Color::whiteColor());
    lblTitle->setBackgroundColor(ui::Color::clear());
    lblTitle->setTextAlignment(ui::TextAlignment::Center);
    viewTop->addSubview(lblTitle);
    btnDone = ui::Button::create({259, 10, 56, 30});
    btnDone->setBackgroundImage(ui::Image::named("btn_top.png"));
    btnDone->setTitleColor(ui::Color::whiteColor());
    btnDone->setTitleColor(ui::Color::white(0.6), ui::ControlState::Disabled);
    btnDone->titleLabel()->setFont(ui::Font::boldSystem(13));
    viewTop->addSubview(btnDone);

    // Keeps "a keyboard" up while the search bar changes places.
    txtTmp = ui::TextField::create({0, 0, 1, 1});
    txtTmp->setHidden(true);
    root->addSubview(txtTmp);
    return root;
}

void ContactHomeController::buildSearchBar()
{
    viewSearchBar = ui::View::create({0, 0, 320, 50});
    viewSearchBar->setBackgroundColor(ui::Color::patternImage(ui::Image::named("search_bar_bg.png")));
    viewSearchInput = ui::View::create({0, 0, 320, 50});
    viewSearchInput->setBackgroundColor(ui::Color::clear());
    // The three pictures meet edge to edge to form one input field: 6 + 30 = 36 is where the
    // middle starts, and 36 + 255 = 291 is where the right end starts.
    auto left = ui::ImageView::create({6, 10, 30, 30});
    left->setImage(ui::Image::named("search_input_l.png"));
    viewSearchInput->addSubview(left);
    imgSearch_m = ui::ImageView::create({36, 10, 255, 30});
    imgSearch_m->setImage(ui::Image::named("search_input_m.png"));
    viewSearchInput->addSubview(imgSearch_m);
    imgSearch_r = ui::ImageView::create({291, 10, 15, 30});
    imgSearch_r->setImage(ui::Image::named("search_input_r.png"));
    viewSearchInput->addSubview(imgSearch_r);
    txtSearch = ui::TextField::create({40, 14, 228, 22});
    txtSearch->setFont(ui::Font::system(15));
    txtSearch->setBackgroundColor(ui::Color::clear());
    viewSearchInput->addSubview(txtSearch);
    btnSearchClear = ui::Button::create({271, 15, 19, 19});
    btnSearchClear->setBackgroundImage(ui::Image::named("search_clear.png"));
    btnSearchClear->setHidden(true);
    viewSearchInput->addSubview(btnSearchClear);
    viewSearchBar->addSubview(viewSearchInput);
    // Beyond the bar's right edge until the search opens.
    btnSearchCancel = ui::Button::create({337, 10, 40, 30});
    btnSearchCancel->setBackgroundImage(ui::Image::named("btn_top.png"));
    btnSearchCancel->setTitleColor(ui::Color::whiteColor());
    btnSearchCancel->titleLabel()->setFont(ui::Font::boldSystem(13));
    viewSearchBar->addSubview(btnSearchCancel);
}

void ContactHomeController::viewDidLoad()
{
    PageBase::viewDidLoad();
    auto me = self();
    txtTmp->setDelegate(selfAs<ui::TextFieldDelegate>());
    txtSearch->setDelegate(selfAs<ui::TextFieldDelegate>());
    tableSearch->setDelegate(selfAs<ui::TableViewDelegate>());
    tableSearch->setDataSource(selfAs<ui::TableViewDataSource>());
    tableBody->setDelegate(selfAs<ui::TableViewDelegate>());
    tableBody->setDataSource(selfAs<ui::TableViewDataSource>());
    isFirstBeginEditing = true;
    txtSearch->setPlaceholder(fnd::L("搜索"));
    lblTip->setText(fnd::L("正在获取数据..."));
    lblTopDesc->setText(fnd::L("第二步：选择联系人"));
    lblTopTitle->setText(fnd::L("至少一位"));
    lblTitle->setText(fnd::L("请选择联系人"));
    lblEmptyContactList->setText(fnd::L("联系人列表为空"));
    for (auto state : {ui::ControlState::Normal, ui::ControlState::Highlighted}) {
        btnSearchCancel->setTitle(fnd::L("取消"), state);
        btnDone->setTitle(fnd::L("完成"), state);
    }
    btnDone->addTarget(me, &ContactHomeController::onDoneClick, ui::ControlEvent::TouchUpInside);
    btnSearchCancel->addTarget(me, &ContactHomeController::onCancelClick, ui::ControlEvent::TouchUpInside);
    btnSearchClear->addTarget(me, &ContactHomeController::onClearClick, ui::ControlEvent::TouchUpInside);
    viewMask->addTarget(me, &ContactHomeController::onBgClick, ui::ControlEvent::TouchUpInside);
    controlBg->addTarget(me, &ContactHomeController::onControlBgClick, ui::ControlEvent::TouchUpInside);
    txtSearch->addTarget(me, &ContactHomeController::textFieldEditChanged, ui::ControlEvent::EditingChanged);

    // There is just one chips view for the whole page; cellForRowAtIndexPath moves it into
    // whichever cell shows the chosen section. Its height stays 0 until a layout reports one.
    _viewSelContact = ui::View::create({0, 0, 290, 0});
    _viewSelContact->setBackgroundColor(ui::Color::clear());
    _contactSelCreate = std::make_shared<ContactSelCreate>();
    _contactSelCreate->setDelegate(selfAs<ContactSelCreateDelegate>());
    contacts.clear();
    frequentContracts.clear();
    sectionDics.clear();
    contactKeys.clear();
    curSelContract.clear();
    filteredArray.clear();
    // No touches and no table until doLoadAllContacts has filled the lists and undoes both.
    viewBody->setUserInteractionEnabled(false);
    tableBody->setHidden(true);
    // The timer's closure holds the page weakly, so a waiting timer does not keep it alive; if the
    // page is gone, lock() gives null and nothing is loaded.
    std::weak_ptr<ContactHomeController> weak = me;
    loadTimer = fnd::RunLoop::main().scheduleTimer(kLoadDelay, false, [weak](fnd::Timer&) {
        if (auto page = weak.lock())
            page->doLoadAllContacts();
    });
}

void ContactHomeController::viewDidAppear(bool animated)
{
    PageBase::viewDidAppear(animated);
    m_firstChipsHeight = 0;
    m_lastChipsHeight = 0;
    Global::trackPageview("联系人");
}

void ContactHomeController::viewDidUnload()
{
    PageBase::viewDidUnload();
    // The next viewDidLoad starts the load timer again, and that fills the lists anew.
    contacts.clear();
    frequentContracts.clear();
    sectionDics.clear();
    contactKeys.clear();
    curSelContract.clear();
    filteredArray.clear();
}

void ContactHomeController::addressUpdate()
{
    // initData works on the search field, the Done button and the tip, which do not exist before
    // the view is loaded. Until then the update can be ignored, because the first load reads the
    // contacts anyway.
    if (!isViewLoaded())
        return;
    initData();
    // The sections have just been rebuilt and the choice dropped, so the row counts the table
    // holds are stale until this reload.
    tableBody->reloadData();
}

void ContactHomeController::popBack(ui::Control* sender)
{
    PageBase::popBack(sender);
    // The choice, and any target and action, end with the visit.
    reSetSelData();
}

void ContactHomeController::onHomeClick(ui::Control*)
{
    if (auto stack = _push())
        stack->doPopToRootViewControllerAnimated(true);
}

// --- Loading ---------------------------------------------------------------------------------------------

void ContactHomeController::doLoadAllContacts()
{
    // Also stops a timer that has not fired yet, so that the lists are not loaded a second time.
    if (loadTimer && loadTimer->isValid())
        loadTimer->invalidate();
    loadTimer.reset();
    // The order matters: the lists are filled first, the table then reads them, and only after
    // that is it shown and opened to touches.
    initData();
    tableBody->reloadData();
    tableBody->setHidden(false);
    viewBody->setUserInteractionEnabled(true);
    // initData leaves the tip visible when the list is empty, so its spinner and text are hidden
    // one by one and the empty notice takes their place.
    if (contacts.empty()) {
        showNormAlert(fnd::L("提示"), fnd::L("联系人列表为空"));
        activity->setHidden(true);
        lblTip->setHidden(true);
        lblEmptyContactList->setHidden(false);
    }
}

void ContactHomeController::initData()
{
    // Search and Done are locked while the lists are rebuilt, and released at the end of the
    // function.
    txtSearch->setUserInteractionEnabled(false);
    btnDone->setEnabled(false);
    viewTip->setHidden(false);

    contacts = ContactData::contactsArray(false);
    // The choice goes with the list it was made in: nothing stays marked that is not chosen.
    for (const auto& contact : curSelContract)
        contact->setIsSel(false);
    curSelContract.clear();
    forgetChips();
    sectionDics.clear();
    contactKeys.clear();
    filteredArray.clear();
    frequentContracts.clear();
    // With no contacts the work stops here, and search and Done remain locked.
    if (contacts.empty())
        return;

    // The call history holds record IDs as text, so they are compared as numbers below. The
    // frequent contacts keep the order of the contact list, not that of the calls.
    const std::vector<std::string> callLog = RingtoneSet::shared()->getCallHistory();
    const std::map<std::string, std::string> cached = LocalRecordManager::readIndexLetters();
    std::map<std::string, std::string> added;
    for (const auto& contact : contacts) {
        const std::int32_t recordID = contact->recordID();
        // A contact appears once among the frequent ones, however often it was called.
        if (std::any_of(callLog.begin(), callLog.end(),
                [&](const std::string& id) { return fnd::intValue(id) == recordID; }))
            frequentContracts.push_back(contact);
        // The 120 by 120 thumbnail is made only for a contact that has a picture and no thumbnail
        // yet.
        if (!contact->smallImg())
            if (const auto picture = contact->image())
                contact->setSmallImg(ImageUtil::captureImage(*picture, {120, 120}));
        // Contacts without a name stay under "#". For the others the letter is looked up in the
        // stored letters, then among those worked out in this run, and is computed only if both
        // miss. With two new contacts of the same name, the second takes its letter from added.
        std::string letter = "#";
        if (!contact->noName()) {
            const std::string name = contact->displayName();
            const auto known = cached.find(name);
            if (known != cached.end() && !known->second.empty()) {
                letter = known->second;
            } else if (const auto fresh = added.find(name); fresh != added.end()) {
                letter = fresh->second;
            } else {
                letter = ContactData::indexLetterForName(name);
                added.emplace(name, letter);
            }
        }
        // A frequent contact is filed under its letter as well, so the same object can stand in
        // two sections.
        sectionDics[letter].push_back(contact);
    }
    // Stable, so contacts with equal display names keep the order they had in the contact list.
    for (auto& [letter, list] : sectionDics)
        std::stable_sort(list.begin(), list.end(),
            [](const auto& a, const auto& b) { return a->displayName() < b->displayName(); });
    // contactKeys sets the order of the letter sections, and each position in it is used as a
    // section number after the special sections.
    for (const auto& [letter, list] : sectionDics)
        contactKeys.push_back(letter);
    // Moves "#" from the front to the end: "#", "A", "B" becomes "A", "B", "#".
    if (!contactKeys.empty() && contactKeys.front() == "#")
        std::rotate(contactKeys.begin(), contactKeys.begin() + 1, contactKeys.end());
    // Only letters computed in this run are stored, so nothing is written when all were known.
    if (!added.empty())
        LocalRecordManager::addIndexLetters(added);

    viewTip->setHidden(true);
    btnDone->setEnabled(true);
    txtSearch->setUserInteractionEnabled(true);
}

void ContactHomeController::reSetSelData()
{
    // popBack and the delayed hand-over may come when no view is loaded, and the table is needed
    // below.
    if (!isViewLoaded())
        return;
    tableBody->setContentOffset({0, 0});
    // The list and the flags are cleared together. Emptying the list also removes the chosen
    // section, which is why the reload has to follow.
    curSelContract.clear();
    for (const auto& contact : contacts)
        contact->setIsSel(false);
    forgetChips();
    tableBody->reloadData();
    _target.reset();
    _action = nullptr;
}

void ContactHomeController::forgetChips()
{
    // Removes the last subview until none is left, rather than iterating over a list that shrinks
    // with each removal.
    if (_viewSelContact)
        while (!_viewSelContact->subviews().empty())
            _viewSelContact->subviews().back()->removeFromSuperview();
    // With all heights at zero, the next layout counts as the first one and CallBackOnLoadFinished
    // adds the section header to its scroll correction.
    _selContentHeight = 0;
    m_firstChipsHeight = 0;
    m_lastChipsHeight = 0;
}

// Counts the flags of the loaded contacts and does not look at curSelContract.
int ContactHomeController::selContactCount() const
{
    return static_cast<int>(
        std::count_if(contacts.begin(), contacts.end(), [](const auto& c) { return c->isSel(); }));
}

// --- Tables ----------------------------------------------------------------------------------------------

int ContactHomeController::specialSections() const
{
    // The number of sections before the first letter, from 0 to 2. Letter sections are found by
    // subtracting it, so it must agree with sectionKind.
    return (curSelContract.empty() ? 0 : 1) + (frequentContracts.empty() ? 0 : 1);
}

ContactHomeController::Section ContactHomeController::sectionKind(int section) const
{
    // The chosen section comes first and the frequent one next, each only if it has contacts. With
    // both, sections 0, 1 and 2 are Chosen, Frequent and the first letter; with no choice, 0 is
    // Frequent and 1 the first letter.
    if (!curSelContract.empty() && section == 0)
        return Section::Chosen;
    if (!frequentContracts.empty() && section == (curSelContract.empty() ? 0 : 1))
        return Section::Frequent;
    return Section::Letter;
}

// Null means that there are no contact rows: the chosen section, which holds the chips, or a
// section out of range. The pointer leads into the page's own lists, so it must not be kept across
// initData.
const ContactHomeController::Contacts* ContactHomeController::rowsOf(ui::TableView& table, int section) const
{
    if (&table == tableSearch.get())
        return &filteredArray;
    switch (sectionKind(section)) {
    case Section::Chosen:
        return nullptr;
    case Section::Frequent:
        return &frequentContracts;
    case Section::Letter:
        break;
    }
    // With both special sections present, section 3 gives 1, the second entry of contactKeys.
    const int letter = section - specialSections();
    if (letter < 0 || letter >= static_cast<int>(contactKeys.size()))
        return nullptr;
    const auto found = sectionDics.find(contactKeys[static_cast<std::size_t>(letter)]);
    return found == sectionDics.end() ? nullptr : &found->second;
}

std::shared_ptr<ABContact> ContactHomeController::contactAt(ui::TableView& table, ui::IndexPath path) const
{
    const Contacts* rows = rowsOf(table, path.section);
    // A path that fits no row gives null, which callers have to expect.
    if (!rows || path.row < 0 || path.row >= static_cast<int>(rows->size()))
        return nullptr;
    return (*rows)[static_cast<std::size_t>(path.row)];
}

int ContactHomeController::numberOfSections(ui::TableView& table)
{
    if (&table == tableSearch.get())
        return 1;
    return specialSections() + static_cast<int>(contactKeys.size());
}

int ContactHomeController::numberOfRowsInSection(ui::TableView& table, int section)
{
    // All chips share one row, however many contacts are chosen.
    if (&table == tableBody.get() && sectionKind(section) == Section::Chosen)
        return 1;
    const Contacts* rows = rowsOf(table, section);
    return rows ? static_cast<int>(rows->size()) : 0;
}

std::optional<std::string> ContactHomeController::titleForHeaderInSection(ui::TableView& table, int section)
{
    if (&table == tableSearch.get())
        return std::nullopt;
    switch (sectionKind(section)) {
    case Section::Chosen:
        return fnd::L("已选联系人");
    case Section::Frequent:
        return fnd::L("常用联系人");
    case Section::Letter:
        break;
    }
    const int letter = section - specialSections();
    if (letter < 0 || letter >= static_cast<int>(contactKeys.size()))
        return std::nullopt;
    return contactKeys[static_cast<std::size_t>(letter)];
}

std::vector<std::string> ContactHomeController::sectionIndexTitles(ui::TableView& table)
{
    if (&table != tableBody.get())
        return {};
    // The index starts with the search symbol, which has no section of its own. Positions in the
    // index are therefore one ahead of section numbers, and sectionForSectionIndexTitle goes by
    // the title instead.
    std::vector<std::string> titles {std::string(ui::TableViewIndexSearch)};
    if (!curSelContract.empty())
        titles.push_back(fnd::L("选"));
    if (!frequentContracts.empty())
        titles.push_back(fnd::L("常"));
    titles.insert(titles.end(), contactKeys.begin(), contactKeys.end());
    return titles;
}

int ContactHomeController::sectionForSectionIndexTitle(ui::TableView& table, const std::string& title, int)
{
    // The symbol scrolls to the very top, where the search bar is, and -1 names no section to jump
    // to.
    if (title == ui::TableViewIndexSearch) {
        table.setContentOffset({0, 0});
        return -1;
    }
    if (title == fnd::L("选"))
        return 0;
    if (title == fnd::L("常"))
        return curSelContract.empty() ? 0 : 1;
    const auto found = std::find(contactKeys.begin(), contactKeys.end(), title);
    if (found == contactKeys.end())
        return -1;
    // With keys "A", "B", "#" and both special sections, "B" is at 1 and gives section 3.
    return static_cast<int>(found - contactKeys.begin()) + specialSections();
}

std::optional<double> ContactHomeController::heightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path)
{
    if (&table == tableBody.get() && sectionKind(path.section) == Section::Chosen) {
        // The chips view is resized along with the row, so that the two heights agree even if the
        // cell is not asked for again.
        _viewSelContact->setFrame({0, 0, 290, _selContentHeight});
        return _selContentHeight;
    }
    return kRowHeight;
}

std::shared_ptr<ui::TableViewCell> ContactHomeController::cellForRowAtIndexPath(
    ui::TableView& table, ui::IndexPath path)
{
    if (&table == tableBody.get() && sectionKind(path.section) == Section::Chosen) {
        // The chips cell has its own identifier, so it is never handed out as a contact row.
        auto cell = table.dequeueReusableCellWithIdentifier("SelContactCell");
        if (!cell) {
            cell = ui::TableViewCell::create(ui::TableViewCellStyle::Default, "SelContactCell");
            cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
            cell->setBackgroundColor(ui::Color::clear());
        }
        // The one chips view leaves the row it was in.
        _viewSelContact->setFrame({0, 0, 290, _selContentHeight});
        cell->contentView()->addSubview(_viewSelContact);
        return cell;
    }
    auto cell
        = std::dynamic_pointer_cast<UCContactCell>(table.dequeueReusableCellWithIdentifier("UCContactCell"));
    if (!cell) {
        cell = UCContactCell::create();
        auto selected = ui::View::create();
        selected->setBackgroundColor(ui::Color::white(230.0 / 255));
        cell->setSelectedBackgroundView(selected);
    }
    // The page goes along as the cell's delegate. The contact is null if the path fits no row.
    cell->bindData(selfAs<UCContactCellDelegate>(), contactAt(table, path));
    return cell;
}

void ContactHomeController::willDisplayCell(ui::TableView&, ui::TableViewCell& cell, ui::IndexPath)
{
    cell.setBackgroundColor(ui::Color::rgba(241.0 / 255, 241.0 / 255, 242.0 / 255));
}

void ContactHomeController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path)
{
    table.deselectRowAtIndexPath(path, false);
    // The row of chips is no contact, so a tap on it is ignored here.
    if (&table == tableBody.get() && sectionKind(path.section) == Section::Chosen)
        return;
    if (auto cell = std::dynamic_pointer_cast<UCContactCell>(table.cellForRowAtIndexPath(path)))
        cell->onClick();
}

void ContactHomeController::refreshVisibleMarks(ui::TableView& table)
{
    // Goes over all visible rows, not just the tapped one, because a contact can appear under both
    // the frequent ones and its letter, and a single choice also unmarks another contact.
    for (const auto& cell : table.visibleCells())
        if (auto row = std::dynamic_pointer_cast<UCContactCell>(cell))
            row->refreshSelState();
}

// --- Choosing --------------------------------------------------------------------------------------------

void ContactHomeController::Callback_onItemClick(const std::shared_ptr<ABContact>& contact)
{
    txtSearch->resignFirstResponder();
    txtTmp->resignFirstResponder();
    if (!contact)
        return;
    // With several choices the contact's flag is read, not set: it must have been changed before
    // this call, and the list is brought into line with it. Looking the contact up first prevents
    // a duplicate entry.
    if (!_isSingle) {
        const auto found = std::find(curSelContract.begin(), curSelContract.end(), contact);
        if (contact->isSel() && found == curSelContract.end())
            curSelContract.push_back(contact);
        else if (!contact->isSel() && found != curSelContract.end())
            curSelContract.erase(found);
        relayChips();
        return;
    }
    // With a single choice the flags are set here, and at most one contact stays chosen. If A is
    // chosen, a tap on B leaves only B, and another tap on B leaves none.
    if (!curSelContract.empty()) {
        const auto before = curSelContract.front();
        before->setIsSel(false);
        curSelContract.clear();
        if (before != contact) {
            contact->setIsSel(true);
            curSelContract.push_back(contact);
        }
    } else {
        contact->setIsSel(true);
        curSelContract.push_back(contact);
    }
    btnDone->setEnabled(!curSelContract.empty());
    // The flags were changed here, so the marks in both tables have to follow.
    refreshVisibleMarks(*tableBody);
    refreshVisibleMarks(*tableSearch);
    relayChips();
}

void ContactHomeController::CallBackOnItemClick(const std::shared_ptr<ABContact>& contact)
{
    if (!contact)
        return;
    // The counterpart for a tap on a chip: flag and list entry go together, and the remaining
    // chips are laid out again. A contact that is not in the list does no harm to it.
    contact->setIsSel(false);
    curSelContract.erase(
        std::remove(curSelContract.begin(), curSelContract.end(), contact), curSelContract.end());
    relayChips();
}

// Lays out the chips in the order of choosing. The page is the creator's delegate and takes the
// resulting height in CallBackOnLoadFinished.
void ContactHomeController::relayChips()
{
    _contactSelCreate->doCreateWithArr(curSelContract, *_viewSelContact);
}

void ContactHomeController::CallBackOnLoadFinished(double h)
{
    btnDone->setEnabled(h > 0);
    // Stored before the reload below, because heightForRowAtIndexPath returns it for the chips
    // row.
    _selContentHeight = h;
    // Remembers the height of the first layout, which is taken off again when the last chip goes.
    if (m_firstChipsHeight == 0)
        m_firstChipsHeight = h;
    const double B = m_lastChipsHeight;
    // For an unchanged height the marks are refreshed, without a reload or any scrolling.
    if (h == B) {
        refreshVisibleMarks(*tableBody);
        return;
    }
    // The rows under the finger stay where they are while the chips' section grows, shrinks, comes or goes.
    const double y = tableBody->contentOffset().y;
    // At offset 100, first chips of height 40 scroll to 100 + 40 + 22 = 162. Growing from 40 to 80
    // adds only 40, as the header is already there, and shrinking back takes 40 off. When the last
    // chip goes, 162 - 40 - 22 leads back to 100.
    double to = y;
    if (h == 0)
        to = y - m_firstChipsHeight - kHeaderHeight;
    else if (h > B && B == 0)
        to = y + (h - B) + kHeaderHeight;
    else if (h > B)
        to = y + (h - B);
    else
        to = y - (B - h);
    // The reload comes first, so that the new offset applies to a table that already has the new
    // section height. Near the top the result could be negative and is held at 0.
    tableBody->reloadData();
    tableBody->setContentOffset({0, std::max(0.0, to)});
    m_lastChipsHeight = h;
}

// --- Done and setting ------------------------------------------------------------------------------------

void ContactHomeController::onDoneClick(ui::Control*)
{
    if (curSelContract.empty()) {
        showLoading(false, fnd::L("您尚未勾选!"), true);
        return;
    }
    if (_isSingle) {
        _isSingle = false;
        // The ID is kept on its own, so the hand-over does not depend on the choice still being
        // there after the delay.
        m_handOverID = curSelContract.front()->recordID();
        if (auto* root = _root())
            root->popToFriendDetail();
        performAfter("dealyOnSelSingle", kHandOverDelay, [this] { dealyOnSelSingle(); });
        return;
    }
    // An empty object selects the page's own branch in doSomething, which asks for confirmation.
    doSomething(PageObject {});
}

void ContactHomeController::dealyOnSelSingle()
{
    // Takes the ID and empties the member in one step, so a second call finds nothing to hand
    // over.
    const auto recordID = std::exchange(m_handOverID, std::nullopt);
    // The lock keeps the target alive during the call; if it is already gone, the action is not
    // called.
    auto target = _target.lock();
    auto action = _action;
    if (recordID && target && action)
        action(fnd::Value(*recordID));
    // Comes last, since it clears the target and action, and it runs even if nothing was handed
    // over.
    reSetSelData();
}

void ContactHomeController::doSomething(const PageObject& object)
{
    // Only an empty object means this page's confirmation; anything else goes to the base page.
    if (!std::holds_alternative<std::monostate>(object)) {
        PageBase::doSomething(object);
        return;
    }
    // Without a track, or for a track without a name, the question shows an empty name.
    const std::string name = _curTrk ? _curTrk->trkName().value_or("") : std::string();
    const char* message = nullptr;
    int tag = 0;
    // The category picks the question and the tag for its answer. Any other value leaves message
    // null, so no alert appears, though the page view below is still reported.
    switch (_curSetupCategory) {
    case 1:
        message = "是否将'%@'设置为所选联系人的来电铃声?";
        tag = kTagCall;
        break;
    case 2:
        message = "是否将'%@'设置为所选联系人的短信铃声?";
        tag = kTagSMS;
        break;
    case 3:
        message = "是否将'%@'设置为所选联系人的彩铃?";
        tag = kTagRingBack;
        break;
    default:
        break;
    }
    if (message)
        NormAlertView::initWithTitle(fnd::L("提示"), fnd::format(fnd::L(message), name), tag,
            selfAs<NormAlertViewDelegate>(), fnd::L("否"), fnd::L("是"))
            ->show();
    Global::trackPageview(
        isRecording(_curTrk.get()) ? "高级Diy设置/设置选择/为TA人/设置确认" : "/为TA人/设置确认");
}

void ContactHomeController::normAlertView(NormAlertView*, const std::string& title, int tag)
{
    // The buttons are told apart by their translated title, so this text must be the same as the
    // one given to the alert in doSomething.
    if (title != fnd::L("是"))
        return;
    Global::trackPageview(
        isRecording(_curTrk.get()) ? "高级Diy设置/设置选择/为TA人/设置确认/完成" : "/为TA人/设置确认/完成");
    switch (tag) {
    case kTagCall:
        doSetCallRing();
        break;
    case kTagSMS:
        doSetMsgRing();
        break;
    case kTagRingBack:
        doSetClRing();
        break;
    default:
        break;
    }
}

void ContactHomeController::doSetCallRing()
{
    setForChosen(true);
}

void ContactHomeController::doSetMsgRing()
{
    setForChosen(false);
}

void ContactHomeController::setForChosen(bool call)
{
    // One point is uploaded before the attempt, whatever its outcome; the one at the end of the
    // function follows only a failure.
    CMDs::CMD_record_point_upload(selfAs<CMDDelegate>(), call ? 202 : 212);
    auto store = RingtoneSet::shared();
    const bool set = call ? store->doSetRingtone(curSelContract, _curTrk, false)
                          : store->doSetMessagetone(curSelContract, _curTrk, false);
    if (set) {
        // The store has already been given the chosen contacts, so the choice can be cleared
        // before the page is left.
        reSetSelData();
        auto* root = _root();
        if (!root)
            return;
        // The entry type decides where to go after success: 2 opens the ring list, 1 returns to
        // the library home, and any other value stays on this page.
        switch (Global::getEntryType()) {
        case 2:
            root->gotoRingList();
            break;
        case 1:
            root->popToLibHome();
            break;
        default:
            break;
        }
        return;
    }
    // On failure the choice is not reset, so the contacts remain chosen while the notice shows and
    // the delayed step is waiting.
    Global::setRingtoneSetState(0);
    showLoading(false, fnd::L("铃声设置失败"), true);
    performAfter("delayGotoInstallDebHome", kInstallHintDelay, [this] { delayGotoInstallDebHome(); });
    Global::trackEvent(fnd::format(call ? "Velquin_%@_为TA人_在线" : "Velquin_%@_为TA人",
                           Global::getCurrentSetupCategoryName()),
        "失败", _curTrk ? _curTrk->trkName().value_or("") : std::string());
    CMDs::CMD_record_point_upload(selfAs<CMDDelegate>(), call ? 201 : 211);
}
