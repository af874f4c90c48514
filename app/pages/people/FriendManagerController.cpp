/*
 * Builds the friends tab's display list from the local record store and turns the grid's events
 * into navigation. A load copies the store's templates and contacts into a new vector that the
 * page and the grid then share, so an entry deleted in the grid also leaves the page's list. The
 * grid reports back through the delegate callbacks, where the sign of the id decides which page
 * opens.
 */
#include "pages/people/FriendManagerController.h"

#include "pages/people/FriendDetailController.h"

#include "contacts/ABContact.h"
#include "model/Global.h"
#include "model/LocalRecordManager.h"
#include "model/TemplateInfo.h"
#include "shell/IRootPage.h"

FriendManagerController::FriendManagerController()
    : _list(std::make_shared<FriendEntries>())
{
}

FriendManagerController::~FriendManagerController() = default;

std::shared_ptr<ui::View> FriendManagerController::buildInterface()
{
    return ui::View::create({0, 0, 320, 364});
}

void FriendManagerController::viewDidLoad()
{
    PageBase::viewDidLoad();
    _zelFriendList = ZELFriendList::initWithFrame({0, 0, 320, 364});
    _zelFriendList->setDelegate(selfAs<ZELFriendListDelegate>());
    view()->addSubview(_zelFriendList);
}

void FriendManagerController::doLoadData(std::weak_ptr<void> target, std::function<void()> action)
{
    _target = std::move(target);
    _action = std::move(action);
    doLoadData();
}

void FriendManagerController::doLoadData()
{
    // The grid is made in viewDidLoad and used unchecked below, so the view is asked for first, in
    // case a load comes before the page was shown.
    view();
    const auto& templates = LocalRecordManager::getTemplateList();
    const auto& friends = LocalRecordManager::getContactList();
    auto list = std::make_shared<FriendEntries>(templates.begin(), templates.end());
    // The friends come between the templates and the add slot (the last template).
    if (!friends.empty() && !list->empty()) {
        // Templates A, B, add and friends F, G give A, B, F, G, add. With no templates the list
        // stays empty.
        FriendEntry addSlot = list->back();
        list->pop_back();
        list->insert(list->end(), friends.begin(), friends.end());
        list->push_back(std::move(addSlot));
    }
    _list = list;
    _zelFriendList->doLoadData(_list);
}

void FriendManagerController::doDone()
{
    if (_zelFriendList)
        _zelFriendList->doShowDelBtn(false);
}

void FriendManagerController::Callback_onItemBeginEditState()
{
    Global::trackPageview("好友管理/删除好友联系人");
    if (_target.lock() && _action)
        _action();
}

void FriendManagerController::Callback_onItemClick(std::int32_t tid)
{
    auto* root = _root();
    if (!root)
        return;
    // Contacts come with their record ID and templates with their own tid, so the sign alone tells
    // the two kinds apart here.
    if (tid > 0) {
        root->gotoFriendDetailWithRecID(tid);
    } else if (tid == 0) {
        // The add slot: one contact, handed to the friend detail page, which adds it or opens its template.
        auto detail = std::dynamic_pointer_cast<FriendDetailController>(root->FriendDetail());
        std::weak_ptr<FriendDetailController> weak = detail;
        root->gotoContactView(weak, [weak](const fnd::Value& recordID) {
            if (auto page = weak.lock())
                page->CallbackWithSelSingle(recordID);
        });
    } else {
        root->gotoFriendDetailWithTid(tid);
    }
}
