// The second half of PageBaseAlert: what the menu's buttons do to the selected ring.

#include "pages/ring/PageBaseAlert.h"

#include "contacts/ContactData.h"
#include "model/Global.h"
#include "model/TrackInfo.h"
#include "network/CMDs.h"
#include "player/PlayUtil.h"
#include "ringtones/RingtoneSet.h"
#include "ringtones/RingtonesManager.h"
#include "shell/IRootPage.h"
#include "shell/PushBaseController.h"

#include "foundation/Bundle.h"
#include "foundation/Files.h"
#include "foundation/Strings.h"

namespace {

// Carries a tap on a menu button through to an installed ringtone or to another page. A button
// title becomes either a direct call or a doSomething code, and the onSel methods test again for a
// missing file, so they can be entered before or after a download. In normal mode onSelDefault
// only asks, and the dialog's answer comes back through handleSettingAlert, which starts the
// installation and later the restart. In contact-editing mode there is no question: the result is
// stored in Global as a number from 1 to 4, and showRingtoneSetResult turns it into a dialog or a
// failure notice.
bool hasText(const std::optional<std::string>& text)
{
    return text && !text->empty();
}

std::string ringName(const TrackInfo& track)
{
    return track.trkName().value_or("");
}

// The record id a ring is installed under: a recording's own, none for a downloaded ring.
std::optional<std::string> installRecordID(const TrackInfo& track)
{
    return hasText(track.trkRecordID()) ? track.trkRecordID() : std::nullopt;
}

// Installs the ring file and makes it the default of the category; the installer's last answer.
int installDefault(const TrackInfo& track, std::int32_t category)
{
    const int installed = RingtonesManager::setAsRingtone(
        PageBaseAlert::ringFilePath(track), track.trkID(), installRecordID(track), ringName(track));
    // A ring that is not in the library must never become the default.
    if (installed != RingtonesManager::kDone)
        return installed;
    // Every category but 1 ends up as the SMS tone, so callers must pass only 1 or 2.
    return category == 1 ? RingtonesManager::setDefaultRingtone()
                         : RingtonesManager::setDefaultRingtoneOnMsg();
}

} // namespace

// --- Menu buttons ----------------------------------------------------------------------------------------

void PageBaseAlert::CallbackOnClickWithButtonTitle(ZELCellMenu* menu, const std::string& title)
{
    // A recording is never downloaded: it is on disk or nowhere.
    const auto needsDownload = [this](const TrackInfo& t) {
        // A ring with its own file path counts as present whether or not that file exists.
        // onSelDefault and openRoute repeat this test, so the three must change together.
        return !_isRecord && !hasText(t.targetFilePath()) && !isRingOnDisk(t);
    };
    if (title == fnd::L("设为电话铃声") || title == fnd::L("设为短信铃声")) {
        uploadPoint(200, 210);
        Global::trackPageview("为我");
        if (!_curSelTrk) {
            showNoRingAlert();
            return;
        }
        // "1" downloads and then runs onSelDefault, "4" runs it at once.
        doSomething(std::string(needsDownload(*_curSelTrk) ? "1" : "4"));
    } else if (title == fnd::L("联系人铃声") || title == fnd::L("联系人短信铃声")) {
        // No download test is needed in this branch or the DIY one, because openRoute makes it for
        // both.
        uploadPoint(200, 210);
        Global::trackPageview("为TA人");
        onSelContact();
    } else if (title == fnd::L("DIY铃声制作")) {
        Global::trackPageview("DIY铃声制作");
        onSelDIY();
    } else if (title == fnd::L("取消")) {
        // The menu has cancelled the running download; only this ring leaves the download list.
        const auto trkID = m_downloadTrkID;
        // The id is copied before this call because m_downloadTrkID holds a value only while a
        // download of this page runs, and the deletion below still needs it.
        endOwnDownload();
        if (trkID)
            DownList::instance()->deleteTrackByID(*trkID);
        if (menu)
            menu->showMenuAnimated(true);
        // Lifts the touch block that held the rest of the page during the download.
        doSetDisableCell(false);
    } else if (title == fnd::L("确认更换")) {
        uploadPoint(200, 210);
        // Goes straight to onSelDefault without a test here; that method still reports an empty
        // selection and downloads a missing ring.
        doSomething(std::string("4"));
    }
}

void PageBaseAlert::uploadPoint(std::int32_t callPoint, std::int32_t smsPoint)
{
    // The category comes from Global, not from _curSetupCategory. With (200, 210), category 1
    // sends 200, category 2 sends 210 and any other sends nothing.
    switch (Global::getCurrentSetupCategory()) {
    case 1:
        CMDs::CMD_record_point_upload(selfAs<CMDDelegate>(), callPoint);
        break;
    case 2:
        CMDs::CMD_record_point_upload(selfAs<CMDDelegate>(), smsPoint);
        break;
    default:
        break;
    }
}

