/*
 * Gives ring pages a menu row that opens below a tapped ring, a delayed preview of that ring, and
 * actions that download the ring before they run. A tap goes through doSwitchCellMenu, which edits
 * _listData first and then brings the table in line. An action code goes through doSomething to
 * startDownloadThenAct, and the reports in downList_stateChange lead on to delayCallDoAction. The
 * menu is an ordinary entry of _listData marked isMenu; _lastRowIdx is its index, or 0 when
 * closed, and the ring it belongs to is the entry just before it.
 */
#include "pages/ring/PageBaseAlert.h"

#include "cells/UCTrackCell.h"
#include "model/Global.h"
#include "model/LocalRecordManager.h"
#include "model/TrackInfo.h"
#include "network/setUtil.h"
#include "player/PlayUtil.h"

#include "foundation/Files.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"

#include <algorithm>
#include <utility>

namespace {

bool hasText(const std::optional<std::string>& text)
{
    return text && !text->empty();
}

} // namespace

PageBaseAlert::PageBaseAlert() = default;

PageBaseAlert::~PageBaseAlert()
{
    // The menu is also held by its cell's content view and may outlive this page, so it must not
    // keep the page as its delegate.
    if (_zelCellMenu)
        _zelCellMenu->setDelegate(nullptr);
}

// --- Life of the page ------------------------------------------------------------------------------------

void PageBaseAlert::viewDidLoad()
{
    PageBase::viewDidLoad();
    _cellMenuHeight = 40.0;
}

void PageBaseAlert::viewDidDisappear(bool animated)
{
    PageBase::viewDidDisappear(animated);
    // Nothing of the ring actions may run while another page is shown.
    for (const char* selector : {"delayCallPlay", "delayCallDoAction", "delayCallOnSetCompleted",
             "delayCallOnSetFailed", "delayGotoInstallDebHome"})
        cancelPerforms(selector);
}

void PageBaseAlert::popBack(ui::Control* sender)
{
    PageBase::popBack(sender);
    // Stops and forgets the previewed ring as well as closing the menu.
    doRemoveCellMenu();
}

// --- The menu row ----------------------------------------------------------------------------------------

void PageBaseAlert::doSwitchCellMenu(ui::TableView& table, int idx, bool isRecord)
{
    // Set before the switch, because both the test for the current ring and the later preview
    // depend on it.
    _isRecord = isRecord;
    doSwitchCellMenu(table, idx);
}

// Works in a fixed order: drop pending calls, settle playback, update the cells, edit the list,
// then the table. Taps outside the list or on the menu row itself are ignored. Row 0 is always
// free to mean "closed", because a menu sits below a ring and so has index 1 at the least.
void PageBaseAlert::doSwitchCellMenu(ui::TableView& table, int idx)
{
    const int count = static_cast<int>(_listData.size());
    if (idx < 0 || idx >= count || _listData[idx]->isMenu())
        return;
    // A menu index that no longer names the menu row (the list was replaced under it) counts as closed.
    if (_lastRowIdx >= 1 && (_lastRowIdx >= count || !_listData[_lastRowIdx]->isMenu()))
        _lastRowIdx = 0;

    // A copy of the pointer, since the erase and insert below shift the entries and the delayed
    // preview still needs this ring afterwards.
    const Track record = _listData[idx];
    const CellMenuSwitch change = switchCellMenu(_lastRowIdx, idx);
    // What was pending belongs to the menu that goes now.
    cancelPerforms("delayCallPlay");
    cancelPerforms("delayCallDoAction");

    // For recordings an empty record id never counts as current, so a ring without one is not
    // taken for an idle player.
    const bool isCurrent = _isRecord
        ? (hasText(record->trkRecordID()) && PlayUtil::getTrackRecordID() == record->trkRecordID())
        : PlayUtil::getTrackID() == record->trkID();
    auto preview = [this, record] { delayCallPlay(record); };
    // Opening previews the ring unless it is already playing. Closing the menu, or moving it to
    // the ring the player already holds, stops playback instead. Moving it to another ring
    // schedules a new preview.
    if (change.opens()) {
        if (!(isCurrent && PlayUtil::isPlaying()))
            performAfter("delayCallPlay", kPreviewDelay, preview);
    } else if (change.closes() || isCurrent) {
        PlayUtil::stop();
        PlayUtil::clearPlayTrk();
    } else {
        // Another ring: touches come back when the move's animation ends.
        table.setUserInteractionEnabled(false);
        performAfter("delayCallPlay", kPreviewDelay, preview);
    }

    // Cells are looked up while the table still has its old rows, as closedRingRow and idx both
    // count from before the change. After the list edits the same numbers could name other rings.
    if (change.closedRingRow) {
        if (auto cell = std::dynamic_pointer_cast<UCTrackCell>(
                table.cellForRowAtIndexPath({0, *change.closedRingRow}))) {
            cell->doHiddenMenuImage();
            cell->stopScroll();
        }
    }
    if (change.insertRow) {
        if (auto cell = std::dynamic_pointer_cast<UCTrackCell>(table.cellForRowAtIndexPath({0, idx}))) {
            cell->doShowMenuImage();
            cell->showWholeTitle();
        }
    }
    // Erase comes before insert, so insertRow counts rows with the old menu gone. With the menu at
    // row 3 and a tap on row 5, the erase moves the tapped ring to row 4 and its menu belongs at
    // row 5.
    if (change.deleteRow)
        _listData.erase(_listData.begin() + *change.deleteRow);
    if (change.insertRow) {
        auto menu = std::make_shared<TrackInfo>();
        menu->setIsMenu(true);
        _listData.insert(_listData.begin() + *change.insertRow, std::move(menu));
    }
    _lastRowIdx = change.lastRowIdx;
    updateTableForSwitch(table, change, idx);
}

