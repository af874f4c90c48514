/*
 * Binds a contact row and a friend row to known data, then reads their views back or drives
 * touches at them through the test driver. The friend row sits on the window with two filled slots
 * and two empty ones. What the user does to it comes back through a delegate that writes each call
 * down as text. The touch tests compare that log, so a missing, extra or misaddressed report shows
 * up as a difference. Press timing is simulated by advancing the driver's time between touch
 * events.
 */
#include "app/shell/PageFixture.h"

#include "cells/UCContactCell.h"
#include "cells/UCFriendCell.h"
#include "contacts/ABContact.h"

#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"

using pagetest::PageTest;

namespace {

// Each test gets a fresh friend row that is on the window but not yet bound, so a test calls bind
// before it looks at a slot.
class FriendCellsTest : public PageTest {
protected:
    // Keeps the calls in order with their arguments, so comparing one list also proves that no
    // other callback came.
    struct Reports : UCFriendCellDelegate {
        std::vector<std::string> log;
        void Callback_onItemLongPress() override { log.push_back("long press"); }
        void Callback_onItemClick(std::int32_t tid, std::int32_t section) override
        {
            log.push_back("click " + std::to_string(tid) + " in " + std::to_string(section));
        }
        void Callback_onItemDel(std::int32_t tid, std::int32_t section) override
        {
            log.push_back("delete " + std::to_string(tid) + " in " + std::to_string(section));
        }
    };

    void SetUp() override
    {
        // The base goes first because the window used below belongs to it.
        PageTest::SetUp();
        reports = std::make_shared<Reports>();
        row = UCFriendCell::create();
        row->setFrame({0, 100, 320, 96});
        window->addSubview(row);
    }
    // Slot 0 holds id -1 ("me"), slot 1 holds id 12, and slots 2 and 3 are empty. The section
    // comes back unchanged in the reports, hence "in 4" wherever a test leaves the default. It may
    // be called repeatedly on the same row.
    void bind(bool deleteMode, std::int32_t section = 4)
    {
        row->bindData(reports, false, section, deleteMode,
            {FriendItemDic {"-1", "我的", nullptr, true}, FriendItemDic {"12", "张 三", nullptr, false},
                std::nullopt, std::nullopt});
    }
    // The centre of a slot's touch area, on screen.
    ui::Point area(int slot) const { return ui::TestDriver::screenCenter(*row->viewTap[std::size_t(slot)]); }

