#pragma once

// MainViewController: the home page, entry 0 of the page stack. Two tabs at its foot: "设置铃声", the
// ring-setup panel whose entries open the online library for the call ringtone or the SMS tone, and
// "好友管理", which hosts the friends page inside the home page. Each time the page is shown it resets the
// setup category and the edit state, so every visit to the library starts from the home page's choice.

#include "shell/PageBase.h"

#include "ui/Geometry.h"

#include <memory>

namespace ui {
class Button;
class Control;
class Label;
class ScrollView;
} // namespace ui
class FriendManagerController;

class MainViewController : public PageBase {
public:
    MainViewController();
    ~MainViewController() override;

    std::shared_ptr<ui::View> buildInterface() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    void footBtn_Clicked(ui::Control* sender);
    void onSetupClick(ui::Control* sender);
    void onSettingClick(ui::Control* sender);
    // The friends page asks for the done button while it edits.
    void doShowDoneBtn();
    void onDoneClick(ui::Control* sender);
    void addressUpdate() override;
    // The friends page reloads (user change, refreshTableView).
    void reloadFriends();

    // The friends page, or none until the first switch to its tab.
    std::shared_ptr<FriendManagerController> friendManager() const { return _friendManager; }

    // Parts of the interface.
    std::shared_ptr<ui::ScrollView> scrollMenu;
    std::shared_ptr<ui::View> viewBody;
    std::shared_ptr<ui::View> viewVelquin;
    std::shared_ptr<ui::View> mainView;
    std::shared_ptr<ui::Button> aimuBtn;
    std::shared_ptr<ui::Button> friendBtn;
    std::shared_ptr<ui::Button> btnSet;
    std::shared_ptr<ui::Button> btnDone;
    std::shared_ptr<ui::Button> btnRing;
    std::shared_ptr<ui::Button> btnMsg;
    std::shared_ptr<ui::Button> btnCl;
    std::shared_ptr<ui::Label> lblRing;
    std::shared_ptr<ui::Label> lblMsg;
    std::shared_ptr<ui::Label> lblCl;

private:
    std::shared_ptr<ui::Button> tabButton(ui::Rect frame, int tag);
    std::shared_ptr<ui::Button> entry(
        ui::Rect frame, int tag, const char* picture, std::shared_ptr<ui::Label>& label);

    std::shared_ptr<FriendManagerController> _friendManager;
    std::shared_ptr<ui::Button> lastBtn;
};
