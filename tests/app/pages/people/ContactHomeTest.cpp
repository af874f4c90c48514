// The contact picker through the finger, on the template's address book and call log.

#include "app/pages/people/PeopleFixture.h"

#include "app/AddressBookLink.h"
#include "app/InstallDebController.h"
#include "common/Notices.h"
#include "contacts/ContactData.h"
#include "model/Global.h"
#include "model/LocalRecordManager.h"
#include "ringtones/SystemTonePaths.h"

#include "device/Recorders.h"
#include "foundation/PropertyList.h"
#include "ui/ImageView.h"
#include "ui/TableView.h"

#include <gmock/gmock.h>

using ::testing::Contains;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

namespace peopletest {
namespace {

class ContactHomeTest : public PeopleTest {
protected:
    // The picker in single-select mode, as the add slot of the friends grid opens it, with its contacts.
    void openFromAddSlot()
    {
        friends();
        tapItem(kAddSlotAlone);
        advance(0.6);
        ASSERT_EQ(rootPage().currentController(), rootPage().contactHome());
        ASSERT_TRUE(picker().isSingle());
    }
    // The picker in multi-select mode for the list's first ring, from the ring list's menu, for the home
    // page's entry of that title and the menu button of that title.
    std::shared_ptr<TrackInfo> openFromRingList(const std::string& entry = "设置来电铃声",
        const std::string& button = "联系人铃声", const std::string& category = "热门推荐")
    {
        driver.tap(*driver.findLabel(entry));
        slide();
        auto ring = openFirstCategory(category);
        chooseFirstRing(button);
        slide();
        advance(0.6);
        EXPECT_EQ(rootPage().currentController(), rootPage().contactHome());
        return ring;
    }
    std::string letterOf(const std::string& name)
    {
        for (const auto& [letter, list] : picker().sectionDics)
            for (const auto& contact : list)
                if (contact->displayName() == name)
                    return letter;
        return "";
    }
    std::vector<std::string> shownResults() { return names(picker().filteredArray); }
    double offset() { return picker().tableBody->contentOffset().y; }
    // The statistics points of the ring settings the service received (the check-in's 1 left out), in no
    // fixed order: each travels on a request of its own.
    std::vector<std::string> points()
    {
        std::vector<std::string> out;
        for (const auto& request : service->requests("record_point_upload"))
            if (request.args.at("point") != "1")
                out.push_back(request.args.at("point"));
        return out;
    }
};

TEST_F(ContactHomeTest, ContactsAreFiledUnderIndexLettersWithTheFrequentOnesFirst)
{
    // A letter the cache holds wins over the rules.
    ASSERT_TRUE(LocalRecordManager::addIndexLetters({{"王 芳", "Q"}}));
    openFromAddSlot();
    auto& page = picker();
    EXPECT_FALSE(page.tableBody->isHidden());
    EXPECT_TRUE(page.viewTip->isHidden());

    // The call log names 王芳 (5) three times and 张伟 (2) three times: each comes once, in the book's order.
    EXPECT_EQ(names(page.frequentContracts),
        (std::vector<std::string> {"张 伟", "王 芳", "陈 静", "曾 志伟", "Brown Alice"}));
    EXPECT_EQ(page.tableBody->numberOfRowsInSection(0), 5);
    ASSERT_TRUE(row("张 伟"));

    struct Case {
        const char* name;
        const char* letter;
    } const cases[] = {{"王 芳", "Q"}, {"曾 志伟", "Z"}, {"解 小东", "X"}, {"单 田芳", "S"}, {"乐 嘉", "Y"},
        {"仇 英", "Q"}, {"朴 树", "P"}, {"查 良镛", "Z"}, {"能 文", "N"}, {"张 三", "Z"}, {"lee david", "L"},
        {"Zsa Zsa", "Z"}, {"114查号台", "1"}, {"365健身", "3"}, {"@Home 宽带", "#"}, {"★小明", "#"}};
    for (const auto& c : cases)
        EXPECT_EQ(letterOf(c.name), c.letter) << c.name;
    // Nameless contacts go last, under "#".
    EXPECT_EQ(page.contactKeys.front(), "1");
    EXPECT_EQ(page.contactKeys.back(), "#");
    EXPECT_TRUE(std::is_sorted(page.contactKeys.begin(), page.contactKeys.end() - 1));
    const auto& z = page.sectionDics.at("Z");
    EXPECT_TRUE(std::is_sorted(z.begin(), z.end(),
        [](const auto& a, const auto& b) { return a->displayName() < b->displayName(); }));

    // The side index leads with the search symbol and the frequent contacts' mark.
    const auto titles = page.tableBody->sectionIndexTitles();
    ASSERT_GE(titles.size(), 3u);
    EXPECT_EQ(titles[0], ui::TableViewIndexSearch);
    EXPECT_EQ(titles[1], "常");
    EXPECT_EQ(titles[2], "1");
    EXPECT_EQ(titles.back(), "#");
    // A letter of the index scrolls its section to the top; the search symbol back to the very top.
    auto* index = page.tableBody->sectionIndexView();
    ASSERT_TRUE(index);
    const double step = index->bounds().height() / double(titles.size());
    const auto tapIndex = [&](std::size_t i) {
        driver.tap(index->convertToScreen({index->bounds().width() / 2, step * (double(i) + 0.5)}));
    };
    const auto m = std::find(titles.begin(), titles.end(), "M") - titles.begin();
    tapIndex(std::size_t(m));
    const int mSection = 1
        + int(std::find(page.contactKeys.begin(), page.contactKeys.end(), "M") - page.contactKeys.begin());
    EXPECT_EQ(offset(), page.tableBody->rectForSection(mSection).y());
    tapIndex(0);
    EXPECT_EQ(offset(), 0);

    // The cache now knows every named contact, and kept its own letter.
    const auto letters = LocalRecordManager::readIndexLetters();
    EXPECT_THAT(letters, Contains(Pair("王 芳", "Q")));
    EXPECT_THAT(letters, Contains(Pair("张 三", "Z")));
    EXPECT_THAT(letters, Contains(Pair("解 小东", "X")));
}

TEST_F(ContactHomeTest, ASearchFindsNamesByInitialsOrBeginningInTheListsOrder)
{
    openFromAddSlot();
    struct Case {
        const char* text;
        std::vector<std::string> found;
    } const cases[] = {
        {"zs", {"Zsa Zsa", "张 三"}},
        {"ZS", {"Zsa Zsa", "张 三"}},
        {"张", {"张 三", "张 伟", "张 敏"}},
        {"xm", {"★小明"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        search(c.text);
        EXPECT_EQ(shownResults(), c.found);
        EXPECT_EQ(picker().viewSearch->superview(), picker().viewBody.get());
        ASSERT_TRUE(row(c.found.back()));
        driver.tap(*picker().btnSearchClear);
        EXPECT_EQ(picker().viewMask->superview(), picker().viewBody.get())
            << "the mask is back under the bar";
    }
    // Cancel puts the search bar back into the table's header and the page as it was.
    driver.tap(*picker().btnSearchCancel);
    advance(0.4);
    EXPECT_EQ(picker().viewSearchBar->superview(), picker().viewTableBodyHead.get());
    EXPECT_EQ(picker().viewTop->frame().y(), 0);
    EXPECT_EQ(picker().viewBody->frame(), (ui::Rect {0, 50, 320, 410}));
    EXPECT_FALSE(picker().viewMask->superview());

    // A result chosen in the search is chosen in the list too.
    search("zs");
    tapRow("张 三");
    EXPECT_EQ(names(picker().curSelContract), std::vector<std::string> {"张 三"});
}

TEST_F(ContactHomeTest, SingleSelectKeepsOneContactAndHandsItsRecordIDOverEvenAcrossABookChange)
{
    openFromAddSlot();
    auto& page = picker();
    tapRow("王 芳");
    EXPECT_TRUE(page.btnDone->isEnabled());
    EXPECT_EQ(page.tableBody->numberOfSections(), int(page.contactKeys.size()) + 2)
        << "the chips' section came";
    tapRow("王 芳");
    EXPECT_TRUE(page.curSelContract.empty());
    EXPECT_FALSE(page.btnDone->isEnabled());

    tapRow("张 伟");
    tapRow("陈 静");
    EXPECT_EQ(names(page.curSelContract), std::vector<std::string> {"陈 静"});
    EXPECT_EQ(page.selContactCount(), 1);
    for (const auto& cell : page.tableBody->visibleCells()) {
        if (auto contactRow = std::dynamic_pointer_cast<UCContactCell>(cell)) {
            EXPECT_EQ(contactRow->imgSel->isHidden(), contactRow->contact()->recordID() != 11)
                << contactRow->lblName->text();
        }
    }

    driver.tap(*page.btnDone);
    // The address book changes before the hand-over: the choice taken at "完成" still goes.
    AddressBookLink::signalExternalChange();
    fnd::RunLoop::main().runUntilIdle();
    slide();
    EXPECT_EQ(rootPage().currentController(), rootPage().friendDetail());
    ASSERT_TRUE(detail().contact());
    EXPECT_EQ(detail().contact()->recordID(), 11);
    EXPECT_EQ(names(LocalRecordManager::getContactList()), std::vector<std::string> {"陈 静"});
    EXPECT_TRUE(page.curSelContract.empty());
}

TEST_F(ContactHomeTest, TheChipsRowMovesTheTableSoThatTheRowsStayUnderTheFinger)
{
    Global::setSetupCategory(1);
    TrackInfo ring;
    ring.setTrkID(1001);
    ring.setTrkName(std::string("晨光序曲"));
    rootPage().gotoContactView(ring.toRingJson());
    slide();
    advance(0.6);
    ASSERT_FALSE(picker().isSingle());
    // With the fixed metric a name is 14 points a character: three chips of "X X" fill 219 of the row's
    // 290 points, and "Brown Alice" (185) needs a row of its own.
    struct Step {
        const char* what;
        std::function<void()> act;
        double offset;
        double chipsHeight;
    };
    auto chipButton
        = [&](std::size_t i) { return picker()._viewSelContact->subviews().at(i)->subviews().at(1); };
    const std::vector<Step> steps = {
        {"the first chip brings its section and header", [&] { tapRow("张 伟"); }, 53, 31},
        {"a chip in the same row", [&] { tapRow("王 芳"); }, 53, 31},
        {"a second row", [&] { tapRow("Brown Alice"); }, 81, 59},
        {"a chip's delete button takes the row away again", [&] { driver.tap(*chipButton(2)); }, 53, 31},
        {"a row tapped again", [&] { tapRow("王 芳"); }, 53, 31},
        {"the last chip takes the section and header", [&] { tapRow("张 伟"); }, 0, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(offset(), step.offset);
        EXPECT_EQ(picker()._selContentHeight, step.chipsHeight);
    }
    EXPECT_TRUE(picker().curSelContract.empty());
    EXPECT_FALSE(picker().btnDone->isEnabled());
}

TEST_F(ContactHomeTest, OneRingBecomesTheCallRingtoneOfEveryChosenContact)
{
    const auto ring = openFromRingList();
    for (const char* name : {"张 伟", "王 芳", "陈 静"})
        tapRow(name);
    driver.tap(*picker().btnDone);
    EXPECT_EQ(dialogMessage(), "是否将'" + ring->trkName().value_or("") + "'设置为所选联系人的来电铃声?");
    press("是");
    const auto list = fnd::plist::readFile(std::string(SystemTonePaths::ringtoneList));
    ASSERT_TRUE(list);
    const std::string tone = "itunes:"
        + (*list)["Ringtones"]["velquinF_" + std::to_string(ring->trkID()) + ".m4r"]["GUID"].stringValue();
    ASSERT_EQ(tone.size(), 7u + 36u);
    EXPECT_EQ(toneRows("record_id IN (2, 5, 11) AND identifier = -1"),
        "2|-1|" + tone + "\n5|-1|" + tone + "\n11|-1|" + tone + "\n");
    EXPECT_EQ(
        names(LocalRecordManager::getContactList()), (std::vector<std::string> {"张 伟", "王 芳", "陈 静"}));
    EXPECT_THAT(dev::Analytics::shared().pageViews(), Contains("//为TA人/设置确认/完成"));

    // Back to the ring list the picker came from, which shows the result once.
    slide();
    EXPECT_EQ(rootPage().currentController(), rootPage().ringListController());
    advance(0.6);
    EXPECT_EQ(dialogMessage(), "铃声设置成功！是否立即进行桌面刷新生效该条铃声？");
    EXPECT_EQ(Global::getRingtoneSetState(), 0);
    ASSERT_TRUE(spinUntil([&] { return points().size() >= 2; }));
    EXPECT_THAT(points(), UnorderedElementsAre("200", "202"));
}

TEST_F(ContactHomeTest, AContactWhoseRowCannotBeWrittenFailsTheWholeSettingAndSaysSo)
{
    sql("CREATE TRIGGER refuse5 BEFORE INSERT ON ABMultiValue WHEN NEW.record_id = 5"
        " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const auto ring = openFromRingList();
    tapRow("张 伟");
    tapRow("王 芳");
    driver.tap(*picker().btnDone);
    press("是");
    EXPECT_TRUE(toastShowing());
    EXPECT_EQ(toastText(), "铃声设置失败");
    EXPECT_EQ(Global::getRingtoneSetState(), 0);
    // 0.2 s later the install hint opens over the picker.
    slide();
    EXPECT_EQ(rootPage().currentController(), rootPage().installDeb());
    EXPECT_EQ(rootPage().allControllers().end()[-2], rootPage().contactHome());
    ASSERT_TRUE(spinUntil([&] { return points().size() >= 3; }));
    EXPECT_THAT(points(), UnorderedElementsAre("200", "202", "201"));
    const auto& events = dev::Analytics::shared().events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["category"].stringValue(), "Velquin_来电铃声_为TA人_在线");
    EXPECT_EQ(events.back()["action"].stringValue(), "失败");
    EXPECT_EQ(events.back()["label"].stringValue(), ring->trkName().value_or(""));
}

TEST_F(ContactHomeTest, OneRingBecomesTheSMSToneOfEveryChosenContactOrOfNoneWhenOneRefuses)
{
    const std::string ownTextTones = "SELECT record_id FROM ABMultiValue WHERE property = 16"
                                     " AND identifier = -2 AND value LIKE 'itunes:%' ORDER BY record_id";
    ASSERT_EQ(sql(ownTextTones), "");
    const auto ring = openFromRingList("设置短信铃声", "联系人短信铃声", "清脆提示");
    tapRow("张 伟");
    tapRow("王 芳");
    driver.tap(*picker().btnDone);
    EXPECT_EQ(dialogMessage(), "是否将'" + ring->trkName().value_or("") + "'设置为所选联系人的短信铃声?");
    press("是");
    EXPECT_EQ(sql(ownTextTones), "2\n5\n");
    slide();
    advance(0.6);
    EXPECT_EQ(dialogMessage(), "铃声设置成功！是否立即进行桌面刷新生效该条铃声？");
    press("否");

    // 陈静's row is refused: the setting fails as a whole, under the SMS tone's own event and point.
    sql("CREATE TRIGGER refuse11 BEFORE INSERT ON ABMultiValue WHEN NEW.record_id = 11"
        " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    auto* again = driver.findButton(fnd::L("联系人短信铃声"));
    ASSERT_TRUE(again) << "the menu stays open under the ring";
    driver.tap(*again);
    slide();
    advance(0.6);
    tapRow("张 伟");
    tapRow("陈 静");
    driver.tap(*picker().btnDone);
    press("是");
    EXPECT_EQ(toastText(), "铃声设置失败");
    EXPECT_EQ(Global::getRingtoneSetState(), 0);
    const auto& events = dev::Analytics::shared().events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["category"].stringValue(), "Velquin_短信铃声_为TA人");
    EXPECT_EQ(events.back()["action"].stringValue(), "失败");
    ASSERT_TRUE(spinUntil([&] { return points().size() >= 5; }));
    EXPECT_THAT(points(), UnorderedElementsAre("210", "212", "210", "212", "211"));
}

} // namespace
} // namespace peopletest
