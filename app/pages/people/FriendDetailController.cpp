/*
 * Shows one person's call tone and SMS tone, with picture and phone numbers, and lets the user
 * play, change or restore them. bindData chooses what to show from a template or a contact and
 * puts the person's record id into Global, where fillTones and restoreDefault read it; -1 there
 * stands for the user's own default tones. Changing a tone goes through an action sheet, which
 * leaves the tone kind in Global before opening a library page. When this page appears again,
 * viewDidAppear reports the outcome kept in Global and clears that hand-over. An address-book
 * change binds the page anew or leaves it.
 */
#include "pages/people/FriendDetailController.h"

#include "contacts/ABContact.h"
#include "contacts/ContactData.h"
#include "model/Global.h"
#include "model/LocalRecordManager.h"
#include "model/TemplateInfo.h"
#include "model/UserInfo.h"
#include "player/PlayUtil.h"
#include "ringtones/RingtoneRecord.h"
#include "ringtones/RingtoneSet.h"
#include "ringtones/RingtonesManager.h"
#include "shell/IPush.h"
#include "shell/IRootPage.h"

#include "foundation/Bundle.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/ScrollView.h"

#include <algorithm>

namespace {

constexpr double kDetailTop = 50;
constexpr double kPageHeight = 460;
// The tone rows need this much of the page below the phone area.
constexpr double kToneAreaMinimum = 110;
constexpr double kPhoneAnimation = 0.5;
// One normAlertView handler answers the alerts, so each kind needs a tag of its own.
constexpr int kTagRestartOffer = 0;
constexpr int kTagRestore = 7;

std::shared_ptr<ui::Label> makeLabel(ui::Rect frame, ui::Font font, ui::Color colour)
{
    auto label = ui::Label::create(frame);
    label->setFont(std::move(font));
    label->setTextColor(std::move(colour));
    label->setBackgroundColor(ui::Color::clear());
    return label;
}

std::shared_ptr<ui::Label> phoneLine(double y, const std::string& text)
{
    auto label = makeLabel({89, y, 200, 12}, ui::Font::system(12), ui::Color::black());
    label->setHighlightedTextColor(ui::Color::black());
    label->setText(text);
    return label;
}

// An absent text and an empty one count the same, which callers rely on before they dereference.
bool hasText(const std::optional<std::string>& text)
{
    return text && !text->empty();
}

} // namespace

FriendDetailController::FriendDetailController() = default;

FriendDetailController::~FriendDetailController()
{
    // The timer and the request are stopped here so that neither goes on working for a page that
    // is gone.
    if (m_compressTimer)
        m_compressTimer->invalidate();
    if (_cmdSetUserInfo)
        _cmdSetUserInfo->cancelConnect();
}

std::shared_ptr<FriendDetailController> FriendDetailController::self()
{
    // shared_from_this needs the page to be held by a shared_ptr already, so this cannot be used
    // in the constructor; the interface is built later for that reason too.
    return std::static_pointer_cast<FriendDetailController>(shared_from_this());
}

// --- Interface -------------------------------------------------------------------------------------------

