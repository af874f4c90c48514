// The maker's finishing and setting: the mix written to linear PCM and compressed by two converters in a row
// under a progress dialog, the name checked, the ringtone copied among the recordings and stored, and the
// sheet that sets it as the call ringtone or SMS tone, for contacts, or for the friend being edited.

#include "pages/maker/PageRingDIY.h"

#include "contacts/ContactData.h"
#include "downloads/DownList.h"
#include "downloads/DownUtil.h"
#include "maker/AudioConverter.h"
#include "maker/AudioMixer.h"
#include "maker/RingSystemKit.h"
#include "model/FileNames.h"
#include "model/Global.h"
#include "model/LocalRecordManager.h"
#include "model/TrackInfo.h"
#include "network/CMDHelper.h"
#include "network/CMDs.h"
#include "network/FileDateUtil.h"
#include "player/PlayUtil.h"
#include "ringtones/RingtoneSet.h"
#include "ringtones/RingtonesManager.h"
#include "shell/IPush.h"
#include "shell/IRootPage.h"

#include "audio/AudioSession.h"
#include "audio/Player.h"
#include "foundation/Bundle.h"
#include "foundation/Files.h"
#include "foundation/Settings.h"
#include "foundation/Strings.h"
#include "ui/Notifications.h"
#include "ui/TextField.h"

#include <algorithm>
#include <cctype>

namespace {

// The first two tags come back through Callback_onCancelUpload and the three ring tags through
// normAlertView, so kTagUpload and kTagCallRing can share the value 1 without clashing. The ring
// tags must also differ from kTagRecordAgain, because all four are cases of one switch.
constexpr int kTagCompress = 0;
constexpr int kTagUpload = 1;
constexpr int kTagCallRing = 1;
constexpr int kTagMsgRing = 2;
constexpr int kTagClRing = 3;
// How long a converter's thread waits for the main thread to show a progress value before it goes on.
constexpr double kProgressWait = 2.0;

std::string fileURL(const std::string& path)
{
    return RingSystemKit::fileURLWithPath(path);
}

// Scheme, host and port of an address, lower-cased, the port filled in; empty for what is no web address.
std::string origin(std::string_view address)
{
    const auto scheme = address.find("://");
    if (scheme == std::string_view::npos)
        return {};
    std::string out;
    // The cast to unsigned char is needed because std::tolower is undefined for the negative
    // values a plain char may hold.
    for (char c : address.substr(0, scheme))
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (out != "http" && out != "https")
        return {};
    std::string_view authority = address.substr(scheme + 3);
    // Where no path, query or fragment follows, find_first_of gives npos and substr keeps the
    // whole rest.
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // An address carrying user information before an '@' is refused, so what is left is just host
    // and optional port.
    if (authority.find('@') != std::string_view::npos || authority.empty())
        return {};
    std::string host;
    for (char c : authority)
        host += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // With the port filled in, an address that names its default port equals one that leaves it
    // out: host "ab" under https becomes "ab:443" either way.
    if (host.find(':') == std::string::npos)
        host += out == "https" ? ":443" : ":80";
    return out + "://" + host;
}

} // namespace

// What the converters' events reach on their threads: it knows the one converter the page listens to and
// hands the page only values, on the main thread. It outlives the page as long as a converter holds it.
struct PageRingDIY::ConverterRelay {
    // Weak, because the page holds the relay in m_relay; a strong pointer back would keep both
    // alive for good.
    std::weak_ptr<PageRingDIY> page;
    fnd::Mutex lock;
    // replaceConverter writes this and the two shares while converter threads may be reading them,
    // hence the lock on all three.
    std::shared_ptr<AudioConverter> current RT_GUARDED_BY(lock);
    float rawShare RT_GUARDED_BY(lock) {0};
    float compressShare RT_GUARDED_BY(lock) {0};

    std::shared_ptr<AudioConverter> currentIf(const void* sender)
    {
        // The pointer is copied under the lock and returned as an owner, so the converter stays
        // alive for the caller even if replaceConverter swaps it meanwhile. Null means the sender
        // is not the current converter, which is how late events of a replaced one are dropped.
        // The cast to ZelEvent makes both sides point to the same base part of the object before
        // they are compared.
        fnd::LockGuard guard(lock);
        return current && static_cast<const ZelEvent*>(current.get()) == sender ? current : nullptr;
    }

