// The friend detail page's edit button: linking a template to a contact, clearing the link, adding a
// friend, a new picture for the person (into the address book, or uploaded as the user's head picture for
// "me") and renaming a template.

#include "pages/people/FriendDetailController.h"

#include "contacts/ABContact.h"
#include "contacts/ContactData.h"
#include "model/Global.h"
#include "model/LocalRecordManager.h"
#include "model/TemplateInfo.h"
#include "model/UserInfo.h"
#include "network/CMDHelper.h"
#include "shell/IRootPage.h"

#include "addressbook/AddressBook.h"
#include "foundation/Bundle.h"
#include "foundation/Crypto.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TextField.h"

namespace {

// Tags the confirmation for clearing the link, so that the alert's delegate callback can tell it
// from the page's other alerts.
constexpr int kTagClearLink = 6;
constexpr double kCompressDelay = 0.2;
// The user record's head picture.
constexpr std::int32_t kHeadPictureType = 21;
constexpr std::size_t kBase64Line = 76;

// The picture redrawn at scale 1.0 (its orientation is that of its pixels here).
std::shared_ptr<ui::Image> atScaleOne(const std::shared_ptr<ui::Image>& picture)
{
    // A null picture or one already at scale 1 comes back as the same object. Otherwise only the
    // scale changes: 200 by 200 pixels at scale 2 stay 200 by 200 pixels at scale 1, with no
    // resampling.
    if (!picture || picture->scale() == 1)
        return picture;
    return ui::Image::fromPixels(picture->pixelWidth(), picture->pixelHeight(), picture->pixels(), 1);
}

} // namespace

// --- The menu --------------------------------------------------------------------------------------------

void FriendDetailController::onEditClick(ui::Control*)
{
    // The menu for a template follows the globally selected record id, not the template's own. At
    // 1 or above it includes clearing the link, -1 gets the three picture entries alone, and
    // anything else, such as the 0 that clearLink stores, gets only the entry for choosing a
    // contact.
    const std::int32_t person = Global::getSelRecoID();
    if (!_templateInfo) {
        Global::trackPageview("好友管理/好友联系人/好友菜单");
        showMenu({fnd::L("系统头像"), fnd::L("手机相册"), fnd::L("拍照上传")});
        return;
    }
    Global::trackPageview("好友管理/系统模板/模板菜单");
    if (person >= 1)
        showMenu({fnd::L("系统头像"), fnd::L("手机相册"), fnd::L("拍照上传"), fnd::L("清除联系人")});
    else if (person == -1)
        showMenu({fnd::L("系统头像"), fnd::L("手机相册"), fnd::L("拍照上传")});
    else
        showMenu({fnd::L("设定联系人")});
}

void FriendDetailController::showMenu(std::vector<std::string> entries)
{
    // The entries are the localized texts that runEditEntry compares with, so a menu entry and its
    // branch must use the same key.
    ZELActionSheet::initWithTitle(
        std::nullopt, selfAs<ZELActionSheetDelegate>(), fnd::L("取消"), std::move(entries))
        ->show();
}

