/*
 * Follows a sign-in to its end and then the update it may offer: the dialog, the download, the
 * unpacking, the marker folder and the closing of the application. The service's replies are set
 * up before signIn() or launch(), because the check-in and the login go out during the start.
 * Requests travel over loopback, so tests wait for a result with spinUntil(), while dialogs and
 * delays run on the virtual clock and need advance(). Unpacking and progress are also tested by
 * direct calls, with package contents and byte counts chosen by the test.
 */
#include "app/app/ShellFixture.h"

#include "dialogs/NormAlertView.h"
#include "dialogs/UploadAlertView.h"
#include "model/UserInfo.h"
#include "network/CMDs.h"

#include "device/Recorders.h"
#include "foundation/Files.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <minizip/zip.h>

#include <cstdio>

using shelltest::ShellTest;

namespace {

class SignInUpdateTest : public ShellTest {
protected:
    // Launches, waits until the login has been answered, and lets the main loop finish what the
    // answer queued. A failed ASSERT_TRUE here leaves only this helper, and the calling test goes
    // on with the failure recorded.
    void signIn()
    {
        launch();
        ASSERT_TRUE(spinUntil([] { return iPhoneFrameAppDelegate::loginBack(); }));
        fnd::RunLoop::main().runUntilIdle();
        advance(0.6); // past a dialog's bounce
    }
    // A zip of the given entries (name, bytes) written with minizip.
    std::string makeZip(
        const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries)
    {
        const std::string path = root().path() + "/" + name;
        // Mode 0 creates the archive anew, so a second call with the same name replaces the
        // earlier one, which the loop over bad packages relies on.
        zipFile zip = zipOpen64(path.c_str(), 0);
        EXPECT_TRUE(zip);
        for (const auto& [entry, bytes] : entries) {
            zip_fileinfo info {};
            // The entry name goes into the archive as given, which is how names with parent steps
            // or a leading slash get there. 6 is the compression level, and the last 0 leaves
            // zip64 off.
            zipOpenNewFileInZip64(
                zip, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0);
            zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
            zipCloseFileInZip(zip);
        }
        zipClose(zip, nullptr);
        return path;
    }
    // Without an argument this is the update folder itself, otherwise the path of an entry inside
    // it.
    static std::string update(const std::string& file = {})
    {
        return std::string(RootViewController::kUpdateFolder) + (file.empty() ? "" : "/" + file);
    }
    std::shared_ptr<NormAlertView> offer() const { return delegate->updateOffer(); }
};

TEST_F(SignInUpdateTest, TheUpdateOfferFollowsTheCheckInReply)
{
    struct Case {
        const char* what;
        bool on;
        int isupdate;
        std::string address;
        bool offered;
        bool cancellable;
    } const cases[] = {
        {"no address", false, 0, "", false, false},
        {"one character", true, 0, "x", false, false},
        {"may be declined", true, 0, "http://127.0.0.1:1/new.zip", true, true},
        {"must be taken", true, 1, "http://127.0.0.1:1/new.zip", true, false},
    };
    // Each case is a cold start: the offer is set before signIn() so the check-in reply can carry
    // it, and endRun() drops the dialog before the next case. A single character is not taken as
    // an address, and isupdate 1 removes the cancel button but keeps the offer.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        service->setUpdateOffer(c.on, c.isupdate, c.address);
        signIn();
        EXPECT_EQ(offer() != nullptr, c.offered);
        if (offer()) {
            EXPECT_EQ(offer()->lblMsg->text(), "检测到新版本，请及时更新");
            EXPECT_EQ(driver.findButton("取消") != nullptr, c.cancellable);
            EXPECT_TRUE(driver.findButton("开始更新"));
        }
        endRun();
        service->resetHits();
    }
}