std::shared_ptr<ui::View> FriendDetailController::buildInterface()
{
    auto root = ui::View::create({0, 0, 320, 460});
    auto me = self();

    detailView = ui::View::create({0, kDetailTop, 320, 114});
    detailView->setBackgroundColor(ui::Color::clear());
    detailView->setClipsToBounds(true);
    lineBgView = ui::ImageView::create({0, 0, 320, 104});
    if (auto card = ui::Image::named("friend_line_bg.png"))
        lineBgView->setImage(card->stretchable(10, 10));
    detailView->addSubview(lineBgView);
    imgIcon = ui::ImageView::create({16, 12, 62, 62});
    detailView->addSubview(imgIcon);
    lblName = makeLabel({6, 80, 82, 16}, ui::Font::boldSystem(13), ui::Color::white(0.15));
    lblName->setTextAlignment(ui::TextAlignment::Center);
    detailView->addSubview(lblName);
    root->addSubview(detailView);

    // Starts where the phone area ends, 50 + 114 = 164, and fills the rest of the page, 460 - 164
    // = 296. telInfo recomputes both when the phone area changes height.
    scrollBody = ui::ScrollView::create({0, 164, 320, 296});
    scrollBody->setBackgroundColor(ui::Color::clear());
    auto rows = ui::ImageView::create({0, 4, 320, 100});
    if (auto card = ui::Image::named("friend_line_bg.png"))
        rows->setImage(card->stretchable(10, 10));
    scrollBody->addSubview(rows);
    // Builds one tone row at height y and stores its views in the members passed by reference.
    // Play and set button share the tag, 0 for the call tone and 1 for the SMS tone, and
    // onPlayClick and onSetClick tell the rows apart by nothing else.
    auto toneRow = [&](double y, std::shared_ptr<ui::Label>& title, std::shared_ptr<ui::Label>& name,
                       std::shared_ptr<ui::Button>& play, std::shared_ptr<ui::Button>& set, int tag) {
        title = makeLabel({20, y + 5, 62, 20}, ui::Font::boldSystem(15), ui::Color::white(0.2));
        scrollBody->addSubview(title);
        name = makeLabel({82, y + 5, 140, 20}, ui::Font::system(14), ui::Color::white(0.3));
        scrollBody->addSubview(name);
        play = ui::Button::create({224, y, 30, 30});
        play->setBackgroundImage(ui::Image::named("friend_btn_play.png"));
        play->setBackgroundImage(ui::Image::named("friend_btn_stop.png"), ui::ControlState::Selected);
        play->setTag(tag);
        play->addTarget(me, &FriendDetailController::onPlayClick, ui::ControlEvent::TouchUpInside);
        scrollBody->addSubview(play);
        set = ui::Button::create({260, y, 48, 30});
        set->setBackgroundImage(ui::Image::named("friend_btn_set.png"));
        set->setBackgroundImage(ui::Image::named("friend_btn_set_cl.png"), ui::ControlState::Highlighted);
        set->setTitleColor(ui::Color::whiteColor());
        set->setTitleColor(ui::Color::white(0.8), ui::ControlState::Disabled);
        set->titleLabel()->setFont(ui::Font::boldSystem(13));
        set->setTag(tag);
        set->addTarget(me, &FriendDetailController::onSetClick, ui::ControlEvent::TouchUpInside);
        scrollBody->addSubview(set);
    };
    toneRow(16, lblRingTitle, lblRing, btnRingPlay, btnRing, 0);
    toneRow(60, lblMsgTitle, lblMsg, btnMsgPlay, btnMsg, 1);
    root->addSubview(scrollBody);

    root->addSubview(makeTopBar(""));
    // Over the picture's corner, drawn above the rest.
    btnEdit = ui::Button::create({54, 98, 28, 28});
    btnEdit->setBackgroundImage(ui::Image::named("friend_btn_edit.png"));
    btnEdit->addTarget(me, &FriendDetailController::onEditClick, ui::ControlEvent::TouchUpInside);
    root->addSubview(btnEdit);
    return root;
}

void FriendDetailController::viewDidLoad()
{
    PageBase::viewDidLoad();
    imgIcon->layer().setCornerRadius(10);
    imgIcon->setClipsToBounds(true);
    lblRingTitle->setText(fnd::L("振铃:"));
    lblMsgTitle->setText(fnd::L("短信铃:"));
    for (const auto& button : {btnRing, btnMsg})
        for (auto state : {ui::ControlState::Normal, ui::ControlState::Highlighted})
            button->setTitle(fnd::L("设置"), state);
}

void FriendDetailController::setTitle(const std::string& title)
{
    lblTopTitle->setText(title);
}

void FriendDetailController::showPicture(const std::shared_ptr<ui::Image>& picture)
{
    imgIcon->setImage(picture);
}

bool FriendDetailController::showsMe() const
{
    // Template id -1 marks the user's own entry, whose tones are the defaults for everybody
    // without a tone of their own.
    return _templateInfo && _templateInfo->tid() == -1;
}

