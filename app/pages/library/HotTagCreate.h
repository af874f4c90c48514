#pragma once

// HotTagCreate: lays a list of words out as a cloud of coloured buttons in rows on a view. Each row takes as
// many words as fit and is then stretched to run from itemSpace to the view's width minus itemSpace; a word
// at least as wide as the view gets a row of its own. A tap on a word reports it to the delegate; after each
// layout the delegate learns the height of the content. The library search shows its hot tags with it.
//
// What is easy to get wrong: the arithmetic is in floating point and its comparisons are exact: a row
// closes only when its natural width goes past the view's width (R > W), a word goes alone when it is at
// least as wide (w >= W), and the word that did not fit starts the next row. A layout removes only the
// view's buttons; the view's other subviews stay.
//
// When a stretched title would reach the view's width it is clamped to W - 2 * itemSpace, and the last word
// of a row still gives up its further itemSpace (the two rules apply one after the other).
//
// Main thread only.

#include "ui/Color.h"
#include "ui/Font.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class Control;
class View;
} // namespace ui

class HotTagCreateDelegate {
public:
    virtual ~HotTagCreateDelegate() = default;
    virtual void CallBackOnItemClick(const std::string& word) = 0;
    virtual void CallBackOnLoadFinished(double contentHeight) = 0;
};

class HotTagCreate : public std::enable_shared_from_this<HotTagCreate> {
public:
    // The button backgrounds, in order; word i takes colour i mod 14.
    static constexpr std::size_t kColorCount = 14;
    static ui::Color colorAt(std::size_t index);

    // init: the defaults below.
    static std::shared_ptr<HotTagCreate> create() { return std::make_shared<HotTagCreate>(); }

    // Makes the colour and word lists once, and the font from the current fontSize every time.
    void initArr();
    // Lays the words out on the view (Algorithm of the class comment), replacing the previous cloud.
    void doCreateWithArr(const std::vector<std::string>& words, ui::View& view);
    // Makes the buttons of the row of words s..e at row r, whose natural width is totalWidth.
    void createItemWith(std::size_t s, std::size_t e, int row, double totalWidth, ui::View& view);
    // A word's button: the delegate hears the word at the button's tag.
    void OnBtnClick(ui::Control* button);

    void setDelegate(const std::shared_ptr<HotTagCreateDelegate>& delegate) { _delegate = delegate; }

    double fontSize() const { return _fontSize; }
    void setFontSize(double v) { _fontSize = v; }
    const ui::Color& fontColor() const { return _fontColor; }
    void setFontColor(ui::Color v) { _fontColor = std::move(v); }
    double rowSpace() const { return _rowSpace; }
    void setRowSpace(double v) { _rowSpace = v; }
    double itemSpace() const { return _itemSpace; }
    void setItemSpace(double v) { _itemSpace = v; }
    double itemHeight() const { return _itemHeight; }
    void setItemHeight(double v) { _itemHeight = v; }
    double textSpace() const { return _textSpace; }
    void setTextSpace(double v) { _textSpace = v; }

    // The bottom of the last row plus one row gap (0 before any row).
    double contentHeight {0};
    const std::vector<std::string>& listData() const { return _listData; }

private:
    double textWidth(const std::string& word) const;

    double _fontSize {16};
    double _rowSpace {2};
    double _itemSpace {2};
    double _itemHeight {50};
    double _textSpace {5};
    ui::Font _font {ui::Font::system(16)};
    // Kept for its property; the titles are white.
    ui::Color _fontColor {ui::Color::whiteColor()};
    std::vector<ui::Color> _colorsArr;
    std::vector<std::string> _listData;
    // The width of the view of the running layout.
    double m_width {0};
    std::weak_ptr<HotTagCreateDelegate> _delegate;
};