TEST_F(SignInUpdateTest, AnAddressThatIsNoZipIsOpenedOnlyWhenItIsAWebAddress)
{
    struct Case {
        std::string address;
        bool opened;
    } const cases[] = {
        {"http://127.0.0.1:9/notes/A.ZIP", true}, // ".zip" counts in small letters only
        {"tel:10086", false},
        {"cydia://package/other", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        service->setUpdateOffer(true, 0, c.address);
        signIn();
        ASSERT_TRUE(offer());
        driver.tap(*driver.findButton("开始更新"));
        const auto opened = dev::Journal("urls").texts("open", "url");
        // Counting this case's address, rather than the length of the journal, keeps URLs opened
        // in other cases out of the result.
        EXPECT_EQ(std::count(opened.begin(), opened.end(), c.address), c.opened ? 1 : 0);
        EXPECT_FALSE(rootPage().uploadAlert()) << "nothing is downloaded";
        EXPECT_FALSE(iPhoneFrameAppDelegate::updateAddress());
        endRun();
    }
}

TEST_F(SignInUpdateTest, AGoodPackageIsUnpackedAndMarkedAndClosingSavesFirst)
{
    service->setUpdateOffer(true, 0, "");
    signIn();
    // A package of an earlier attempt is replaced; an earlier update folder goes as a whole.
    ASSERT_TRUE(fnd::files::createDirectories(Global::localRecordsPath()));
    ASSERT_TRUE(fnd::files::write(RootViewController::debFilePath(), std::string("junk")));
    ASSERT_TRUE(fnd::files::createDirectories(update()));
    ASSERT_TRUE(fnd::files::write(update("stale.txt"), std::string("old")));
    driver.tap(*driver.findButton("开始更新"));
    ASSERT_TRUE(rootPage().uploadAlert());
    EXPECT_EQ(rootPage().uploadAlert()->lbltitle->text(), "正在下载新版本");
    ASSERT_TRUE(spinUntil([&] { return fnd::files::isDirectory(update("update_flag_9")); }));
    // The marker folder appears before the dialog is known to have changed, so the button title
    // gets a wait of its own before the texts are checked.
    ASSERT_TRUE(spinUntil([&] { return rootPage().uploadAlert()->btnCancel->currentTitle() == "确认关闭"; }));
    EXPECT_EQ(service->hits("update"), 1);
    EXPECT_EQ(rootPage().uploadAlert()->lbltitle->text(), "新版本生效需关闭并重新启动客户端");
    EXPECT_FALSE(fnd::files::exists(update("stale.txt")));
    EXPECT_FALSE(rootPage().isUpdating());

    std::vector<int> exits;
    RootViewController::exitProcess() = [&](int status) { exits.push_back(status); };
    Global::setSetupCategory(3);
    advance(0.6);
    driver.tap(*driver.findButton("确认关闭"));
    // The two steps enclose the delay before the exit: nothing at 0.29 s, and exactly one exit
    // with status 0 by 0.31 s.
    advance(0.29);
    EXPECT_TRUE(exits.empty());
    advance(0.02);
    EXPECT_EQ(exits, (std::vector<int> {0}));
    EXPECT_TRUE(fnd::files::exists(Global::localRecordsPath() + "/downlist.json"))
        << "the whole save set ran";
    EXPECT_TRUE(fnd::files::exists(Global::localRecordsPath() + "/Message.json"));
    // The address book handle is gone too, as after a termination, so closing does more than save
    // the stores.
    EXPECT_FALSE(AddressBookLink::shared());
    RootViewController::exitProcess() = [](int status) { std::exit(status); };
}

TEST_F(SignInUpdateTest, ABadPackageIsRefusedAndTheOldUpdateStays)
{
    signIn();
    ASSERT_TRUE(fnd::files::createDirectories(update()));
    ASSERT_TRUE(fnd::files::write(update("kept.txt"), std::string("old")));
    // Each name leads out of the update folder. In the last, one step down and two up leave
    // "../y", so looking only at the start of the name would miss it.
    for (const auto& entry : {"../x", "/etc/evil", "dir/../../y"}) {
        SCOPED_TRACE(entry);
        // The harmless entry comes first. If files were unpacked in place until the bad name
        // turned up, good.txt would already be there and kept.txt might be gone; the checks
        // require the package to be refused as a whole.
        const std::string zip = makeZip("bad.zip", {{"good.txt", "fine"}, {entry, "bad"}});
        EXPECT_FALSE(RootViewController::doUnzipUpagePackage(zip));
        EXPECT_TRUE(fnd::files::exists(update("kept.txt")));
        EXPECT_FALSE(fnd::files::exists(update("good.txt")));
        EXPECT_FALSE(fnd::files::exists(update("update_flag_9")));
    }
    const std::string good = makeZip("good.zip", {{"bin/app", "new"}});
    EXPECT_TRUE(RootViewController::doUnzipUpagePackage(good));
    EXPECT_EQ(fnd::files::readText(update("bin/app")), "new");
    EXPECT_TRUE(fnd::files::isDirectory(update("update_flag_9")));
}

TEST_F(SignInUpdateTest, ProgressStopsAtNinetyFivePercentAndAnUnknownSizeLeavesTheBar)
{
    signIn();
    auto& page = rootPage();
    page.doDownDebFile(service->baseAddress() + "/update/none.zip");
    auto dialog = page.uploadAlert();
    ASSERT_TRUE(dialog);
    advance(0.6);
    // The download callback is called by hand with received and total bytes. 500 of 1000 gives
    // half of imgMax's width; 950 of 1000 reaches 95 percent, where the title changes and the bar
    // stays at half. A total of 0 means the size is unknown, and the bar does not move.
    page.downUtilsDataReceiveingData(500, 1000);
    advance(0.2);
    const double half = dialog->imgMin->frame().width();
    EXPECT_DOUBLE_EQ(half, dialog->imgMax->frame().width() * 0.5);
    page.downUtilsDataReceiveingData(950, 1000);
    advance(0.2);
    EXPECT_EQ(dialog->lbltitle->text(), "正在安装...");
    EXPECT_DOUBLE_EQ(dialog->imgMin->frame().width(), half);
    page.downUtilsDataReceiveingData(100, 0);
    advance(0.2);
    EXPECT_DOUBLE_EQ(dialog->imgMin->frame().width(), half);
    // A second offer while the first runs is ignored.
    page.doDownDebFile(service->baseAddress() + "/update/other.zip");
    EXPECT_EQ(page.uploadAlert(), dialog);
}

TEST_F(SignInUpdateTest, OnlyAGoodReplyOfThePendingLoginReplacesTheUser)
{
    UserInfo stored;
    stored.setUid("55");
    stored.setNickname("老用户");
    ASSERT_TRUE(LocalRecordManager::doSetUserInfo(stored));
    catsvc::Fault noUser;
    noUser.replyCode = 1;
    // Set before launch(), because the login goes out during the start.
    service->setFault("login", noUser);
    launch();
    ASSERT_TRUE(waitForHits("login", 1));
    // The hit above shows only that the request reached the service. The delegate dropping its
    // login helper shows that the refusal was handled, so the stored user can be checked now.
    ASSERT_TRUE(spinUntil([&] { return !delegate->loginHelper(); }));
    EXPECT_FALSE(iPhoneFrameAppDelegate::loginBack());
    EXPECT_EQ(LocalRecordManager::getUserInfo()->uid(), "55");
    EXPECT_EQ(Global::getUserInfo()->uid(), "55");

    // A reply to a login the delegate no longer waits for only ends that request.
    service->clearFaults();
    // This login gets a good reply and names the delegate as its receiver, but the delegate holds
    // no login helper for it. The request ends, and neither loginBack() nor user 55 changes.
    auto stale = CMDs::CMD_login(delegate, 1, "", "", "", 1);
    ASSERT_TRUE(spinUntil([&] { return stale->isEnded(); }));
    EXPECT_FALSE(iPhoneFrameAppDelegate::loginBack());
    EXPECT_EQ(Global::getUserInfo()->uid(), "55");
}

} // namespace
