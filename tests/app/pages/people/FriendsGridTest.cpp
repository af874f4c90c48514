// The friends tab of the home page: the grid of templates, friends and the add slot, its presses, delete
// mode and deletion, and the road of adding a friend and binding a template that a restart keeps.

#include "app/pages/people/PeopleFixture.h"

#include "app/AddressBookLink.h"
#include "model/Global.h"
#include "model/LocalRecordManager.h"
#include "model/TemplateInfo.h"

#include "device/Recorders.h"
#include "foundation/PropertyList.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Layer.h"
#include "ui/ScrollView.h"

#include <gmock/gmock.h>

#include <map>

using ::testing::Contains;

namespace peopletest {
namespace {

class FriendsGridTest : public PeopleTest {
protected:
    static void befriend(std::initializer_list<std::int32_t> recordIDs)
    {
        for (const auto id : recordIDs)
            LocalRecordManager::doAddContact(LocalRecordManager::getContactWithRecID(id));
    }
    double contentHeight() { return friends().friendList()->scrollBody()->contentSize().height; }
    std::vector<std::int32_t> storedTemplateIDs()
    {
        std::vector<std::int32_t> ids;
        const auto stored = fnd::plist::readFile(LocalRecordManager::filePath("mb.plist"));
        if (stored && (*stored)["list"].isArray())
            for (const auto& entry : (*stored)["list"].array())
                ids.push_back(entry["tid"].intValue());
        return ids;
    }
    void backHome()
    {
        driver.tap(*driver.findButton("返回"));
        slide();
        advance(0.3);
    }
    // The contact linked to each template as the templates' file holds it: template id -> record id.
    std::map<std::int32_t, std::int32_t> storedLinks()
    {
        std::map<std::int32_t, std::int32_t> links;
        const auto stored = fnd::plist::readFile(LocalRecordManager::filePath("mb.plist"));
        if (stored && (*stored)["list"].isArray())
            for (const auto& entry : (*stored)["list"].array())
                links[entry["tid"].intValue()] = entry["recordID"].intValue();
        return links;
    }
    // From the picker in single-select mode on screen: the contact with that name, then done.
    void chooseInPicker(const std::string& name)
    {
        advance(0.6);
        tapRow(name);
        driver.tap(*picker().btnDone);
        slide();
        advance(0.4);
    }
};

TEST_F(FriendsGridTest, TheGridListsTheTemplatesThenTheFriendsThenTheAddSlot)
{
    const std::vector<std::string> templates {"我的", "另一半", "老爸", "老妈", "Boss", "好友A", "好友B"};
    auto expected = templates;
    expected.push_back("添加好友");
    EXPECT_EQ(itemNames(), expected);
    EXPECT_EQ(contentHeight(), 365);
    EXPECT_EQ(item(5).frame(), (ui::Rect {80, 96, 80, 96}));

    // Friends come before the add slot; a linked template shows its contact (张三, 1, has a picture).
    befriend({2, 5, 7, 9, 11});
    LocalRecordManager::getTemplateWithID(-3)->setRecordID(1);
    rootPage().refreshTableView();
    expected = templates;
    expected[2] = "张 三";
    for (const char* name : {"张 伟", "王 芳", "吴 昊", "李 强", "陈 静", "添加好友"})
        expected.push_back(name);
    EXPECT_EQ(itemNames(), expected);
    EXPECT_EQ(item(12).frame(), (ui::Rect {0, 288, 80, 96}));
    EXPECT_EQ(contentHeight(), 394) << "a fourth row: its y plus 106";
    const auto picture = LocalRecordManager::getContactWithRecID(1)->image();
    ASSERT_TRUE(picture && item(2).imgIcon->image());
    EXPECT_EQ(item(2).imgIcon->image()->pixels(), picture->pixels());
    EXPECT_EQ(item(3).imgIcon->image()->name(), "icon_3.png");
}

TEST_F(FriendsGridTest, APressOpensThePersonUnlessHeldASecondOrSlidOutOfTheItem)
{
    struct Case {
        const char* what;
        double hold;
        ui::Point slide; // moved by this much after 0.2 s
        bool opens;
        bool deleteMode;
    } const cases[] = {
        {"a quick tap", 0, {0, 0}, true, false},
        {"released within a second", 0.5, {0, 0}, true, false},
        {"slid beyond the item's 80 x 90", 0.5, {0, 60}, false, false},
        {"held a second", 1.2, {0, 0}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ui::Point at = ui::TestDriver::screenCenter(*item(0).viewTap);
        driver.touchDown(at);
        if (c.slide.y != 0) {
            driver.advance(0.2);
            driver.touchMove({at.x + c.slide.x, at.y + c.slide.y});
        }
        driver.advance(c.hold);
        driver.touchUp();
        slide();
        EXPECT_EQ(rootPage().currentController() == rootPage().friendDetail(), c.opens);
        EXPECT_EQ(friends().friendList()->isDelBtnShowing(), c.deleteMode);
        EXPECT_EQ(home().btnDone->isHidden(), !c.deleteMode);
        if (c.opens) {
            EXPECT_EQ(detail().templateInfo()->tid(), -1);
            backHome();
        }
    }
    EXPECT_THAT(dev::Analytics::shared().pageViews(), Contains("/好友管理/删除好友联系人"));
}

TEST_F(FriendsGridTest, DeleteModeDeletesWithASlideBackAndWritesTheStoreAtOnce)
{
    befriend({2});
    rootPage().refreshTableView();
    driver.longPress(*item(1).viewTap, 1.1);
    ASSERT_TRUE(friends().friendList()->isDelBtnShowing());
    for (const auto& shown : items()) {
        EXPECT_EQ(shown->btnDel->isHidden(), shown->tid == -1 || shown->tid == 0) << shown->lblName->text();
        EXPECT_TRUE(shown->layer().animationForKey("shakeAnimation")) << shown->lblName->text();
    }
    // Taps do nothing in delete mode.
    driver.tap(*item(3).viewTap);
    slide();
    EXPECT_EQ(rootPage().currentController(), rootPage().mainHome());

    // 老爸 (the third item) goes; every later item takes the slot before it.
    std::vector<ui::Rect> before;
    for (const auto& shown : items())
        before.push_back(shown->frame());
    driver.tap(*item(2).btnDel);
    advance(0.25);
    const auto after = items();
    ASSERT_EQ(after.size(), before.size() - 1);
    for (std::size_t i = 2; i < after.size(); ++i)
        EXPECT_EQ(after[i]->frame(), before[i]) << after[i]->lblName->text();
    EXPECT_THAT(storedTemplateIDs(), ::testing::Not(Contains(-3)));
    EXPECT_THAT(storedTemplateIDs(), Contains(-4));

    // The friend goes from the friends' file.
    driver.tap(*items().at(6)->btnDel);
    advance(0.25);
    EXPECT_EQ(fnd::plist::readFile(LocalRecordManager::filePath("hy.plist")), fnd::Value(fnd::Array {}));

    // A reload in delete mode (an address-book change) keeps the mode, its buttons and its shake.
    AddressBookLink::signalExternalChange();
    fnd::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(friends().friendList()->isDelBtnShowing());
    EXPECT_FALSE(item(1).btnDel->isHidden());
    EXPECT_TRUE(item(1).layer().animationForKey("shakeAnimation"));

    driver.tap(*home().btnDone);
    EXPECT_FALSE(friends().friendList()->isDelBtnShowing());
    EXPECT_TRUE(item(1).btnDel->isHidden());
    EXPECT_FALSE(item(1).layer().animationForKey("shakeAnimation"));
    EXPECT_TRUE(home().btnDone->isHidden());
    relaunch();
    EXPECT_EQ(itemNames(),
        (std::vector<std::string> {"我的", "另一半", "老妈", "Boss", "好友A", "好友B", "添加好友"}));
}

TEST_F(FriendsGridTest, AFriendAddedAndATemplateBoundBothSurviveARestart)
{
    // The add slot: 王芳 (5) from the picker becomes a friend.
    tapItem(kAddSlotAlone);
    advance(0.6);
    tapRow("王 芳");
    driver.tap(*picker().btnDone);
    slide();
    advance(0.4);
    EXPECT_EQ(rootPage().currentController(), rootPage().friendDetail());
    EXPECT_EQ(detail().contact()->recordID(), 5);
    backHome();

    // 老爸 is bound to 张伟 (2) through his own page.
    tapItem(2);
    EXPECT_EQ(sheetButtons(), (std::vector<std::string> {"设定联系人", "取消"}));
    press("设定联系人");
    slide();
    advance(0.6);
    tapRow("张 伟");
    driver.tap(*picker().btnDone);
    slide();
    advance(0.4);
    EXPECT_EQ(detail().templateInfo()->recordID(), 2);
    EXPECT_EQ(detail().lblTopTitle->text(), "张 伟");
    backHome();

    // The process ends without its departure saves (as a crash would): both were written as they happened.
    endRun();
    launch();
    const auto names = itemNames();
    ASSERT_EQ(names.size(), 9u);
    EXPECT_EQ(names[2], "张 伟");
    EXPECT_EQ(names[7], "王 芳");
    EXPECT_EQ(LocalRecordManager::getTemplateWithID(-3)->recordID(), 2);
}

TEST_F(FriendsGridTest, AChosenContactTakesOnePlaceInTheGrid)
{
    // 老爸 holds 张伟 (2); 王芳 (5) is a friend.
    LocalRecordManager::getTemplateWithID(-3)->setRecordID(2);
    befriend({5});
    rootPage().refreshTableView();
    ASSERT_EQ(itemNames(),
        (std::vector<std::string> {
            "我的", "另一半", "张 伟", "老妈", "Boss", "好友A", "好友B", "王 芳", "添加好友"}));

    // 老妈 takes 张伟: 老爸 is himself again, with his own picture.
    tapItem(3);
    press("设定联系人");
    chooseInPicker("张 伟");
    EXPECT_EQ(detail().templateInfo()->tid(), -4);
    EXPECT_EQ(detail().lblTopTitle->text(), "张 伟");
    backHome();
    EXPECT_EQ(itemNames().at(2), "老爸");
    EXPECT_EQ(itemNames().at(3), "张 伟");
    EXPECT_EQ(item(2).imgIcon->image()->pixels(), ui::Image::named("icon_2.png")->pixels());
    EXPECT_EQ(storedLinks()[-3], 0);
    EXPECT_EQ(storedLinks()[-4], 2);

    // 老爸 takes the friend 王芳, who leaves the friends.
    tapItem(2);
    press("设定联系人");
    chooseInPicker("王 芳");
    backHome();
    EXPECT_EQ(itemNames(),
        (std::vector<std::string> {
            "我的", "另一半", "王 芳", "张 伟", "Boss", "好友A", "好友B", "添加好友"}));
    EXPECT_EQ(storedLinks()[-3], 5);
    EXPECT_EQ(fnd::plist::readFile(LocalRecordManager::filePath("hy.plist")), fnd::Value(fnd::Array {}));

    // From the add slot, a contact that a template holds opens that template rather than a new friend.
    tapItem(kAddSlotAlone);
    chooseInPicker("张 伟");
    ASSERT_TRUE(detail().templateInfo());
    EXPECT_EQ(detail().templateInfo()->tid(), -4);
    EXPECT_TRUE(LocalRecordManager::getContactList().empty());
    backHome();
    EXPECT_EQ(itemNames().size(), 8u);
}

} // namespace
} // namespace peopletest
