#pragma once

// PageBaseAlert: the base of every page that lists rings and lets the user act on one (the ring list, the
// library home's search results, the local lists of downloads and recordings). It owns what they share:
//  - the action menu row: a tap on a ring opens a ZELCellMenu row under it and plays the ring 0.2 s later,
//    a tap on the same ring closes it and stops the ring, a tap on another ring moves it there;
//  - the menu's face, by the setup category and the contact-editing mode;
//  - download first, then act: an action on a ring that is not on disk is kept, the ring downloads through
//    the shared download list with the menu's progress face while the rest of the page takes no touches,
//    and the kept action runs 0.3 s after the download has finished;
//  - the ringtone setting flow (PageBaseAlertSetting.cpp): the confirmation, the installation as default
//    call ringtone or SMS tone, the restart offer or the failure notice with the install hint, the setting
//    for one contact in contact-editing mode, and the routes to the contact picker and the ringtone maker.
//
// What is easy to get wrong:
//  - A page reacts only to the download it started itself (the ring and the action are kept as a pair);
//    other pages' downloads reach it too, because the download list calls every listener.
//  - Closing the menu always stops the ring and cancels a pending preview or stored action, so no ring
//    starts and no dialog appears for a row that is gone or a page that has left.
//  - The table is updated in batches (the menu row's cell stays the same object while rows shift); the
//    list pages keep `_listData` and the table in step and treat a record with isMenu as the menu row.
//
// Main thread only.

#include "pages/ring/CellMenuRows.h"

#include "controls/ZELCellMenu.h"
#include "downloads/DownList.h"
#include "player/PlayerDelegate.h"
#include "shell/PageBase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class TableView;
class TableViewCell;
class TextField;
} // namespace ui

class TrackInfo;
class UCTrackCell;

