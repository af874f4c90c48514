/*
 * Exercises the records kept by LocalRecordManager: friends, template slots, the user and the
 * index letters of contacts. The manager is reached through static calls, so its state is shared
 * within a test, and restart() or resetForTests() is what makes it load again. A typical test
 * changes records, saves them, reads the stored file with a separate reader, restarts and compares
 * what was loaded. Address-book changes are made between those steps to see which friends and
 * links survive.
 */
#include "app/model/StoreFixture.h"

#include "model/TemplateInfo.h"
#include "model/UserInfo.h"

#include "foundation/Keychain.h"
#include "foundation/PropertyList.h"
#include "foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Template = LocalRecordManager::Template;

class LocalPeopleStoreTest : public storetest::StoreFixture {
protected:
    static std::vector<std::int32_t> friendIDs()
    {
        std::vector<std::int32_t> ids;
        for (const auto& c : LocalRecordManager::getContactList())
            ids.push_back(c->recordID());
        return ids;
    }
    // Friend ids are stored as decimal text in hy.plist, whereas the links in mb.plist are plain
    // integers, so only expected friend lists go through this.
    static std::string text(std::int32_t recordID) { return fnd::format("%d", recordID); }
    static std::vector<std::int32_t> tids()
    {
        std::vector<std::int32_t> ids;
        for (const auto& t : LocalRecordManager::getTemplateList())
            ids.push_back(t->tid());
        return ids;
    }
    static Template newTemplate(const std::string& name)
    {
        auto t = std::make_shared<TemplateInfo>();
        t->setDisplayName(name);
        t->setIconPath(std::string("icon_5.png"));
        return t;
    }
    // False for an unknown tid or a missing picture, so a failed lookup cannot pass for an icon.
    bool iconShown(std::int32_t tid, const char* icon)
    {
        const auto t = LocalRecordManager::getTemplateWithID(tid);
        return t && t->smallImg() && t->smallImg() == ui::Image::named(icon);
    }
    // The letter cache is filled in the background. The loop spins until the loading flag drops,
    // then runs whatever is still queued on the main loop, so that results handed back there are
    // in place before a test looks at them.
    void waitForLetters()
    {
        ASSERT_TRUE(
            fnd::RunLoop::main().spinUntil([] { return !LocalRecordManager::isLoadingContactCache(); }));
        fnd::RunLoop::main().runUntilIdle();
    }
};

TEST_F(LocalPeopleStoreTest, AFirstStartHasTheEightSlotsAndAddedTemplatesGoBeforeTheAddSlot)
{
    LocalRecordManager::doLoadAll();
    struct Slot {
        const char* name;
        std::int32_t tid;
        const char* icon;
    };
    // The seven preset slots have ids -1 to -7 and the closing add slot has 0. Order matters,
    // because the loop below compares by position.
    const Slot slots[] = {{"我的", -1, "icon_0.png"}, {"另一半", -2, "icon_1.png"},
        {"老爸", -3, "icon_2.png"}, {"老妈", -4, "icon_3.png"}, {"Boss", -5, "icon_4.png"},
        {"好友A", -6, "icon_5.png"}, {"好友B", -7, "icon_6.png"}, {"添加好友", 0, "default_pic_add.png"}};
    // The reference follows the manager's live list: after the add below, index 7 is the new
    // template and no longer the add slot.
    const auto& list = LocalRecordManager::getTemplateList();
    ASSERT_EQ(list.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(list[i]->displayName(), slots[i].name);
        EXPECT_EQ(list[i]->tid(), slots[i].tid);
        EXPECT_EQ(list[i]->iconPath(), slots[i].icon);
        EXPECT_EQ(list[i]->recordID(), 0);
        ASSERT_TRUE(list[i]->smallImg()) << slots[i].icon;
        EXPECT_EQ(list[i]->smallImg()->name(), slots[i].icon);
    }
    // The lowest id in use is -7, yet the first id handed out is -9, so -8 is left out.
    EXPECT_EQ(LocalRecordManager::getNextTid(), -9);
    // A null template is refused and takes no id; the next add still gets -9.
    EXPECT_FALSE(LocalRecordManager::doAddTemplate(nullptr));
    ASSERT_TRUE(LocalRecordManager::doAddTemplate(newTemplate("同事")));
    EXPECT_EQ(list[7]->tid(), -9);
    EXPECT_EQ(list[7]->displayName(), "同事");
    EXPECT_EQ(list.back()->tid(), 0);
    EXPECT_TRUE(LocalRecordManager::isExistsTemplateTitle("同事"));
    // Titles are matched whole, so a mere beginning of an existing title does not count.
    EXPECT_FALSE(LocalRecordManager::isExistsTemplateTitle("同"));
}

