// The contact picker's search: the search bar leaves the table's header for the top of the page while a
// search is open, a dimming view or the results lie under it, and a contact is found by the initials of its
// name or by the name itself.

#include "pages/people/ContactHomeController.h"

#include "contacts/ABContact.h"
#include "contacts/ContactData.h"

#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/ImageView.h"

#include <unicode/unistr.h>

#include <cctype>

namespace {

constexpr double kBarMove = 50;
constexpr double kFieldShrink = 29;
constexpr double kCancelMove = 59;
constexpr double kSearchDuration = 0.2;
constexpr double kBarDelay = 0.15;

void moveBy(ui::View& view, double dx, double dy, double dw, double dh)
{
    const ui::Rect f = view.frame();
    view.setFrame({f.x() + dx, f.y() + dy, f.width() + dw, f.height() + dh});
}

// The first letters of the reading of each character of the name, in order ("zs" for 张三). Blanks and
// signs give none: the shown name puts a blank between family and given name ("张 三").
std::string initials(const std::string& name)
{
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
    std::string letters;
    for (int32_t i = 0; i < text.length(); ++i) {
        const auto letter = static_cast<unsigned char>(ContactData::pinyinFirstLetter(text.charAt(i)));
        if (std::isalnum(letter))
            letters.push_back(static_cast<char>(letter));
    }
    return letters;
}

} // namespace

bool ContactHomeController::textFieldShouldBeginEditing(ui::TextField& field)
{
    if (&field != txtSearch.get() || !isFirstBeginEditing)
        return true;
    // The first tap opens the search; the field takes the keyboard once the bar has moved.
    isFirstBeginEditing = false;
    doShowSearchView();
    txtTmp->becomeFirstResponder();
    return false;
}

void ContactHomeController::textFieldEditChanged(ui::Control*)
{
    const std::string& text = txtSearch->text();
    if (!text.empty()) {
        _curSearchText = text;
        btnSearchClear->setHidden(false);
        showSearchView(true);
        doSearch();
    } else {
        btnSearchClear->setHidden(true);
        showSearchView(false);
    }
}

void ContactHomeController::showSearchView(bool show)
{
    if (show) {
        viewMask->removeFromSuperview();
        viewSearch->setFrame({0, 50, 320, 410});
        viewBody->addSubview(viewSearch);
        return;
    }
    viewSearch->removeFromSuperview();
    viewMask->setFrame({0, 50, 320, 410});
    viewBody->addSubview(viewMask);
    btnSearchClear->setHidden(true);
    if (!txtSearch->text().empty())
        txtSearch->setText("");
}

void ContactHomeController::doSearch()
{
    filteredArray.clear();
    // In index-letter order, so that the results read as the list does.
    for (const std::string& letter : contactKeys) {
        const auto found = sectionDics.find(letter);
        if (found == sectionDics.end())
            continue;
        for (const auto& contact : found->second) {
            const std::string name = contact->displayName();
            if (ContactData::searchResult(initials(name), _curSearchText)
                || ContactData::searchResult(name, _curSearchText))
                filteredArray.push_back(contact);
        }
    }
    tableSearch->reloadData();
}

void ContactHomeController::doShowSearchView()
{
    ui::animate(kSearchDuration, [this] {
        moveBy(*viewTop, 0, -kBarMove, 0, 0);
        moveBy(*viewBody, 0, -kBarMove, 0, kBarMove);
        moveBy(*imgSearch_m, 0, 0, -kFieldShrink, 0);
        moveBy(*txtSearch, 0, 0, -kFieldShrink, 0);
        moveBy(*imgSearch_r, -kFieldShrink, 0, 0, 0);
        moveBy(*btnSearchClear, -kFieldShrink, 0, 0, 0);
        moveBy(*btnSearchCancel, -kCancelMove, 0, 0, 0);
        moveBy(*tableBody, 0, 0, 0, kBarMove);
    });
    tableBody->setContentOffset({0, 0});
    performAfter("removeSearchBarOnTable", kBarDelay, [this] { removeSearchBarOnTable(); });
}

void ContactHomeController::removeSearchBarOnTable()
{
    viewSearchBar->removeFromSuperview();
    viewSearchBar->setFrame({0, 0, 320, 50});
    viewBody->addSubview(viewSearchBar);
    viewMask->setFrame({0, 50, 320, 410});
    viewBody->addSubview(viewMask);
    txtSearch->becomeFirstResponder();
}

void ContactHomeController::doHideSearchView()
{
    ui::animate(kSearchDuration, [this] {
        moveBy(*viewTop, 0, kBarMove, 0, 0);
        moveBy(*viewBody, 0, kBarMove, 0, -kBarMove);
        moveBy(*imgSearch_m, 0, 0, kFieldShrink, 0);
        moveBy(*txtSearch, 0, 0, kFieldShrink, 0);
        moveBy(*imgSearch_r, kFieldShrink, 0, 0, 0);
        moveBy(*btnSearchClear, kFieldShrink, 0, 0, 0);
        moveBy(*btnSearchCancel, kCancelMove, 0, 0, 0);
        moveBy(*tableBody, 0, 0, 0, -kBarMove);
    });
    txtSearch->resignFirstResponder();
    txtTmp->resignFirstResponder();
    txtSearch->setText("");
    performAfter("addSearchBarOnTable", kBarDelay, [this] { addSearchBarOnTable(); });
}

void ContactHomeController::addSearchBarOnTable()
{
    viewMask->removeFromSuperview();
    viewSearch->removeFromSuperview();
    viewSearchBar->removeFromSuperview();
    viewSearchBar->setFrame({0, 0, 320, 50});
    viewTableBodyHead->addSubview(viewSearchBar);
}

void ContactHomeController::onClearClick(ui::Control*)
{
    txtSearch->setText("");
    btnSearchClear->setHidden(true);
    showSearchView(false);
    txtSearch->becomeFirstResponder();
}

void ContactHomeController::onCancelClick(ui::Control*)
{
    isFirstBeginEditing = true;
    btnSearchClear->setHidden(true);
    doHideSearchView();
}

void ContactHomeController::onBgClick(ui::Control* sender)
{
    onCancelClick(sender);
}

void ContactHomeController::onControlBgClick(ui::Control*)
{
    txtSearch->resignFirstResponder();
    txtTmp->resignFirstResponder();
}

void ContactHomeController::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    if (&scrollView == tableSearch.get()) {
        txtSearch->resignFirstResponder();
        txtTmp->resignFirstResponder();
    }
}
