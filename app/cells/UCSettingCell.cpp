/*
 * Turns a row title into icon, controls and small label, and carries out what the controls ask
 * for. bindData resets the row, sets and measures the name, then branches on the raw title; the
 * badge, cache size and account name are placed from the right edge of the measured name, so that
 * order matters. The action button keeps no state of its own: buttonNormalClick reads its caption
 * to choose the action, and a question it asks comes back to normAlertView with a tag. A
 * message-list reply stores the new unread count in Global first and then redraws the badge from
 * there.
 */
#include "cells/UCSettingCell.h"

#include "cells/PageCellBackground.h"
#include "common/RootHooks.h"
#include "model/Global.h"
#include "model/WeiboAccount.h"
#include "network/CMDHelper.h"
#include "network/ImageUtil.h"
#include "network/MsgList.h"
#include "network/setUtil.h"

#include "foundation/Bundle.h"
#include "foundation/Files.h"
#include "foundation/Strings.h"
#include "ui/Button.h"
#include "ui/FontMetrics.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Switch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

constexpr double kWidth = 300;
constexpr double kHeight = 44;
// Width 0 is a placeholder: fitNameWidth sets it to the width of the text after each binding.
const ui::Rect kNameFrame {48, 11, 0, 22};
const ui::Rect kNextFrame {270, 12, 20, 20};
// The arrow button doubles as the logout icon. It ends at 34 + 30 = 64, where kLogoutNameX starts
// the title.
const ui::Rect kLogoutFrame {34, 7, 30, 30};
constexpr double kLogoutNameX = 64;
constexpr double kAccountWidthLimit = 150;
const ui::Color kNameColor = ui::Color::white(0.2);

// The tag travels with a question and tells normAlertView which one was answered, so the two
// values must differ.
constexpr int kClearCacheTag = 1;
constexpr int kCancelWeiboTag = 2;

// Takes components from 0 to 255. The divisor is a double, because integer division would turn
// every value below 255 into 0.
ui::Color rgb(int r, int g, int b)
{
    return ui::Color::rgba(r / 255.0, g / 255.0, b / 255.0);
}

// Measures with the label's current font, so text and font must be set before the call. Empty text
// gives 0 without being measured.
double textWidth(const ui::Label& label)
{
    return label.text().empty() ? 0 : ui::FontMetrics::current().lineSize(label.text(), label.font()).width;
}

// Keyed by the raw title that pages pass in, not by the text fnd::L returns. A title without an
// entry, such as "注销", keeps the empty icon that resetKind left.
const std::map<std::string, const char*, std::less<>>& icons()
{
    static const std::map<std::string, const char*, std::less<>> table {
        {"消息", "more_icon_msg.png"},
        {"只在WiFi下使用", "more_icon_wifi.png"},
        {"微博授权", "more_icon_wb.png"},
        {"缓存文件", "more_icon_fcache.png"},
        {"本地铃声管理", "more_icon_dl.png"},
        {"设置", "more_icon_set.png"},
        {"帮助", "more_icon_help.png"},
        {"意见反馈", "more_icon_email.png"},
        {"关于我们", "more_icon_about.png"},
    };
    return table;
}

// A piece of a rounded group draws past its row to hide the corners it does not round; the row shows only
// its own part.
std::shared_ptr<PageCellBackground> groupPiece(bool selected, std::optional<ui::Color> color)
{
    auto piece = PageCellBackground::initSelected(selected, true, nullptr, std::move(color));
    piece->setClipsToBounds(true);
    return piece;
}

std::shared_ptr<ui::View> groupedBackground()
{
    return groupPiece(false, std::nullopt);
}

} // namespace

// The control actions are attached here and not in the constructor, so a cell constructed directly
// would show its controls without reacting to them.
std::shared_ptr<UCSettingCell> UCSettingCell::create()
{
    auto cell = std::make_shared<UCSettingCell>();
    // The controls act on the cell that owns them, so their actions need no reference of their own.
    UCSettingCell* self = cell.get();
    cell->switchNormal->addTarget(
        self, [self](ui::Control* sender) { self->switchNormalClick(sender); },
        ui::ControlEvent::ValueChanged);
    cell->buttonNormal->addTarget(
        self, [self](ui::Control* sender) { self->buttonNormalClick(sender); },
        ui::ControlEvent::TouchUpInside);
    return cell;
}