TEST_F(LocalPeopleStoreTest, TemplateIdsStayUniqueThroughAddsAndRemovals)
{
    // '+' adds a template, a number removes the template of that id; the ids each add gives.
    struct Case {
        std::vector<std::int32_t> steps; // 1: add, otherwise remove that tid
        std::vector<std::int32_t> given;
    };
    // The expected ids fit one rule: one below the lowest id in use, but no higher than -9. In the
    // third case -9, -10 and -11 are given and the first two removed; -11 remains, so the next is
    // -12 although -10 is free. In the fourth, removing presets does not bring their ids back. In
    // the last, -9 was the lowest and was removed, so it is given again.
    const Case cases[] = {
        {{1, 1, -9, 1}, {-9, -10, -11}},
        {{1, 1, -10, 1}, {-9, -10, -10}},
        {{1, 1, 1, -10, -9, 1}, {-9, -10, -11, -12}},
        {{-7, -6, 1, 1}, {-9, -10}},
        {{1, -9, 1}, {-9, -9}},
    };
    for (const Case& c : cases) {
        // Each case must begin with the eight starting slots. Nothing is saved until after the
        // loop, so loading here brings those slots back.
        LocalRecordManager::resetForTests();
        LocalRecordManager::loadTemplateByDisk();
        std::vector<std::int32_t> given;
        for (const std::int32_t step : c.steps) {
            if (step == 1) {
                // The pointer is kept because doAddTemplate writes the new id into the object it
                // is passed, and that id is read from it afterwards.
                auto t = newTemplate("友");
                LocalRecordManager::doAddTemplate(t);
                given.push_back(t->tid());
            } else {
                LocalRecordManager::doRmTemplateOnId(step);
            }
            const auto ids = tids();
            // A set drops duplicates, so its size equals that of the list only while all ids
            // differ. This is checked after every step, not just at the end.
            EXPECT_EQ(std::set<std::int32_t>(ids.begin(), ids.end()).size(), ids.size())
                << "an id given twice";
            EXPECT_EQ(ids.back(), 0) << "the add slot stays last";
        }
        EXPECT_EQ(given, c.given);
    }
    // The ids survive a restart.
    ASSERT_TRUE(LocalRecordManager::saveTemplateToDisk());
    const auto stored = readIndependently(storeFile("mb.plist"), "[e[\"tid\"] for e in v[\"list\"]]");
    ASSERT_TRUE(stored);
    restart();
    std::vector<std::int32_t> ids;
    for (const fnd::Value& tid : stored->array())
        ids.push_back(tid.intValue());
    EXPECT_EQ(tids(), ids);
    // The last case left -9 in the list, so the next id is worked out from the loaded records as
    // -10.
    EXPECT_EQ(LocalRecordManager::getNextTid(), -10);
}

