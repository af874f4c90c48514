/*
 * Shows the shared message list and acts on its entries. The table callbacks read MsgList afresh
 * through messageAt and hold no copy, so a change to the list has to be followed by a matching
 * table update. The opener calls refreshMessage, which shows the present entries and reloads when
 * the reply comes. A tap goes through didSelectRowAtIndexPath to a ring list or a web address, and
 * popBack marks the messages read before the hub is told.
 */
#include "pages/more/MessageController.h"

#include "cells/UCMessageCell.h"
#include "common/WebAddress.h"
#include "model/Global.h"
#include "model/MsgInfo.h"
#include "model/TrackInfo.h"
#include "network/MsgList.h"
#include "pages/more/AccountHomeController.h"
#include "pages/more/MoreText.h"
#include "pages/ring/RingListController.h"
#include "shell/IPush.h"

#include "foundation/Bundle.h"
#include "ui/Application.h"
#include "ui/Label.h"
#include "ui/TextView.h"

#include <cmath>

namespace {

const ui::Rect kTableFrame {0, 50, 320, 410};

ui::Color rgb(int r, int g, int b)
{
    return ui::Color::rgba(r / 255.0, g / 255.0, b / 255.0);
}

std::vector<std::shared_ptr<MsgInfo>>& messages()
{
    return MsgList::instance()->getMsgList();
}

} // namespace

std::string MessageController::ringListName(const std::string& text)
{
    // The match is greedy: "新歌[流行]上线" gives "流行", but "[a]和[b]" gives "a]和[b". Empty brackets
    // match too and give an empty name, not the default one.
    if (const auto groups = moretext::firstMatch(R"(\[(.*)\])", text); groups && groups->size() > 1)
        return (*groups)[1];
    return fnd::L(kDefaultListName);
}

std::shared_ptr<ui::View> MessageController::buildInterface()
{
    auto root = ui::View::create({0, 0, 320, 460});
    root->addSubview(makeTopBar(fnd::L("消息")));
    tableViewMessage = ui::TableView::create(kTableFrame);
    tableViewMessage->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    root->addSubview(tableViewMessage);
    return root;
}

void MessageController::viewDidLoad()
{
    PageBase::viewDidLoad();
    // This view is for measuring and is not added to the page. It has to exist before the delegate
    // is set below, because heightForRowAtIndexPath uses it without a check.
    txt = ui::TextView::create({0, 0, 282, 200});
    txt->setFont(ui::Font::system(14));
    txt->setHidden(true);
    lblTopTitle->setText(fnd::L("消息"));
    tableViewMessage->setDataSource(selfAs<ui::TableViewDataSource>());
    tableViewMessage->setDelegate(selfAs<ui::TableViewDelegate>());
}

void MessageController::viewDidAppear(bool animated)
{
    Global::trackPageview("系统设置/消息");
    PageBase::viewDidAppear(animated);
}

void MessageController::refreshMessage()
{
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    MsgList::instance()->getMsgListCallBack(shared_from_this(), [weak] {
        if (auto page = std::dynamic_pointer_cast<MessageController>(weak.lock()))
            page->onCallBackGetMsgList();
    });
    // Called for its effect: it loads the view if that has not happened yet. The hub refreshes
    // right after the push, and tableViewMessage is null until buildInterface has run.
    view();
    tableViewMessage->reloadData();
}

void MessageController::onCallBackGetMsgList()
{
    tableViewMessage->reloadData();
}

void MessageController::popBack(ui::Control* sender)
{
    PageBase::popBack(sender);
    // Marking comes before updateMessage, so the badge is redrawn from the new read state.
    MsgList::instance()->markAllWithReadMark();
    if (auto hub = _accountHomeController.lock())
        hub->updateMessage();
}

// --- The table ---------------------------------------------------------------------------------------------

std::shared_ptr<MsgInfo> MessageController::messageAt(ui::IndexPath path) const
{
    const auto& list = messages();
    // With three messages, rows 0 to 2 are valid; -1 and 3 give null, which the callers have to
    // expect.
    if (path.row < 0 || path.row >= static_cast<int>(list.size()))
        return nullptr;
    return list[static_cast<std::size_t>(path.row)];
}