    // The bar: the mix-down fills its share, then the compression the rest.
    void progress(const fnd::Notification& event)
    {
        const auto converter = currentIf(event.object);
        if (!converter)
            return;
        const double full = converter->fullProgress();
        // A total of zero, or below, gives no fraction to show and would break the division.
        if (full <= 0)
            return;
        const double p = std::clamp(converter->currentProgress() / full, 0.0, 1.0);
        double value = 0;
        {
            fnd::LockGuard guard(lock);
            // With shares of 0.3 and 0.7, a half-done mix-down shows 0.5 × 0.3 = 0.15 and a
            // half-done compression 0.3 + 0.5 × 0.7 = 0.65, so one bar runs on through both
            // conversions.
            value = converter->outputFormat() == audio::format::LinearPCM ? p * rawShare
                                                                          : rawShare + p * compressShare;
        }
        // The lock is released before this wait: replaceConverter takes it as well, and holding it
        // here could stall the main thread until the wait times out. The sender travels as a bare
        // address that the page only compares and never dereferences.
        fnd::RunLoop::postToMainAndWait(
            [weak = page, sender = event.object, value] {
                if (auto p = weak.lock())
                    p->handleAudioConvertProgressValue(sender, value);
            },
            kProgressWait);
    }

    void ended(const fnd::Notification& event, bool finished)
    {
        if (!currentIf(event.object))
            return;
        // Unlike progress, the end is posted without waiting. The page compares the sender again
        // when the post runs, since the converter may have been replaced in between.
        fnd::RunLoop::postToMain([weak = page, sender = event.object, finished] {
            if (auto p = weak.lock()) {
                if (finished)
                    p->handleAudioConvertFinish(sender);
                else
                    p->handleAudioConvertError(sender);
            }
        });
    }
};

// --- Events
// --------------------------------------------------------------------------------------------------

const ZelEventList& PageRingDIY::zelGetEvents() const
{
    static const ZelEventList events;
    return events;
}

const ZelEventCallbacks& PageRingDIY::zelGetEventCallbacks() const
{
    // The operation names must match those given to setOperation in bindEvents letter for letter;
    // they are the only link between an event and its handler.
    static const ZelEventCallbacks callbacks {
        {std::string(ui::KeyboardWillShowNotification),
            ZelEcbParam::initWithSEL("handleUIKeyboardWillShowNotification:", 1)},
        {std::string(ui::KeyboardWillHideNotification),
            ZelEcbParam::initWithSEL("handleUIKeyboardWillHideNotification:", 1)},
        {EVENT_AUDIO_CONVERTER_PROGRESS, ZelEcbParam::initWithSEL("handleAudioConvertProgress:", 0)},
        {EVENT_AUDIO_CONVERTER_FINISH, ZelEcbParam::initWithSEL("handleAudioConvertFinish:", 0)},
        {EVENT_AUDIO_CONVERTER_ERROR, ZelEcbParam::initWithSEL("handleAudioConvertError:", 0)},
    };
    return callbacks;
}

void PageRingDIY::bindEvents()
{
    // The relay doubles as the mark that binding is done, so a second call changes nothing and the
    // operations keep pointing at the same relay.
    if (m_relay)
        return;
    // shared_from_this needs a page already owned by a shared_ptr, so this cannot run from the
    // constructor.
    std::weak_ptr<PageRingDIY> weak = std::static_pointer_cast<PageRingDIY>(shared_from_this());
    m_relay = std::make_shared<ConverterRelay>();
    m_relay->page = weak;
    setOperation("handleUIKeyboardWillShowNotification:", [weak](const fnd::Notification& n) {
        if (auto page = weak.lock())
            page->handleUIKeyboardWillShowNotification(n);
    });
    setOperation("handleUIKeyboardWillHideNotification:", [weak](const fnd::Notification& n) {
        if (auto page = weak.lock())
            page->handleUIKeyboardWillHideNotification(n);
    });
    // The converter's thread never touches the page itself.
    const auto relay = m_relay;
    // These three operations hold the relay strongly and the page not at all: an event that
    // arrives after the page is gone finds the relay alive, and its weak pointer then fails to
    // lock.
    setOperation("handleAudioConvertProgress:", [relay](const fnd::Notification& n) { relay->progress(n); });
    setOperation("handleAudioConvertFinish:", [relay](const fnd::Notification& n) { relay->ended(n, true); });
    setOperation("handleAudioConvertError:", [relay](const fnd::Notification& n) { relay->ended(n, false); });
}