TEST_F(LocalPeopleStoreTest, FriendsAndLinksFollowTheAddressBook)
{
    const auto face = picture(200, 100);
    const auto people = addPeople({{"张三", face}, {"李四"}, {"王五"}});
    const std::int32_t zhang = people[0]->recordID(), li = people[1]->recordID(),
                       wang = people[2]->recordID();
    LocalRecordManager::doLoadAll();
    LocalRecordManager::doAddContact(people[0]);
    LocalRecordManager::doAddContact(people[1]);
    // Adding a friend who is already listed makes no second entry but moves the friend to the end:
    // zhang, li, zhang becomes li, zhang.
    LocalRecordManager::doAddContact(people[0]);
    EXPECT_EQ(friendIDs(), (std::vector<std::int32_t> {li, zhang}));
    // The links are set directly on the manager's own records, so they reach the disk only with
    // doSaveAll below.
    LocalRecordManager::getTemplateWithID(-2)->setRecordID(wang);
    LocalRecordManager::getTemplateWithID(-3)->setRecordID(li);
    LocalRecordManager::getTemplateWithID(-4)->setRecordID(zhang);
    LocalRecordManager::doSaveAll();
    EXPECT_EQ(readIndependently(storeFile("hy.plist")), fnd::Value::array({text(li), text(zhang)}));
    const auto links = readIndependently(storeFile("mb.plist"), "[e[\"recordID\"] for e in v[\"list\"]]");
    // One entry per slot in list order, starting with tid -1; 0 means that no person is linked.
    EXPECT_EQ(links, fnd::Value::array({0, wang, li, zhang, 0, 0, 0, 0}));

    // 李四 was deleted from the book: gone from the friends, its link cleared; the others stay.
    removePerson(li);
    restart();
    EXPECT_EQ(friendIDs(), (std::vector<std::int32_t> {zhang}));
    EXPECT_TRUE(samePicture(LocalRecordManager::getContactList()[0]->smallImg(), face));
    EXPECT_EQ(LocalRecordManager::getTemplateWithID(-3)->recordID(), 0);
    EXPECT_TRUE(iconShown(-3, "icon_2.png"));
    EXPECT_TRUE(samePicture(LocalRecordManager::getTemplateWithID(-4)->smallImg(), face));
    EXPECT_TRUE(iconShown(-2, "icon_1.png")) << "a linked person without a picture shows the icon";
    EXPECT_EQ(LocalRecordManager::getTemplateWithRecID(wang)->tid(), -2);
    EXPECT_TRUE(LocalRecordManager::hasFilterContactOnTemplateWithRecordID(zhang));

    // An address-book change: 王五 goes, 张三's picture becomes a 120 x 120 thumbnail.
    removePerson(wang);
    // Stands for the book changing while the program runs: there is no restart here, so the links
    // and pictures already in memory have to be brought up to date.
    LocalRecordManager::doClearTemplateRecordIDOnContactChanged();
    EXPECT_EQ(LocalRecordManager::getTemplateWithID(-2)->recordID(), 0);
    const auto thumbnail = LocalRecordManager::getTemplateWithID(-4)->smallImg();
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->pixelWidth(), 120);
    EXPECT_EQ(thumbnail->pixelHeight(), 120);
    // Unlinking resets the record id and also has to put the slot's own icon back in place of the
    // person's picture.
    LocalRecordManager::doClearContactOnTemplateWithRecordID(zhang);
    EXPECT_EQ(LocalRecordManager::getTemplateWithID(-4)->recordID(), 0);
    EXPECT_TRUE(iconShown(-4, "icon_3.png"));

    // Friends are told apart by record id, also after the book handed out new objects.
    const auto before = LocalRecordManager::getContactWithId(zhang);
    // The forced reload builds new contact objects, and the friends must be loaded after it to
    // pick them up. The check that the two objects differ keeps the comparisons below from passing
    // by accident.
    ContactData::contactsArray(true);
    LocalRecordManager::loadContactByDisk();
    const auto listed = ContactData::getContactWithRecoID(zhang);
    ASSERT_NE(listed, before);
    EXPECT_EQ(LocalRecordManager::getContactWithRecID(zhang), listed);
    EXPECT_EQ(LocalRecordManager::getContactWithId(zhang), listed);
    LocalRecordManager::doRmContactOnRecID(zhang);
    EXPECT_TRUE(LocalRecordManager::getContactList().empty());
    // The link to this person was cleared earlier, so there is nothing left to clear and the call
    // reports false.
    EXPECT_FALSE(LocalRecordManager::doClearContactOnTemplateWithRecorID(zhang));
}

