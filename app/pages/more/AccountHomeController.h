#pragma once

// AccountHomeController: the settings hub ("系统管理"), one instance held by the root page. Its rows open
// the local library, the settings page, help, feedback and about; while a user is signed in a last row
// offers to sign out. The hub holds its sub-pages for the whole run; the message page is opened from it
// too, for a row titled "消息".

#include "pages/more/SettingListPage.h"

#include "ui/AlertView.h"

#include <memory>

class AboutController;
class FeedController;
class HelpController;
class HelpSetRingController;
class MessageController;

class AccountHomeController : public SettingListPage, public ui::AlertViewDelegate {
public:
    AccountHomeController();
    ~AccountHomeController() override;

    void initSettingData() override;
    void viewDidAppear(bool animated) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

    // The signed-in user changed: the rows are built again.
    void userDidChange();
    // The unread count changed: the "消息" row's badge follows on a later turn of the main loop.
    void updateMessage();
    void updateMessageMain();
    // Opens the message page, which fetches the messages.
    void openMessages();
    // Asks whether to sign out.
    void showLogoutQuestion();
    void clickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

    const std::shared_ptr<HelpSetRingController>& helpSetRing() const { return _helpSetRing; }
    const std::shared_ptr<HelpController>& helpController() const { return _helpController; }
    const std::shared_ptr<AboutController>& aboutController() const { return _aboutController; }
    const std::shared_ptr<FeedController>& feedBackController() const { return _feedBackController; }
    const std::shared_ptr<MessageController>& messageController() const { return _messagecontroller; }
    const std::shared_ptr<ui::AlertView>& logoutAlert() const { return delUserAlert; }

private:
    std::shared_ptr<HelpSetRingController> _helpSetRing;
    std::shared_ptr<HelpController> _helpController;
    std::shared_ptr<AboutController> _aboutController;
    std::shared_ptr<FeedController> _feedBackController;
    std::shared_ptr<MessageController> _messagecontroller;
    std::shared_ptr<ui::AlertView> delUserAlert;
};