void PageRingDIY::replaceConverter(std::shared_ptr<AudioConverter> converter)
{
    if (m_audioConverter) {
        // The old one is no longer heard before the new one speaks; a stop request of a finished converter
        // does nothing.
        zelNoWatchEventObj(*m_audioConverter);
        m_audioConverter->stopConvert();
    }
    // The relay learns of the new converter before it is watched and started, so even its first
    // event passes currentIf. The shares are copied at the same moment, so the converter's thread
    // need not read the page's fields.
    if (m_relay) {
        fnd::LockGuard guard(m_relay->lock);
        m_relay->current = converter;
        m_relay->rawShare = progressRawRate;
        m_relay->compressShare = progressCompressRate;
    }
    m_audioConverter = std::move(converter);
    // A null converter is how the handlers end a run: nothing is watched, and the relay drops
    // whatever still arrives.
    if (m_audioConverter)
        zelWatchEventObj(*m_audioConverter);
}

std::string PageRingDIY::rawFile()
{
    return RingSystemKit::cachePathWithDirectory(kTmpRecordFolder, kRawRecordFile);
}

// --- The finish button
// -----------------------------------------------------------------------------------------

void PageRingDIY::btnBottomRight_Click(ui::Control*)
{
    // 1. Everything stops; a running piece is kept.
    textFieldInputRingName->resignFirstResponder();
    hiddenRecordTips();
    resetAVPlayer();
    // Recording has to end before the name check and the conversion, because the mix is built from
    // the recorded pieces as they stand after this point.
    stopRecordSync();
    blockingWait(kRecordStartWait);
    // 2. A name first.
    if (fnd::trimWhitespaceAndNewlines(textFieldInputRingName->text()).empty()) {
        textFieldInputRingName->becomeFirstResponder();
        showLoading(false, fnd::L("文件名不能为空"), true);
        return;
    }
    // 3. Not converted yet: the two conversions; their handlers go on.
    if (!m_isFinished) {
        startMixDown();
        return;
    }
    // 4. Converted before (a name refused, a copy failed): the name and the copy again.
    nameAndStore();
}

void PageRingDIY::startMixDown()
{
    // The dialog carries both the progress bar and the cancel, which returns to
    // Callback_onCancelUpload with kTagCompress.
    _compressAlert = UploadAlertView::initWithTitle(
        fnd::L("正在压缩DIY铃声"), kTagCompress, selfAs<UploadAlertViewDelegate>());
    _compressAlert->show();
    setAudioSessionCategory(audio::sessionCategory::AudioProcessing);
    blockingWait(kRecordStartWait);
    m_audioMixer = audioMixer();
    // This is the first of two runs. Its output format, linear PCM, is what both the progress bar
    // and the finish handler use to tell it from the second.
    replaceConverter(AudioConverter::initWithAVPlayerItem(
        m_audioMixer->avPlayerItem(), audio::format::LinearPCM, fileURL(rawFile())));
    m_audioConverter->startConvertAsync();
}

void PageRingDIY::handleAudioConvertProgressValue(const void* sender, double value)
{
    // After a cancel the dialog is already gone, and after a replacement the sender no longer
    // matches; a value still on its way is ignored in both cases.
    if (_compressAlert && m_audioConverter && static_cast<const ZelEvent*>(m_audioConverter.get()) == sender)
        _compressAlert->setProValue(value);
}