void PageBaseAlert::updateTableForSwitch(
    ui::TableView& table, const CellMenuSwitch& change, int /*tappedRow*/)
{
    // _listData must already have its new content here, because the table compares its row count
    // with the data source when the updates end. Delete and insert share one batch, so a move of
    // the menu is checked once, as a whole.
    table.beginUpdates();
    if (change.deleteRow)
        table.deleteRowsAtIndexPaths({{0, *change.deleteRow}}, ui::TableViewRowAnimation::Middle);
    if (change.insertRow) {
        const ui::IndexPath row {0, *change.insertRow};
        table.insertRowsAtIndexPaths({row}, ui::TableViewRowAnimation::Middle);
        table.endUpdates();
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        ui::beginAnimations();
        ui::setAnimationDuration(0.3);
        // Touches are blocked while the new row scrolls into view and come back when the animation
        // stops. The callbacks hold the page weakly, since it may be gone by then.
        ui::setAnimationWillStart([weak] {
            if (auto page = std::dynamic_pointer_cast<PageBaseAlert>(weak.lock()))
                page->cellAnimationStart();
        });
        ui::setAnimationDidStop([weak](bool) {
            if (auto page = std::dynamic_pointer_cast<PageBaseAlert>(weak.lock()))
                page->cellAnimationStop();
        });
        table.scrollToRowAtIndexPath(row, ui::TableViewScrollPosition::None, false);
        table.reloadRowsAtIndexPaths({row}, ui::TableViewRowAnimation::None);
        ui::commitAnimations();
    } else {
        table.endUpdates();
    }
    // The menu row changes the content's height.
    resetRefreshFootView(_haveMoreData);
}