    std::shared_ptr<Reports> reports;
    std::shared_ptr<UCFriendCell> row;
};

TEST_F(FriendCellsTest, AContactRowShowsANameAndAPictureItCanFallBackOn)
{
    struct Case {
        const char* what;
        std::optional<std::string> first, last, phone;
        const char* shown;
    } const cases[] = {
        {"a name", "三", "张", "13812345678", "张 三"},
        {"a phone only", std::nullopt, std::nullopt, "13812345678", "13812345678"},
        {"neither", std::nullopt, std::nullopt, std::nullopt, "未知"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto contact = ABContact::contact();
        contact->setFirstname(c.first);
        contact->setLastname(c.last);
        // The last case skips this, so the contact has neither name nor number and the row falls
        // back to "未知".
        if (c.phone)
            contact->setPhoneDictionaries(
                {fnd::Value::dictionary({{"value", *c.phone}, {"label", "_$!<Mobile>!$_"}})});
        auto cell = UCContactCell::create();
        cell->bindData({}, contact);
        EXPECT_EQ(cell->lblName->text(), c.shown);
        // An assertion, because the next line dereferences the image.
        ASSERT_TRUE(cell->imgIcon->image());
        EXPECT_EQ(cell->imgIcon->image()->name(), "phone_default.png");
        EXPECT_TRUE(cell->imgSel->isHidden());

        // The same contact is changed and bound to the same cell again, which shows that a used
        // cell swaps the fallback picture for the contact's own and brings up the selection mark.
        contact->setIsSel(true);
        contact->setSmallImg(ui::Image::named("1.jpg"));
        cell->bindData({}, contact);
        EXPECT_FALSE(cell->imgSel->isHidden());
        EXPECT_EQ(cell->imgIcon->image()->name(), "1.jpg");
    }
}

TEST_F(FriendCellsTest, AFriendRowShowsItsItemsAndHidesTheEmptySlots)
{
    bind(false);
    EXPECT_FALSE(row->viewItem[0]->isHidden());
    EXPECT_EQ(row->lblName[1]->text(), "张 三");
    EXPECT_EQ(row->imgIcon[1]->image()->name(), "default_pic_p.png");
    EXPECT_EQ(row->imgIcon[1]->layer().cornerRadius(), 10);
    // An empty slot reads as id 0, and a touch at its centre falls through to the row's content
    // view.
    for (int slot : {2, 3}) {
        EXPECT_TRUE(row->viewItem[std::size_t(slot)]->isHidden());
        EXPECT_EQ(row->tid(slot), 0);
        EXPECT_EQ(driver.viewAt(area(slot)), row->contentView()) << "a hidden slot takes no touch";
    }
}

TEST_F(FriendCellsTest, APressIsAClickALongPressOrNothingByHowLongAndWhereItGoes)
{
    struct Case {
        const char* what;
        double holdBefore; // seconds held where it began
        ui::Point moveBy; // then moved by this much (in the item's coordinates)
        double holdAfter;
        // Read after both holds and just before the finger lifts. A quick tap is not grey yet, and
        // a long press is no longer grey.
        bool greyBeforeLifting;
        // The whole log expected after lifting. After 1.1 s it holds the long press alone, so
        // lifting adds no click. The slide leaves the item after 0.2 s and is held 1.2 s in all,
        // yet gives neither report.
        std::vector<std::string> log;
    } const cases[] = {
        {"a quick tap", 0, {0, 0}, 0, false, {"click 12 in 4"}},
        {"released within a second", 0.5, {0, 0}, 0, true, {"click 12 in 4"}},
        {"moved within the item", 0.2, {20, 20}, 0.2, true, {"click 12 in 4"}},
        {"held a second", 1.1, {0, 0}, 0, false, {"long press"}},
        {"slid out of the item", 0.2, {50, 0}, 1.0, false, {}},
    };
    const ui::Color grey = ui::Color::rgba(0.5, 0.5, 0.5, 0.7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Row and log are shared by all cases, so both are reset here to keep one case from
        // colouring the next.
        bind(false);
        reports->log.clear();
        const ui::Point start = area(1);
        driver.touchDown(start);
        driver.advance(c.holdBefore);
        // A press that stays put gets no move event at all, not a move of zero length.
        if (c.moveBy.x != 0 || c.moveBy.y != 0)
            driver.touchMove({start.x + c.moveBy.x, start.y + c.moveBy.y});
        driver.advance(c.holdAfter);
        EXPECT_EQ(row->viewTap[1]->backgroundColor() == grey, c.greyBeforeLifting);
        driver.touchUp();
        driver.advance(0.1);
        EXPECT_EQ(reports->log, c.log);
        EXPECT_EQ(row->viewTap[1]->backgroundColor(), ui::Color::clear()) << "clear again";
    }
}

// Three bindings must leave one click and two recognizers. If each binding added its own two,
// there would be six and the tap would be reported more than once.
TEST_F(FriendCellsTest, ARowBoundAgainReportsAPressOnce)
{
    bind(false);
    bind(false);
    bind(false);
    driver.tap(area(1));
    EXPECT_EQ(reports->log, (std::vector<std::string> {"click 12 in 4"}));
    EXPECT_EQ(row->viewTap[1]->gestureRecognizers().size(), 2u);
}

TEST_F(FriendCellsTest, DeleteModeShakesTheItemsAndOffersDeletionButNotForMe)
{
    // Section 7 differs from the default 4, so the reports below prove that the value bound last
    // is the one passed on.
    bind(true, 7);
    EXPECT_TRUE(row->btnDel[0]->isHidden()) << "\"me\" (-1) is never deleted";
    ASSERT_FALSE(row->btnDel[1]->isHidden());
    EXPECT_TRUE(row->btnDel[2]->isHidden());
    EXPECT_TRUE(row->viewItem[1]->layer().animationForKey("shakeAnimation"));
    EXPECT_FALSE(row->viewItem[2]->layer().animationForKey("shakeAnimation"));

    driver.tap(area(0));
    EXPECT_TRUE(reports->log.empty()) << "the touch areas take no touches in delete mode";
    driver.tap(*row->btnDel[1]);
    EXPECT_EQ(reports->log, (std::vector<std::string> {"delete 12 in 7"}));

    // Leaves delete mode without a new binding: the button goes, the shaking stops and the touch
    // areas answer again. "Me" cannot be deleted but can still be clicked, and its click follows
    // the earlier deletion in the log, hence back().
    row->doShowDelBtn(false);
    EXPECT_TRUE(row->btnDel[1]->isHidden());
    EXPECT_FALSE(row->viewItem[1]->layer().animationForKey("shakeAnimation"));
    driver.tap(area(0));
    EXPECT_EQ(reports->log.back(), "click -1 in 7");
}

} // namespace
