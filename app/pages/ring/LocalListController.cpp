/*
 * Shows stored rings in a table and lets the user either pick one through a menu row or play,
 * delete and clear them. doLoadData settles the mode, refills _listData and reloads the table,
 * whose callbacks read that same vector. A delete runs from the swipe through askDelete, possibly
 * an alert answered in normAlertView, to removeTrkFile, with delTrk carrying the ring between
 * those steps. Player reports are passed to the visible row that playingCell finds. Wherever the
 * two lists differ, the code branches on m_twin.
 */
#include "pages/ring/LocalListController.h"

#include "cells/UCTrackCell.h"
#include "downloads/DownUtil.h"
#include "model/Global.h"
#include "model/LocalRecordManager.h"
#include "model/TrackInfo.h"
#include "player/PlayUtil.h"
#include "ringtones/RingtonesManager.h"
#include "ringtones/SystemTonePaths.h"

#include "foundation/Bundle.h"
#include "foundation/Files.h"
#include "foundation/UserDefaults.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/Label.h"

#include <algorithm>
#include <filesystem>

namespace {

const ui::Color kRowColor = ui::Color::rgba(241 / 255.0, 241 / 255.0, 242 / 255.0, 1);
// Matches the 366 the host page leaves for its body. In manage mode the table gets 366 - 44 = 322,
// and the 34 high button starts at 327, which leaves 5 free above and below it.
constexpr double kListHeight = 366;
constexpr double kClearBarHeight = 44;

// An absent text and an empty one count the same, so callers can dereference after a true result.
bool hasText(const std::optional<std::string>& text)
{
    return text && !text->empty();
}

// Whether a phone path lies in the system ringtone library's folder: its files belong to the system's list
// and are removed only through the installer.
bool isInSystemRingtoneFolder(const std::string& path)
{
    namespace fs = std::filesystem;
    // Both paths are made canonical before they are compared, so links and ".." parts do not hide
    // a match. Only the direct parent counts: a file in a subfolder of the ringtone folder gives
    // false.
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(fnd::files::resolve(SystemTonePaths::ringtoneFolder), ec);
    const fs::path parent = fs::weakly_canonical(fnd::files::resolve(path), ec).parent_path();
    return !ec && parent == folder;
}

// Does nothing for a missing path, a file that is already gone or a file in the system ringtone
// folder, so it can be called for a ring without checking first.
void removeOwnFile(const std::optional<std::string>& path)
{
    if (hasText(path) && !isInSystemRingtoneFolder(*path) && fnd::files::exists(*path))
        fnd::files::remove(*path);
}

} // namespace

LocalListController::LocalListController(Twin twin)
    : m_twin(twin)
{
    // playingCell in the base class reads this flag to decide whether the playing ring is matched
    // by record id or by ring id.
    _isRecord = twin.recordings;
}

LocalListController::~LocalListController() = default;

// The values fill Twin by position, so their order must follow the struct. Tag 7 means delete here
// but clear-all in the recordings list; that works because each list is the delegate of its own
// alerts and compares against its own twin.
LocalDownListController::LocalDownListController()
    : LocalListController({false, "系统设置/本地铃音管理/本地下载", "本地铃音更换/本地下载", 6,
        "将清空已下载列表，是否继续?", 7})
{
}

LocalRecListController::LocalRecListController()
    : LocalListController({true, "系统设置/本地铃音管理/本地录制", "本地铃音更换/本地下载", 7,
        "将清空个性录制列表，是否继续?", 8})
{
}

// --- The interface -----------------------------------------------------------------------------------------