void FriendDetailController::runEditEntry(const std::string& title)
{
    auto* root = _root();
    if (title == fnd::L("设定联系人") || title == fnd::L("更换联系人")) {
        Global::trackPageview(title == fnd::L("设定联系人") ? "好友管理/系统模板/模板菜单/设定联系人"
                                                            : "好友管理/系统模板/模板菜单/更换联系人");
        // The callback holds the page weakly: a contact chosen after the page is gone is dropped,
        // and the picker does not keep the page alive.
        std::weak_ptr<FriendDetailController> weak = self();
        if (root)
            root->gotoContactView(weak, [weak](const fnd::Value& recordID) {
                if (auto page = weak.lock())
                    page->CallbackWithSelSingle(recordID);
            });
    } else if (title == fnd::L("清除联系人")) {
        Global::trackPageview("好友管理/系统模板/模板菜单/清除联系人");
        // This only asks. The template's record id stays as it is until clearLink runs.
        NormAlertView::initWithTitle(fnd::L("提示"), fnd::L("正在清除已指定的联系人,是否继续?"),
            kTagClearLink, selfAs<NormAlertViewDelegate>(), fnd::L("否"), fnd::L("是"))
            ->show();
    } else if (title == fnd::L("系统头像")) {
        std::weak_ptr<FriendDetailController> weak = self();
        if (root)
            root->gotoPictureHome(self(), [weak](const std::shared_ptr<ui::Image>& picture) {
                if (auto page = weak.lock())
                    page->onSystemIconChanged(picture);
            });
    } else if (title == fnd::L("手机相册")) {
        openImagePicker(ui::ImagePickerSourceType::PhotoLibrary);
    } else if (title == fnd::L("拍照上传")) {
        // Availability is checked before a picker is created, so a device without a camera gets a
        // message and no modal page.
        if (!ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::Camera)) {
            showLoading(false, fnd::L("照相功能无法使用"), true);
            return;
        }
        openImagePicker(ui::ImagePickerSourceType::Camera);
    } else if (title == fnd::L("修改昵称")) {
        m_renameAlert = InputAlertView::initWithMessage(
            fnd::L("修改昵称"), selfAs<InputAlertViewDelegate>(), fnd::L("取消"), fnd::L("确认"));
        m_renameAlert->show();
        // The field starts with the title shown on the page, the same text inputAlertView later
        // compares with to recognise an unchanged name.
        m_renameAlert->txtField->setText(lblTopTitle->text());
    }
}

// --- The contact -----------------------------------------------------------------------------------------

void FriendDetailController::reloadGrid()
{
    if (auto* root = _root())
        root->refreshTableView();
}

void FriendDetailController::CallbackWithSelSingle(const fnd::Value& value)
{
    const std::int32_t recordID = value.intValue();
    // Valid record ids start at 1, so 0 or a negative value is refused before the store is
    // touched.
    if (recordID < 1) {
        showNormAlert(fnd::L("提示"), fnd::L("设置失败"));
        return;
    }
    // The local copy keeps the template alive through the calls below, whatever bindData does to
    // the member.
    if (const auto templ = _templateInfo) {
        if (recordID == templ->recordID())
            return;
        // The contact leaves the friends and any other template: one person, one place in the grid.
        if (LocalRecordManager::getContactWithRecID(recordID))
            LocalRecordManager::doRmContactOnRecID(recordID);
        if (LocalRecordManager::getTemplateWithRecID(recordID))
            LocalRecordManager::doClearContactOnTemplateWithRecordID(recordID);
        // The id is set after the clearing above. If template A moves from 12 to 34 while template
        // B holds 34, B is cleared first; with 34 already on A, the lookup could find A and clear
        // the link just made.
        templ->setRecordID(recordID);
        // Both lists are written, because linking changes a template and may also have removed a
        // friend.
        LocalRecordManager::saveTemplateToDisk();
        LocalRecordManager::saveContactToDisk();
        reloadGrid();
        bindData(nullptr, templ);
        return;
    }
    // A contact that already belongs to a template is shown as that template and is not added as a
    // friend, which would put the person in the grid twice.
    if (const auto holder = LocalRecordManager::getTemplateWithRecID(recordID)) {
        holder->setRecordID(recordID);
        reloadGrid();
        bindData(nullptr, holder);
        return;
    }
    const auto contact = LocalRecordManager::getContactWithRecID(recordID);
    if (!contact) {
        showNormAlert(fnd::L("提示"), fnd::L("设置失败"));
        return;
    }
    LocalRecordManager::doAddContact(contact);
    LocalRecordManager::saveContactToDisk();
    reloadGrid();
    // A friend is bound with a contact and no template, the reverse of the two calls above.
    // onEditClick relies on the missing template to choose the friend menu.
    bindData(contact, nullptr);
}

void FriendDetailController::clearLink()
{
    const auto templ = _templateInfo;
    if (!templ)
        return;
    templ->setRecordID(0);
    // Nobody is watched any more: an address-book change must not bring the cleared contact back.
    updateAddressID = 0;
    LocalRecordManager::doSaveAll();
    // The selected id must follow the template's, since onEditClick reads this one; with 0 the
    // menu goes back to offering a contact to link.
    Global::setSelRecoID(0);
    // applyPictureToContact may have put the contact's picture on the template, so the template's
    // own icon is restored before the grid and the page are redrawn.
    templ->setSmallImg(ui::Image::named(templ->iconPath().value_or("")));
    reloadGrid();
    showPicture(templ->smallImg());
    lblName->setText(templ->displayName().value_or(""));
    setTitle(templ->displayName().value_or(""));
    emptyTones();
    telInfo(nullptr);
}