int MessageController::numberOfRowsInSection(ui::TableView&, int)
{
    return static_cast<int>(messages().size());
}

std::shared_ptr<ui::TableViewCell> MessageController::cellForRowAtIndexPath(
    ui::TableView& table, ui::IndexPath path)
{
    auto cell = std::dynamic_pointer_cast<UCMessageCell>(
        table.dequeueReusableCellWithIdentifier(UCMessageCell::kIdentifier));
    if (!cell)
        cell = UCMessageCell::create();
    cell->bindData(messageAt(path));
    return cell;
}

std::optional<double> MessageController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath path)
{
    const auto message = messageAt(path);
    txt->setText(message ? message->mContent().value_or("") : std::string());
    // Setting the text alone does not promise a new contentSize, so a layout is forced before the
    // height is read; otherwise the row could get the height of the message measured before it.
    txt->setNeedsLayout();
    txt->layoutIfNeeded();
    // A text height of 33.6 gives 33 + 45 = 78; the 45 is the part of the row beyond its text.
    return std::floor(txt->contentSize().height) + 45;
}

void MessageController::willDisplayCell(ui::TableView&, ui::TableViewCell& cell, ui::IndexPath path)
{
    cell.setBackgroundColor(path.row % 2 == 0 ? ui::Color::whiteColor() : rgb(241, 241, 242));
}

void MessageController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path)
{
    table.deselectRowAtIndexPath(path, false);
    const auto message = messageAt(path);
    if (!message)
        return;
    if (!message->hasRead()) {
        MsgList::instance()->readMsg(message);
        // Redraws the row so that its cell is bound again with the new read state.
        table.reloadRowsAtIndexPaths({path}, ui::TableViewRowAnimation::None);
    }
    switch (message->mType()) {
    case 1:
    case 2:
        openRingList(*message);
        break;
    case 3:
        // A message without an address, or with one that is not a web address, is still marked
        // read but opens nothing.
        if (const auto address = message->mUrl(); address && isWebAddress(*address))
            ui::Application::shared().openURL(*address);
        break;
    default:
        break;
    }
}

void MessageController::openRingList(const MsgInfo& message)
{
    auto list = std::make_shared<RingListController>();
    // The ring list gets this page's own parent, which openMessages set to the hub, not this page.
    list->setParentController(parentController());
    if (auto stack = _push())
        stack->doPushViewController(list, true);
    auto track = std::make_shared<TrackInfo>();
    // For types 1 and 2 the URL field carries a number instead of an address, and it serves as
    // both ids below.
    const std::int32_t node = fnd::Value(message.mUrl().value_or("")).intValue();
    track->setCid(node);
    track->setPartid(node);
    track->setType(message.mType());
    track->setTrkName(ringListName(message.mContent().value_or("")));
    list->bindData(track);
    list->setNavTitle(track->trkName().value_or(""));
    list->setHasRelease(true);
}

void MessageController::commitEditingStyle(
    ui::TableView& table, ui::TableViewCellEditingStyle style, ui::IndexPath path)
{
    if (style != ui::TableViewCellEditingStyle::Delete)
        return;
    const auto message = messageAt(path);
    if (!message)
        return;
    // The list has to shrink before the table is told: the table compares its row count with
    // numberOfRowsInSection after a deletion, and the two must agree.
    MsgList::instance()->deleteMsg(message);
    table.deleteRowsAtIndexPaths({path}, ui::TableViewRowAnimation::Fade);
    // Rows below the deleted one move up by one and change parity: after row 2 goes, the grey row
    // 3 becomes row 2 and has to turn white. Rows out of sight get their colour in willDisplayCell
    // when they appear.
    for (const auto& shown : table.indexPathsForVisibleRows())
        if (auto cell = table.cellForRowAtIndexPath(shown))
            willDisplayCell(table, *cell, shown);
}