void PageRingDIY::handleAudioConvertFinish(const void* sender)
{
    if (!m_audioConverter || static_cast<const ZelEvent*>(m_audioConverter.get()) != sender)
        return;
    Global::trackEvent("DIY", "成功", "完成");
    if (m_audioConverter->outputFormat() == audio::format::LinearPCM) {
        // The mix-down is done: it is compressed next.
        replaceConverter(AudioConverter::initWithSourceURL(
            fileURL(rawFile()), m_comperessedMediaType, fileURL(m_comperessedFilePath)));
        m_audioConverter->startConvertAsync();
        return;
    }
    // The temporary recordings are cleared only now, since the compression was still reading the
    // raw mix from that folder.
    RingSystemKit::resetTmpRecordCache();
    setPlayerItem(audio::PlayerItem::playerItemWithURL(fileURL(m_comperessedFilePath)));
    // From here on, another press of the finish button skips both conversions and goes straight to
    // the name and the copy.
    m_isFinished = true;
    replaceConverter(nullptr);
    setAudioSessionCategory(audio::sessionCategory::MediaPlayback);
    // The member is emptied and the delegate cleared before dismissal, so closing the dialog
    // cannot come back as a cancel by the user.
    if (auto alert = std::exchange(_compressAlert, nullptr)) {
        alert->setDelegate({});
        alert->dismissAnimated(false);
    }
    // On success the sheet is open, and actionSheet enters phase 4 once it is answered; only a
    // failure has to do so here.
    if (!nameAndStore())
        enterPhase(4);
}

void PageRingDIY::handleAudioConvertError(const void* sender)
{
    if (!m_audioConverter || static_cast<const ZelEvent*>(m_audioConverter.get()) != sender)
        return;
    // A compression that stopped half way leaves an incomplete file, which must not be taken for a
    // finished ringtone.
    if (fnd::files::exists(m_comperessedFilePath))
        fnd::files::remove(m_comperessedFilePath);
    replaceConverter(nullptr);
    setAudioSessionCategory(audio::sessionCategory::MediaPlayback);
    // A failure the user did not ask for is told, and the dialog does not wait for a cancel.
    if (auto alert = std::exchange(_compressAlert, nullptr)) {
        // A dialog still held here means that the user did not cancel: Callback_onCancelUpload
        // drops it before stopping the converter. After a cancel this block is skipped, so no
        // error is shown and phase 4 is not entered twice.
        alert->setDelegate({});
        alert->dismissAnimated(false);
        showLoading(false, fnd::L("铃声生成失败"), true);
        enterPhase(4);
    }
}

void PageRingDIY::Callback_onCancelUpload(UploadAlertView*, const std::string&, int tag)
{
    if (tag == kTagCompress) {
        // The dialog is let go before stopConvert, because handleAudioConvertError reads its
        // absence as a cancel by the user.
        if (_compressAlert)
            _compressAlert->setDelegate({});
        _compressAlert.reset();
        // It ends with its error event, which deletes what it left.
        if (m_audioConverter)
            m_audioConverter->stopConvert();
        enterPhase(4);
    } else if (tag == kTagUpload) {
        _uploadAlert.reset();
        if (_cmdUploadRing)
            _cmdUploadRing->cancelConnect();
        _cmdUploadRing.reset();
    }
}

bool PageRingDIY::nameAndStore()
{
    // Once a name is accepted it is kept, so a retry after a failed copy skips the checks and
    // copies again under the same name.
    if (!_curRecordCustomName) {
        const std::string name = fnd::trimWhitespaceAndNewlines(textFieldInputRingName->text());
        if (name.empty()) {
            textFieldInputRingName->becomeFirstResponder();
            showLoading(false, fnd::L("文件名不能为空"), true);
            return false;
        }
        if (isRecordingNameTaken(name)) {
            showNormAlert(fnd::L("提示"), fnd::format(fnd::L("名称为'%@'的文件已存在，请更换"), name));
            return false;
        }
        // The field is locked together with storing the name, so the text on screen and the name
        // used for the file cannot drift apart.
        textFieldInputRingName->setEnabled(false);
        _curRecordCustomName = name;
    }
    const auto copied = DownUtil::instance().doMoveRecordFile(m_comperessedFilePath, *_curRecordCustomName);
    // Both no result and an empty path count as a failed copy. The compressed file and
    // m_isFinished are left as they are, so the finish button can try again.
    if (!copied || copied->empty()) {
        showNormAlert(fnd::L("提示"), fnd::L("压缩后的文件移动失败"));
        return false;
    }
    m_targetPath = *copied;
    // The track is filled from m_targetPath and must exist before the sheet opens, since the
    // sheet's choices work on _curRecordTrk.
    doFillRecordTrack();
    finishProcess();
    return true;
}

