// The application delegate's sign-in: check-in, login by token with automatic registration, the message
// fetch, the user's picture, and the update offer of a check-in reply.

#include "app/iPhoneFrameAppDelegate.h"

#include "app/RootViewController.h"
#include "model/Global.h"
#include "model/LocalRecordManager.h"
#include "model/UserInfo.h"
#include "network/CMDHelper.h"
#include "network/CMDs.h"
#include "network/ImageUtil.h"
#include "network/MsgList.h"
#include "network/setUtil.h"

#include "foundation/Bundle.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "ui/Application.h"

namespace {

std::optional<std::string> storedToken()
{
    return fnd::UserDefaults::standard().stringForKey("velquin_token");
}

// Only web addresses are handed to the system.
bool isWebAddress(std::string_view address)
{
    return address.starts_with("http://") || address.starts_with("https://");
}

} // namespace

// Starts a sign-in at most once while _hasCheckIn is set: the check-in, the login and the message
// fetch go out together, none waiting for another. The replies of the first two come back through
// CMDCallback.
void iPhoneFrameAppDelegate::doLogin()
{
    if (s._hasCheckIn)
        return;
    const auto token = storedToken();
    // Set before any request goes out, so a second call during a running check-in returns at the
    // guard above. onCheckIn clears it when the reply is a failure, which lets a later call try
    // again.
    s._hasCheckIn = true;
    m_checkedInToken = token.value_or("");
    // The reply handler ends the check-in.
    if (m_checkIn)
        m_checkIn->cancelConnect();
    m_checkIn = CMDs::CMD_check_in(shared_from_this(), m_checkedInToken);
    sendLogin(token);
    // The callback holds only a weak reference, so a pending message fetch does not keep the
    // delegate alive and does nothing once the delegate is gone.
    MsgList::instance()->getMsgListCallBack(shared_from_this(), [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->onCallBackGetMsgList();
    });
}

void iPhoneFrameAppDelegate::sendLogin(const std::optional<std::string>& token)
{
    // Only one login is current. onLogin compares the replying helper with _loginHelper, so
    // replacing it here also makes a late reply of the old request count for nothing.
    if (_loginHelper) {
        _loginHelper->cancelConnect();
        _loginHelper.reset();
    }
    // No token is sent as the empty text, as the check-in sends it.
    _loginHelper = CMDs::CMD_login(shared_from_this(), 1, "", "", token.value_or(""), 1);
}

void iPhoneFrameAppDelegate::onNetworkChanged()
{
    // Before push registration has answered (or the fallback fired) a sign-in would go out without the
    // token; doLogin follows the registration anyway.
    if (!m_signInReleased)
        return;
    // While a check-in stands, doLogin returns at once, so this is the line that repeats a login
    // which has not yet succeeded.
    if (!s.loginBack && setUtil::canConnectNet())
        sendLogin(storedToken());
    if (setUtil::canConnectNet())
        doLogin();
}

void iPhoneFrameAppDelegate::CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd)
{
    if (cmd == "check_in")
        onCheckIn(helper, data);
    else if (cmd == "login")
        onLogin(helper, data);
    else if (helper)
        helper->cancelConnect();
}

void iPhoneFrameAppDelegate::onCheckIn(CMDHelper* helper, const fnd::Value& reply)
{
    // Cancels the replying helper before m_checkIn is reset, since m_checkIn may be its last
    // owner. The comparison keeps a newer check-in in place when an older one answers late.
    const auto end = [this, helper] {
        if (helper)
            helper->cancelConnect();
        if (helper == m_checkIn.get())
            m_checkIn.reset();
    };
    // The type test comes first, so "code" is read only from a dictionary. Clearing the flag lets
    // the next network change check in again.
    if (!reply.isDictionary() || reply["code"].intValue() != 1) {
        s._hasCheckIn = false;
        end();
        return;
    }
    CMDs::CMD_record_point_upload(shared_from_this(), 1);
    s._hasCheckIn = true;
    Global::saveCheckinSuccessed();

    const fnd::Value& body = reply["data"];
    // The conditional yields a value of its own, which the const reference keeps alive to the end
    // of the method.
    const fnd::Value& address = body.isDictionary() ? body["updateaddress"] : fnd::Value();
    s.updateAddress = address.isString() ? std::optional(address.stringValue()) : std::nullopt;
    // An address shorter than two UTF-16 units offers nothing: a text of one character is stored
    // in s.updateAddress, yet no alert follows.
    if (!s.updateAddress || fnd::utf16Length(*s.updateAddress) < 2 || !Global::hasChangePath()) {
        end();
        return;
    }
    s.isupdate = body["isupdate"].intValue();
    std::optional<std::string> cancel;
    // With isupdate 1 the alert gets no cancel title; with 0 or another number it gets one. The
    // start title passed below must stay equal to the text that normAlertView compares.
    if (s.isupdate != 1)
        cancel = fnd::L("取消");
    auto offer = NormAlertView::initWithTitle(
        fnd::L("提示"), fnd::L("检测到新版本，请及时更新"), 0, weak_from_this(), cancel, fnd::L("开始更新"));
    m_updateOffer = offer;
    offer->show();
    end();
}