std::shared_ptr<ui::View> LocalListController::buildInterface()
{
    auto root = ui::View::create({0, 0, 320, kListHeight});
    root->setBackgroundColor(kRowColor);
    baseTableView = ui::TableView::create({0, 0, 320, kListHeight - kClearBarHeight});
    baseTableView->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    baseTableView->setBackgroundColor(kRowColor);
    root->addSubview(baseTableView);

    infoLabel = ui::Label::create({0, 120, 320, 24});
    infoLabel->setFont(ui::Font::system(15));
    infoLabel->setTextColor(ui::Color::white(0.45));
    infoLabel->setBackgroundColor(ui::Color::clear());
    infoLabel->setTextAlignment(ui::TextAlignment::Center);
    infoLabel->setUserInteractionEnabled(false);
    root->addSubview(infoLabel);

    btnClearAll = ui::Button::create({10, kListHeight - kClearBarHeight + 5, 300, 34});
    btnClearAll->setBackgroundImage(ui::Image::named("btn_clear_all.png"), ui::ControlState::Normal);
    btnClearAll->setBackgroundImage(ui::Image::named("btn_clear_all_cl.png"), ui::ControlState::Highlighted);
    btnClearAll->setTitle(fnd::L("清空列表"), ui::ControlState::Normal);
    btnClearAll->setTitle(fnd::L("清空列表"), ui::ControlState::Highlighted);
    btnClearAll->setTitleColor(ui::Color::whiteColor());
    btnClearAll->titleLabel()->setFont(ui::Font::boldSystem(14));
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    btnClearAll->addTarget(
        this,
        [weak](ui::Control* sender) {
            if (auto page = std::dynamic_pointer_cast<LocalListController>(weak.lock()))
                page->onClearAllClick(sender);
        },
        ui::ControlEvent::TouchUpInside);
    root->addSubview(btnClearAll);
    return root;
}

void LocalListController::viewDidLoad()
{
    // The base call comes first because it sets _cellMenuHeight, which heightForRowAtIndexPath
    // returns once the table has its delegate.
    PageBaseAlert::viewDidLoad();
    infoLabel->setText(fnd::L("暂无数据"));
    addPlayerDelegate();
    baseTableView->setDataSource(selfAs<ui::TableViewDataSource>());
    baseTableView->setDelegate(selfAs<ui::TableViewDelegate>());
}

void LocalListController::viewDidAppear(bool animated)
{
    PageBaseAlert::viewDidAppear(animated);
    // Pairs with the removal in viewDidDisappear: viewDidLoad runs once, so a list that comes back
    // on screen must register with the player again.
    addPlayerDelegate();
}

void LocalListController::viewDidDisappear(bool animated)
{
    PageBaseAlert::viewDidDisappear(animated);
    PlayUtil::removeDelegateForMode(_delegateName);
}

void LocalListController::layoutForMode()
{
    // The clear-all bar belongs to manage mode.
    btnClearAll->setHidden(m_pickMode);
    baseTableView->setFrame({0, 0, 320, m_pickMode ? kListHeight : kListHeight - kClearBarHeight});
}

// --- Loading
// -------------------------------------------------------------------------------------------------

void LocalListController::doLoadData()
{
    // Makes sure the table, the label and the button exist, since a load may come before the view
    // was ever asked for.
    view();
    m_pickMode = Global::isEditRingtoneState();
    if (m_pickMode) {
        PlayUtil::stop();
        PlayUtil::clearPlayTrk();
        // Must run before _listData is refilled, because it looks for the menu row in the old list
        // and takes it out of the table. Manage mode skips this block, so a ring that is playing
        // goes on through a reload.
        doRemoveCellMenu();
    }
    Global::trackPageview(m_pickMode ? m_twin.pickPageView : m_twin.managePageView);
    _curSetupCategory = Global::getCurrentSetupCategory();
    _listData.clear();
    // Zero means that no menu row is open. The old list took its menu row with it, so an index
    // kept from before would point at a ring.
    _lastRowIdx = 0;
    if (m_pickMode) {
        // Categories 1 and 2 pass through as the kind, and every other category asks for kind 0.
        const std::int32_t kind = _curSetupCategory == 1 ? 1 : _curSetupCategory == 2 ? 2 : 0;
        _listData = m_twin.recordings ? LocalRecordManager::getDIYListWithType(kind)
                                      : LocalRecordManager::getDownListWithType(kind);
    } else {
        _listData = m_twin.recordings ? LocalRecordManager::getDIYList() : LocalRecordManager::getDownList();
        // Comes after the stored list is read, since the merge skips rings already in _listData,
        // and before the reload, so that merged rings show at once. Pick mode never merges, which
        // leaves the one-time work to the first load in manage mode.
        if (!m_twin.recordings)
            mergeInstalledRings();
    }
    layoutForMode();
    baseTableView->setEditing(false);
    baseTableView->reloadData();
}