void PageBaseAlert::showNoRingAlert()
{
    showNormAlert(fnd::L("错误"), fnd::L("当前歌曲为空"));
}

// --- Set as default --------------------------------------------------------------------------------------

void PageBaseAlert::onSelDefault()
{
    if (!_curSelTrk) {
        showNoRingAlert();
        return;
    }
    if (!_isRecord && !hasText(_curSelTrk->targetFilePath()) && !isRingOnDisk(*_curSelTrk)) {
        doSomething(std::string("1")); // this runs again when the download has finished
        return;
    }
    // The action is being carried out now, so the kept one is dropped and cannot run a second
    // time.
    _actionAfterDownload = ActionAfterDownload::None;
    const bool editing = Global::isEditRingtoneState();
    Global::trackEvent(fnd::format("Velquin_%@_%@_%@", Global::getCurrentSetupCategoryName(),
                           Global::getSelRecoID() == -1 ? "为我" : "为TA人", editing ? "本地" : "在线"),
        "设置", ringName(*_curSelTrk));
    if (!editing) {
        // Nothing is installed yet. The answer arrives with kTagConfirm and reads _curSelTrk and
        // _curSetupCategory again, so both must still describe this ring when the user replies.
        NormAlertView::initWithTitle(fnd::L("提示"),
            fnd::format(fnd::L("是否将'%@'设置为您的默认%@?"), ringName(*_curSelTrk),
                Global::setupCategoryName(_curSetupCategory)),
            kTagConfirm, selfAs<NormAlertViewDelegate>(), fnd::L("否"), fnd::L("是"))
            ->show();
        return;
    }
    applyInEditMode();
}

void PageBaseAlert::applyInEditMode()
{
    _curSetupCategory = Global::getCurrentSetupCategory();
    const std::int32_t category = _curSetupCategory;
    if (category != 1 && category != 2) {
        // No face offers this; a setting that cannot be made is not silent.
        showLoading(false, fnd::L("铃声设置失败"), true);
        return;
    }
    const std::int32_t person = Global::getSelRecoID();
    // Starts from the failure code, 2 for a call ringtone and 4 for an SMS tone, and becomes 1 or
    // 3 only on success. A person without a contact therefore keeps the failure code.
    std::int32_t result = category == 1 ? 2 : 4;
    if (person == -1) {
        result = applyForOwnPhone(category);
    } else if (auto contact = ContactData::getContactWithRecoID(person)) {
        // A template without a contact (0) or a contact gone meanwhile has nobody to set: a failure.
        auto store = RingtoneSet::shared();
        const bool set = category == 1 ? store->doSetRingtone({contact}, _curSelTrk, true)
                                       : store->doSetMessagetone({contact}, _curSelTrk, true);
        if (set)
            result = category == 1 ? 1 : 3;
    }
    // Stored before the navigation below, so the result is already there when the page that
    // returns to the screen asks for it.
    Global::setRingtoneSetState(result);

    auto stack = std::dynamic_pointer_cast<PushBaseController>(_push());
    auto detail = _root() ? _root()->getFriendDetail() : nullptr;
    // Goes back to the friend detail page when it is on this stack, however deep, and otherwise
    // just one page.
    if (stack && detail && stack->isExists(detail.get()))
        stack->doPopToViewController(detail, true);
    else if (stack)
        stack->doPopViewControllerAnimated(true);
    PlayUtil::stop();
    PlayUtil::clearPlayTrk();
    doRemoveCellMenu();
}

std::int32_t PageBaseAlert::applyForOwnPhone(std::int32_t category)
{
    const bool set = installDefault(*_curSelTrk, category) == RingtonesManager::kDone;
    if (category == 1)
        return set ? 1 : 2;
    return set ? 3 : 4;
}

void PageBaseAlert::doSetCallRing()
{
    installAsDefault(1);
}

void PageBaseAlert::doSetMsgRing()
{
    installAsDefault(2);
}

void PageBaseAlert::doSetClRing()
{
    // The ring-back tone is set on the service's side: nothing is installed here.
    if (_curSelTrk)
        (void)isRingOnDisk(*_curSelTrk);
}