// --- Binding ---------------------------------------------------------------------------------------------

void FriendDetailController::bindData(
    const std::shared_ptr<ABContact>& contact, const std::shared_ptr<TemplateInfo>& templ)
{
    // Asking for the view first makes sure the labels and buttons written below exist, even when
    // the page is bound before it is shown.
    view();
    // The id addressUpdate will look for: the contact's if it is not 0, otherwise the template's,
    // otherwise 0. A contact with id 0 and a template linked to 12 give 12.
    updateAddressID
        = contact && contact->recordID() != 0 ? contact->recordID() : (templ ? templ->recordID() : 0);
    _contact = contact;
    // Must be set before any telInfo call below, because telInfo asks showsMe, which reads the
    // template, when there is no number to show.
    _templateInfo = templ;

    // A template wins over a contact when both are given, as happens after an address-book change.
    // It is then the user's own entry, a template linked to a contact (record id 1 or more), or
    // one not linked yet.
    if (templ) {
        Global::trackPageview("好友管理/系统模板");
        if (templ->tid() == -1) {
            lblName->setText(templ->displayName().value_or(""));
            if (!templ->smallImg())
                templ->setSmallImg(ui::Image::named(templ->iconPath().value_or("")));
            showPicture(templ->smallImg());
            Global::setSelRecoID(-1);
            telInfo(nullptr);
            setTitle(fnd::L("我的默认铃声设置"));
            // The user's own picture, when there is one, replaces the template icon just shown.
            if (const auto user = Global::getUserInfo(); user && user->IMG())
                showPicture(user->IMG());
        } else if (templ->recordID() >= 1) {
            Global::setSelRecoID(templ->recordID());
            // The linked contact may not be found any more. Then the template's own name and icon
            // are used and the phone area gets no number.
            const auto linked = LocalRecordManager::getContactWithRecID(templ->recordID());
            if (linked && !linked->smallImg())
                if (auto picture = linked->image())
                    linked->setSmallImg(std::move(picture));
            // Set at every binding, unlike in the other two branches, so that the template takes
            // over the picture of the contact it is linked to now.
            templ->setSmallImg(linked && linked->smallImg()
                    ? linked->smallImg()
                    : ui::Image::named(templ->iconPath().value_or("")));
            showPicture(templ->smallImg());
            const std::string name = linked ? linked->contactName() : templ->displayName().value_or("");
            lblName->setText(name);
            setTitle(name);
            telInfo(linked && linked->recordID() >= 1 ? linked : nullptr);
            onEnable();
        } else {
            lblName->setText(templ->displayName().value_or(""));
            setTitle(templ->displayName().value_or(""));
            if (!templ->smallImg())
                templ->setSmallImg(ui::Image::named(templ->iconPath().value_or("")));
            showPicture(templ->smallImg());
            // Record id 0 makes fillTones leave both tone rows empty. With nobody to set tones
            // for, the page goes straight to what the edit button does.
            Global::setSelRecoID(0);
            onEditClick(nullptr);
        }
    } else if (contact) {
        Global::trackPageview("好友管理/好友联系人");
        Global::setSelRecoID(contact->recordID());
        lblName->setText(contact->contactName());
        setTitle(contact->contactName());
        showPicture(contact->smallImg() ? contact->smallImg() : ui::Image::named("default_pic_p.png"));
        telInfo(contact->recordID() >= 1 ? contact : nullptr);
    }

    // The order matters: fillTones reads the record id chosen above and may switch the tone
    // buttons off, and applyEnableRule then has the last word on what can be tapped.
    bothNotPlaying();
    fillTones();
    applyEnableRule();
}

void FriendDetailController::applyEnableRule()
{
    // An unlinked template has no person to give a tone to, so its four tone buttons stay off.
    // onDisable also blocks the edit button and the scroll view, which are given back at once,
    // since editing is the way to link a contact.
    if (_templateInfo && _templateInfo->recordID() < 1 && _templateInfo->tid() != -1) {
        onDisable();
        btnEdit->setEnabled(true);
        scrollBody->setUserInteractionEnabled(true);
    } else {
        onEnable();
    }
}