// Adds installed rings both to the rows and to the stored downloads, once. If the installed list
// is absent although the ringtone dictionary can be read, the merge counts as done with nothing to
// add and the key is still set.
void LocalListController::mergeInstalledRings()
{
    auto& defaults = fnd::UserDefaults::standard();
    if (!defaults.objectForKey(kMergedKey).isNull())
        return;
    const auto installed = RingtonesManager::getHistorySetListWithType(1);
    // Without a readable ringtone list nothing is known yet: the merge waits for a later load.
    if (!installed && !Global::getAllRingtones().isDictionary())
        return;
    bool merged = false;
    for (const Track& track : installed.value_or(std::vector<Track> {})) {
        // The check also sees rings pushed earlier in this loop, so an id that occurs twice among
        // the installed rings is added once.
        if (existsTrkOnListData(track->trkID()))
            continue;
        _listData.push_back(track);
        LocalRecordManager::doAppendTrkDown(track);
        merged = true;
    }
    // The key says the merge is done: the merged records must then be on disk too.
    if (merged)
        LocalRecordManager::saveDownToDisk();
    defaults.setObject(fnd::Value("1"), kMergedKey);
    defaults.synchronize();
}

// Menu rows are passed over because they are bare placeholders without a ring. The record id is
// compared for recordings only, so the downloads list can call this with the ring id alone.
bool LocalListController::existsTrkOnListData(
    std::int32_t trkID, const std::optional<std::string>& recordID) const
{
    return std::any_of(_listData.begin(), _listData.end(), [&](const Track& t) {
        return !t->isMenu() && t->trkID() == trkID && (!m_twin.recordings || t->trkRecordID() == recordID);
    });
}

// --- Taps
// ----------------------------------------------------------------------------------------------------

void LocalListController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path)
{
    table.deselectRowAtIndexPath(path, false);
    // The table reports taps on the menu row too. They are dropped here, so _curSelTrk keeps the
    // ring whose menu is open.
    if (path.row < 0 || path.row >= static_cast<int>(_listData.size()) || _listData[path.row]->isMenu())
        return;
    // Set before doSomething, which plays this ring in manage mode; the base class also downloads
    // it when a menu action is chosen.
    _curSelTrk = _listData[path.row];
    doSomething(path);
}

// A row position means a tap on a ring, while any other object is an action code for the base
// class. In pick mode the tap opens, moves or closes the menu row. In manage mode recordings and
// rings with a system file play straight from file, and other downloads are left to their cell's
// onClick.
void LocalListController::doSomething(const PageObject& object)
{
    const auto* path = std::get_if<ui::IndexPath>(&object);
    if (!path) {
        PageBaseAlert::doSomething(object);
        return;
    }
    if (m_pickMode) {
        // The overload with the extra argument also sets _isRecord, so that the preview plays the
        // recording from its file.
        if (m_twin.recordings)
            doSwitchCellMenu(*baseTableView, path->row, true);
        else
            doSwitchCellMenu(*baseTableView, path->row);
        return;
    }
    if (!_curSelTrk)
        return;
    // May be null when the row is not on screen. Playing from file still works then; only the
    // title scroll is left out.
    auto cell = std::dynamic_pointer_cast<UCTrackCell>(baseTableView->cellForRowAtIndexPath(*path));
    if (m_twin.recordings || hasText(_curSelTrk->trkSysFilePath())) {
        PlayUtil::playOnFile(_curSelTrk);
        if (cell)
            cell->showWholeTitle();
    } else if (cell) {
        cell->onClick();
    }
}