// Sets what no binding changes, such as fonts and button backgrounds, and ends with resetKind so
// that a new cell starts from the same state as a reused one.
UCSettingCell::UCSettingCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kIdentifier)
{
    setFrame({0, 0, kWidth, kHeight});
    setBackgroundColor(ui::Color::clear());
    setBackgroundView(groupedBackground());

    imgIcon = ui::ImageView::create({10, 7, 30, 30});
    labelName = ui::Label::create(kNameFrame);
    labelName->setFont(ui::Font::boldSystem(16));
    labelName->setBackgroundColor(ui::Color::clear());
    // Only y and height are final here; showSmallLabel and bindLogout supply x and width.
    labelSmall = ui::Label::create({0, 12, 0, 20});
    labelSmall->setFont(ui::Font::system(13));
    labelSmall->setTextAlignment(ui::TextAlignment::Center);
    switchNormal = ui::Switch::create({196, 8, 94, 27});
    buttonNormal = ui::Button::create({220, 7, 70, 30});
    buttonNormal->setBackgroundImage(ui::Image::named("more_btn_action.png"), ui::ControlState::Normal);
    buttonNormal->setBackgroundImage(
        ui::Image::named("more_btn_action_cl.png"), ui::ControlState::Highlighted);
    buttonNormal->titleLabel()->setFont(ui::Font::boldSystem(14));
    buttonNormal->setTitleColor(ui::Color::whiteColor(), ui::ControlState::Normal);
    buttonNormal->setTitleColor(ui::Color::white(0.85), ui::ControlState::Disabled);
    buttonNext = ui::Button::create(kNextFrame);
    // The arrow only shows the way: a touch on it selects the row.
    buttonNext->setUserInteractionEnabled(false);
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>> {
             imgIcon, labelName, labelSmall, switchNormal, buttonNormal, buttonNext})
        contentView()->addSubview(view);
    resetKind();
}

UCSettingCell::~UCSettingCell()
{
    // Moving the pointer out leaves _cmdMessage empty before cancelConnect runs.
    if (auto request = std::move(_cmdMessage))
        request->cancelConnect();
}

// --- Binding ----------------------------------------------------------------------------------------------

void UCSettingCell::resetKind()
{
    imgIcon->setImage(nullptr);
    // The logout row moves the name to x 64 and fitNameWidth changes its width, so the whole frame
    // goes back.
    labelName->setFrame(kNameFrame);
    labelName->setTextColor(kNameColor);
    labelSmall->setHidden(true);
    labelSmall->setText({});
    labelSmall->setTextColor(ui::Color::whiteColor());
    labelSmall->setBackgroundColor(ui::Color::clear());
    // Undoes the rounded, clipped look of showSmallLabel; the logout row shows its account name
    // without it.
    labelSmall->layer().setCornerRadius(0);
    labelSmall->setClipsToBounds(false);
    buttonNext->setFrame(kNextFrame);
    buttonNext->setImage(ui::Image::named("more_icon_next.png"), ui::ControlState::Normal);
    buttonNext->setHidden(false);
    buttonNormal->setHidden(true);
    // An empty cache disables the button, and without this a reused cell would keep it disabled on
    // the Weibo row.
    buttonNormal->setEnabled(true);
    switchNormal->setHidden(true);
    // The logout row's plain background gives way to the grouped one; a grouped one keeps its place.
    if (!dynamic_cast<PageCellBackground*>(backgroundView().get()))
        setBackgroundView(groupedBackground());
}

// Titles are compared raw, while the label shows what fnd::L makes of them. A title with no branch
// below keeps the state from resetKind: name, icon if there is one, and arrow.
void UCSettingCell::bindData(const std::string& title)
{
    resetKind();
    labelName->setText(fnd::L(title));
    // Must come before the branches, which place the small label from the name's right edge.
    fitNameWidth();
    if (const auto icon = icons().find(title); icon != icons().end())
        imgIcon->setImage(ui::Image::named(icon->second));

    if (title == "消息") {
        updateMessageUnreadCount();
    } else if (title == "只在WiFi下使用") {
        switchNormal->setHidden(false);
        switchNormal->setOn(setUtil::getOnlyUserOnWifi());
        // The arrow covers x 270 to 290 and the switch 196 to 290, so both cannot show. The action
        // button, 220 to 290, has the same conflict.
        buttonNext->setHidden(true);
    } else if (title == "微博授权") {
        buttonNormal->setHidden(false);
        // The caption is also the state: buttonNormalClick decides from it between signing in and
        // asking whether to cancel.
        buttonNormal->setTitle(fnd::L(WeiboAccount::isBound() ? "已授权" : "授权"));
        buttonNext->setHidden(true);
    } else if (title == "缓存文件") {
        buttonNormal->setHidden(false);
        buttonNext->setHidden(true);
        bindCacheSize();
    } else if (title == "注销") {
        bindLogout();
    }
}