void FriendDetailController::fillTones()
{
    const std::int32_t person = Global::getSelRecoID();
    std::shared_ptr<RingtoneRecord> call;
    std::shared_ptr<RingtoneRecord> sms;
    // The default tones come from RingtonesManager, a person's own from RingtoneSet. Any other id
    // below 1 means nobody is chosen, and the rows are emptied.
    if (person == -1) {
        call = RingtonesManager::defaultRingtone();
        sms = RingtonesManager::defaultRingtoneOnMsg();
    } else if (person < 1) {
        telInfo(nullptr);
        emptyTones();
        return;
    } else {
        auto store = RingtoneSet::shared();
        call = store->ringRecordWithRecoID(person);
        sms = store->msgRecordWithRecoID(person);
    }
    lblRing->setText(call ? call->displayName() : std::string());
    setTelRingPath(call ? call->ringtonePath() : std::nullopt);
    // No record counts as a system tone. The flag decides whether onSetClick offers to restore the
    // default.
    _isSysTeltone = !call || call->isSysTone();
    lblMsg->setText(sms ? sms->displayName() : std::string());
    setMsgRingPath(sms ? sms->ringtonePath() : std::nullopt);
    _isSysMsgtone = !sms || sms->isSysTone();
}

void FriendDetailController::emptyTones()
{
    lblRing->setText("");
    lblMsg->setText("");
    for (const auto& button : {btnRing, btnMsg, btnRingPlay, btnMsgPlay})
        button->setEnabled(false);
    setTelRingPath(std::nullopt);
    setMsgRingPath(std::nullopt);
}

// --- Phone area ------------------------------------------------------------------------------------------

void FriendDetailController::telInfo(const std::shared_ptr<ABContact>& contact)
{
    view();
    // Phone lines are recognised only by being labels other than lblName, so any further label put
    // straight into detailView would vanish here. They are collected first, so the subviews are
    // not changed while being walked.
    std::vector<std::shared_ptr<ui::View>> gone;
    for (const auto& subview : detailView->subviews())
        if (std::dynamic_pointer_cast<ui::Label>(subview) && subview != lblName)
            gone.push_back(subview);
    for (const auto& subview : gone)
        subview->removeFromSuperview();

    const fnd::Array phones = contact ? contact->phoneArray() : fnd::Array {};
    const fnd::Array labels = contact ? contact->phoneLabels() : fnd::Array {};
    const std::size_t n = phones.size();
    double height = 114;
    if (n >= 1) {
        // A single number sits at 36; several start at 16 and follow every 22 points, so three lie
        // at 16, 38 and 60.
        const double b = n == 1 ? 36 : 16;
        for (std::size_t i = 0; i < n; ++i) {
            // There may be fewer labels than numbers; the missing ones are looked up with an empty
            // value instead of reading past the end.
            const fnd::Value label = i < labels.size() ? labels[i] : fnd::Value();
            const std::string shown = fnd::L(ContactData::getPhoneLabelName(label.textValue()).value_or(""));
            detailView->addSubview(phoneLine(b + 22.0 * static_cast<double>(i),
                fnd::format(fnd::L("%@：%@"), shown, phones[i].stringValue())));
        }
        // Four lines end at 16 + 66 + 12 = 94 and fit the usual 114. The fifth ends at 116, so the
        // area grows to 34 + 100 = 134.
        if (n >= 5)
            height = 34 + 20.0 * static_cast<double>(n);
    } else {
        std::string text;
        // The user's own entry shows the nickname, or else the user name, or an empty line when
        // neither is known. Anybody else without a number gets the bare label for a mobile phone.
        if (showsMe()) {
            if (const auto user = Global::getUserInfo()) {
                if (hasText(user->nickname()))
                    text = *user->nickname();
                else if (hasText(user->username()))
                    text = *user->username();
            }
        } else {
            text = fnd::format(fnd::L("%@："), fnd::L("手机"));
        }
        detailView->addSubview(phoneLine(36, text));
    }
    // Many numbers fill the area only as far as the tone rows leave room; the rest is clipped.
    height = std::min(height, kPageHeight - kDetailTop - kToneAreaMinimum);
    // The limit is 460 - 50 - 110 = 300. Thirteen numbers need 294 and still fit; fourteen would
    // need 314 and are cut to 300. The tone rows then start at 350 and keep 110 points.
    ui::animate(kPhoneAnimation, [&] {
        detailView->setFrame({0, kDetailTop, 320, height});
        lineBgView->setFrame({0, 0, 320, height - 10});
        const double bottom = kDetailTop + height;
        scrollBody->setFrame({0, bottom, 320, kPageHeight - bottom});
        double content = 0;
        for (const auto& subview : scrollBody->subviews())
            content = std::max(content, subview->frame().maxY());
        // One point more than the visible height keeps the tone area scrollable even when its rows
        // fit.
        scrollBody->setContentSize({320, std::max(content, kPageHeight - bottom) + 1});
    });
    btnEdit->layer().setZPosition(100);
}

