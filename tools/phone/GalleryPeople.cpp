// Gallery shots of the people pages, on the device root's address book: the friends grid (with a linked
// template and friends, and in delete mode), the contact picker with chosen contacts and with a search, the
// friend detail page of a friend and of "me", and the avatar picker.

#include "Gallery.h"

#include "contacts/ContactData.h"
#include "model/LocalRecordManager.h"
#include "model/TemplateInfo.h"
#include "model/TrackInfo.h"
#include "pages/people/ContactHomeController.h"
#include "pages/people/FriendDetailController.h"
#include "pages/people/FriendManagerController.h"
#include "pages/people/PictureHomeController.h"
#include "pages/people/ZELFriendItem.h"

#include "addressbook/AddressBook.h"
#include "ui/Label.h"
#include "ui/TestDriver.h"

#include <memory>
#include <string>

namespace {

// The address book of the device root, read afresh, and the local records as a first start has them.
void freshPeople()
{
    // Both stores are static and carry over between shots, so they are reset first. The address
    // book must be in place before the contacts are read, and the templates are loaded last.
    ContactData::resetForTests();
    LocalRecordManager::resetForTests();
    ContactData::setAddressBook(ab::AddressBook::create());
    ContactData::contactsArray(true);
    LocalRecordManager::loadTemplateByDisk();
}

// Places the page at the given height on the window. Only x, y and the width are forced: the
// view's own height is kept, so a caller that wants another height sets the frame beforehand.
template<class Page>
std::shared_ptr<Page> showPage(GalleryStage& stage, std::shared_ptr<Page> page, double y = 20)
{
    auto view = page->view();
    view->setFrame({0, y, 320, view->frame().height()});
    stage.window->addSubview(view);
    // The view is put straight into the window, so the page has to be told by hand that it has
    // appeared.
    page->viewDidAppear(false);
    stage.advance(0.6);
    return stage.keep(page);
}

std::shared_ptr<FriendManagerController> friendsGrid(GalleryStage& stage)
{
    freshPeople();
    // Must follow freshPeople(), whose reset would drop the link. Template -3 is tied to contact
    // record 1, and records 2 and 5 then become friends.
    LocalRecordManager::getTemplateWithID(-3)->setRecordID(1);
    for (const std::int32_t id : {2, 5})
        LocalRecordManager::doAddContact(LocalRecordManager::getContactWithRecID(id));
    auto page = std::make_shared<FriendManagerController>();
    // Sets the height of 364 before the data is loaded; showPage() reads that height back and
    // keeps it, moving only the origin and width.
    page->view()->setFrame({0, 64, 320, 364});
    page->doLoadData();
    return showPage(stage, page, 64);
}

void friends(GalleryStage& stage)
{
    friendsGrid(stage);
}

void friendsDeleting(GalleryStage& stage)
{
    auto page = friendsGrid(stage);
    // Item 1 is the second one in the grid. The press on it is held for 1.1 s, and this is what
    // brings up delete mode; no flag is set directly.
    ui::TestDriver().longPress(*page->friendList()->items().at(1)->viewTap, 1.1);
    stage.advance(0.1);
}

std::shared_ptr<ContactHomeController> picker(GalleryStage& stage)
{
    freshPeople();
    auto page = std::make_shared<ContactHomeController>();
    // Called for its effect alone, so that the view is there when bindData() runs; the detail
    // pages below do the same.
    page->view();
    auto ring = std::make_shared<TrackInfo>();
    ring->setTrkID(1001);
    ring->setTrkName(std::string("晨光序曲"));
    page->bindData(ring);
    return showPage(stage, page);
}

void contactPicker(GalleryStage& stage)
{
    auto page = picker(stage);
    ui::TestDriver driver;
    // Contacts are found by the label text shown on screen, including the space in the name. A
    // name without a label is passed over, so a changed address book gives fewer chips and no
    // failure.
    for (const char* name : {"张 伟", "王 芳", "Brown Alice"})
        if (auto* label = driver.findLabel(name))
            driver.tap(*label);
    stage.advance(0.3);
}

void contactSearch(GalleryStage& stage)
{
    auto page = picker(stage);
    ui::TestDriver driver;
    // The tap gives the field the focus, so that the typed letters have somewhere to go.
    driver.tap(*page->txtSearch);
    stage.advance(0.4);
    driver.type("zs");
    stage.advance(0.2);
}

void friendDetail(GalleryStage& stage)
{
    freshPeople();
    auto page = std::make_shared<FriendDetailController>();
    page->view();
    // The page takes a contact or a template, and the other argument stays null: a friend comes as
    // a contact record here, "me" as template -1 below.
    page->bindData(LocalRecordManager::getContactWithRecID(2), nullptr);
    showPage(stage, page);
}

void myDetail(GalleryStage& stage)
{
    freshPeople();
    auto page = std::make_shared<FriendDetailController>();
    page->view();
    page->bindData(nullptr, LocalRecordManager::getTemplateWithID(-1));
    showPage(stage, page);
}

// Needs neither contacts nor records, so freshPeople() is left out. The page covers the full 480
// points from the top instead of starting under the status bar.
void avatarPicker(GalleryStage& stage)
{
    auto page = std::make_shared<PictureHomeController>();
    auto view = page->view();
    view->setFrame({0, 0, 320, 480});
    stage.window->addSubview(view);
    page->viewDidAppear(false);
    stage.advance(0.3);
    stage.keep(page);
}

} // namespace

RT_GALLERY_SHOT("people-friends",
    "the friends grid: the templates, 老爸 bound to 张三, two friends, the add slot", friends);
RT_GALLERY_SHOT("people-friends-deleting", "the friends grid in delete mode", friendsDeleting);
RT_GALLERY_SHOT(
    "people-contact-picker", "the contact picker with three contacts chosen as chips", contactPicker);
RT_GALLERY_SHOT("people-contact-search", "the contact picker's search for \"zs\"", contactSearch);
RT_GALLERY_SHOT(
    "people-friend-detail", "the friend detail page of a friend with three numbers", friendDetail);
RT_GALLERY_SHOT("people-my-detail", "the friend detail page of \"me\": the phone's own tones", myDetail);
RT_GALLERY_SHOT("people-avatar-picker", "the avatar picker's thirty pictures", avatarPicker);