// --- The table
// -----------------------------------------------------------------------------------------------

int LocalListController::numberOfRowsInSection(ui::TableView& /*table*/, int /*section*/)
{
    // The "no data" label is switched here because the table asks for its row count after reloads
    // and row changes, so the label follows the list without separate calls.
    infoLabel->setHidden(!_listData.empty());
    return static_cast<int>(_listData.size());
}

std::shared_ptr<ui::TableViewCell> LocalListController::cellForRowAtIndexPath(
    ui::TableView& table, ui::IndexPath path)
{
    const Track& row = _listData.at(path.row);
    if (row->isMenu())
        return menuCell(true);
    // Ring cells are reused, so bindData2 has to fill in every row again, while the selected
    // background is set once at creation. Menu cells are built afresh by menuCell and never enter
    // this path.
    auto cell
        = std::dynamic_pointer_cast<UCTrackCell>(table.dequeueReusableCellWithIdentifier("UCTrackCell"));
    if (!cell) {
        cell = UCTrackCell::create();
        auto selected = ui::View::create({0, 0, 320, kRingRowHeight});
        selected->setBackgroundColor(ui::Color::white(230 / 255.0));
        cell->setSelectedBackgroundView(std::move(selected));
    }
    cell->bindData2(row, path.row);
    return cell;
}

std::optional<double> LocalListController::heightForRowAtIndexPath(
    ui::TableView& /*table*/, ui::IndexPath path)
{
    // The menu row is lower than a ring row, so heights depend on _listData and the row must be in
    // the list before the table is told of it.
    if (path.row >= 0 && path.row < static_cast<int>(_listData.size()) && _listData[path.row]->isMenu())
        return _cellMenuHeight;
    return kRingRowHeight;
}

void LocalListController::willDisplayCell(
    ui::TableView& /*table*/, ui::TableViewCell& cell, ui::IndexPath /*path*/)
{
    cell.setBackgroundColor(kRowColor);
}

// Also serves as the guard in commitEditingStyle, where the row is checked again because the mode
// or the list may have changed since the swipe began.
bool LocalListController::canEditRowAtIndexPath(ui::TableView& /*table*/, ui::IndexPath path)
{
    return !m_pickMode && path.row >= 0 && path.row < static_cast<int>(_listData.size())
        && !_listData[path.row]->isMenu();
}

// --- Deleting
// ------------------------------------------------------------------------------------------------

void LocalListController::commitEditingStyle(
    ui::TableView& table, ui::TableViewCellEditingStyle style, ui::IndexPath path)
{
    if (style != ui::TableViewCellEditingStyle::Delete || !canEditRowAtIndexPath(table, path))
        return;
    askDelete(_listData[path.row]);
}

std::optional<std::string> LocalListController::installedFileName(const TrackInfo& track) const
{
    return RingtonesManager::newRingFileName(
        track.trkID(), m_twin.recordings ? track.trkRecordID() : std::nullopt);
}

void LocalListController::askDelete(const Track& track)
{
    // Kept in a member because the answer arrives later through normAlertView, which receives only
    // a button title and a tag.
    delTrk = track;
    const auto name = installedFileName(*track);
    if (name && RingtonesManager::isRingtone(*name)) {
        NormAlertView::initWithTitle(fnd::L("提示"),
            fnd::L("当前铃音已在系统铃音库，是否同时删除系统铃声库文件？"), m_twin.deleteTag,
            selfAs<NormAlertViewDelegate>(), fnd::L("否"), fnd::L("是"))
            ->show();
        return;
    }
    // A ring the system library does not hold needs no question, so it goes at once and without
    // the delay used after an alert.
    removeTrkFile(false);
}

