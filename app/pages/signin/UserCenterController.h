#pragma once

// UserCenterController ("个人中心"): the signed-in user's card (avatar, nickname, verified phone number) and
// what changes it: a new avatar (a built-in picture, a photo from the album or the camera), a new nickname,
// the phone binding by SMS code, or, while no number is verified, a Facebook or Google sign-in. Every change
// goes to the service as "set_userinfo" and is kept (the user record is stored) only once the service
// confirmed it. One page object serves the whole run; the countdown of the code button outlives the page's
// being shown.
//
// What is easy to get wrong: the service sends the codes it accepts and the page compares them (the peer
// speaks so): they are never shown or logged and are forgotten once used or replaced. A social sign-in
// never touches the phone fields: its name is shown on the card from a field of its own.

#include "pages/signin/GoogleWebView.h"
#include "shell/PageBase.h"

#include "dialogs/InputAlertView.h"
#include "dialogs/ZELActionSheet.h"

#include "foundation/RunLoop.h"
#include "ui/ImagePickerController.h"
#include "ui/ScrollView.h"
#include "ui/TextField.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class Image;
class ImageView;
class Label;
} // namespace ui
class CMDHelper;

class UserCenterController : public PageBase,
                             public GoogleAccountDelegate,
                             public ZELActionSheetDelegate,
                             public InputAlertViewDelegate,
                             public ui::ImagePickerDelegate,
                             public ui::TextFieldDelegate,
                             public ui::ScrollViewDelegate {
public:
    UserCenterController();
    ~UserCenterController() override;

    std::shared_ptr<ui::View> buildInterface() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void popBack(ui::Control* sender) override;

    void bindData();
    void onEdit(ui::Control* sender);
    void actionSheet(ZELActionSheet* sheet, const std::string& title) override;
    void onSystemIconChanged(const std::shared_ptr<ui::Image>& picture);
    void didFinishPickingImage(
        ui::ImagePickerController& picker, std::shared_ptr<ui::Image> image, const fnd::Dictionary&) override;
    void imagePickerControllerDidCancel(ui::ImagePickerController& picker) override;
    void inputAlertView(InputAlertView* alertView, const std::string& title) override;

    void onCheckTel(ui::Control* sender);
    void onCheckCode(ui::Control* sender);
    void timerEnable();
    static bool isPhoneNumber(const std::string& text);
    void CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd) override;

    void showCheckcodePanelAnimation(bool animated);
    void showCheckedPanelAnimation(bool animated);

    void fbClick(ui::Control* sender);
    void loginSucess(const std::string& name, const std::optional<std::string>& picture) override;
    void fbLogin();
    void fbLoginOut() { }

    bool shouldChangeCharactersInRange(
        ui::TextField& field, ui::Range range, std::string_view replacement) override;
    void textFieldDidBeginEditing(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void onBgClick(ui::Control* sender = nullptr);
    void onEnable();
    void onDisable();

    // Parts, for the runner and tests.
    std::shared_ptr<ui::ImageView> imgIcon;
    std::shared_ptr<ui::Label> lblNickname;
    std::shared_ptr<ui::Label> lblDisplayName;
    std::shared_ptr<ui::Label> lblBindTel;
    std::shared_ptr<ui::Button> btnEdit;
    std::shared_ptr<ui::ScrollView> scrollBody;
    std::shared_ptr<ui::View> viewSetTel;
    std::shared_ptr<ui::TextField> txtTel;
    std::shared_ptr<ui::Button> btnCheckTel;
    std::shared_ptr<ui::Label> lblSetTelDesc;
    std::shared_ptr<ui::View> viewSendCode;
    std::shared_ptr<ui::TextField> txtSendCode;
    std::shared_ptr<ui::Button> btnCheckCode;
    std::shared_ptr<ui::Label> lblSendCodeDesc;
    std::shared_ptr<ui::View> viewChecked;
    std::shared_ptr<ui::Label> lblCheckedDesc;
    std::shared_ptr<ui::View> fbView;
    const std::shared_ptr<GoogleWebView>& googleSheet() const { return gView; }
    // The Base64 form the avatar upload carries: 76 characters a line, each full line ending in a line feed.
    static std::string base64Lines(const fnd::Data& bytes);

private:
    void upload(const std::shared_ptr<ui::Image>& picture, const std::string& picformat);
    void endRequest(std::shared_ptr<CMDHelper>& request);
    void storeUser();
    void afterPicker(ui::ImagePickerController& picker);

    bool _canNext {true};
    std::string _curInputTelNumber;
    std::string _vcode;
    std::shared_ptr<fnd::Timer> _timer;
    std::int32_t _curActionType {0};
    std::shared_ptr<CMDHelper> _cmdSendCode;
    std::shared_ptr<CMDHelper> _cmdSetUserInfo;
    bool _isSysIcon {false};
    std::shared_ptr<ui::Image> lastSelImg;
    std::string lastNickname;
    std::shared_ptr<InputAlertView> _inputUpdateNickname;
    std::shared_ptr<GoogleWebView> gView;
    std::shared_ptr<ui::ImagePickerController> m_picker;
    std::optional<std::string> _socialName; // the account a social sign-in named, shown on the card
};
