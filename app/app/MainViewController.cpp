/*
 * Builds a page with two foot tabs and swaps one of two views into viewBody: its own setup panel,
 * or the view of a friends controller made on the first switch to it. buildInterface makes the
 * controls, and viewDidLoad then sets their texts and the starting tab, so it needs them to exist.
 * lastBtn is the selected tab's button. The chosen setup category travels through Global, and
 * _root() opens the other pages.
 */
#include "app/MainViewController.h"

#include "app/PageParts.h"
#include "model/Global.h"
#include "pages/people/FriendManagerController.h"
#include "shell/IRootPage.h"

#include "foundation/Bundle.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"

MainViewController::MainViewController() = default;
MainViewController::~MainViewController() = default;

// Selection is shown by disabling the tab's button: the Disabled state carries the selected
// picture and the full white title, and it also keeps the current tab from being tapped again.
std::shared_ptr<ui::Button> MainViewController::tabButton(ui::Rect frame, int tag)
{
    auto button = ui::Button::create(frame);
    button->setTag(tag);
    button->setBackgroundImage(ui::Image::named("home_tab.png"), ui::ControlState::Normal);
    button->setBackgroundImage(ui::Image::named("home_tab_sel.png"), ui::ControlState::Disabled);
    button->setTitleColor(ui::Color::white(0.85), ui::ControlState::Normal);
    button->setTitleColor(ui::Color::whiteColor(), ui::ControlState::Disabled);
    button->titleLabel()->setFont(ui::Font::boldSystem(14));
    button->addTarget(std::static_pointer_cast<MainViewController>(shared_from_this()),
        &MainViewController::footBtn_Clicked, ui::ControlEvent::TouchUpInside);
    return button;
}

// Widens the picture's frame by 20 on both sides and adds 34 below for the label, which goes back
// to the caller through the reference. A frame of {40, 60, 100, 100} gives a button at {20, 60,
// 140, 134}; the picture sits at x 20 inside it, so it still starts at 40, and the label begins at
// y 108.
std::shared_ptr<ui::Button> MainViewController::entry(
    ui::Rect frame, int tag, const char* picture, std::shared_ptr<ui::Label>& label)
{
    // The entry's picture and its label are one button, so a finger on either chooses it.
    auto button = ui::Button::create({frame.x() - 20, frame.y(), frame.width() + 40, frame.height() + 34});
    button->setTag(tag);
    auto image = ui::ImageView::create(ui::Image::named(picture));
    image->setFrame({20, 0, frame.width(), frame.height()});
    image->setUserInteractionEnabled(false);
    button->addSubview(image);
    label = ui::Label::create({0, frame.height() + 8, frame.width() + 40, 22});
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setFont(ui::Font::boldSystem(15));
    label->setTextColor(ui::Color::white(0.2));
    label->setBackgroundColor(ui::Color::clear());
    label->setUserInteractionEnabled(false);
    button->addSubview(label);
    button->addTarget(std::static_pointer_cast<MainViewController>(shared_from_this()),
        &MainViewController::onSetupClick, ui::ControlEvent::TouchUpInside);
    return button;
}

std::shared_ptr<ui::View> MainViewController::buildInterface()
{
    auto self = std::static_pointer_cast<MainViewController>(shared_from_this());
    auto root = pageparts::pageView();
    auto bar = pageparts::topBar(*root, "Velquin");
    btnSet = ui::Button::create({259, 7, 56, 30});
    btnSet->setBackgroundImage(ui::Image::named("btn_top.png"), ui::ControlState::Normal);
    btnSet->setTitle(fnd::L("设置"), ui::ControlState::Normal);
    btnSet->titleLabel()->setFont(ui::Font::system(13));
    btnSet->addTarget(self, &MainViewController::onSettingClick, ui::ControlEvent::TouchUpInside);
    bar->addSubview(btnSet);
    // This button has the same frame as btnSet, so one of the two must be hidden at a time;
    // doShowDoneBtn and onDoneClick swap them.
    btnDone = ui::Button::create({259, 7, 56, 30});
    btnDone->setBackgroundImage(ui::Image::named("btn_top.png"), ui::ControlState::Normal);
    btnDone->titleLabel()->setFont(ui::Font::system(13));
    btnDone->addTarget(self, &MainViewController::onDoneClick, ui::ControlEvent::TouchUpInside);
    btnDone->setHidden(true);
    bar->addSubview(btnDone);

    // The body fills the gap between bar and tabs: 44 + 364 = 408, where the tabs start, and their
    // 52 points end at the page's height of 460.
    viewBody = ui::View::create({0, 44, 320, 364});
    root->addSubview(viewBody);
    mainView = root;

    viewVelquin = ui::View::create({0, 0, 320, 364});
    scrollMenu = ui::ScrollView::create({0, 0, 320, 364});
    viewVelquin->addSubview(scrollMenu);
    btnRing = entry({40, 60, 100, 100}, 0, "home_entry_call.png", lblRing);
    btnMsg = entry({180, 60, 100, 100}, 1, "home_entry_sms.png", lblMsg);
    btnCl = entry({110, 210, 100, 100}, 2, "home_entry_call.png", lblCl);
    for (const auto& part : {btnRing, btnMsg, btnCl})
        scrollMenu->addSubview(part);
    viewBody->addSubview(viewVelquin);

    // footBtn_Clicked chooses its branch by these tags: 1 is the setup panel and 0 the friends
    // page.
    aimuBtn = tabButton({0, 408, 160, 52}, 1);
    friendBtn = tabButton({160, 408, 160, 52}, 0);
    root->addSubview(aimuBtn);
    root->addSubview(friendBtn);
    return root;
}