// A recording can share its ring id with a download. The downloads list therefore claims the
// player's ring only when the player has no record id, and the recordings list compares record ids
// alone.
bool LocalListController::isPlayerTrack(const TrackInfo& track) const
{
    if (m_twin.recordings)
        return hasText(track.trkRecordID()) && PlayUtil::getTrackRecordID() == track.trkRecordID();
    return !hasText(PlayUtil::getTrackRecordID()) && PlayUtil::getTrackID() == track.trkID();
}

void LocalListController::removeTrkFile(bool alsoSystem)
{
    // Takes the ring out of the member, so that a repeated call finds nothing and returns.
    const Track track = std::move(delTrk);
    delTrk.reset();
    if (!track)
        return;
    // Playback stops before the file it may be reading is deleted.
    if (isPlayerTrack(*track))
        PlayUtil::stop();

    // The files of the application's own; the system library's copy only through the installer.
    if (m_twin.recordings) {
        if (hasText(track->targetFilePath()) && fnd::files::exists(*track->targetFilePath()))
            fnd::files::remove(*track->targetFilePath());
    } else {
        DownUtil::instance().deleteDownTrack(track);
    }
    // The system path may point to a file outside the ringtone folder, which goes with the ring.
    // One inside that folder stays, whatever the user answered, until the installer call further
    // down.
    removeOwnFile(track->trkSysFilePath());
    if (m_twin.recordings) {
        LocalRecordManager::doRmTrkDIY(track->trkRecordID().value_or(""));
        LocalRecordManager::saveDIYToDisk();
    } else {
        LocalRecordManager::doRmTrkDown(track->trkID());
        LocalRecordManager::saveDownToDisk();
    }

    // The row as the list holds it now.
    auto at = std::find(_listData.begin(), _listData.end(), track);
    // A reload may have replaced the objects in the list, so when the pointer is not found the row
    // is matched by its ids. If neither search finds it, the table is left alone.
    if (at == _listData.end())
        at = std::find_if(_listData.begin(), _listData.end(), [&](const Track& t) {
            return !t->isMenu() && t->trkID() == track->trkID()
                && (!m_twin.recordings || t->trkRecordID() == track->trkRecordID());
        });
    if (at != _listData.end()) {
        const int row = static_cast<int>(at - _listData.begin());
        _listData.erase(at);
        // The row is deleted with animation only if the table still counts exactly the one row
        // that was just erased. With 5 rows shown and 4 left in the list, 5 == 4 + 1 holds; any
        // other difference means table and list are out of step, and a row update would not add
        // up, so everything is reloaded.
        if (baseTableView->numberOfRowsInSection(0) == static_cast<int>(_listData.size()) + 1) {
            baseTableView->beginUpdates();
            baseTableView->deleteRowsAtIndexPaths({{0, row}}, ui::TableViewRowAnimation::Fade);
            baseTableView->endUpdates();
        } else {
            baseTableView->reloadData();
        }
    }

    if (!alsoSystem)
        return;
    const std::optional<std::string> recordID = m_twin.recordings ? track->trkRecordID() : std::nullopt;
    const std::int32_t kind = track->ringType() == 1 ? 1 : track->ringType() == 2 ? 2 : 0;
    // Done last, after the application's own copy and the stored record are gone, so a failure
    // here does not bring the row back.
    RingtonesManager::removeRingtoneOnTrkID(track->trkID(), recordID, kind);
    const auto name = installedFileName(*track);
    // Success is judged by asking again whether the name is still a registered ringtone, not by a
    // result of the removal.
    if (name && !RingtonesManager::isRingtone(*name)) {
        NormAlertView::initWithTitle(fnd::L("提示"), fnd::L("铃声删除成功，下次桌面刷新生效"), kTagDeleted,
            selfAs<NormAlertViewDelegate>(), std::nullopt, fnd::L("知道了"))
            ->show();
    } else {
        showLoading(false, fnd::L("铃声删除失败"), true);
    }
}

// --- Clearing
// ------------------------------------------------------------------------------------------------