TEST_F(LocalPeopleStoreTest, FriendsAndLinksSurviveAnAddressBookThatCannotTell)
{
    const auto people = addPeople({{"张三"}, {"李四"}, {"王五"}});
    const std::int32_t zhang = people[0]->recordID(), li = people[1]->recordID(),
                       wang = people[2]->recordID();
    LocalRecordManager::doLoadAll();
    // Friends are added in a different order from the one in the book, so a list rebuilt in book
    // order would be noticed.
    LocalRecordManager::doAddContact(people[1]);
    LocalRecordManager::doAddContact(people[0]);
    LocalRecordManager::getTemplateWithID(-2)->setRecordID(wang);
    LocalRecordManager::getTemplateWithID(-3)->setRecordID(li);
    LocalRecordManager::doSaveAll();
    const fnd::Value friends = fnd::Value::array({text(li), text(zhang)});
    ASSERT_EQ(readIndependently(storeFile("hy.plist")), friends);

    // Each way the book cannot tell who is in it when the records load at a start, and at an address-book
    // change after: every friend and link stays, and is saved again. The database is put back after each.
    const std::string kept = bookFile() + ".kept";
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"the handle released after the list was read",
            [] {
                // Reading the list first means it is already held when the handle goes away, so
                // having a list is not enough to conclude that a missing person was deleted.
                ContactData::contactsArray(false);
                ContactData::freeAddressBook();
            }},
        {"the database gone and the handle made again after the list was read",
            [&] {
                ContactData::contactsArray(false);
                ASSERT_TRUE(fnd::files::remove(bookFile()));
                ContactData::setAddressBook(ab::AddressBook::create());
            }},
        {"the database damaged once one person was read",
            [&] {
                // One successful lookup comes before the damage, so an earlier answer from the
                // book must not be taken as proof that later failures mean deletion.
                ASSERT_TRUE(ContactData::addressBook()->personWithRecordID(zhang));
                ASSERT_TRUE(fnd::files::write(bookFile(), std::string(4096, 'x')));
            }},
        {"nobody in the book", [] { emptyAddressBook(); }},
    };
    for (const auto& [way, breakBook] : ways) {
        SCOPED_TRACE(way);
        ASSERT_TRUE(fnd::files::copy(bookFile(), kept));
        restart(breakBook);
        // Friends who cannot be found are not listed, yet their ids have to be remembered: the
        // save below must write both of them again. Saving just the visible list would empty the
        // file.
        EXPECT_TRUE(LocalRecordManager::getContactList().empty());
        EXPECT_FALSE(LocalRecordManager::getContactWithRecID(li));
        EXPECT_EQ(LocalRecordManager::getTemplateWithID(-3)->recordID(), li);
        EXPECT_TRUE(iconShown(-3, "icon_2.png"));
        // The change handler has to hold back as well; clearing the link here would make the loss
        // permanent at the next save.
        LocalRecordManager::doClearTemplateRecordIDOnContactChanged();
        EXPECT_EQ(LocalRecordManager::getTemplateWithID(-2)->recordID(), wang);
        LocalRecordManager::doSaveAll();
        EXPECT_EQ(readIndependently(storeFile("hy.plist")), friends);
        // Puts the intact database back for the next round, which takes its own copy before
        // breaking it again.
        ASSERT_TRUE(fnd::files::move(kept, bookFile()));
    }

    // The book can tell again: the friends and links are all there.
    restart();
    EXPECT_EQ(friendIDs(), (std::vector<std::int32_t> {li, zhang}));
    EXPECT_EQ(LocalRecordManager::getTemplateWithRecID(wang)->tid(), -2);
    EXPECT_EQ(LocalRecordManager::getTemplateWithRecID(li)->tid(), -3);
}

TEST_F(LocalPeopleStoreTest, TheUserRecordIsAKeychainItemWithItsPictureBeside)
{
    UserInfo user;
    user.setUid(std::string("10001"));
    user.setNickname(std::string("小明"));
    user.setPicpath(std::string("http://127.0.0.1/pics/user/1.jpg"));
    user.setIstruemobile(1);
    user.setIMG(picture(60, 40, 0xffcc3300));
    ASSERT_TRUE(LocalRecordManager::doSetUserInfo(user));

    // The keychain file holds the record as JSON text, owner only; the picture is a PNG.
    const std::string keychain = root().device().keychainFile();
    const auto item
        = readIndependently(keychain, "json.loads(v[\"1493314251EDE5FC\"][\"1493314251EDE5FC\"].decode())");
    ASSERT_TRUE(item);
    EXPECT_EQ((*item)["uid"].stringValue(), "10001");
    EXPECT_EQ((*item)["nickname"].stringValue(), "小明");
    // The flag is set as the number 1 but stored as a JSON true; after the restart it must read as
    // 1 again.
    EXPECT_EQ((*item)["istruemobile"], fnd::Value(true));
    const auto png = fnd::files::read(storeFile("icon.png"));
    ASSERT_TRUE(png);
    // A PNG file begins with the byte 0x89 followed by the letters PNG. The hex escape ends before
    // the P, which is not a hex digit.
    EXPECT_EQ(std::string(png->begin(), png->begin() + 4), "\x89PNG");

    restart();
    auto stored = LocalRecordManager::getUserInfo();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->uid(), "10001");
    EXPECT_EQ(stored->istruemobile(), 1);
    ASSERT_TRUE(stored->IMG());
    // The JSON text and the picture are stored apart, so the width of 60 shows that the load
    // joined them again.
    EXPECT_EQ(stored->IMG()->pixelWidth(), 60);

    // An unreadable picture goes; a record without one removes the old file.
    ASSERT_TRUE(fnd::files::write(storeFile("icon.png"), std::string("broken")));
    // Loading itself deletes the broken picture file, while the rest of the record is still
    // returned.
    stored = LocalRecordManager::getUserInfo();
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->IMG());
    EXPECT_FALSE(fnd::files::exists(storeFile("icon.png")));
    // A picture is saved first so that there is a file for the next save, made without a picture,
    // to remove.
    stored->setIMG(picture(10, 10));
    ASSERT_TRUE(LocalRecordManager::doSetUserInfo(*stored));
    stored->setIMG(nullptr);
    ASSERT_TRUE(LocalRecordManager::doSetUserInfo(*stored));
    EXPECT_FALSE(fnd::files::exists(storeFile("icon.png")));

    // Nothing, or nothing readable, stored: no user.
    for (const char* text : {"", "{not json", "[1,2]"}) {
        ASSERT_TRUE(fnd::Keychain::shared().setText("1493314251EDE5FC", "1493314251EDE5FC", text));
        EXPECT_FALSE(LocalRecordManager::getUserInfo()) << text;
    }
}