// Playback and pending calls are stopped even when no menu is open, so this also serves as a
// general reset. Afterwards _lastRowIdx is 0 in every case.
void PageBaseAlert::doRemoveCellMenu()
{
    cancelPerforms("delayCallPlay");
    cancelPerforms("delayCallDoAction");
    PlayUtil::stop();
    PlayUtil::clearPlayTrk();
    if (_lastRowIdx >= 1 && !_listData.empty()) {
        // The index may be stale after the list was replaced, so it is cut to the last entry
        // first: index 7 in a list of 3 becomes 2. If that entry is no menu, the whole list is
        // searched, and nothing is erased when there is none.
        auto at = _listData.begin() + std::min<std::size_t>(_lastRowIdx, _listData.size() - 1);
        if (!(*at)->isMenu())
            at = std::find_if(_listData.begin(), _listData.end(), [](const Track& t) { return t->isMenu(); });
        if (at != _listData.end()) {
            const int row = static_cast<int>(at - _listData.begin());
            // Must be read before the erase, while equal counts still mean that table and list
            // agree. If they do not, deleting a single row would not add up and the table is
            // reloaded.
            const bool inStep = baseTableView
                && baseTableView->numberOfRowsInSection(0) == static_cast<int>(_listData.size());
            _listData.erase(at);
            if (baseTableView) {
                if (auto cell = std::dynamic_pointer_cast<UCTrackCell>(
                        baseTableView->cellForRowAtIndexPath({0, row - 1})))
                    cell->doHiddenMenuImage();
                if (inStep) {
                    baseTableView->beginUpdates();
                    baseTableView->deleteRowsAtIndexPaths({{0, row}}, ui::TableViewRowAnimation::None);
                    baseTableView->endUpdates();
                } else {
                    baseTableView->reloadData();
                }
            }
        }
    }
    _lastRowIdx = 0;
}

// The foot goes right below the last row. With 20 rings and an open menu the list has 21 entries,
// and 21 * 50 - 10 = 1040 equals 20 * 50 + 40. Without more data or a network the foot is removed.
void PageBaseAlert::placeRingListFoot(bool haveMoreData)
{
    if (!baseTableView)
        return;
    if (haveMoreData && setUtil::canConnectNet()) {
        // 50 a ring row, 40 the menu row.
        const double y = static_cast<double>(_listData.size()) * kRingRowHeight - (_lastRowIdx >= 1 ? 10 : 0);
        placeRefreshFoot(*baseTableView, y);
    } else {
        removeRefreshFoot(*baseTableView);
    }
}

PageBaseAlert::Track PageBaseAlert::menuRingTrack() const
{
    // An index equal to the list's size is still allowed, because the entry read is the one before
    // it. Null means that no menu is open.
    if (_lastRowIdx < 1 || _lastRowIdx > static_cast<int>(_listData.size()))
        return nullptr;
    return _listData[_lastRowIdx - 1];
}

// Builds a new cell and menu on each call. The page keeps only the latest menu in _zelCellMenu and
// detaches the one before, so an old menu still fading out can no longer report to the page.
std::shared_ptr<ui::TableViewCell> PageBaseAlert::menuCell(bool local)
{
    auto cell = ui::TableViewCell::create(ui::TableViewCellStyle::Default);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    auto menu = ZELCellMenu::initWithFrame({0, 0, 320, 40});
    menu->setDelegate(selfAs<ZELCellMenuDelegate>());
    if (local)
        initMenuViewWithLocal(*menu);
    else
        initMenuView(*menu);
    menu->showMenuAnimated(false);
    cell->contentView()->addSubview(menu);
    if (_zelCellMenu && _zelCellMenu != menu)
        _zelCellMenu->setDelegate(nullptr);
    _zelCellMenu = std::move(menu);
    // A download of this page may be running: its menu keeps showing the progress.
    if (m_downloadTrkID) {
        _zelCellMenu->showDownAnimated(false);
        if (auto track = DownList::instance()->getTrackAtID(*m_downloadTrkID))
            _zelCellMenu->setProVal(track->downloadProgress());
    }
    return cell;
}

void PageBaseAlert::initMenuView(ZELCellMenu& menu)
{
    const bool editing = Global::isEditRingtoneState();
    switch (Global::getCurrentSetupCategory()) {
    case 1:
        editing ? menu.initRingtoneViewWithLocal() : menu.initRingtoneViewWithOnline();
        break;
    case 2:
        editing ? menu.initSMSViewWithLocal() : menu.initSMSViewWithOnline();
        break;
    default:
        break; // no button face
    }
}

void PageBaseAlert::initMenuViewWithLocal(ZELCellMenu& menu)
{
    // Other categories leave the menu without a button face, as in initMenuView.
    const std::int32_t category = Global::getCurrentSetupCategory();
    if (category == 1 || category == 2)
        menu.initConfrimView();
}

// --- Preview and touches ---------------------------------------------------------------------------------