// --- Showing and leaving ---------------------------------------------------------------------------------

void FriendDetailController::viewDidAppear(bool animated)
{
    PageBase::viewDidAppear(animated);
    applyEnableRule();
    // States 1 and 3 mean the tone was set, 2 and 4 that it failed. Each is put back to 0 when
    // handled, or the same message would come up at the next appearance.
    switch (Global::getRingtoneSetState()) {
    case 1:
    case 3:
        NormAlertView::initWithTitle(fnd::L("提示"),
            fnd::L("铃声设置成功！是否立即进行桌面刷新生效该条铃声？"), kTagRestartOffer,
            selfAs<NormAlertViewDelegate>(), fnd::L("否"), fnd::L("是"))
            ->show();
        Global::setRingtoneSetState(0);
        break;
    case 2:
    case 4:
        hiddeLoad_anyway();
        Global::setRingtoneSetState(0);
        performAfter("delayDisplaySetFailureMsg", 0.2, [this] { delayDisplaySetFailureMsg(); });
        // The page stops taking taps at once, the failure message comes after 0.2 s and the next
        // step after 1.0 s, which leaves about 0.8 s to read it.
        view()->setUserInteractionEnabled(false);
        performAfter("delayGotoInstallDebHome", 1.0, [this] { delayGotoInstallDebHome(); });
        break;
    default:
        break;
    }
    // Whatever the library page was opened for is over now, so no later visit to it can still be
    // bound to this person's tone.
    resetHandOver();
    PlayUtil::stop();
    // Registered while the page is showing, so that OnPlayFinished can reset the play buttons;
    // viewDidDisappear removes it again.
    addPlayerDelegate();
}

void FriendDetailController::viewDidDisappear(bool animated)
{
    onEnable();
    PlayUtil::stop();
    PlayUtil::removeDelegateForMode(delegateName());
    bothNotPlaying();
    PageBase::viewDidDisappear(animated);
}

void FriendDetailController::resetHandOver()
{
    Global::setSetupCategory(0);
    Global::setEditRingtoneState(false);
}

void FriendDetailController::backClick(ui::Control*)
{
    resetHandOver();
    if (auto stack = _push())
        stack->doPopViewControllerAnimated(true);
    // The contents are cleared only after 0.3 s, so that the page does not go blank while it
    // slides out.
    performAfter("cleanInfo", 0.3, [this] { cleanInfo(); });
}

void FriendDetailController::cleanInfo()
{
    // Dropped before telInfo, which would otherwise still see the user's own entry and write the
    // user's name into the phone area.
    _templateInfo.reset();
    _contact.reset();
    telInfo(nullptr);
    lblRing->setText("");
    lblMsg->setText("");
    for (const auto& button : {btnRing, btnMsg, btnRingPlay, btnMsgPlay})
        button->setEnabled(false);
    imgIcon->setImage(nullptr);
    setTelRingPath(std::nullopt);
    setMsgRingPath(std::nullopt);
}