TEST_F(LocalPeopleStoreTest, TheIndexLetterWorkerFillsTheLetterCacheAndTheThumbnails)
{
    const auto face = picture(90, 160);
    // At 5 x 5 this cannot be mistaken for a generated 120 x 120 thumbnail.
    const auto kept = picture(5, 5);
    // A damaged cache is kept aside and made again.
    fnd::files::createDirectories(Global::localRecordsPath());
    ASSERT_TRUE(fnd::files::write(storeFile("szm.plist"), std::string("damaged")));
    emptyAddressBook();
    const std::int32_t liu = addPeople({{"刘备"}})[0]->recordID();
    LocalRecordManager::delayLoadContactCache();
    waitForLetters();
    EXPECT_EQ(fnd::files::readText(storeFile("szm.plist") + ".bad"), "damaged");
    EXPECT_EQ(readIndependently(storeFile("szm.plist")), fnd::Value::dictionary({{"刘备", "L"}}));

    removePerson(liu);
    // Several of these surnames have a reading of their own as a name: 单 is usually dan but Shan
    // as a surname, hence S, and 查 is Zha and not cha, hence Z. Latin names give their capital
    // letter, and the empty name gets no entry, so twelve people make eleven letters.
    const auto people = addPeople({{"单田芳"}, {"曾小贤", face}, {"解语"}, {"仇英"}, {"朴树"}, {"查理"},
        {"能猫"}, {"乐乐"}, {"张三"}, {"alice"}, {""}, {"王五", face}});
    people[11]->setSmallImg(kept);
    // The cache is seeded with a letter that differs from the real one, W. If Q is still there
    // afterwards, cached names were reused and not worked out again.
    ASSERT_TRUE(fnd::plist::writeFile(
        LocalRecordManager::filePath("szm.plist"), fnd::Value::dictionary({{"王五", "Q"}})));

    LocalRecordManager::delayLoadContactCache();
    waitForLetters();
    const auto letters = readIndependently(storeFile("szm.plist"));
    ASSERT_TRUE(letters);
    const fnd::Value expected = fnd::Value::dictionary(
        {{"单田芳", "S"}, {"曾小贤", "Z"}, {"解语", "X"}, {"仇英", "Q"}, {"朴树", "P"}, {"查理", "Z"},
            {"能猫", "N"}, {"乐乐", "Y"}, {"张三", "Z"}, {"alice", "A"}, {"王五", "Q"}});
    EXPECT_EQ(*letters, expected);
    // Thumbnails of 120 x 120 for those with a picture and none yet; a thumbnail there stays.
    ASSERT_TRUE(people[1]->smallImg());
    // The source picture is 90 x 160, so the thumbnail is square whatever the shape of the
    // original.
    EXPECT_EQ(people[1]->smallImg()->pixelWidth(), 120);
    EXPECT_EQ(people[1]->smallImg()->pixelHeight(), 120);
    EXPECT_FALSE(people[0]->smallImg());
    EXPECT_EQ(people[11]->smallImg(), kept);

    // Nothing new: the file is not written again (a write would put a new file in its place).
    const auto inode = [&] {
        // The struct keyword is needed because stat is also the name of the function called below.
        struct stat info { };
        return ::stat(storeFile("szm.plist").c_str(), &info) == 0 ? info.st_ino : 0;
    };
    const auto before = inode();
    // Every name with a letter is in the cache by now, so this run finds nothing to add. The empty
    // name, which has no entry, must not cause a write either.
    LocalRecordManager::delayLoadContactCache();
    waitForLetters();
    EXPECT_EQ(inode(), before);
    EXPECT_EQ(readIndependently(storeFile("szm.plist")), expected);
}

} // namespace