// --- Pictures --------------------------------------------------------------------------------------------

void FriendDetailController::openImagePicker(ui::ImagePickerSourceType source)
{
    m_picker = ui::ImagePickerController::create();
    m_picker->setSourceType(source);
    m_picker->setAllowsEditing(true);
    m_picker->setDelegate(selfAs<ui::ImagePickerDelegate>());
    presentModalViewController(m_picker, true);
}

void FriendDetailController::dismissImagePicker()
{
    // Both ways out of the picker, choosing and cancelling, end here. The page's reference is
    // dropped after the dismissal is requested, then the status bar and the page's fixed frame are
    // restored.
    dismissModalViewControllerAnimated(true);
    m_picker.reset();
    ui::Application::shared().setStatusBarHidden(false);
    view()->setFrame({0, 0, 320, 460});
}

void FriendDetailController::didFinishPickingImage(
    ui::ImagePickerController&, std::shared_ptr<ui::Image> image, const fnd::Dictionary&)
{
    dismissImagePicker();
    showLoading(true, fnd::L("正在更新图片"), false);
    if (m_compressTimer)
        m_compressTimer->invalidate();
    std::weak_ptr<FriendDetailController> weak = self();
    // The delay lets the run loop show the loading message before the encoding occupies the main
    // thread. A pending timer is invalidated first, so of two quick choices only the later is
    // processed. The closure holds the picture strongly and the page weakly.
    m_compressTimer = fnd::RunLoop::main().scheduleTimer(kCompressDelay, false, [weak, image](fnd::Timer&) {
        if (auto page = weak.lock())
            page->compress(image);
    });
}

void FriendDetailController::imagePickerControllerDidCancel(ui::ImagePickerController&)
{
    dismissImagePicker();
}

void FriendDetailController::compress(const std::shared_ptr<ui::Image>& image)
{
    m_compressTimer.reset();
    // The photo is encoded at quality 0.5 and decoded again, so the page keeps the reduced
    // picture. If either step fails, the original is used instead.
    const auto jpeg = image ? image->jpegData(0.5) : std::nullopt;
    const auto decoded = jpeg ? ui::Image::fromData(*jpeg) : nullptr;
    _isSysIcon = false;
    lastSelImg = atScaleOne(decoded ? decoded : image);
    applyPicture();
}

void FriendDetailController::onSystemIconChanged(const std::shared_ptr<ui::Image>& picture)
{
    dismissModalViewControllerAnimated(true);
    ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::Default);
    _isSysIcon = true;
    // A cancelled choice leaves lastSelImg and the person's picture unchanged.
    if (!picture)
        return;
    lastSelImg = atScaleOne(picture);
    applyPicture();
}

void FriendDetailController::applyPicture()
{
    // uploadUserPicture dereferences lastSelImg without a check of its own, so this test is its
    // precondition.
    if (!lastSelImg)
        return;
    if (showsMe())
        uploadUserPicture();
    else
        applyPictureToContact();
}

void FriendDetailController::applyPictureToContact()
{
    const auto templ = _templateInfo;
    // A template reaches its person through its record id; a friend page already holds the
    // contact.
    const auto person = templ ? LocalRecordManager::getContactWithRecID(templ->recordID()) : _contact;
    bool saved = false;
    if (person) {
        person->setImage(lastSelImg);
        person->setSmallImg(lastSelImg);
        // The small picture is copied to whichever template holds this person, also when the page
        // was opened for the contact, so the grid shows the same picture.
        if (templ)
            templ->setSmallImg(lastSelImg);
        else if (const auto holder = LocalRecordManager::getTemplateWithRecID(person->recordID()))
            holder->setSmallImg(lastSelImg);
        const auto& book = ContactData::addressBook();
        // The tests run left to right: the address book is saved only for a record id of at least
        // 1 and an existing book, and the result of save() decides between the new picture and the
        // failure message.
        saved = person->recordID() >= 1 && book && book->save();
    }
    if (!saved) {
        showLoading(false, fnd::L("头像修改失败"), true);
        return;
    }
    showPicture(lastSelImg);
    // Only the photo path opened a loading message, in didFinishPickingImage; a built-in avatar
    // has none to hide.
    if (!_isSysIcon)
        hiddeLoad_anyway();
    reloadGrid();
}