void FriendDetailController::onDisable()
{
    btnEdit->setEnabled(false);
    scrollBody->setUserInteractionEnabled(false);
    for (const auto& button : {btnRing, btnMsg, btnRingPlay, btnMsgPlay})
        button->setEnabled(false);
}

void FriendDetailController::onEnable()
{
    btnEdit->setEnabled(true);
    scrollBody->setUserInteractionEnabled(true);
    for (const auto& button : {btnRing, btnMsg, btnRingPlay, btnMsgPlay})
        button->setEnabled(true);
}

void FriendDetailController::delayDisplaySetFailureMsg()
{
    showLoading(false, fnd::L("铃声设置失败"), true);
}

void FriendDetailController::didReceiveMemoryWarning()
{
    // The pictures in memory come back at the next binding; the address book's own stays.
    imgIcon->setImage(nullptr);
    if (_contact)
        _contact->setSmallImg(nullptr);
    if (_templateInfo)
        _templateInfo->setSmallImg(nullptr);
    PageBase::didReceiveMemoryWarning();
}

// --- Tones -----------------------------------------------------------------------------------------------

void FriendDetailController::onSetClick(ui::Control* sender)
{
    // Without a sender the tag becomes -1, which the range check turns away.
    const int tag = sender ? sender->tag() : -1;
    if (tag < 0 || tag > 2)
        return;
    // Kept until the sheet and the confirmation are answered: actionSheet derives the setup
    // category from it, and restoreDefault picks the tone to remove by it.
    _editState = tag;
    std::vector<std::string> entries {fnd::L("在线铃声"), fnd::L("本地铃声")};
    // Restoring is offered only where the person has a tone other than the system's, and not for
    // the user's own entry, which holds the defaults themselves.
    const bool own = (tag == 0 && !_isSysTeltone) || (tag == 1 && !_isSysMsgtone);
    if (!showsMe() && own)
        entries.push_back(fnd::L("恢复默认"));
    ZELActionSheet::initWithTitle(std::nullopt, selfAs<ZELActionSheetDelegate>(), fnd::L("取消"), entries)
        ->show();
}

void FriendDetailController::actionSheet(ZELActionSheet*, const std::string& title)
{
    auto* root = _root();
    // Entries are told apart by their translated title, so a text changed where the sheet is built
    // must be changed here as well.
    if (title == fnd::L("在线铃声") || title == fnd::L("本地铃声")) {
        const bool online = title == fnd::L("在线铃声");
        Global::trackPageview(online ? "在线铃音更换" : "本地铃音更换");
        // The library is for this person and this tone kind until the page shows again.
        Global::setSetupCategory(_editState + 1);
        // The category is now 1 for the call tone or 2 for the SMS tone, and 0 means none. Both
        // values are set before the library opens.
        Global::setEditRingtoneState(true);
        if (root)
            online ? root->gotoLibHomeView() : root->gotoLocalHomeView();
        return;
    }
    if (title == fnd::L("设定联系人") || title == fnd::L("更换联系人") || title == fnd::L("清除联系人")) {
        runEditEntry(title);
        return;
    }
    if (title == fnd::L("取消")) {
        resetHandOver();
        return;
    }
    Global::trackPageview(_templateInfo ? "好友管理/系统模板/模板菜单/修改联系人资料"
                                        : "好友管理/好友联系人/好友菜单/修改好友资料");
    if (title == fnd::L("恢复默认"))
        doSomething(PageObject {});
    else
        runEditEntry(title);
}

void FriendDetailController::normAlertView(NormAlertView*, const std::string& title, int tag)
{
    switch (tag) {
    case kTagRestartOffer:
        if (title == fnd::L("是"))
            saveBeforeKillSpringBoard();
        // Runs after either answer, so that the rows show the tone just set.
        fillTones();
        break;
    case kTagRestore:
        if (title == fnd::L("是"))
            restoreDefault();
        break;
    case 6:
        if (title == fnd::L("是"))
            clearLink();
        break;
    default:
        break;
    }
}

