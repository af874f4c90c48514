#pragma once

// The two lists of the local library, twins told apart by a policy: LocalDownListController (the
// downloaded rings) and LocalRecListController (the personal recordings). Each works in one of two modes,
// read from the contact-editing flag each time it loads:
//  - pick mode (a ring is chosen for a person): only the rings of the current setup category, a tap opens
//    the action menu row in its confirm face (PageBaseAlert), nothing is deleted;
//  - manage mode: every ring, a tap plays it, a swipe deletes it (asking first when the ring is also in the
//    system ringtone library), and a button clears the whole list.
// The downloads list also takes in, once per installation, the rings this application installed in the
// system ringtone library ("load_sys_down_ringtones").
//
// What is easy to get wrong: "否" to the question about the system library keeps the system library's file
// and its registration (only the application's own copy goes); a delete looks its row up again by the ring
// when it runs, since the list may have been reloaded meanwhile; every removal reaches the stored list at
// once.

#include "pages/ring/PageBaseAlert.h"

#include "ui/TableView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Label;
}

class LocalListController : public PageBaseAlert,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate {
public:
    // What tells the twins apart.
    struct Twin {
        bool recordings {false};
        const char* managePageView {""};
        const char* pickPageView {""};
        int clearAllTag {0};
        const char* clearAllQuestion {""};
        int deleteTag {0};
    };
    static constexpr int kTagDeleted = 13;
    static constexpr double kRemoveDelay = 0.3;
    // The user-defaults key of the one-time merge of installed rings, and its value once merged.
    static constexpr const char* kMergedKey = "load_sys_down_ringtones";

    explicit LocalListController(Twin twin);
    ~LocalListController() override;

    bool isRecordings() const { return m_twin.recordings; }
    // Whether the last load was in pick mode.
    bool isPickMode() const { return m_pickMode; }

    // Lists the rings again for the current mode and category.
    void doLoadData();
    void onClearAllClick(ui::Control* sender);
    void delayClearAll();
    // Removes the ring awaiting a delete decision; alsoSystem: the system ringtone library's copy too.
    void removeTrkFile(bool alsoSystem);
    // Whether a row holds that ring (downloads: by ring id; recordings: by ring id and record id).
    bool existsTrkOnListData(
        std::int32_t trkID, const std::optional<std::string>& recordID = std::nullopt) const;

    // --- The page ----------------------------------------------------------------------------------------

    std::shared_ptr<ui::View> buildInterface() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void doSomething(const PageObject& object) override;
    void normAlertView(NormAlertView* alertView, const std::string& title, int tag) override;

    // --- The table -----------------------------------------------------------------------------------------

    int numberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(
        ui::TableView& table, ui::IndexPath path) override;
    bool canEditRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    bool respondsToCommitEditingStyle() const override { return true; }
    void commitEditingStyle(
        ui::TableView& table, ui::TableViewCellEditingStyle style, ui::IndexPath path) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void willDisplayCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

    // --- The player's reports go to the playing ring's row ------------------------------------------------

    void OnPlay(const std::shared_ptr<TrackInfo>& track) override;
    void OnStateChange(bool isPlaying) override;
    void OnEnd(const std::shared_ptr<TrackInfo>& track) override;
    void OnUpdateProgress(double duration, double currentValue) override;
    void OnPlayFinished(const std::shared_ptr<TrackInfo>& track) override;

    std::shared_ptr<ui::Button> btnClearAll;
    std::shared_ptr<ui::Label> infoLabel;
    // The ring awaiting a delete decision.
    Track delTrk;

private:
    void mergeInstalledRings();
    std::optional<std::string> installedFileName(const TrackInfo& track) const;
    void askDelete(const Track& track);
    bool isPlayerTrack(const TrackInfo& track) const;
    void layoutForMode();

    Twin m_twin;
    bool m_pickMode {false};
};

class LocalDownListController : public LocalListController {
public:
    LocalDownListController();
};

class LocalRecListController : public LocalListController {
public:
    LocalRecListController();
};