void FriendDetailController::uploadUserPicture()
{
    // One upload at a time: an earlier request is cancelled and released before its successor
    // takes the member.
    if (_cmdSetUserInfo) {
        _cmdSetUserInfo->cancelConnect();
        _cmdSetUserInfo.reset();
    }
    const auto jpeg = lastSelImg->jpegData(1.0);
    if (!jpeg) {
        showLoading(false, fnd::L("头像保存失败"), true);
        return;
    }
    const std::string bytes(jpeg->begin(), jpeg->end());
    const auto user = Global::getUserInfo();
    // The service has always been told "png" for a photo, though its bytes are JPEG as well.
    _cmdSetUserInfo = CMDs::CMD_set_userinfo(selfAs<CMDDelegate>(), user ? user->istruemobile() : 0,
        user ? user->nickname().value_or("") : "", user ? user->email().value_or("") : "",
        user ? user->mobile().value_or("") : "", kHeadPictureType, fnd::base64Lines(bytes, kBase64Line),
        _isSysIcon ? "jpg" : "png", user ? user->bType().value_or("") : "", false, false);
    showLoading(true, fnd::L("正在保存头像"), false);
    // The page stays disabled while the request runs; both the failure and the success branch for
    // set_userinfo in CMDCallback enable it again.
    onDisable();
}

void FriendDetailController::CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd)
{
    // This command belongs to the base class and must not enable the page or disturb a running
    // upload.
    if (cmd == "record_point_upload") {
        PageBase::CMDCallback(helper, data, cmd);
        return;
    }
    if (cmd != "set_userinfo") {
        onEnable();
        if (helper)
            helper->cancelConnect();
        return;
    }
    // The member is emptied at once, so a later upload finds nothing to cancel, while the local
    // reference keeps the helper alive until this method returns.
    auto request = std::exchange(_cmdSetUserInfo, nullptr);
    if (request)
        request->cancelConnect();
    // Success needs a dictionary whose code is 1. Any other answer leaves the user record and the
    // shown picture as they were.
    if (!data.isDictionary() || data["code"].intValue() != 1) {
        showLoading(false, fnd::L("头像保存失败"), true);
        onEnable();
        return;
    }
    showLoading(false, fnd::L("头像已保存"), true);
    auto user = Global::getUserInfo();
    // With no user record yet, one is created and registered, so the new picture has a place to be
    // stored.
    if (!user) {
        user = std::make_shared<UserInfo>();
        Global::setUserInfo(user);
    }
    user->setIMG(lastSelImg);
    const fnd::Value& body = data["data"];
    // An answer without a data dictionary clears the stored path rather than keeping the one of
    // the previous picture.
    user->setPicpath(body.isDictionary() ? body["picpath"].textValue() : std::nullopt);
    LocalRecordManager::doSetUserInfo(*user);
    showPicture(lastSelImg);
    reloadGrid();
    onEnable();
}

// --- The name --------------------------------------------------------------------------------------------

void FriendDetailController::inputAlertView(InputAlertView* alertView, const std::string& title)
{
    m_renameAlert.reset();
    if (title != fnd::L("确认") || !alertView)
        return;
    const std::string name = alertView->txtField ? alertView->txtField->text() : std::string();
    // An unchanged name ends quietly. This must come before the duplicate check, which could
    // otherwise report the template's own name as taken.
    if (_templateInfo && name == lblTopTitle->text())
        return;
    if (name.empty()) {
        showLoading(false, fnd::L("昵称不能为空"), true);
        return;
    }
    if (LocalRecordManager::isExistsTemplateTitle(name)) {
        showLoading(false, fnd::format(fnd::L("昵称'%@'已存在"), name), true);
        return;
    }
    if (_templateInfo)
        _templateInfo->setDisplayName(name);
    LocalRecordManager::doSaveAll();
    lblName->setText(name);
    setTitle(name);
    reloadGrid();
}
