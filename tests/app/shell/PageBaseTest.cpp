/*
 * Drives a page built on PageBase through a real PushBaseController on a virtual clock and checks
 * what the page does to the things around it. The fixture puts the stack's view in a shown window
 * and pushes a home page without animation, so each test starts with one page in place. Tests then
 * call the page, move the clock with advance, and read the result from shared stores: the download
 * list, the player's listeners, the analytics events, the recorded hooks and the files on the
 * device root. Names and order matter, because listeners register by name and are heard in turn.
 */
#include "PageFixture.h"

#include "cells/UCMusicCell.h"
#include "cells/UCTrackCell.h"
#include "common/Notices.h"
#include "common/RootHooks.h"
#include "contacts/ContactData.h"
#include "downloads/DownList.h"
#include "model/Global.h"
#include "player/PlayUtil.h"
#include "shell/PageBase.h"
#include "shell/PushBaseController.h"

#include "addressbook/AddressBook.h"
#include "device/Recorders.h"
#include "foundation/Files.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ProgressOverlay.h"

#include <filesystem>
#include <set>

using pagetest::PageTest;

namespace {

using Heard = std::vector<std::string>;

// A list page that hears the download list and the player, with the common top bar.
class ListPage : public PageBase, public DownListDelegate, public PlayerDelegate {
public:
    // Without an argument the page gets a list of its own. A test that compares the order of
    // several listeners must hand the same list to all of them.
    explicit ListPage(std::shared_ptr<Heard> heard = std::make_shared<Heard>())
        : heard(std::move(heard))
    {
    }
    std::shared_ptr<ui::View> buildInterface() override
    {
        auto view = ui::View::create({0, 0, 320, 460});
        view->addSubview(makeTopBar("列表"));
        return view;
    }
    void downList_stateChange(DownList*, const std::shared_ptr<TrackInfo>&) override { }
    void downList_addDownTrack(DownList*, const std::shared_ptr<TrackInfo>&) override
    {
        // Logs the page's own listener name, so an entry can be matched with the name the page had
        // when it registered.
        heard->push_back(delegateName());
    }
    void OnStateChange(bool) override { heard->push_back(delegateName()); }
    std::shared_ptr<Heard> heard;
};

// Another listener of the download list and the player, by name.
struct NamedListener : DownListDelegate, PlayerDelegate {
    NamedListener(std::string name, std::shared_ptr<Heard> heard)
        : name(std::move(name))
        , heard(std::move(heard))
    {
    }
    void downList_stateChange(DownList*, const std::shared_ptr<TrackInfo>&) override { }
    void downList_addDownTrack(DownList*, const std::shared_ptr<TrackInfo>&) override
    {
        heard->push_back(name);
    }
    void OnStateChange(bool) override { heard->push_back(name); }
    std::string name;
    std::shared_ptr<Heard> heard;
};

// The contact picker, as far as the base page can tell.
class ContactHomeController : public PageBase {
protected:
    // This answer is what turns 为我 into 为TA人 in the ring-set event tested below; the page is
    // otherwise a plain PageBase.
    bool isContactHomeController() const override { return true; }
};

class PageBaseTest : public PageTest {
protected:
    void SetUp() override
    {
        // The base set-up makes the window, so it has to run before the stack's view can be added
        // to it.
        PageTest::SetUp();
        stack = std::make_shared<PushBaseController>();
        window->addSubview(stack->view());
        home = std::make_shared<ListPage>();
        stack->doPushViewController(home, false);
    }
    void TearDown() override
    {
        // Stack and home page are let go while the window and the device root still stand; the
        // base tear-down takes those away.
        stack.reset();
        home.reset();
        PageTest::TearDown();
    }
    std::shared_ptr<PushBaseController> stack;
    std::shared_ptr<ListPage> home;
};

TEST_F(PageBaseTest, TheListenerNameIsMadeOnceAndDiffersFromPageToPage)
{
    auto a = std::make_shared<ListPage>(), b = std::make_shared<ListPage>();
    // The name is made with the view, so it is empty until view() is first called. A page has to
    // load its view before it can register under a usable name.
    EXPECT_TRUE(a->delegateName().empty());
    a->view();
    b->view();
    const std::string name = a->delegateName();
    EXPECT_EQ(name.size(), 36u) << name;
    EXPECT_NE(name, b->delegateName());
    // Dropping the view makes the next view() build a new one, which runs the naming step a second
    // time; the name must survive that, or the page could no longer be found under it.
    a->setView(nullptr);
    a->view();
    EXPECT_EQ(a->delegateName(), name) << "a reloaded view keeps the name";
    EXPECT_EQ(a->view()->backgroundColor().pattern, ui::Image::named("bg.png"));
    EXPECT_EQ(a->btnBack->titleForState(ui::ControlState::Highlighted), "返回");
}

TEST_F(PageBaseTest, APageThatGoesLeavesTheListenersTheStackAndItsPerforms)
{
    auto heard = std::make_shared<Heard>();
    auto first = std::make_shared<NamedListener>("first", heard);
    auto page = std::make_shared<ListPage>(heard);
    stack->doPushViewController(page, false);
    // The page registers before "first" in both lists. Each of the two events below therefore logs
    // the page's name and then "first", four entries in all.
    page->addDownListDelegate();
    page->addPlayerDelegate();
    DownList::instance()->addDelegate(first, "first");
    PlayUtil::addDelegate(first, "first");
    bool fired = false;
    page->performAfter("later", 1.0, [&fired] { fired = true; });
    // Copied while the page lives, since the name is needed again after the page is gone.
    const std::string name = page->delegateName();
    DownList::instance()->delegateAddDownTrack(pagetest::makeRing(1));
    PlayUtil::stopWithDIY();
    EXPECT_EQ(*heard, (Heard {name, "first", name, "first"}));

    stack->doPopViewControllerAnimated(false);
    // The pop dropped the stack's reference and this drops the test's, so the page ends here,
    // before the clock has moved. The perform was due at 1.0 s, and advancing by 2 passes that
    // moment.
    page.reset();
    EXPECT_EQ(stack->allControllers(), (std::vector<IPush::Page> {home}));
    advance(2);
    EXPECT_FALSE(fired) << "a delayed perform aimed at a page that went";

    // Had the page stayed registered, a listener under its name would take its (first) place.
    heard->clear();
    auto again = std::make_shared<NamedListener>("again", heard);
    DownList::instance()->addDelegate(again, name);
    PlayUtil::addDelegate(again, name);
    DownList::instance()->delegateAddDownTrack(pagetest::makeRing(1));
    PlayUtil::stopWithDIY();
    // "again" took the page's old name but comes after "first", so it was added as a new entry. A
    // leftover registration would have given "again", "first" for each event.
    EXPECT_EQ(*heard, (Heard {"first", "again", "first", "again"}));
}

// Rows for the factory: every row a ring of kind 2.
class RingRows : public ui::TableViewDataSource {
public:
    // Holds the page by reference, so the page must outlive the rows. Here it is the fixture's
    // home page.
    explicit RingRows(PageBase& page)
        : page(page)
    {
    }
    int numberOfRowsInSection(ui::TableView&, int) override { return 100; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath p) override
    {
        auto cell = page.getCellWithType(2, table);
        cell->bindData(pagetest::makeRing(p.row + 1), p.row);
        // A reused cell has an address already in the set, so the size counts distinct cells and
        // not rows shown. The pointers serve as identities and are not followed.
        made.insert(cell.get());
        return cell;
    }
    PageBase& page;
    std::set<const ui::TableViewCell*> made;
};

TEST_F(PageBaseTest, TheCellFactoryMakesRingRowsByKindAndReusesThem)
{
    auto table = ui::TableView::create({0, 0, 320, 400});
    table->setRowHeight(50);
    // Kinds 0 to 4 have a cell, and kind 1 alone is a music cell. The values -1 and 5 lie just
    // outside the range and must give neither an identifier nor a cell.
    const std::pair<int, const char*> kinds[] = {{-1, nullptr}, {0, "UCTrackCell"}, {1, "UCMusicCell"},
        {2, "UCTrackCell"}, {3, "UCTrackCell"}, {4, "UCTrackCell"}, {5, nullptr}};
    for (const auto& [kind, identifier] : kinds) {
        SCOPED_TRACE(kind);
        const char* shown = PageBase::cellIdentifierForType(kind);
        // A null identifier is turned into an empty string on both sides, because a std::string
        // must not be built from a null pointer.
        EXPECT_EQ(shown ? std::string(shown) : "", identifier ? std::string(identifier) : "");
        auto cell = home->getCellWithType(kind, *table);
        if (identifier && std::string(identifier) == "UCTrackCell") {
            ASSERT_NE(std::dynamic_pointer_cast<UCTrackCell>(cell), nullptr);
            EXPECT_EQ(cell->reuseIdentifier(), "UCTrackCell");
        } else if (identifier) {
            ASSERT_NE(std::dynamic_pointer_cast<UCMusicCell>(cell), nullptr);
            EXPECT_EQ(cell->reuseIdentifier(), "UCMusicCell");
        } else {
            EXPECT_EQ(cell, nullptr);
        }
    }

    auto rows = std::make_shared<RingRows>(*home);
    table->setDataSource(rows);
    window->addSubview(table);
    table->reloadData();
    for (int i = 0; i < 8; ++i)
        driver.scroll(*table, {0, 500});
    // A table 400 high shows eight rows of 50. The limit of 12 leaves room for four more, far
    // below the 100 rows of the source, so it can be kept only if cells are reused.
    EXPECT_LE(rows->made.size(), 12u) << "rows that left the screen come back for new rings";
}

TEST_F(PageBaseTest, TheRingSetEventNamesTheCategoryAndForWhom)
{
    auto mine = std::make_shared<ListPage>();
    auto forOthers = std::make_shared<ContactHomeController>();
    struct Case {
        int category;
        PageBase* page;
        const char* expected;
    };
    // The event's second part follows the set-up category (1 来电铃声, 2 短信铃声, 3 彩铃) and its third
    // part follows the page. Category 1 is run with both kinds of page, so the two parts are seen
    // to vary independently.
    const Case cases[] = {{1, mine.get(), "Velquin_来电铃声_为我_在线"},
        {2, mine.get(), "Velquin_短信铃声_为我_在线"}, {3, forOthers.get(), "Velquin_彩铃_为TA人_在线"},
        {1, forOthers.get(), "Velquin_来电铃声_为TA人_在线"}};
    for (const auto& c : cases) {
        // The category is global state that trackVelquin reads, so it is set before each call.
        Global::setSetupCategory(c.category);
        c.page->trackVelquin("夏夜微风", "失败");
        const auto events = dev::Analytics::shared().events();
        ASSERT_FALSE(events.empty());
        // Events pile up over the loop; the newest one is at the back.
        EXPECT_EQ(events.back()["category"].stringValue(), c.expected);
        EXPECT_EQ(events.back()["action"].stringValue(), "失败");
        EXPECT_EQ(events.back()["label"].stringValue(), "夏夜微风");
    }
}

TEST_F(PageBaseTest, SaveAndRestartSavesEveryStoreThenRestartsOnce)
{
    ContactData::setAddressBook(ab::AddressBook::create());
    // A weak pointer does not keep the book alive. It expires once the shared store drops the last
    // reference.
    std::weak_ptr<ab::AddressBook> book = ContactData::addressBook();
    home->saveBeforeKillSpringBoard();
    EXPECT_EQ(dev::HomeScreen::shared().restartCount(), 1);
    EXPECT_TRUE(book.expired()) << "the shared address book is released";
    const std::string local = Global::localRecordsPath();
    for (const char* file :
        {"Global.json", "downlist.json", "Message.json", "dl.plist", "diy.plist", "mb.plist"})
        EXPECT_TRUE(fnd::files::exists(local + "/" + file)) << file;
    EXPECT_TRUE(!Notices::loadingToast() || Notices::loadingToast()->isHidden());
}

TEST_F(PageBaseTest, AFailedSaveIsToldAndTheRestartStillFollows)
{
    // The local-records folder is a file: no store can be written.
    const std::string host = root().hostPath(Global::localRecordsPath());
    // The folder is removed, its parent made again and a plain file put at the folder's own path.
    // A path below a plain file cannot be created, so each store's write fails.
    std::filesystem::remove_all(host);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    ASSERT_TRUE(fnd::files::write(Global::localRecordsPath(), std::string_view("not a folder")));
    ContactData::setAddressBook(ab::AddressBook::create());

    home->saveBeforeKillSpringBoard();
    // A failed save must not cut the sequence short: the address book is still released and the
    // restart still comes once.
    EXPECT_EQ(ContactData::addressBook(), nullptr);
    EXPECT_EQ(dev::HomeScreen::shared().restartCount(), 1);
    ASSERT_NE(Notices::loadingLabel(), nullptr);
    EXPECT_EQ(Notices::loadingLabel()->text(), "数据保存失败");
}

TEST_F(PageBaseTest, TheBackButtonPopsThePageAndAFailedSettingLeadsToTheInstallHint)
{
    auto page = std::make_shared<ListPage>();
    stack->doPushViewController(page, false);
    driver.tap(page->btnBack);
    // The pop slides, and the list changes when the slide ends; 0.4 s is long enough for that.
    advance(0.4);
    EXPECT_EQ(stack->allControllers(), (std::vector<IPush::Page> {home}));

    // Touch is switched off first, so the check below shows that the call itself switches it back
    // on.
    home->view()->setUserInteractionEnabled(false);
    home->delayGotoInstallDebHome();
    EXPECT_TRUE(home->view()->isUserInteractionEnabled());
    EXPECT_EQ(RootHooks::shared().calls("gotoInstallDebHome").size(), 1u);
}

TEST_F(PageBaseTest, TheCompletionBoxShowsItsTextAndGoesAfterTwoSeconds)
{
    home->showComplete("已完成");
    // The box is added to the page's view last, so it is the last subview.
    auto box = std::dynamic_pointer_cast<ui::ProgressOverlay>(home->view()->subviews().back());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->labelText(), "已完成");
    auto* check = dynamic_cast<ui::ImageView*>(box->customView().get());
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->image(), ui::Image::named("37x-Checkmark.png"));
    std::weak_ptr<ui::ProgressOverlay> gone = box;
    // The test's own reference would keep the box alive, and the weak pointer could then never
    // expire.
    box.reset();
    // 1.9 s is just short of the two seconds, so the box must still show. The next 0.5 s carries
    // the clock to 2.4 s, past the limit and the removal.
    advance(1.9);
    ASSERT_FALSE(gone.expired());
    EXPECT_TRUE(gone.lock()->isShowing());
    advance(0.5);
    EXPECT_TRUE(gone.expired()) << "taken off the page and let go";
}

} // namespace
