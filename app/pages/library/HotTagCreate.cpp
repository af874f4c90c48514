/*
 * Fills rows greedily with words and turns each row into buttons. doCreateWithArr() measures the
 * words, finds where each row starts and ends, and passes the range with its natural width to
 * createItemWith(), which stretches and places the buttons. A button's tag is its word's index in
 * _listData, and OnBtnClick() uses it to find the word again. Rows rely on the font, colours, word
 * list and m_width that the layout sets first, so createItemWith() is not a starting point by
 * itself.
 */
#include "pages/library/HotTagCreate.h"

#include "ui/Button.h"
#include "ui/FontMetrics.h"
#include "ui/Label.h"

#include <array>

namespace {

struct Rgb {
    int r, g, b;
};

constexpr std::array<Rgb, HotTagCreate::kColorCount> kColors {{
    {101, 45, 144},
    {236, 28, 36},
    {144, 39, 142},
    {250, 175, 64},
    {0, 104, 56},
    {55, 179, 74},
    {214, 222, 35},
    {38, 169, 224},
    {27, 117, 187},
    {0, 166, 156},
    {0, 147, 69},
    {43, 56, 143},
    {219, 28, 92},
    {240, 90, 40},
}};

} // namespace

ui::Color HotTagCreate::colorAt(std::size_t index)
{
    // The index wraps, so word 14 gets the first colour again.
    const Rgb& c = kColors[index % kColorCount];
    return ui::Color::rgba(c.r / 255.0, c.g / 255.0, c.b / 255.0, 1);
}

void HotTagCreate::initArr()
{
    if (_colorsArr.empty())
        for (std::size_t i = 0; i < kColorCount; ++i)
            _colorsArr.push_back(colorAt(i));
    // setFontSize() only stores the number; the font must be rebuilt before any word is measured.
    _font = ui::Font::system(_fontSize);
}

double HotTagCreate::textWidth(const std::string& word) const
{
    return word.empty() ? 0 : ui::FontMetrics::current().lineSize(word, _font).width;
}

void HotTagCreate::doCreateWithArr(const std::vector<std::string>& words, ui::View& view)
{
    initArr();
    contentHeight = 0;
    _listData = words;

    // The previous cloud goes; what else the view holds stays.
    const auto subviews = view.subviews();
    // The loop walks a copy of the list, so removing a button does not disturb it.
    for (const auto& subview : subviews)
        if (dynamic_cast<ui::Button*>(subview.get()))
            subview->removeFromSuperview();

    m_width = view.frame().width();
    const double W = m_width;
    const std::size_t count = _listData.size();
    double R = 0;
    std::size_t S = 0;
    int r = 0;
    bool lastWentAlone = false;
    for (std::size_t i = 0; i < count;) {
        // A word's natural width is its text, padding on both sides and one gap. With the
        // defaults, a text of 100 gives 100 + 10 + 2 = 112.
        const double w = textWidth(_listData[i]) + 2 * _textSpace + _itemSpace;
        R += w;
        lastWentAlone = false;
        if (w < W) {
            // In a view 320 wide, three words of 112 add up to 336, so the row closes with words 0
            // and 1 and width 224. Word 2 is not consumed: the next pass measures it again with R
            // at 0.
            if (R > W) {
                // The row closes before word i, which starts the next one.
                createItemWith(S, i - 1, r, R - w, view);
                ++r;
                R = 0;
                S = i;
                continue;
            }
            ++i;
            continue;
        }
        // A word as wide as the view: the row before it closes, then it takes a row of its own.
        if (R - w != 0) {
            createItemWith(S, i - 1, r, R - w, view);
            ++r;
        }
        createItemWith(i, i, r, w, view);
        ++r;
        R = 0;
        S = i + 1;
        lastWentAlone = true;
        ++i;
    }
    // After a word that went alone S equals count, so closing another row here would pass an empty
    // range.
    if (count > 0 && !lastWentAlone)
        createItemWith(S, count - 1, r, R, view);

    // An empty list is reported too, with height 0.
    if (auto delegate = _delegate.lock())
        delegate->CallBackOnLoadFinished(contentHeight);
}

void HotTagCreate::createItemWith(std::size_t s, std::size_t e, int row, double totalWidth, ui::View& view)
{
    const double W = m_width;
    const double n = static_cast<double>(e - s + 1);
    // The row's spare width is shared by its words, half on each side of a title.
    const double p = n >= 1 ? _textSpace + ((W - totalWidth) / n) / 2 : _textSpace;
    // With the defaults row 0 starts at 2 and leaves contentHeight at 54; row 1 starts at 54 and
    // leaves 106.
    const double y = row * _itemHeight + (row + 1) * _rowSpace;
    contentHeight = y + _itemHeight + _rowSpace;

    std::weak_ptr<HotTagCreate> weak = weak_from_this();
    double x = _itemSpace;
    for (std::size_t i = s; i <= e; ++i) {
        const std::string& word = _listData[i];
        double width = textWidth(word) + 2 * p;
        if (width >= W)
            width = W - 2 * _itemSpace;
        // Gives up the gap already counted in the natural width: the second button of that row
        // starts at 162, is 156 wide and ends at 318.
        if (i == e)
            width -= _itemSpace;

        auto button = ui::Button::create({x, y, width, _itemHeight});
        button->titleLabel()->setTextAlignment(ui::TextAlignment::Center);
        button->titleLabel()->setFont(_font);
        button->setTitle(word, ui::ControlState::Normal);
        button->setTitle(word, ui::ControlState::Highlighted);
        button->setTitleColor(ui::Color::whiteColor(), ui::ControlState::Normal);
        button->setTitleColor(ui::Color::black(), ui::ControlState::Highlighted);
        button->titleLabel()->setTextColor(ui::Color::whiteColor());
        button->setBackgroundColor(_colorsArr[i % kColorCount]);
        button->setTag(static_cast<int>(i));
        // The handler holds the layout weakly, so buttons left in the view do not keep it alive,
        // and a tap after it is gone does nothing.
        button->addTarget(
            this,
            [weak](ui::Control* sender) {
                if (auto self = weak.lock())
                    self->OnBtnClick(sender);
            },
            ui::ControlEvent::TouchUpInside);
        view.addSubview(button);
        x += width + _itemSpace;
    }
}

void HotTagCreate::OnBtnClick(ui::Control* button)
{
    auto delegate = _delegate.lock();
    if (!delegate || !button || button->tag() < 0
        || static_cast<std::size_t>(button->tag()) >= _listData.size())
        return;
    // The word is copied: the delegate may lay out a new cloud in its answer.
    const std::string word = _listData[static_cast<std::size_t>(button->tag())];
    delegate->CallBackOnItemClick(word);
}