class PageBaseAlert : public PageBase,
                      public PlayerDelegate,
                      public DownListDelegate,
                      public ZELCellMenuDelegate {
public:
    using Track = std::shared_ptr<TrackInfo>;

    // What waits for the current download to finish.
    enum class ActionAfterDownload { None, onSelDefault, onSelContact, onSelDIY };

    // Dialog tags of this class; the list pages use others.
    static constexpr int kTagRestartOffer = 0;
    static constexpr int kTagConfirm = 1;
    // The delays of the preview, of the kept action, of a set result's display and of the install hint.
    static constexpr double kPreviewDelay = 0.2;
    static constexpr double kActionDelay = 0.3;
    static constexpr double kResultDelay = 0.5;
    static constexpr double kInstallHintDelay = 0.4;
    static constexpr double kRingRowHeight = 50;

    PageBaseAlert();
    ~PageBaseAlert() override;

    // --- The ring actions (PageBaseAlertSetting.cpp) ------------------------------------------------------

    // Install the selected ring as default call ringtone / SMS tone; the ring-back tone sets nothing.
    virtual void doSetCallRing();
    virtual void doSetMsgRing();
    virtual void doSetClRing();
    // Set as default: normal mode asks first, contact-editing mode applies at once.
    virtual void onSelDefault();
    // Open the contact picker / the ringtone maker with the ring.
    virtual void onSelContact();
    virtual void onSelDIY();
    // The save-all-and-restart routine of the base page.
    virtual void restartSpringBoard();
    // After the page was shown again: the result of a setting made elsewhere, shown once 0.5 s later.
    void showRingtoneSetResult();
    void delayCallOnSetCompleted();
    void delayCallOnSetFailed();

    // --- The menu row ------------------------------------------------------------------------------------

    // "1" to "3": download, then onSelDefault / onSelContact / onSelDIY; "4": onSelDefault now. List
    // pages turn a tapped row into doSwitchCellMenu and hand every other object here.
    void doSomething(const PageObject& object) override;
    // Opens, moves or closes the menu row for a tap on row idx of the table.
    void doSwitchCellMenu(ui::TableView& table, int idx, bool isRecord);
    void doSwitchCellMenu(ui::TableView& table, int idx);
    // Closes the menu row (if any) and stops the ring; pending previews and actions are cancelled.
    void doRemoveCellMenu();
    // The cell of the menu row (list contract 3): a plain cell holding a new ZELCellMenu with the face
    // of an online list (initMenuView) or of a local list (initMenuViewWithLocal), kept as _zelCellMenu.
    std::shared_ptr<ui::TableViewCell> menuCell(bool local);
    void initMenuView(ZELCellMenu& menu);
    void initMenuViewWithLocal(ZELCellMenu& menu);

    // The preview of a ring, and its end.
    void delayCallPlay(const Track& track);
    void delayCallPausePlay();
    // While a ring downloads, the page takes no touches except on the menu row (its cancel button).
    virtual void doSetDisableCell(bool disable);
    void cellAnimationStart();
    void cellAnimationStop();

    // The visible ring row of a ring id, or of a record id (recordings); none when none is on screen.
    std::shared_ptr<UCTrackCell> getCellByTrackID(std::int32_t trkID) const;
    std::shared_ptr<UCTrackCell> getCellByTrackRecordID(const std::string& recordID) const;
    // The row of the player's current ring: by record id on a recordings list, else by ring id.
    std::shared_ptr<UCTrackCell> playingCell() const;

    // --- Download first, then act ------------------------------------------------------------------------

    void downList_stateChange(DownList* list, const std::shared_ptr<TrackInfo>& track) override;
    void downList_addDownTrack(DownList* /*list*/, const std::shared_ptr<TrackInfo>& /*track*/) override { }
    // The first row of that ring shows its downloaded mark fading in.
    void doActionAfterDownloadFinished(const Track& track);
    // Runs the kept action.
    void delayCallDoAction();

    // The ring file of a ring: its own file (a recording's) when it has one, else where the download list
    // keeps it; and whether that file is on disk. Every action asks these two.
    static std::string ringFilePath(const TrackInfo& track);
    static bool isRingOnDisk(const TrackInfo& track);

    // --- Delegates ---------------------------------------------------------------------------------------

    void CallbackOnClickWithButtonTitle(ZELCellMenu* menu, const std::string& title) override;
    void CallbackCellMenuOnAnimationDidStart() override { cellAnimationStart(); }
    void CallbackCellMenuOnAnimationDidStop() override { cellAnimationStop(); }
    void normAlertView(NormAlertView* alertView, const std::string& title, int tag) override;

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    void popBack(ui::Control* sender) override;

    // --- Fields ------------------------------------------------------------------------------------------

    std::shared_ptr<ui::TableView> baseTableView;
    // Only the library home has a search bar; a page has a home button when its interface has one.
    std::shared_ptr<ui::TextField> txtSearch;
    std::shared_ptr<ui::Button> btnSearchCancel;
    std::shared_ptr<ui::Button> btnSearchClear;
    std::shared_ptr<ui::Button> btnHome;

    // 1 call ringtone, 2 SMS tone, 3 ring-back tone, 0 none.
    std::int32_t _curSetupCategory {0};
    Track _curSelTrk;
    bool _isRecord {false};
    bool _hasHiddenMenumImage {false};
    std::int32_t _lastRowIdx {0};
    double _cellMenuHeight {40};
    std::shared_ptr<ZELCellMenu> _zelCellMenu;
    ActionAfterDownload _actionAfterDownload {ActionAfterDownload::None};

    // The ring the page's own download is for (none when no download of this page runs).
    const std::optional<std::int32_t>& pendingDownloadTrkID() const { return m_downloadTrkID; }

protected:
    // Answers the base's dialogs; false for a tag it does not own (the list pages' own dialogs).
    bool handleSettingAlert(const std::string& title, int tag);
    // Where the contact picker and the ringtone maker return to: 1 the library home, 2 a ring list, 0 this
    // page leaves the entry page as it is.
    virtual std::int32_t entryTypeForRoutes() const { return 0; }
    // The ring of the menu row's ring row, when the menu row is open.
    Track menuRingTrack() const;
    // The pull-up footer under the ring rows (and the open menu row) when more can be loaded and the network
    // is there; else none. What the online lists' resetRefreshFootView does.
    void placeRingListFoot(bool haveMoreData);

private:
    // The visible ring row whose ring isRing picks, if any.
    std::shared_ptr<UCTrackCell> visibleCellOf(const std::function<bool(const TrackInfo&)>& isRing) const;
    // The statistics point of the current setup category (1: callPoint, 2: smsPoint, else none).
    void uploadPoint(std::int32_t callPoint, std::int32_t smsPoint);
    void startDownloadThenAct(ActionAfterDownload action);
    void endOwnDownload();
    // Contact-editing mode: applies the ring for the selected person, stores the result, goes back.
    void applyInEditMode();
    std::int32_t applyForOwnPhone(std::int32_t category);
    void installAsDefault(std::int32_t category);
    void openRoute(bool maker);
    void showNoRingAlert();
    void updateTableForSwitch(ui::TableView& table, const CellMenuSwitch& change, int tappedRow);

    std::optional<std::int32_t> m_downloadTrkID;
};
