#pragma once

// FriendManagerController: the friends tab of the home page: the grid of the person templates ("me",
// partner, father, mother, boss, two friends, and templates the user added), then the friend contacts, then
// the add slot. A tap opens the person's detail page, or the contact picker from the add slot; a press held
// 1.0 s starts delete mode and asks the home page for its done button, whose tap ends it (doDone).

#include "pages/people/ZELFriendList.h"
#include "shell/PageBase.h"

#include <functional>
#include <memory>

class FriendManagerController : public PageBase, public ZELFriendListDelegate {
public:
    FriendManagerController();
    ~FriendManagerController() override;

    // Keeps the pair (the target weakly; the action runs while it lives) and reloads.
    void doLoadData(std::weak_ptr<void> target, std::function<void()> action);
    // The display list, handed to the grid.
    void doLoadData();
    void doDone();
    void addressUpdate() override { doLoadData(); }

    void Callback_onItemBeginEditState() override;
    void Callback_onItemEndEditState() override { }
    void Callback_onItemClick(std::int32_t tid) override;
    // The friend detail page is the root page's; this page keeps none.
    std::shared_ptr<ui::ViewController> friendDetail() const { return nullptr; }

    std::shared_ptr<ui::View> buildInterface() override;
    void viewDidLoad() override;

    const std::shared_ptr<ZELFriendList>& friendList() const { return _zelFriendList; }
    const std::shared_ptr<FriendEntries>& list() const { return _list; }

private:
    std::shared_ptr<FriendEntries> _list;
    std::shared_ptr<ZELFriendList> _zelFriendList;
    std::weak_ptr<void> _target;
    std::function<void()> _action;
};
