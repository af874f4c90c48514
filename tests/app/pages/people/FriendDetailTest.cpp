// The friend detail page: the person it shows, the phone area, the tones set through the online library in
// contact-editing mode and restored, playing them, a contact leaving the address book, and the picture,
// contact and head-picture operations behind the edit button.

#include "app/pages/people/PeopleFixture.h"

#include "app/AddressBookLink.h"
#include "app/iPhoneFrameAppDelegate.h"
#include "contacts/ContactData.h"
#include "model/Global.h"
#include "model/LocalRecordManager.h"
#include "model/TemplateInfo.h"
#include "model/UserInfo.h"
#include "pages/people/PictureHomeController.h"
#include "pages/ring/LocalLibHomeController.h"
#include "ringtones/RingtoneSet.h"

#include "foundation/Files.h"
#include "ui/Application.h"
#include "ui/Image.h"
#include "ui/ImagePickerController.h"
#include "ui/ImageView.h"
#include "ui/ScrollView.h"

#include <gmock/gmock.h>

#include <cstdio>

namespace peopletest {
namespace {

// Drives the detail page through its real buttons and checks each result in three places: on the
// page, in the address book's tables and in the local records. Grid items are addressed by
// position: 0 is the user, 2 is template -3, and 7 is the first added friend.
class FriendDetailTest : public PeopleTest {
protected:
    void prepare() override
    {
        // 吴昊 (7) gets five phone numbers, 李强 (9) fifteen.
        for (int i = 2; i < 5; ++i)
            sql("INSERT INTO ABMultiValue (record_id, property, identifier, label, value) VALUES (7, 3, "
                + std::to_string(i) + ", 1, '1390000000" + std::to_string(i) + "')");
        // Adds 13 rows with identifiers from 2 up, where the loop above adds 3; the totals of
        // fifteen and five count the two numbers each contact already has. Adding 100 to i keeps
        // three final digits, so every number has 11 digits, from 13700000102 to 13700000114.
        for (int i = 2; i < 15; ++i)
            sql("INSERT INTO ABMultiValue (record_id, property, identifier, label, value) VALUES (9, 3, "
                + std::to_string(i) + ", 1, '13700000" + std::to_string(100 + i) + "')");
    }
    static void link(std::int32_t tid, std::int32_t recordID)
    {
        // The template is changed in place and must exist, since the result is used unchecked. A
        // record ID of 0 means that no contact is linked.
        LocalRecordManager::getTemplateWithID(tid)->setRecordID(recordID);
    }
    // The labels of the phone area, top first.
    std::vector<ui::Label*> phoneLines()
    {
        std::vector<ui::Label*> lines;
        // Every label directly in the area except the name counts as a phone line. The order is
        // that of the subviews, not sorted by position, so the frame checks in the phone area test
        // also prove the order. The pointers are borrowed from the page and hold only while it
        // keeps these labels.
        for (const auto& view : detail().detailView->subviews())
            if (auto* label = dynamic_cast<ui::Label*>(view.get()); label && view != detail().lblName)
                lines.push_back(label);
        return lines;
    }
    // A tap on the first picture the platform's image picker on screen offers.
    void pickFirstPhoto()
    {
        // Gives the picker time to come up before it is looked for.
        advance(0.4);
        auto modal = detail().modalViewController();
        ASSERT_TRUE(std::dynamic_pointer_cast<ui::ImagePickerController>(modal));
        // A photo is recognised as a button lying directly in a scroll view inside the picker,
        // which leaves out buttons placed elsewhere, such as a cancel button.
        const auto found = driver.findAll([&](const ui::View& view) {
            return dynamic_cast<const ui::Button*>(&view) && view.isDescendantOf(modal->view().get())
                && dynamic_cast<const ui::ScrollView*>(view.superview());
        });
        ASSERT_FALSE(found.empty());
        driver.tap(*found.front());
        // Long enough for the dismissal and for the compression that starts 0.2 s after the pick,
        // so callers can check the stored picture at once.
        advance(0.5);
    }
    // A tap on avatar n of the avatar picker on screen.
    void pickAvatar(int n)
    {
        advance(0.4);
        auto picker = rootPage().pictureHome();
        ASSERT_TRUE(picker && picker->view()->window());
        // The tag is the avatar's number, and avatar n shows the image n.jpg: the tests compare 3
        // with 3.jpg and 5 with 5.jpg.
        driver.tap(*picker->_scrollBody->viewWithTag(n));
        advance(0.4);
    }
    static std::string sizeOfPicture(std::int32_t recordID)
    {
        // The length stands in for the picture itself: a different length proves that the data was
        // replaced, without reading the blob.
        return sql("SELECT length(data) FROM ABFullSizeImage WHERE record_id = " + std::to_string(recordID));
    }
};

TEST_F(FriendDetailTest, ThePageShowsMeATemplateOrAFriendAndOnlyLinkedPeopleHaveTones)
{
    // Linked before the grid is used, so item 2 carries the contact's name 张 三 instead of the
    // template's own.
    link(-3, 1);
    LocalRecordManager::doAddContact(LocalRecordManager::getContactWithRecID(5));
    struct Case {
        const char* what;
        std::size_t item;
        const char* title;
        std::int32_t person;
        bool tonesEnabled;
        std::vector<std::string> sheet; // shown at once
    } const cases[] = {
        {"me", 0, "我的默认铃声设置", -1, true, {}},
        {"a linked template", 2, "张 三", 1, true, {}},
        {"a template without a contact", 3, "老妈", 0, false, {"设定联系人", "取消"}},
        {"a friend", 7, "王 芳", 5, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tapItem(c.item);
        EXPECT_EQ(detail().lblTopTitle->text(), c.title);
        // The selected person is -1 for the user, 0 for a template without a contact, and
        // otherwise the address book's record ID.
        EXPECT_EQ(Global::getSelRecoID(), c.person);
        EXPECT_EQ(detail().btnRing->isEnabled(), c.tonesEnabled);
        EXPECT_EQ(detail().btnMsgPlay->isEnabled(), c.tonesEnabled);
        EXPECT_TRUE(detail().btnEdit->isEnabled());
        // A tone name is shown exactly when the tones are enabled, so an unlinked template has an
        // empty label.
        EXPECT_EQ(detail().lblRing->text().empty(), !c.tonesEnabled);
        if (c.sheet.empty()) {
            EXPECT_EQ(sheetButtons(), std::vector<std::string> {});
        } else {
            EXPECT_EQ(sheetButtons(), c.sheet);
            // The sheet opened by itself and has to be closed before the back button below can be
            // tapped.
            press("取消");
        }
        driver.tap(*driver.findButton("返回"));
        slide();
    }
    // "me" shows the phone's own defaults.
    tapItem(0);
    EXPECT_EQ(detail().lblRing->text(), "马林巴琴");
    EXPECT_EQ(detail().lblMsg->text(), "三全音");
}

TEST_F(FriendDetailTest, ThePhoneAreaGrowsWithTheNumbersAndLeavesTheTonesTheirRoom)
{
    // A single line starts at 36, several start at 16, and a contact without numbers still gets
    // one line with the bare caption. Five lines end at 16 + 4 * 22 + 12 = 116 and need the area
    // to grow from 114 to 134. Fifteen would end at 336, past the limit of 300, so the last two,
    // starting at 302 and 324, lie outside the area.
    struct Case {
        const char* what;
        std::int32_t recordID;
        std::vector<std::string> firstLines;
        std::size_t lines;
        double firstY;
        double height;
    } const cases[] = {
        {"no number", 56, {"手机："}, 1, 36, 114},
        {"one number", 53, {"移动电话：13912340000"}, 1, 36, 114},
        {"two numbers", 1, {"移动电话：138-1234-5678", "住宅：010-6552-1234"}, 2, 16, 114},
        {"five numbers", 7, {}, 5, 16, 134},
        {"fifteen numbers: clipped where the tones begin", 9, {}, 15, 16, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Opens the page by record ID, so the contacts need not be friends or linked to a template
        // first.
        rootPage().gotoFriendDetailWithRecID(c.recordID);
        slide();
        advance(0.6);
        const auto lines = phoneLines();
        ASSERT_EQ(lines.size(), c.lines);
        for (std::size_t i = 0; i < c.firstLines.size(); ++i)
            EXPECT_EQ(lines[i]->text(), c.firstLines[i]);
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i]->frame(), (ui::Rect {89, c.firstY + 22.0 * double(i), 200, 12}));
        EXPECT_EQ(detail().detailView->frame(), (ui::Rect {0, 50, 320, c.height}));
        EXPECT_EQ(detail().lineBgView->frame(), (ui::Rect {0, 0, 320, c.height - 10}));
        // The area starts at 50 and the tones take what is left down to 460: 296 points below an
        // area of 114, but only 110 below the largest one of 300.
        const double bottom = 50 + c.height;
        EXPECT_EQ(detail().scrollBody->frame(), (ui::Rect {0, bottom, 320, 460 - bottom}));
        EXPECT_GT(detail().scrollBody->contentSize().height, detail().scrollBody->frame().height())
            << "the tone area always scrolls";
        // The content must reach the lower edge of the message tone's button, or that button could
        // not be scrolled into view when only 110 points remain.
        EXPECT_GE(detail().scrollBody->contentSize().height, detail().btnMsg->frame().maxY());
        driver.tap(*driver.findButton("返回"));
        slide();
    }
}

TEST_F(FriendDetailTest, ARingFromTheOnlineLibraryIsTheFriendsOwnUntilTheDefaultComesBack)
{
    LocalRecordManager::doAddContact(LocalRecordManager::getContactWithRecID(1));
    friends();
    tapItem(7);
    auto& page = detail();
    ASSERT_EQ(page.lblTopTitle->text(), "张 三");
    EXPECT_EQ(page.lblRing->text(), "马林巴琴");

    // The sheet of a default tone offers no restore; cancelling it leaves no editing mode behind.
    driver.tap(*page.btnRing);
    EXPECT_EQ(sheetButtons(), (std::vector<std::string> {"在线铃声", "本地铃声", "取消"}));
    // Opening the sheet alone does not start editing mode; choosing a library in it does, as the
    // checks after "在线铃声" show.
    EXPECT_FALSE(Global::isEditRingtoneState());
    press("取消");
    EXPECT_FALSE(Global::isEditRingtoneState());
    EXPECT_EQ(Global::getCurrentSetupCategory(), 0);

    driver.tap(*page.btnRing);
    press("在线铃声");
    EXPECT_TRUE(Global::isEditRingtoneState());
    EXPECT_EQ(Global::getCurrentSetupCategory(), 1);
    slide();
    const auto ring = openFirstCategory();
    // In editing mode the ring's menu offers "确认更换", and the ring goes straight to this friend,
    // without the contact picker in between.
    chooseFirstRing("确认更换");
    slide();
    ASSERT_EQ(rootPage().currentController(), rootPage().friendDetail());
    EXPECT_EQ(dialogMessage(), "铃声设置成功！是否立即进行桌面刷新生效该条铃声？");
    press("否");
    EXPECT_EQ(page.lblRing->text(), ring->trkName().value_or(""));
    // The friend's own call ringtone is a row with identifier -1 in the address book. The default
    // has no such row, which is why restoring it below leaves the query empty.
    EXPECT_THAT(toneRows("record_id = 1 AND identifier = -1"), ::testing::StartsWith("1|-1|itunes:"));
    // The result state is back to 0 once the dialog has been shown; otherwise each return to the
    // page would announce the same success again.
    EXPECT_EQ(Global::getRingtoneSetState(), 0);
    EXPECT_FALSE(Global::isEditRingtoneState());

    // Shown again, the page shows nothing more.
    driver.tap(*page.btnMsg);
    press("本地铃声");
    slide();
    // Leaving the local library without a choice has to end editing mode too, as the checks after
    // the return prove.
    EXPECT_EQ(rootPage().currentController(), rootPage().localHome());
    driver.tap(*driver.findButton("返回"));
    slide();
    advance(0.6);
    EXPECT_TRUE(BYDialog::dialogStack().empty());
    EXPECT_FALSE(Global::isEditRingtoneState());

    // The own tone plays and stops; a tone whose file is gone says so.
    driver.tap(*page.btnRingPlay);
    EXPECT_TRUE(page.btnRingPlay->isSelected());
    driver.tap(*page.btnRingPlay);
    EXPECT_FALSE(page.btnRingPlay->isSelected());
    // The path is optional and dereferenced in the next line, so it is checked first. Removing the
    // file while the page still holds its path makes the play button meet a missing file.
    ASSERT_TRUE(page.msgRingPath());
    ASSERT_TRUE(fnd::files::remove(*page.msgRingPath()));
    driver.tap(*page.btnMsgPlay);
    EXPECT_FALSE(page.btnMsgPlay->isSelected());
    EXPECT_EQ(toastText(), "本地铃音不存在");

    // The own call ringtone may go back to the default.
    driver.tap(*page.btnRing);
    // The restore entry appears only now that the friend has a ringtone of its own; the same sheet
    // had three entries at the start.
    EXPECT_EQ(sheetButtons(), (std::vector<std::string> {"在线铃声", "本地铃声", "恢复默认", "取消"}));
    press("恢复默认");
    EXPECT_EQ(dialogMessage(), "将恢复成系统默认铃声，是否继续？");
    press("是");
    EXPECT_EQ(toneRows("record_id = 1 AND identifier = -1"), "");
    EXPECT_EQ(page.lblRing->text(), "马林巴琴");
}

TEST_F(FriendDetailTest, AContactGoneFromTheAddressBookTakesItsLinkAndThePageWithIt)
{
    link(-3, 1);
    friends();
    tapItem(2);
    ASSERT_EQ(detail().lblTopTitle->text(), "张 三");
    // Both the person and its values go before the signal, so the app finds the contact completely
    // gone when it looks.
    sql("DELETE FROM ABMultiValue WHERE record_id = 1; DELETE FROM ABPerson WHERE ROWID = 1;");
    AddressBookLink::signalExternalChange();
    // Lets the main run loop deliver the change; the slide after it covers the page's own
    // departure.
    fnd::RunLoop::main().runUntilIdle();
    slide();
    EXPECT_EQ(rootPage().currentController(), rootPage().mainHome());
    EXPECT_EQ(LocalRecordManager::getTemplateWithID(-3)->recordID(), 0);
    // With the link reset to 0 the grid falls back to the template's own name, and the template
    // itself stays in its place.
    EXPECT_EQ(itemNames().at(2), "老爸");
}

TEST_F(FriendDetailTest, APictureGoesIntoTheAddressBookAndALinkCanBeCleared)
{
    link(-3, 1);
    friends();
    tapItem(2);
    auto& page = detail();
    driver.tap(*page.btnEdit);
    // The entry that clears the contact belongs to a linked template; the user's own sheet in the
    // upload test has the other four entries only.
    EXPECT_EQ(sheetButtons(),
        (std::vector<std::string> {"系统头像", "手机相册", "拍照上传", "清除联系人", "取消"}));

    // A built-in avatar: into the address book, on the page and in the grid.
    const std::string before = sizeOfPicture(1);
    press("系统头像");
    // The status bar turns translucent black while the avatar picker is up and must return to the
    // default once it is dismissed.
    EXPECT_EQ(ui::Application::shared().statusBarStyle(), ui::StatusBarStyle::BlackTranslucent);
    pickAvatar(3);
    EXPECT_FALSE(rootPage().pictureHome()->view()->superview()) << "dismissed";
    EXPECT_EQ(ui::Application::shared().statusBarStyle(), ui::StatusBarStyle::Default);
    const auto avatar = ui::Image::named("3.jpg");
    EXPECT_EQ(page.imgIcon->image()->pixels(), avatar->pixels());
    EXPECT_NE(sizeOfPicture(1), before);
    // The grid lies under the page and has to take over the new picture as well, without being
    // opened again.
    EXPECT_EQ(item(2).imgIcon->image()->pixels(), avatar->pixels());

    // A photo of the album, compressed 0.2 s after it was picked.
    ui::ImagePickerController::setLibraryImages({ui::Image::named("icon_1.png")});
    driver.tap(*page.btnEdit);
    press("手机相册");
    // Taken before the photo is picked, so the comparison sees the photo replace the avatar rather
    // than the original picture.
    const std::string afterAvatar = sizeOfPicture(1);
    pickFirstPhoto();
    EXPECT_FALSE(page.modalViewController());
    EXPECT_NE(sizeOfPicture(1), afterAvatar);
    // The picked photo reaches the page scaled to 80 by 80, whatever its own size.
    EXPECT_EQ(page.imgIcon->image()->size(), (ui::Size {80, 80}));

    // Without a camera the entry stays in the sheet, and choosing it only shows a message.
    ui::ImagePickerController::setCameraAvailable(false);
    driver.tap(*page.btnEdit);
    press("拍照上传");
    EXPECT_EQ(toastText(), "照相功能无法使用");

    // Clearing the link: the template is itself again, its tones off, its edit button on.
    driver.tap(*page.btnEdit);
    press("清除联系人");
    EXPECT_EQ(dialogMessage(), "正在清除已指定的联系人,是否继续?");
    press("是");
    EXPECT_EQ(page.lblTopTitle->text(), "老爸");
    EXPECT_FALSE(page.btnRing->isEnabled());
    EXPECT_FALSE(page.btnMsgPlay->isEnabled());
    EXPECT_TRUE(page.btnEdit->isEnabled());
    EXPECT_EQ(LocalRecordManager::getTemplateWithID(-3)->recordID(), 0);
    // Clearing only cuts the template's link: the contact is not moved to the friends, and the
    // template keeps its place in the grid.
    EXPECT_TRUE(LocalRecordManager::getContactList().empty()) << "the contact does not become a friend";
    EXPECT_EQ(itemNames().at(2), "老爸");
}

TEST_F(FriendDetailTest, TheUsersPictureIsUploadedAsTheHeadPictureInJPEGBase64Lines)
{
    // Waits for the login to be answered before the user's page is opened, as the upload below
    // concerns the logged-in user.
    ASSERT_TRUE(spinUntil([] { return iPhoneFrameAppDelegate::loginBack(); }));
    friends();
    tapItem(0);
    auto& page = detail();
    driver.tap(*page.btnEdit);
    EXPECT_EQ(sheetButtons(), (std::vector<std::string> {"系统头像", "手机相册", "拍照上传", "取消"}));
    press("系统头像");
    pickAvatar(5);
    // The page holds the command while the upload runs and drops it at the end, so an empty
    // pointer means finished. That works because pickAvatar has already waited for the upload to
    // start; before the start the pointer would be empty too.
    ASSERT_TRUE(spinUntil([&] { return !page._cmdSetUserInfo; }));
    const auto requests = service->requests("set_userinfo");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].args.at("headtype"), "21");
    EXPECT_EQ(requests[0].args.at("picformat"), "jpg");
    // Lines of 76 characters; Python's base64 reads a JPEG out of them.
    const std::string& headpic = requests[0].extraValue;
    // Proves that there is more than one line, so that the first break can be expected at index
    // 76, right after 76 characters.
    ASSERT_GT(headpic.size(), 76u);
    EXPECT_EQ(headpic.find('\n'), 76u);
    // The text goes through a file on the host because a separate Python process decodes it.
    const std::string file = root().hostPath("/tmp-headpic.txt");
    {
        std::FILE* out = std::fopen(file.c_str(), "w");
        ASSERT_TRUE(out);
        std::fwrite(headpic.data(), 1, headpic.size(), out);
        std::fclose(out);
    }
    const std::string command
        = "python3 -c \"import base64,sys; d=base64.b64decode(open(sys.argv[1]).read());"
          " print(d[:2].hex())\" "
        + abtest::shellQuoted(file);
    std::string decoded;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[64] = {};
        // Without any output, or if the process cannot start, the text stays empty and the
        // comparison fails instead of reading an unset buffer.
        decoded = std::fgets(buffer, sizeof buffer, pipe) ? buffer : "";
        ::pclose(pipe);
    }
    // A JPEG begins with the bytes FF D8; the line break comes from Python's print.
    EXPECT_EQ(decoded, "ffd8\n");

    EXPECT_EQ(toastText(), "头像已保存");
    EXPECT_TRUE(page.btnEdit->isEnabled());
    const auto stored = LocalRecordManager::getUserInfo();
    ASSERT_TRUE(stored && stored->picpath());
    EXPECT_THAT(*stored->picpath(), ::testing::HasSubstr("/pics/user/"));
    // The picture must be replaced in the user object held in memory as well as in the stored
    // record checked above.
    EXPECT_EQ(Global::getUserInfo()->IMG()->pixels(), ui::Image::named("5.jpg")->pixels());

    // A photo is announced as "png" (its bytes are JPEG all the same); a refused upload says so.
    service->setFault("set_userinfo", *catsvc::parseFault("code:0"));
    ui::ImagePickerController::setLibraryImages({ui::Image::named("icon_2.png")});
    driver.tap(*page.btnEdit);
    press("手机相册");
    pickFirstPhoto();
    ASSERT_TRUE(spinUntil([&] { return !page._cmdSetUserInfo; }));
    // The service keeps the earlier request too, so the last one is the photo's.
    EXPECT_EQ(service->requests("set_userinfo").back().args.at("picformat"), "png");
    EXPECT_EQ(toastText(), "头像保存失败");
    EXPECT_TRUE(page.btnEdit->isEnabled());
    // A refused upload leaves the stored path at the avatar that was accepted before.
    EXPECT_EQ(LocalRecordManager::getUserInfo()->picpath(), stored->picpath());
}

} // namespace
} // namespace peopletest
