#pragma once

// FriendDetailController: one person of the friends grid, a relation template ("me", partner, father, ...)
// or a friend contact, with the person's picture, name and phone numbers, the current call ringtone and SMS
// tone (each with a play button and a set button) and an edit button. Setting a tone opens the online or
// the local library in contact-editing mode for this person (the hand-over values of Global); the setting
// flow leaves its result in Global and pops back here, and the page shows it once. Behind the edit button:
// linking a template to an address-book contact, clearing the link, a new picture (a built-in avatar, the
// album or the camera; into the address book, or uploaded as the user's head picture for "me") and renaming
// a template (FriendDetailEdit.cpp). One page for the whole run, made by the root page.
//
// What is easy to get wrong:
//  - the contact-editing mode and the setup category are set only when a library is chosen, and reset by
//    "取消", the back button and every showing of the page, so that no later visit to a library runs in a
//    stale editing mode;
//  - linking, unlinking, adding and removing a friend are written to the local record store at once;
//  - the phone area grows with the phone numbers but never pushes the tone rows off the page.

#include "dialogs/InputAlertView.h"
#include "dialogs/ZELActionSheet.h"
#include "network/CMDs.h"
#include "player/PlayerDelegate.h"
#include "shell/PageBase.h"

#include "ui/ImagePickerController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fnd {
class Timer;
}
namespace ui {
class Button;
class Control;
class Image;
class ImageView;
class Label;
class ScrollView;
} // namespace ui
class ABContact;
class TemplateInfo;

class FriendDetailController : public PageBase,
                               public ZELActionSheetDelegate,
                               public InputAlertViewDelegate,
                               public PlayerDelegate,
                               public ui::ImagePickerDelegate {
public:
    FriendDetailController();
    ~FriendDetailController() override;

    // --- The person and the tones (FriendDetailController.cpp)
    // ----------------------------------------------

    void bindData(const std::shared_ptr<ABContact>& contact, const std::shared_ptr<TemplateInfo>& templ);
    void telInfo(const std::shared_ptr<ABContact>& contact);
    void onSetClick(ui::Control* sender);
    void onPlayClick(ui::Control* sender);
    void actionSheet(ZELActionSheet* sheet, const std::string& title) override;
    void normAlertView(NormAlertView* alertView, const std::string& title, int tag) override;
    // Asks whether to restore the default tone.
    void doSomething(const PageObject& object) override;
    void OnPlayFinished(const std::shared_ptr<TrackInfo>& track) override;
    void addressUpdate() override;
    void reloadDataAfterUserChanged() { }
    void backClick(ui::Control* sender);
    void popBack(ui::Control* sender) override { backClick(sender); }
    void cleanInfo();
    void onDisable();
    void onEnable();
    void delayDisplaySetFailureMsg();

    const std::optional<std::string>& telRingPath() const { return m_telRingPath; }
    void setTelRingPath(std::optional<std::string> path) { m_telRingPath = std::move(path); }
    const std::optional<std::string>& msgRingPath() const { return m_msgRingPath; }
    void setMsgRingPath(std::optional<std::string> path) { m_msgRingPath = std::move(path); }

    std::shared_ptr<ui::View> buildInterface() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

    // --- Picture, name and contact (FriendDetailEdit.cpp)
    // ---------------------------------------------------

    void onEditClick(ui::Control* sender);
    // The contact chosen in the contact picker (a number: its record id).
    void CallbackWithSelSingle(const fnd::Value& recordID);
    // The avatar chosen in the avatar picker; none when it was cancelled.
    void onSystemIconChanged(const std::shared_ptr<ui::Image>& picture);
    void didFinishPickingImage(ui::ImagePickerController& picker, std::shared_ptr<ui::Image> image,
        const fnd::Dictionary& editingInfo) override;
    void imagePickerControllerDidCancel(ui::ImagePickerController& picker) override;
    void compress(const std::shared_ptr<ui::Image>& image);
    void CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd) override;
    void inputAlertView(InputAlertView* alertView, const std::string& title) override;

    // --- State
    // ------------------------------------------------------------------------------------------------

    const std::shared_ptr<TemplateInfo>& templateInfo() const { return _templateInfo; }
    const std::shared_ptr<ABContact>& contact() const { return _contact; }
    std::int32_t updateAddressID {0};
    bool _isSysTeltone {true};
    bool _isSysMsgtone {true};
    // 0 call ringtone, 1 SMS tone, 2 ring-back tone.
    std::int32_t _editState {0};
    bool _isSysIcon {false};
    std::shared_ptr<ui::Image> lastSelImg;
    CMDs::Helper _cmdSetUserInfo;

    // --- Interface
    // --------------------------------------------------------------------------------------------

    std::shared_ptr<ui::ImageView> imgIcon;
    std::shared_ptr<ui::Label> lblName;
    std::shared_ptr<ui::Label> lblRingTitle;
    std::shared_ptr<ui::Label> lblMsgTitle;
    std::shared_ptr<ui::Label> lblRing;
    std::shared_ptr<ui::Label> lblMsg;
    std::shared_ptr<ui::Button> btnRing;
    std::shared_ptr<ui::Button> btnMsg;
    std::shared_ptr<ui::Button> btnRingPlay;
    std::shared_ptr<ui::Button> btnMsgPlay;
    std::shared_ptr<ui::Button> btnEdit;
    std::shared_ptr<ui::View> detailView;
    std::shared_ptr<ui::ImageView> lineBgView;
    std::shared_ptr<ui::ScrollView> scrollBody;

private:
    std::shared_ptr<FriendDetailController> self();
    bool showsMe() const;
    void fillTones();
    void emptyTones();
    void applyEnableRule();
    void showPicture(const std::shared_ptr<ui::Image>& picture);
    void setTitle(const std::string& title);
    void bothNotPlaying();
    void resetHandOver();
    void restoreDefault();
    // Picture, name and contact.
    void showMenu(std::vector<std::string> entries);
    void runEditEntry(const std::string& title);
    void openImagePicker(ui::ImagePickerSourceType source);
    void dismissImagePicker();
    void applyPicture();
    void applyPictureToContact();
    void uploadUserPicture();
    void clearLink();
    void reloadGrid();

    std::shared_ptr<TemplateInfo> _templateInfo;
    std::shared_ptr<ABContact> _contact;
    std::optional<std::string> m_telRingPath;
    std::optional<std::string> m_msgRingPath;
    std::shared_ptr<ui::ImagePickerController> m_picker;
    std::shared_ptr<fnd::Timer> m_compressTimer;
    std::shared_ptr<InputAlertView> m_renameAlert;
};