bool PageRingDIY::isRecordingNameTaken(const std::string& name)
{
    if (LocalRecordManager::isExistsDIYTrkName(name))
        return true;
    // Two names can make one file name ("a/b" and "a_b"): the copy would replace the other recording.
    const std::string file = DownUtil::getDocumentFile() + "/Record/" + FileNames::recordFileName(name);
    const auto& list = LocalRecordManager::getDIYList();
    // A track without a stored path compares unequal to the file name and so never blocks a name.
    return std::any_of(list.begin(), list.end(), [&](const auto& t) { return t->targetFilePath() == file; });
}

void PageRingDIY::doFillRecordTrack()
{
    // While a track is held, pressing finish again reopens the sheet without adding a second entry
    // to the list.
    if (_curRecordTrk)
        return;
    auto track = std::make_shared<TrackInfo>();
    track->setTrkName(_curRecordCustomName);
    track->setTrkRecordID(Global::getCurrentTimeStr());
    track->setM4rplaytime(_trk->m4rplaytime());
    track->setTargetFilePath(m_targetPath);
    // The size is kept as text in whole kilobytes, rounded down: 1500000 bytes become "1464", and
    // a file under 1024 bytes becomes "0".
    track->setRingm4rsize(
        fnd::format("%lld", static_cast<long long>(FileDateUtil::getFileSizeWithPath(m_targetPath) / 1024)));
    // Track ID, picture and ring type are taken over from the background ringtone, so recordings
    // made over the same tone share them; trkRecordID, set from the current time, is the
    // recording's own.
    track->setTrkID(_trk->trkID());
    track->setTrkPicAddress(_trk->trkPicAddress());
    track->setRingType(_trk->ringType());
    // The track joins the list first, because the save that follows is what puts the list on disk.
    LocalRecordManager::doAddTrkDIY(track);
    LocalRecordManager::saveDIYToDisk();
    _curRecordTrk = std::move(track);
}

// --- The sheet and the settings
// --------------------------------------------------------------------------------

void PageRingDIY::finishProcess()
{
    std::vector<std::string> buttons;
    // The button titles double as the keys that actionSheet compares, so a text changed here must
    // be changed there too.
    if (Global::isEditRingtoneState()) {
        buttons = {fnd::L("确认更换")};
    } else {
        Global::trackPageview("高级Diy设置/设置选择");
        buttons = {fnd::L("设为电话铃声"), fnd::L("联系人铃声")};
    }
    _proSheet = ZELActionSheet::initWithTitle(
        std::nullopt, selfAs<ZELActionSheetDelegate>(), fnd::L("取消"), std::move(buttons));
    _proSheet->show();
}

void PageRingDIY::actionSheet(ZELActionSheet*, const std::string& title)
{
    _proSheet.reset();
    // Phase 4 is entered whatever was chosen; a title that matches none of the three, such as the
    // cancel button's, does nothing more.
    enterPhase(4);
    if (title == fnd::L("确认更换")) {
        doSomething(std::string("diy1"));
    } else if (title == fnd::L("设为电话铃声")) {
        Global::trackPageview("高级Diy设置/设置选择/为我");
        doSomething(std::string("diy2"));
    } else if (title == fnd::L("联系人铃声")) {
        Global::trackPageview("高级Diy设置/设置选择/为TA人");
        // The contact view gets the recording as ring JSON and takes over from there. The status
        // bar and the caches are put in order even when there is no root page to go to.
        if (auto* root = _root(); root && _curRecordTrk)
            root->gotoContactView(_curRecordTrk->toRingJson());
        restoreStatusBar();
        clearRecordCaches();
    }
}

