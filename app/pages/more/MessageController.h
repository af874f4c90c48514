#pragma once

// MessageController: the server messages of the shared message list, one UCMessageCell each. A tap marks a
// message read and opens it: a ring list for types 1 and 2 (named by the bracketed part of its text), a
// web address for type 3. A swipe deletes a message. Leaving the page marks every message with the older
// "read" key and tells the settings hub to redraw its badge.
//
// The page edits the shared list itself, through its operations, so the unread count (never below 0) and
// "Message.json" follow from one place. Only web addresses are opened.

#include "shell/PageBase.h"

#include "ui/TableView.h"

#include <memory>
#include <string>

namespace ui {
class TextView;
}

class AccountHomeController;
class MsgInfo;

class MessageController : public PageBase, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr const char* kDefaultListName = "新增栏目";

    // The ring-list name a message's text gives: from the first "[" to the last "]", else "新增栏目".
    static std::string ringListName(const std::string& text);

    std::shared_ptr<ui::View> buildInterface() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void popBack(ui::Control* sender) override;

    void setAccountObject(const std::shared_ptr<AccountHomeController>& hub) { _accountHomeController = hub; }
    // Fetches the messages; the table shows the list now and again after the reply.
    void refreshMessage();
    void onCallBackGetMsgList();

    int numberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(
        ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void willDisplayCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    bool canEditRowAtIndexPath(ui::TableView&, ui::IndexPath) override { return true; }
    bool respondsToCommitEditingStyle() const override { return true; }
    void commitEditingStyle(
        ui::TableView& table, ui::TableViewCellEditingStyle style, ui::IndexPath path) override;

    std::shared_ptr<ui::TableView> tableViewMessage;

private:
    std::shared_ptr<MsgInfo> messageAt(ui::IndexPath path) const;
    void openRingList(const MsgInfo& message);

    std::weak_ptr<AccountHomeController> _accountHomeController;
    // Measures the row heights: the text at the width of a row's text, in the system font of 14.
    std::shared_ptr<ui::TextView> txt;
};
