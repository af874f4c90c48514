#pragma once

// ContactSelCreate: lays the contacts chosen in the contact picker out as chips in a given view: each chip
// the contact's display name and a small delete button, left-aligned in rows that wrap. It reports the
// height it used (so that the picker can size the row holding the chips) and which chip's delete button
// was tapped. A plain object owned by the picker (in a shared_ptr), which is its delegate (held weakly).
//
// What is easy to get wrong: the chips stay left-aligned (a row's free width is not spread over its chips),
// and a chip wider than the view takes a row of its own.

#include "ui/Color.h"
#include "ui/Font.h"

#include <memory>
#include <vector>

namespace ui {
class Control;
class View;
} // namespace ui
class ABContact;

class ContactSelCreateDelegate {
public:
    virtual ~ContactSelCreateDelegate() = default;
    virtual void CallBackOnItemClick(const std::shared_ptr<ABContact>& contact) = 0;
    virtual void CallBackOnLoadFinished(double contentHeight) = 0;
};

class ContactSelCreate : public std::enable_shared_from_this<ContactSelCreate> {
public:
    using Contacts = std::vector<std::shared_ptr<ABContact>>;

    ContactSelCreate();

    void setDelegate(const std::weak_ptr<ContactSelCreateDelegate>& delegate) { _delegate = delegate; }
    // Removes every subview of the view, lays the list out in it and reports the height used.
    void doCreateWithArr(const Contacts& list, ui::View& view);
    // One row of chips, elements first to last (totalWidth is not used).
    void createItemWith(std::size_t first, std::size_t last, int row, double totalWidth, ui::View& view);
    // A chip's delete button: the contact of its tag.
    void OnBtnClick(ui::Control* sender);

    double contentHeight() const { return _contentHeight; }

    ui::Color fontColor {ui::Color::black()};
    double itemSpace {0};
    double rowSpace {3};
    double itemHeight {25};
    double textSpace {8};
    // The font is made once, at creation; a later size changes nothing.
    double fontSize {14};
    double delBtnSize {14};

private:
    // The display name's width in the font, whole points, at most the view's width.
    double nameWidth(const ABContact* contact, double viewWidth) const;

    ui::Font _font;
    Contacts _listData;
    std::weak_ptr<ContactSelCreateDelegate> _delegate;
    double _contentHeight {0};
};