void PageBaseAlert::delayCallPlay(const Track& track)
{
    if (!track)
        return;
    Global::trackEvent("铃声播放", "开始", Global::getCurrentSetupCategoryName());
    // Whatever was playing ends first, also when the same ring is started again.
    PlayUtil::stop();
    if (_isRecord)
        PlayUtil::playOnFile(track);
    else
        PlayUtil::play(track);
    if (auto cell = getCellByTrackID(track->trkID()))
        cell->onRingDataChange();
}

void PageBaseAlert::delayCallPausePlay()
{
    PlayUtil::stop();
}

void PageBaseAlert::cellAnimationStart()
{
    if (baseTableView)
        baseTableView->setUserInteractionEnabled(false);
}

void PageBaseAlert::cellAnimationStop()
{
    if (baseTableView)
        baseTableView->setUserInteractionEnabled(true);
}

// Locks the page while a ring downloads and unlocks it afterwards, so each call with true needs a
// later call with false. Controls a page does not have are null and are skipped.
void PageBaseAlert::doSetDisableCell(bool disable)
{
    if (baseTableView)
        baseTableView->setScrollEnabled(!disable);
    for (ui::Control* control : std::initializer_list<ui::Control*> {
             btnBack.get(), btnSearchCancel.get(), btnHome.get(), txtSearch.get(), btnSearchClear.get()})
        if (control)
            control->setEnabled(!disable);
    if (!baseTableView)
        return;
    // Masking the visible rows is enough, because scrolling is off and no other row can come into
    // view.
    for (const auto& visible : baseTableView->visibleCells()) {
        auto cell = std::dynamic_pointer_cast<UCTrackCell>(visible);
        if (!cell)
            continue;
        disable ? cell->doShowMaskView() : cell->doHiddenMaskView();
        cell->setUserInteractionEnabled(!disable);
    }
}

// --- Rows of rings ---------------------------------------------------------------------------------------

std::shared_ptr<UCTrackCell> PageBaseAlert::visibleCellOf(
    const std::function<bool(const TrackInfo&)>& isRing) const
{
    if (_listData.empty() || !baseTableView)
        return nullptr;
    for (const auto& visible : baseTableView->visibleCells()) {
        auto cell = std::dynamic_pointer_cast<UCTrackCell>(visible);
        if (!cell)
            continue;
        const auto path = baseTableView->indexPathForCell(*cell);
        // The table may still show rows from before a change of _listData, so a position is
        // checked against the list before it is used.
        if (!path || path->row < 0 || path->row >= static_cast<int>(_listData.size()))
            continue;
        if (isRing(*_listData[path->row]))
            return cell;
    }
    return nullptr;
}

std::shared_ptr<UCTrackCell> PageBaseAlert::getCellByTrackID(std::int32_t trkID) const
{
    return visibleCellOf([trkID](const TrackInfo& track) { return track.trkID() == trkID; });
}

std::shared_ptr<UCTrackCell> PageBaseAlert::getCellByTrackRecordID(const std::string& recordID) const
{
    // A track without a record id never matches, since an empty optional is unequal to any string.
    return visibleCellOf([&recordID](const TrackInfo& track) { return track.trkRecordID() == recordID; });
}

std::shared_ptr<UCTrackCell> PageBaseAlert::playingCell() const
{
    if (_isRecord) {
        const auto recordID = PlayUtil::getTrackRecordID();
        return hasText(recordID) ? getCellByTrackRecordID(*recordID) : nullptr;
    }
    return getCellByTrackID(PlayUtil::getTrackID());
}

// --- Download first, then act ----------------------------------------------------------------------------

std::string PageBaseAlert::ringFilePath(const TrackInfo& track)
{
    if (hasText(track.targetFilePath()))
        return *track.targetFilePath();
    std::string downloaded = DownList::getTrackPath(track);
    // A ring the local library found in the system ringtone library may have no copy of its own.
    if (!fnd::files::exists(downloaded) && hasText(track.trkSysFilePath())
        && fnd::files::exists(*track.trkSysFilePath()))
        return *track.trkSysFilePath();
    return downloaded;
}

bool PageBaseAlert::isRingOnDisk(const TrackInfo& track)
{
    return fnd::files::exists(ringFilePath(track));
}