void FriendDetailController::doSomething(const PageObject&)
{
    // Only asks. The tones change in restoreDefault, once the alert with this tag is answered with
    // yes.
    NormAlertView::initWithTitle(fnd::L("提示"), fnd::L("将恢复成系统默认铃声，是否继续？"), kTagRestore,
        selfAs<NormAlertViewDelegate>(), fnd::L("否"), fnd::L("是"))
        ->show();
}

void FriendDetailController::restoreDefault()
{
    const std::int32_t person = Global::getSelRecoID();
    auto store = RingtoneSet::shared();
    if (_editState == 0) {
        // If the removal fails, the method returns before touching the row, which goes on showing
        // the tone still in force.
        if (!store->doRemoveTeltoneWithRecoID(person)) {
            showLoading(false, fnd::L("铃声恢复失败"), true);
            return;
        }
        // Read again from the store after the removal, so name, path and flag show what now
        // applies. No record gives an empty name, no path and a system tone, and the restore entry
        // is not offered next time.
        const auto call = store->ringRecordWithRecoID(person);
        lblRing->setText(call ? call->displayName() : std::string());
        setTelRingPath(call ? call->ringtonePath() : std::nullopt);
        _isSysTeltone = !call || call->isSysTone();
    } else if (_editState == 1) {
        if (!store->doRemoveMsgtoneWithRecoID(person)) {
            showLoading(false, fnd::L("铃声恢复失败"), true);
            return;
        }
        const auto sms = store->msgRecordWithRecoID(person);
        lblMsg->setText(sms ? sms->displayName() : std::string());
        setMsgRingPath(sms ? sms->ringtonePath() : std::nullopt);
        _isSysMsgtone = !sms || sms->isSysTone();
    }
}

void FriendDetailController::bothNotPlaying()
{
    btnRingPlay->setSelected(false);
    btnMsgPlay->setSelected(false);
}

void FriendDetailController::onPlayClick(ui::Control* sender)
{
    // Stopping first means the two tones cannot sound together, and makes a tap on a row marked as
    // playing a plain stop.
    PlayUtil::stop();
    const int tag = sender ? sender->tag() : -1;
    if (tag != 0 && tag != 1) {
        bothNotPlaying();
        return;
    }
    const auto& button = tag == 0 ? btnRingPlay : btnMsgPlay;
    const auto& path = tag == 0 ? m_telRingPath : m_msgRingPath;
    if (button->isSelected()) {
        bothNotPlaying();
        return;
    }
    // A tone without a path and one whose file is missing end in the same message, with both
    // buttons back to their idle look.
    if (hasText(path) && Global::fileIsExists(*path)) {
        PlayUtil::playFile(*path);
        bothNotPlaying();
        button->setSelected(true);
        return;
    }
    showLoading(false, fnd::L("本地铃音不存在"), true);
    bothNotPlaying();
}

void FriendDetailController::OnPlayFinished(const std::shared_ptr<TrackInfo>&)
{
    // The finished track does not matter, as at most one of the two buttons is marked.
    bothNotPlaying();
}

// --- Address-book change ---------------------------------------------------------------------------------

void FriendDetailController::addressUpdate()
{
    if (!isViewLoaded())
        return;
    // Looked up anew by id, so the page shows the contact as it is after the change; the template
    // stays the same.
    if (const auto contact = LocalRecordManager::getContactWithRecID(updateAddressID)) {
        bindData(contact, _templateInfo);
        return;
    }
    // Id 0 means the page was bound to no contact, so none can have been deleted and the page
    // stays as it is.
    if (updateAddressID == 0)
        return;
    // The contact is gone. Record id 0 unlinks the template, which the next binding then treats as
    // one without a contact.
    if (_templateInfo)
        _templateInfo->setRecordID(0);
    // Leaves only if this page is on top of the stack; otherwise popping would take away the page
    // lying over it.
    if (auto stack = _push(); stack && stack->currentController().get() == this)
        popBack(nullptr);
}