std::string UCSettingCell::getName() const
{
    return labelName->text();
}

void UCSettingCell::fitNameWidth()
{
    const ui::Rect frame = labelName->frame();
    labelName->setFrame({frame.x(), frame.y(), textWidth(*labelName), frame.height()});
}

// The radius of 10 is half the label's height of 20, which gives round ends. Clipping keeps the
// background inside them.
void UCSettingCell::showSmallLabel(const std::string& text, ui::Color background, double x, double width)
{
    labelSmall->setText(text);
    labelSmall->setBackgroundColor(std::move(background));
    labelSmall->layer().setCornerRadius(10);
    labelSmall->setClipsToBounds(true);
    const ui::Rect frame = labelSmall->frame();
    labelSmall->setFrame({x, frame.y(), width, frame.height()});
    labelSmall->setHidden(false);
}

// A count below 1 hides the badge. Otherwise it starts 6 points after the name and is 22 points
// wider than its number: a name ending at x 80 and digits 8 wide give a badge at x 86, 30 wide,
// with 11 points on each side of the centred text.
void UCSettingCell::updateMessageUnreadCount()
{
    const std::int32_t count = Global::getMessageUnreadCount();
    if (count < 1) {
        labelSmall->setHidden(true);
        return;
    }
    const std::string text = fnd::format("%d", count);
    // The text goes in before showSmallLabel is called because textWidth, evaluated as an
    // argument, measures what the label holds at that moment.
    labelSmall->setText(text);
    showSmallLabel(
        text, ui::Color::rgba(1, 0, 0), labelName->frame().maxX() + 6, textWidth(*labelSmall) + 22);
    labelSmall->setTextColor(ui::Color::whiteColor());
}

// The step to M needs more than 1024 K: 1048576 bytes still show as "1024.00K", 1572864 as "1.50M"
// and 512 as "0.50K". Zero and negative sizes give "0.0K".
std::string UCSettingCell::cacheSizeText(std::int64_t bytes)
{
    const double kilobytes = static_cast<double>(bytes) / 1024.0;
    char text[48];
    if (kilobytes > 1024)
        std::snprintf(text, sizeof text, "%.2fM", kilobytes / 1024.0);
    else if (kilobytes > 0)
        std::snprintf(text, sizeof text, "%.2fK", kilobytes);
    else
        return "0.0K";
    return text;
}

std::string UCSettingCell::cacheFolderPath()
{
    return ImageUtil::cacheFolder();
}

// A size of zero or less counts as empty: the caption says so and the button is disabled, so no
// question can be asked. Otherwise the caption "清除" is what makes a tap ask about clearing.
void UCSettingCell::bindCacheSize()
{
    const std::int64_t bytes = Global::fileSize(cacheFolderPath());
    const bool empty = bytes <= 0;
    buttonNormal->setTitle(fnd::L(empty ? "已清除" : "清除"));
    buttonNormal->setEnabled(!empty);
    labelSmall->setText(cacheSizeText(bytes));
    showSmallLabel(
        labelSmall->text(), rgb(128, 129, 132), labelName->frame().maxX() + 6, textWidth(*labelSmall) + 22);
}

// Builds the coloured logout row out of the ordinary views. It sets the small label directly
// instead of through showSmallLabel, so the clear background and square corners from resetKind
// stay.
void UCSettingCell::bindLogout()
{
    buttonNext->setFrame(kLogoutFrame);
    buttonNext->setImage(ui::Image::named("user_icon_logout.png"), ui::ControlState::Normal);
    const ui::Rect name = labelName->frame();
    labelName->setFrame({kLogoutNameX, name.y(), name.width(), name.height()});

    // The row keeps its title, so pages still find it by name; a Weibo account without a stored screen
    // name shows the login name beside it like any other account.
    const std::string login = Global::loginName().value_or("");
    // The rfind with position 0 is a prefix test. Only a login name that begins with the Weibo
    // mark is replaced, and only when a screen name is stored.
    std::string account = login;
    if (login.rfind("新浪微博", 0) == 0)
        if (auto screenName = WeiboAccount::screenName())
            account = *screenName;
    labelSmall->setText(account);
    // Rounds down, then caps: a text 93.4 wide gets 93 points, one 187.6 wide gets 150.
    const double width = std::min(std::floor(textWidth(*labelSmall)), kAccountWidthLimit);
    const ui::Rect small = labelSmall->frame();
    labelSmall->setFrame({labelName->frame().maxX(), small.y(), width, small.height()});
    labelSmall->setHidden(account.empty());

    // A plain view on purpose: resetKind and configureForData recognise the logout row by its
    // background not being a PageCellBackground.
    auto background = ui::View::create(bounds());
    background->setBackgroundColor(rgb(4, 166, 192));
    background->layer().setCornerRadius(10);
    background->setClipsToBounds(true);
    setBackgroundView(background);
    labelName->setTextColor(ui::Color::whiteColor());
    labelSmall->setTextColor(ui::Color::whiteColor());
}