// Codes "1" to "3" download the ring first and remember which action follows, while "4" acts at
// once. Objects of another type and unknown codes are ignored.
void PageBaseAlert::doSomething(const PageObject& object)
{
    const auto* code = std::get_if<std::string>(&object);
    if (!code)
        return;
    if (*code == "1")
        startDownloadThenAct(ActionAfterDownload::onSelDefault);
    else if (*code == "2")
        startDownloadThenAct(ActionAfterDownload::onSelContact);
    else if (*code == "3")
        startDownloadThenAct(ActionAfterDownload::onSelDIY);
    else if (*code == "4")
        onSelDefault();
}

void PageBaseAlert::startDownloadThenAct(ActionAfterDownload action)
{
    if (!_curSelTrk)
        return;
    _actionAfterDownload = action;
    // The id, the lock and the delegate are in place before the item is added, so a report that
    // arrives during that call is already recognised as this page's download.
    m_downloadTrkID = _curSelTrk->trkID();
    doSetDisableCell(true);
    addDownListDelegate();
    DownList::instance()->doAddDownItem(_curSelTrk);
    if (_zelCellMenu)
        _zelCellMenu->showDownAnimated(true);
}

// Forgets the action along with the id, so nothing runs after a failed download.
void PageBaseAlert::endOwnDownload()
{
    m_downloadTrkID.reset();
    _actionAfterDownload = ActionAfterDownload::None;
}

// Status 3 updates the progress, 4 stores the finished ring and schedules the chosen action, and 6
// gives up. Both final states bring back the menu's buttons and unlock the page, which would
// otherwise stay disabled.
void PageBaseAlert::downList_stateChange(DownList* /*list*/, const std::shared_ptr<TrackInfo>& track)
{
    // Only the download this page started is its concern.
    if (!track || !m_downloadTrkID || track->trkID() != *m_downloadTrkID)
        return;
    switch (track->downloadStatus()) {
    case 3:
        if (_zelCellMenu)
            _zelCellMenu->setProVal(track->downloadProgress());
        break;
    case 4:
        // Only the id is cleared, not the action as endOwnDownload would do, because
        // delayCallDoAction still needs it. Without the id a menu rebuilt from now on shows its
        // buttons again.
        m_downloadTrkID.reset();
        LocalRecordManager::doAddTrkDown(track);
        // The ring is saved before any action runs, so the local library has it even if the page
        // is left during the delay.
        LocalRecordManager::saveDownToDisk();
        if (_zelCellMenu)
            _zelCellMenu->showMenuAnimated(true);
        doActionAfterDownloadFinished(track);
        performAfter("delayCallDoAction", kActionDelay, [this] { delayCallDoAction(); });
        doSetDisableCell(false);
        if (auto cell = getCellByTrackID(track->trkID()))
            cell->onRingDataChange();
        break;
    case 6:
        // The download list has shown its failure notice; the user may try again.
        endOwnDownload();
        if (_zelCellMenu)
            _zelCellMenu->showMenuAnimated(true);
        doSetDisableCell(false);
        break;
    default:
        break;
    }
}

void PageBaseAlert::doActionAfterDownloadFinished(const Track& track)
{
    if (!track)
        return;
    // Looks in the list first, as the ring may no longer be in it; a ring that is listed but off
    // screen gets no animation.
    for (const Track& row : _listData) {
        if (!row->isMenu() && row->trkID() == track->trkID()) {
            if (auto cell = getCellByTrackID(track->trkID()))
                cell->doShowDownImgWithAnimation(true);
            return;
        }
    }
}

void PageBaseAlert::delayCallDoAction()
{
    const ActionAfterDownload action = _actionAfterDownload;
    // Cleared before the action runs, so it cannot run twice and a new download started by the
    // action keeps the value it sets.
    _actionAfterDownload = ActionAfterDownload::None;
    switch (action) {
    case ActionAfterDownload::onSelDefault:
        // Goes through the virtual doSomething, so a derived page can step in; LocalListController
        // hands such codes back to this class.
        doSomething(std::string("4"));
        break;
    case ActionAfterDownload::onSelContact:
        onSelContact();
        break;
    case ActionAfterDownload::onSelDIY:
        onSelDIY();
        break;
    case ActionAfterDownload::None:
        break;
    }
}