void MainViewController::viewDidLoad()
{
    PageBase::viewDidLoad();
    // 2. The ring-setup tab is the selected one.
    lastBtn = aimuBtn;
    aimuBtn->setEnabled(false);
    // 3 and 4. The panel; the ring-back entry is not offered.
    scrollMenu->setContentSize({320, 365});
    lblRing->setText(fnd::L("设置来电铃声"));
    lblMsg->setText(fnd::L("设置短信铃声"));
    lblCl->setText(fnd::L("设置彩铃"));
    // The entry leaves the panel but btnCl and lblCl keep their objects, so code that uses these
    // pointers still works.
    lblCl->removeFromSuperview();
    lblCl->setHidden(true);
    btnCl->removeFromSuperview();
    btnCl->setHidden(true);
    // 5 and 6.
    btnDone->setTitle(fnd::L("完成"), ui::ControlState::Normal);
    // The inset follows the language: 30 when the lookup returns the Chinese text itself, 35 when
    // it returns another.
    const double left = fnd::L("好友管理") == "好友管理" ? 30 : 35;
    for (const auto& tab : {aimuBtn, friendBtn})
        tab->setContentEdgeInsets({10, left, 0, 0});
    friendBtn->setTitle(fnd::L("好友管理"), ui::ControlState::Normal);
    aimuBtn->setTitle(fnd::L("设置铃声"), ui::ControlState::Normal);
}

void MainViewController::viewDidAppear(bool animated)
{
    PageBase::viewDidAppear(animated);
    // The friends page is kept after the user leaves its tab, so its existence does not show that
    // it is visible; its view must also have a superview or a window. isViewLoaded comes first so
    // that this question does not create the view.
    const bool friendsShown = _friendManager && _friendManager->isViewLoaded()
        && (_friendManager->view()->superview() || _friendManager->view()->window());
    Global::trackPageview(friendsShown ? "好友管理" : "设置铃声");
    Global::setSetupCategory(0);
    Global::setEditRingtoneState(false);
}

void MainViewController::footBtn_Clicked(ui::Control* sender)
{
    auto* tapped = dynamic_cast<ui::Button*>(sender);
    if (!tapped)
        return;
    // The former tab is enabled before the tapped one is disabled. In the other order, a call for
    // the tab already selected would leave it enabled.
    if (lastBtn)
        lastBtn->setEnabled(true);
    tapped->setEnabled(false);
    lastBtn = tapped == friendBtn.get() ? friendBtn : aimuBtn;

    if (tapped->tag() == 0) {
        if (!_friendManager)
            _friendManager = std::make_shared<FriendManagerController>();
        _friendManager->view()->setFrame({0, 0, 320, 364});
        viewVelquin->removeFromSuperview();
        viewBody->addSubview(_friendManager->view());
        std::weak_ptr<MainViewController> weak
            = std::static_pointer_cast<MainViewController>(shared_from_this());
        // This page owns the friends page, so the callback holds it weakly; a strong pointer
        // stored there could keep both alive for good.
        _friendManager->doLoadData(weak, [weak] {
            if (auto home = weak.lock())
                home->doShowDoneBtn();
        });
        Global::trackPageview("好友管理");
    } else if (tapped->tag() == 1) {
        // Leaving the friends tab also ends its editing and brings btnSet back. Before the first
        // visit there is no friends page, and the call returns at once.
        onDoneClick(nullptr);
        viewVelquin->setFrame({0, 0, 320, 364});
        if (_friendManager && _friendManager->isViewLoaded())
            _friendManager->view()->removeFromSuperview();
        viewBody->addSubview(viewVelquin);
        Global::trackPageview("设置铃声");
    }
}

void MainViewController::onSetupClick(ui::Control* sender)
{
    // The entry's tag plus one is the setup category, so the SMS entry with tag 1 stores 2. A null
    // sender counts as -1: the category stays as it is, but the library still opens.
    const int tag = sender ? sender->tag() : -1;
    if (tag >= 0 && tag <= 2) {
        Global::setSetupCategory(tag + 1);
        Global::setEditRingtoneState(false);
    }
    if (auto root = _root())
        root->gotoLibHomeView();
}

void MainViewController::onSettingClick(ui::Control*)
{
    if (auto root = _root())
        root->gotoSettingView();
}

void MainViewController::doShowDoneBtn()
{
    btnDone->setHidden(false);
    btnSet->setHidden(true);
}

void MainViewController::onDoneClick(ui::Control*)
{
    if (!_friendManager)
        return;
    _friendManager->doDone();
    btnSet->setHidden(false);
    btnDone->setHidden(true);
}

void MainViewController::addressUpdate()
{
    if (_friendManager)
        _friendManager->addressUpdate();
}

// Before the first visit there is nothing to reload, since the switch to the tab loads the data
// itself.
void MainViewController::reloadFriends()
{
    if (_friendManager)
        _friendManager->doLoadData();
}