// Call it after bindData, which may install a fresh grouped background that has no position yet.
// On the logout row the cast fails and only the selected background gets the position.
void UCSettingCell::configureForData(ui::IndexPath indexPath, std::int32_t lastIndex)
{
    auto selected = groupPiece(true, rgb(230, 230, 230));
    const std::int32_t position = PageCellBackground::positionForIndexPath(indexPath.row, lastIndex);
    if (auto* grouped = dynamic_cast<PageCellBackground*>(backgroundView().get()))
        grouped->setPosition(position);
    selected->setPosition(position);
    setSelectedBackgroundView(std::move(selected));
}

// --- Controls ---------------------------------------------------------------------------------------------

void UCSettingCell::switchNormalClick(ui::Control* /*sender*/)
{
    setUtil::setOnlyUserOnWifi(switchNormal->isOn());
}

// The delegate pointer shares the cell's ownership but points at its NormAlertViewDelegate part.
void UCSettingCell::showQuestion(const char* message, int tag)
{
    auto self = std::shared_ptr<NormAlertViewDelegate>(sharedSelf(), this);
    NormAlertView::initWithTitle(fnd::L("提示"), fnd::L(message), tag, self, fnd::L("否"), fnd::L("是"))
        ->show();
}

// Captions are compared after fnd::L, the same way they were set. "已清除" matches no branch, so it
// does nothing.
void UCSettingCell::buttonNormalClick(ui::Control* /*sender*/)
{
    const std::string title = buttonNormal->currentTitle();
    if (title == fnd::L("清除"))
        showQuestion("是否清除缓存?", kClearCacheTag);
    else if (title == fnd::L("授权"))
        RootHooks::shared().gotoSinaWeibo();
    else if (title == fnd::L("已授权"))
        showQuestion("是否取消授权?", kCancelWeiboTag);
}

// The answer is recognised by its button text, which must be the same fnd::L("是") that
// showQuestion passes. Any other answer changes nothing.
void UCSettingCell::normAlertView(NormAlertView* /*alertView*/, const std::string& title, int tag)
{
    if (title != fnd::L("是"))
        return;
    if (tag == kClearCacheTag) {
        clearCache();
    } else if (tag == kCancelWeiboTag) {
        // The token goes with the account, so nothing can post for it after the user has said no.
        WeiboAccount::forget();
        // With this caption the next tap opens the sign-in instead of asking again.
        buttonNormal->setTitle(fnd::L("授权"));
    }
}

void UCSettingCell::clearCache()
{
    // The folder itself stays: the reply and picture caches write into it without making it again.
    const std::string folder = cacheFolderPath();
    if (fnd::files::isDirectory(folder)) {
        bool removed = true;
        // The remove call stands before "&& removed", so one failure does not keep the remaining
        // entries from being tried.
        for (const std::string& name : fnd::files::list(folder))
            removed = fnd::files::remove(folder + "/" + name) && removed;
        if (removed) {
            labelSmall->setText("(0.0K)");
            const ui::Rect frame = labelSmall->frame();
            labelSmall->setFrame({frame.x(), frame.y(), textWidth(*labelSmall) + 22, frame.height()});
        }
    }
    buttonNormal->setTitle(fnd::L("已清除"));
    buttonNormal->setEnabled(false);
}

// --- The older message-list reply
// ---------------------------------------------------------------------------

void UCSettingCell::CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd)
{
    const auto endRequest = [&] {
        if (_cmdMessage.get() == helper)
            _cmdMessage.reset();
        if (helper)
            helper->cancelConnect();
    };
    if (cmd != "I.0.7") {
        endRequest();
        return;
    }
    // A reply whose code is not 1 ends the request and leaves the count and the badge as they
    // were.
    if (data["code"].intValue() != 1) {
        endRequest();
        return;
    }
    const fnd::Value* body = data.find("data");
    // A missing body, or one that is not a dictionary, becomes an empty value, so mergeOlderList
    // is called either way.
    const fnd::Value list = body && body->isDictionary() ? (*body)["list"] : fnd::Value();
    if (const auto unread = MsgList::instance()->mergeOlderList(list)) {
        // Stored before the redraw, since updateMessageUnreadCount reads the count back from
        // Global.
        Global::setMessageUnreadCount(*unread);
        updateMessageUnreadCount();
    }
    endRequest();
}