void LocalListController::onClearAllClick(ui::Control* /*sender*/)
{
    NormAlertView::initWithTitle(fnd::L("提示"), fnd::L(m_twin.clearAllQuestion), m_twin.clearAllTag,
        selfAs<NormAlertViewDelegate>(), fnd::L("否"), fnd::L("是"))
        ->show();
}

// Walks the rows on display and changes only files and the stored list inside the loop; _listData
// is emptied afterwards, which keeps the iteration valid. RingtonesManager is not called, so
// ringtone registrations are not removed here.
void LocalListController::delayClearAll()
{
    for (const Track& track : _listData) {
        if (track->isMenu())
            continue;
        if (m_twin.recordings) {
            if (hasText(track->targetFilePath()) && fnd::files::exists(*track->targetFilePath()))
                fnd::files::remove(*track->targetFilePath());
            LocalRecordManager::doRmTrkDIY(track->trkRecordID().value_or(""));
        } else {
            DownUtil::instance().deleteDownTrack(track);
            LocalRecordManager::doRmTrkDown(track->trkID());
        }
    }
    PlayUtil::stop();
    if (!m_twin.recordings)
        PlayUtil::clearPlayTrk();
    // The stored list follows at once, so it never names files that are gone.
    m_twin.recordings ? LocalRecordManager::saveDIYToDisk() : LocalRecordManager::saveDownToDisk();
    _listData.clear();
    _lastRowIdx = 0;
    baseTableView->reloadData();
}

// --- Answers
// -------------------------------------------------------------------------------------------------

void LocalListController::normAlertView(NormAlertView* alertView, const std::string& title, int tag)
{
    // Alerts of the ring-setting actions reach this same delegate, so they get the first chance to
    // claim the answer.
    if (handleSettingAlert(title, tag))
        return;
    // The alert reports the title of the pressed button, so it must be compared with the same
    // localized text the alert was built with.
    const bool yes = title == fnd::L("是");
    if (tag == m_twin.clearAllTag && yes) {
        performAfter("delayClearAll", kRemoveDelay, [this] { delayClearAll(); });
    } else if (tag == m_twin.deleteTag && (yes || title == fnd::L("否"))) {
        performAfter("removeTrkFile", kRemoveDelay, [this, yes] { removeTrkFile(yes); });
    }
    (void)alertView;
}

// --- The player's reports
// ------------------------------------------------------------------------------------

void LocalListController::OnPlay(const std::shared_ptr<TrackInfo>& track)
{
    PageBaseAlert::OnPlay(track);
    // playingCell gives null when the ring is scrolled away or belongs to another list, and then
    // the report has no visible effect. Recordings use the cell's "2" variants throughout these
    // handlers.
    if (auto cell = playingCell()) {
        m_twin.recordings ? cell->onPlay2() : cell->onPlay();
        cell->showWholeTitle();
    }
}

void LocalListController::OnStateChange(bool isPlaying)
{
    PageBaseAlert::OnStateChange(isPlaying);
    if (auto cell = playingCell())
        m_twin.recordings ? cell->OnStateChange2() : cell->OnStateChange();
}

void LocalListController::OnEnd(const std::shared_ptr<TrackInfo>& track)
{
    PageBaseAlert::OnEnd(track);
    if (auto cell = playingCell()) {
        cell->onEnd();
        cell->stopScroll();
    }
}

void LocalListController::OnUpdateProgress(double duration, double currentValue)
{
    // Guards the division while no length is known. At 7.5 of 30 seconds the row receives 0.25.
    if (duration < 0.0001)
        return;
    const auto progress = static_cast<float>(currentValue / duration);
    if (auto cell = playingCell())
        m_twin.recordings ? cell->updatePlayProgress2(progress) : cell->updatePlayProgress(progress);
}

void LocalListController::OnPlayFinished(const std::shared_ptr<TrackInfo>& /*track*/)
{
    if (auto cell = playingCell()) {
        m_twin.recordings ? cell->OnStateChange2() : cell->OnStateChange();
        cell->onPlayFinished();
    }
}
