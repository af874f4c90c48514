// The avatar picker as the friend detail page presents it.

#include "app/pages/people/PeopleFixture.h"

#include "app/AddressBookLink.h"
#include "model/LocalRecordManager.h"
#include "model/TemplateInfo.h"
#include "pages/people/PictureHomeController.h"

#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/ScrollView.h"

namespace peopletest {
namespace {

// Drives the system-picture picker opened from the edit menu of a friend's page, where a template
// is bound to contact 1. Each test reaches the picker through open(), which prepares the friend's
// page once and afterwards only reopens the picker over it. One test covers the grid's layout,
// cancelling and reopening, the other a pick made after the address book has changed underneath.
class PictureHomeTest : public PeopleTest {
protected:
    // 老爸 bound to 张三 (1), his page shown and the picker opened from its edit menu.
    PictureHomeController& open()
    {
        // A later open() finds the friend's page still on screen, where the grid's third item
        // can't be tapped, so binding and navigation run only once per test.
        if (!detail_shown) {
            LocalRecordManager::getTemplateWithID(-3)->setRecordID(1);
            friends();
            tapItem(2);
            detail_shown = true;
        }
        driver.tap(*detail().btnEdit);
        press("系统头像");
        advance(0.4);
        return *rootPage().pictureHome();
    }
    // The root page may have no picker yet, hence the null check; a dismissed one still exists but
    // its view has no window.
    bool shown() { return rootPage().pictureHome() && rootPage().pictureHome()->view()->window(); }
    bool detail_shown {false};
};

TEST_F(PictureHomeTest, ThirtyPicturesInFourColumnsAndACancelThatLeavesTheDismissalToTheTarget)
{
    auto& picker = open();
    ASSERT_TRUE(shown());
    EXPECT_EQ(picker.lblNavTitle->text(), "选择系统头像");
    std::vector<ui::Rect> frames;
    for (const auto& view : picker._scrollBody->subviews())
        if (auto picture = std::dynamic_pointer_cast<ui::ImageView>(view))
            frames.push_back(picture->frame());
    ASSERT_EQ(frames.size(), 30u);
    // Columns and rows step by 79, a 75 picture plus a gap of 4. Index 29 is row 7, column 1: x =
    // 4 + 79 = 83, y = 4 + 7 * 79 = 557, and the content ends at 557 + 75 + 4 = 636.
    EXPECT_EQ(frames[0], (ui::Rect {4, 4, 75, 75}));
    EXPECT_EQ(frames[3], (ui::Rect {241, 4, 75, 75}));
    EXPECT_EQ(frames[29], (ui::Rect {83, 557, 75, 75}));
    EXPECT_EQ(picker._scrollBody->contentSize(), (ui::Size {320, 636}));

    // Cancel: the friend detail page gets none, dismisses the picker, and its picture stays.
    const auto before = detail().imgIcon->image();
    driver.tap(*driver.findButton("取消"));
    advance(0.4);
    EXPECT_FALSE(shown());
    EXPECT_EQ(detail().imgIcon->image(), before);

    // Scrolled down and left with a pick, it opens at the top again.
    open();
    driver.scroll(*picker._scrollBody, {0, 200});
    advance(0.4);
    EXPECT_GT(picker._scrollBody->contentOffset().y, 0);
    driver.tap(*picker._scrollBody->viewWithTag(20));
    advance(0.4);
    EXPECT_FALSE(shown());
    EXPECT_EQ(rootPage().currentController(), rootPage().friendDetail()) << "only the picker went";
    // The reference from the first open() is read again below, so the test relies on the root page
    // reusing one picker controller.
    open();
    EXPECT_EQ(picker._scrollBody->contentOffset().y, 0);
}

TEST_F(PictureHomeTest, AnAddressBookChangeWhileThePickerIsOpenKeepsBothPagesWorking)
{
    auto& picker = open();
    AddressBookLink::signalExternalChange();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(shown()) << "the picker stays";
    // sheetButtons() first waits 0.6 s, so a menu that came in late would be seen too.
    EXPECT_TRUE(sheetButtons().empty()) << "the page bound again opens no menu";
    driver.tap(*picker._scrollBody->viewWithTag(7));
    advance(0.4);
    EXPECT_FALSE(shown());
    EXPECT_EQ(detail().imgIcon->image()->pixels(), ui::Image::named("7.jpg")->pixels());
    EXPECT_FALSE(toastShowing()) << "the picture went into the new address book";
    EXPECT_EQ(LocalRecordManager::getContactWithRecID(1)->image()->size(), (ui::Size {75, 75}));
}

} // namespace
} // namespace peopletest