void PageRingDIY::doSomething(const PageObject& object)
{
    // Only strings that begin with "diy" belong to this page; everything else goes to the base
    // class. "diy1" replaces the tone being edited, "diy2" asks before setting a default.
    const auto* text = std::get_if<std::string>(&object);
    if (!text || !text->starts_with("diy")) {
        PageBase::doSomething(object);
        return;
    }
    if (*text == "diy1") {
        doChangeRingtone();
        return;
    }
    if (*text != "diy2" || !_curRecordTrk)
        return;
    const std::string name = _curRecordTrk->trkName().value_or("");
    std::string message;
    int tag = 0;
    // _sc selects the kind of tone: 1 for calls, 2 for SMS, 3 for the ring-back tone. The tag
    // carries that choice to normAlertView, and any other value ends without a question.
    switch (_sc) {
    case 1:
        message = fnd::format(fnd::L("是否将'%@'设置为您的默认%@?"), name, fnd::L("来电铃声"));
        tag = kTagCallRing;
        break;
    case 2:
        message = fnd::format(fnd::L("是否将'%@'设置为您的默认%@?"), name, fnd::L("短信铃声"));
        tag = kTagMsgRing;
        break;
    case 3:
        message = fnd::format(fnd::L("是否将'%@'设置为您的彩铃?"), name);
        tag = kTagClRing;
        break;
    default:
        return;
    }
    NormAlertView::initWithTitle(
        fnd::L("提示"), message, tag, selfAs<NormAlertViewDelegate>(), fnd::L("否"), fnd::L("是"))
        ->show();
}

void PageRingDIY::normAlertView(NormAlertView*, const std::string& title, int tag)
{
    // Every question of this page is a yes-or-no one, so anything but yes leaves the state as it
    // was.
    if (title != fnd::L("是"))
        return;
    switch (tag) {
    case kTagCallRing:
        doSetCallRing();
        break;
    case kTagMsgRing:
        doSetMsgRing();
        break;
    case kTagClRing:
        doSetClRing();
        break;
    case kTagRecordAgain:
        textFieldInputRingName->setText(defaultName());
        textFieldInputRingName->resignFirstResponder();
        enterPhase(0);
        break;
    default:
        break;
    }
}

int PageRingDIY::installRecording(bool call) const
{
    // Callers must have checked that the track and its file path exist, as both are dereferenced
    // here without a test.
    const auto& t = *_curRecordTrk;
    // The default changes only once the ring is in the library: else an older tone would be made default.
    int result = RingtonesManager::setAsRingtone(
        *t.targetFilePath(), t.trkID(), t.trkRecordID(), t.trkName().value_or(""));
    if (result == RingtonesManager::kDone)
        result = call ? RingtonesManager::setDefaultRingtone() : RingtonesManager::setDefaultRingtoneOnMsg();
    return result;
}

void PageRingDIY::setAsDefault(bool call)
{
    if (!_curRecordTrk || !_curRecordTrk->targetFilePath())
        return;
    if (installRecording(call) != RingtonesManager::kDone) {
        showLoading(false, fnd::L("铃声设置失败"), true);
        // The message gets 0.4 seconds on screen before the page moves on. The track is kept, so
        // the sheet's choices still have something to work on.
        performAfter("delayGotoInstallDebHome", 0.4, [this] { delayGotoInstallDebHome(); });
        return;
    }
    // The states used here and in doChangeRingtone are 1 and 2 for a call tone set or failed, 3
    // and 4 for an SMS tone set or failed.
    Global::setRingtoneSetState(call ? 1 : 3);
    clearRecordCaches();
    _curRecordTrk.reset();
    auto* root = _root();
    const std::int32_t entry = Global::getEntryType();
    // Entry type 2 leads back to the ring list and 1 to the library's home; with any other type,
    // or no root page, the maker stays open.
    if (!root || (entry != 1 && entry != 2))
        return;
    restoreStatusBar();
    if (entry == 2)
        root->gotoRingList();
    else
        root->popToLibHome();
}

void PageRingDIY::doSetCallRing()
{
    setAsDefault(true);
}

void PageRingDIY::doSetMsgRing()
{
    setAsDefault(false);
}