void iPhoneFrameAppDelegate::onLogin(CMDHelper* helper, const fnd::Value& reply)
{
    // A late reply of a login that a newer one replaced only ends its own request.
    if (!helper || helper != _loginHelper.get()) {
        if (helper)
            helper->cancelConnect();
        return;
    }
    // The reset may free the helper, so its pointer must not be used after this has run.
    const auto endLogin = [this] {
        if (_loginHelper) {
            _loginHelper->cancelConnect();
            _loginHelper.reset();
        }
    };
    const fnd::Value& user = reply.isDictionary() ? reply["data"] : fnd::Value();
    // A usable reply has code 1 and a "data" dictionary with a non-empty "uid"; a code of 1 with
    // an empty uid still counts as a failed login.
    const bool good = reply.isDictionary() && reply["code"].intValue() == 1 && user.isDictionary()
        && !user["uid"].stringValue().empty();
    if (!good) {
        // A reply without a usable user record keeps the stored one.
        endLogin();
        return;
    }
    // From here on onNetworkChanged no longer repeats the login by itself.
    s.loginBack = true;
    auto record = std::make_shared<UserInfo>();
    record->initByJson(user);
    // Read before setUserInfo replaces the current record, because a picture already loaded is
    // carried over to the new one and then no fetch is started.
    const auto current = Global::getUserInfo();
    const bool hadPicture = current && current->IMG();
    if (hadPicture)
        record->setIMG(current->IMG());
    Global::setUserInfo(record);
    LocalRecordManager::doSetUserInfo(*record);
    if (!hadPicture && record->picpath() && !record->picpath()->empty()) {
        // The old fetcher loses its delegate before it is replaced, so it has nobody left to
        // answer.
        if (imgUtil)
            imgUtil->set_delegate(nullptr);
        imgUtil = ImageUtil::init(shared_from_this());
        imgUtil->GetImage(*record->picpath(), 0, 0);
    }
    endLogin();
}

void iPhoneFrameAppDelegate::Cache_GetImage(
    ImageUtil* fetcher, const std::shared_ptr<ui::Image>& img, std::int32_t, std::int32_t)
{
    // Only the fetcher held now may change the user. A missing picture leaves the record as it is
    // but still ends the fetch below.
    if (fetcher != imgUtil.get())
        return;
    if (img) {
        if (auto user = Global::getUserInfo()) {
            user->setIMG(img);
            LocalRecordManager::doSetUserInfo(*user);
        }
        if (m_viewController)
            m_viewController->onUserLoaddingFinished();
    }
    imgUtil->set_delegate(nullptr);
    imgUtil.reset();
}

void iPhoneFrameAppDelegate::normAlertView(NormAlertView*, const std::string& title, int tag)
{
    if (title != fnd::L("开始更新") || tag != 0 || !s.updateAddress)
        return;
    const std::string address = *s.updateAddress;
    // Tested before the web address, so an http address that ends in ".zip" goes to the view
    // controller and is not opened by the system.
    if (address.ends_with(".zip")) {
        if (m_viewController)
            m_viewController->doDownDebFile(address);
    } else if (isWebAddress(address)) {
        ui::Application::shared().openURL(address);
    }
    // Clearing the address uses up the offer: a second call stops at the guard above.
    s.updateAddress.reset();
}