void PageBaseAlert::installAsDefault(std::int32_t category)
{
    // Silent, unlike the menu actions, which show the empty-ring alert before any question is
    // asked.
    if (!_curSelTrk)
        return;
    if (installDefault(*_curSelTrk, category) == RingtonesManager::kDone) {
        NormAlertView::initWithTitle(fnd::L("提示"),
            fnd::L("铃声设置成功！是否立即进行桌面刷新生效该条铃声？"), kTagRestartOffer,
            selfAs<NormAlertViewDelegate>(), fnd::L("否"), fnd::L("是"))
            ->show();
        return;
    }
    showLoading(false, fnd::L("铃声设置失败"), true);
    // The failure notice gets 0.4 s on screen before the install hint follows.
    performAfter("delayGotoInstallDebHome", kInstallHintDelay, [this] { delayGotoInstallDebHome(); });
    trackVelquin(ringName(*_curSelTrk), "失败");
    uploadPoint(201, 211);
}

void PageBaseAlert::restartSpringBoard()
{
    saveBeforeKillSpringBoard();
}

// --- Answers ---------------------------------------------------------------------------------------------

void PageBaseAlert::normAlertView(NormAlertView* /*alertView*/, const std::string& title, int tag)
{
    handleSettingAlert(title, tag);
}

bool PageBaseAlert::handleSettingAlert(const std::string& title, int tag)
{
    // False tells a list page that the dialog is its own to answer; true means handled, even when
    // the answer changes nothing, such as "否" to the confirmation.
    if (tag != kTagRestartOffer && tag != kTagConfirm)
        return false;
    if (title == fnd::L("是") && tag == kTagRestartOffer) {
        restartSpringBoard();
    } else if (title == fnd::L("是") && tag == kTagConfirm) {
        uploadPoint(202, 212);
        Global::trackPageview("为我/完成");
        // Categories 0 and 3 install nothing here.
        if (_curSetupCategory == 1)
            doSetCallRing();
        else if (_curSetupCategory == 2)
            doSetMsgRing();
    } else if (title == fnd::L("否") && tag == kTagRestartOffer && _curSelTrk) {
        // The ring is checked because delayCallOnSetCompleted raises this same dialog without
        // needing a selected ring.
        trackVelquin(ringName(*_curSelTrk), "成功暂不重启");
    }
    return true;
}

// --- Contact picker and ringtone maker -------------------------------------------------------------------

void PageBaseAlert::onSelContact()
{
    openRoute(false);
}

void PageBaseAlert::onSelDIY()
{
    openRoute(true);
}

void PageBaseAlert::openRoute(bool maker)
{
    if (!_curSelTrk) {
        showNoRingAlert();
        return;
    }
    if (!_isRecord && !hasText(_curSelTrk->targetFilePath()) && !isRingOnDisk(*_curSelTrk)) {
        // After the download, "2" leads back through onSelContact and "3" through onSelDIY into
        // this method, which then finds the file and goes on.
        doSomething(std::string(maker ? "3" : "2"));
        return;
    }
    _actionAfterDownload = ActionAfterDownload::None;
    maker ? PlayUtil::stopWithDIY() : PlayUtil::pause();
    hiddeLoad_anyway();
    // The page that opens reads where to return to as it is made.
    if (const std::int32_t entry = entryTypeForRoutes())
        Global::setEntryType(entry);
    if (auto* root = _root()) {
        // The maker receives the track object itself, the contact picker a JSON form of it.
        if (maker)
            root->gotoRecordView(_curSelTrk);
        else
            root->gotoContactView(_curSelTrk->toRingJson());
    }
}

// --- A result from another page --------------------------------------------------------------------------

void PageBaseAlert::showRingtoneSetResult()
{
    // Odd codes are successes and even ones failures; 0 means there is nothing to show.
    switch (Global::getRingtoneSetState()) {
    case 1:
    case 3:
        performAfter("delayCallOnSetCompleted", kResultDelay, [this] { delayCallOnSetCompleted(); });
        break;
    case 2:
    case 4:
        performAfter("delayCallOnSetFailed", kResultDelay, [this] { delayCallOnSetFailed(); });
        break;
    default:
        break;
    }
    // Cleared at once rather than in the delayed call, so a page shown again within the 0.5 s does
    // not schedule the same result twice.
    Global::setRingtoneSetState(0);
}

void PageBaseAlert::delayCallOnSetCompleted()
{
    // Uses the same tag as the offer in installAsDefault, so handleSettingAlert answers both
    // alike.
    NormAlertView::initWithTitle(fnd::L("提示"), fnd::L("铃声设置成功！是否立即进行桌面刷新生效该条铃声？"),
        kTagRestartOffer, selfAs<NormAlertViewDelegate>(), fnd::L("否"), fnd::L("是"))
        ->show();
}

void PageBaseAlert::delayCallOnSetFailed()
{
    showLoading(false, fnd::L("铃声设置失败"), true);
    performAfter("delayGotoInstallDebHome", kInstallHintDelay, [this] { delayGotoInstallDebHome(); });
}