void PageRingDIY::doChangeRingtone()
{
    // Only call and SMS tones can be exchanged for a friend; a ring-back tone (3) ends here.
    if (_sc != 1 && _sc != 2)
        return;
    const bool call = _sc == 1;
    bool done = false;
    // A selected record ID of -1 stands for no contact, and the recording then becomes the phone's
    // default tone instead.
    if (Global::getSelRecoID() != -1) {
        // A person with no contact (a template, or a contact gone meanwhile) cannot be given a tone.
        if (auto contact = ContactData::getContactWithRecoID(Global::getSelRecoID());
            contact && _curRecordTrk) {
            const RingtoneSet::Contacts contacts {contact};
            done = call ? RingtoneSet::shared()->doSetRingtone(contacts, _curRecordTrk, true)
                        : RingtoneSet::shared()->doSetMessagetone(contacts, _curRecordTrk, true);
        }
        // The outcome is left in Global as a state, and the page goes back to the friend after a
        // failure as well, showing no message itself.
        Global::setRingtoneSetState(call ? (done ? 1 : 2) : (done ? 3 : 4));
        popBackToFriendDetail();
    } else {
        done = _curRecordTrk && _curRecordTrk->targetFilePath()
            && installRecording(call) == RingtonesManager::kDone;
        Global::setRingtoneSetState(call ? (done ? 1 : 2) : (done ? 3 : 4));
        popBackToFriendDetail();
        PlayUtil::stop();
        PlayUtil::clearPlayTrk();
    }
    DownList::instance()->clearAllDownTrks();
    clearAll();
}

void PageRingDIY::popBackToFriendDetail()
{
    // The status bar is restored first, so that happens even when no root page or navigation stack
    // is found.
    restoreStatusBar();
    auto* root = _root();
    auto stack = _push();
    if (!root || !stack)
        return;
    if (auto detail = root->getFriendDetail())
        stack->doPopToViewController(detail, true);
}

// --- The ring-back upload (no button leads here)
// -----------------------------------------------------------------

void PageRingDIY::CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd)
{
    if (cmd == "record_point_upload") {
        PageBase::CMDCallback(helper, data, cmd);
        return;
    }
    // A reply without data shows nothing and goes straight to the release of the connection below.
    if (!data.isNull()) {
        const std::int32_t code = data["code"].intValue();
        if (cmd == "upload_userring") {
            if (auto alert = std::exchange(_uploadAlert, nullptr))
                alert->dismissAnimated(true);
            if (code == 1)
                showNormAlert(fnd::L("提示"), fnd::L("上传成功，审核通过后即可设为彩铃"), fnd::L("确认"));
            else
                showLoading(false, fnd::L("铃音上传失败"), true);
        } else if (cmd == "get_uploadurl") {
            const fnd::Value& reply = data["data"];
            const std::string url = reply["url"].stringValue();
            // The recording goes only to the service this application is set up with.
            const std::string service = origin(fnd::Settings::shared().string("ServiceAddress"));
            // The test for an empty service matters because origin returns an empty string for
            // whatever it refuses: two unusable addresses would otherwise count as equal.
            if (code == 1 && !service.empty() && origin(url) == service) {
                // An upload still running is cancelled first, so the progress dialog belongs to a
                // single transfer.
                if (_cmdUploadRing)
                    _cmdUploadRing->cancelConnect();
                _cmdUploadRing = CMDs::CMD_do_upload(selfAs<CMDDelegate>(), url,
                    reply["signature"].stringValue(), reply["policy"].stringValue(), m_targetPath);
                _uploadAlert = UploadAlertView::initWithTitle(
                    fnd::L("正在上传DIY铃音"), kTagUpload, selfAs<UploadAlertViewDelegate>());
                _uploadAlert->show();
            } else {
                showLoading(false, fnd::L("上传失败,请稍后再试"), true);
            }
        }
    }
    if (cmd == "get_uploadurl")
        _cmdGetUploadUrl.reset();
    else if (cmd == "do_upload")
        _cmdUploadRing.reset();
    if (helper)
        helper->cancelConnect();
}

void PageRingDIY::CMDCallback_upload(
    const std::string& service, std::int32_t sendBytes, std::int32_t totalBytes)
{
    // Without the cast the division would be between integers and give 0 until the very end: 256
    // of 1024 bytes must show as 0.25. A total of zero is skipped.
    if (service == "upload_userring" && _uploadAlert && totalBytes > 0)
        _uploadAlert->setProValue(static_cast<double>(sendBytes) / totalBytes);
}
