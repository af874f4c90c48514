/*
 * Shows a lyric that scrolls and fills with colour in step with playback. setUp builds the
 * scroller, mask and placeholder; doLoadData then swaps in a lyric, reusing line labels that are
 * found again by tag, the line's index. changeProgress turns a position into a line index, calls
 * doSetLrcProgress when it differs from _timeIdx, and lets lyricProgress set the mask's width.
 * While _isReset is set, progress calls return at once.
 */
#include "controls/UILyricParse.h"

#include "foundation/Bundle.h"
#include "ui/Animation.h"
#include "ui/FontMetrics.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kScrollSeconds = 1.5;
// Seconds added to the elapsed time in lyricProgress, so a line starts slightly filled: with 4 s
// to the next key, 0.2 / 4 is 5 % of its width.
constexpr double kMaskLead = 0.2;

ui::Label* asLabel(const std::shared_ptr<ui::View>& view)
{
    return dynamic_cast<ui::Label*>(view.get());
}

} // namespace

std::shared_ptr<UILyricParse> UILyricParse::initWithFrame(ui::Rect frame)
{
    auto view = std::make_shared<UILyricParse>(Token {});
    view->setFrame(frame);
    view->setUp(frame);
    return view;
}

// 1. Creation.
void UILyricParse::setUp(ui::Rect frame)
{
    _myScroller = ui::ScrollView::create({0, 0, frame.width(), frame.height()});
    _myScroller->setBounces(false);
    _myScroller->setScrollEnabled(false);
    _myScroller->setUserInteractionEnabled(false);
    _myScroller->setBackgroundColor(ui::Color::clear());
    _myScroller->setTag(kScrollerTag);
    addSubview(_myScroller);

    calcSpaceAndDisplayCount();

    _viewMask = ui::View::create({0, 0, 0, _fontSize});
    _viewMask->setBackgroundColor(ui::Color::clear());
    _viewMask->setClipsToBounds(true);
    // Line labels join the scroller after the mask does; the raised z position keeps the coloured
    // copy drawn over them.
    _viewMask->layer().setZPosition(3);
    _viewMask->setTag(kMaskViewTag);

    _lblMaskLyric = ui::Label::create({0, 0, 0, _fontSize});
    _lblMaskLyric->setTextColor(_colorMask);
    _lblMaskLyric->setBackgroundColor(ui::Color::clear());
    _lblMaskLyric->setFont(ui::Font::system(_fontSize));
    _lblMaskLyric->setTextAlignment(ui::TextAlignment::Center);
    _lblMaskLyric->setClipsToBounds(true);
    _lblMaskLyric->setAdjustsFontSizeToFitWidth(false);
    _lblMaskLyric->setTag(kMaskLabelTag);
    _lblMaskLyric->layer().setZPosition(3);
    _viewMask->addSubview(_lblMaskLyric);
    _myScroller->addSubview(_viewMask);

    m_noLyricLabel = createLabel(0, frame.height() / 2);
    m_noLyricLabel->setText(fnd::L("无歌词"));
    _myScroller->addSubview(m_noLyricLabel);
}

std::shared_ptr<ui::Label> UILyricParse::createLabel(int tag, double y) const
{
    auto label = ui::Label::create({0, y, _myScroller->bounds().width(), _fontSize});
    label->setFont(ui::Font::system(_fontSize));
    label->setTextColor(_colorNormal);
    label->setClipsToBounds(true);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setAdjustsFontSizeToFitWidth(false);
    label->setBackgroundColor(ui::Color::clear());
    label->setTag(tag);
    return label;
}

// Tells line labels from the scroller's other children: the mask view has a negative tag, and the
// placeholder is known by its address.
bool UILyricParse::isLineLabel(const ui::View& view) const
{
    return &view != m_noLyricLabel.get() && view.tag() >= 0 && dynamic_cast<const ui::Label*>(&view);
}

std::shared_ptr<ui::Label> UILyricParse::getCurPlayLbl(int tag) const
{
    // "无歌词" shares tag 0 with the first line but is never a line.
    for (const auto& view : _myScroller->subviews())
        if (view->tag() == tag && isLineLabel(*view))
            return std::static_pointer_cast<ui::Label>(view);
    return nullptr;
}

// Fits a whole number of lines into the height by changing the gap. With font 16, gap 13 and
// height 300, 300 / 29 rounds to 10 lines and the gap becomes (300 - 160) / 10 = 14. If the text
// alone is taller than the view, the gap is held at 0.
void UILyricParse::calcSpaceAndDisplayCount()
{
    const double height = _myScroller->bounds().height();
    const double slot = _fontSize + _lineSpace;
    // At least one line, also for a view laid out later than it was made.
    const auto n = std::max<long>(1, slot > 0 ? std::lround(height / slot) : 1);
    _lineSpace = std::max(0.0, (height - _fontSize * static_cast<double>(n)) / static_cast<double>(n));
    _displayCount = static_cast<std::int32_t>(n);
}

// The key's string form finds the line in the dictionary, while keyTime reads the same key as
// seconds. Labels are counted from the dictionary, so an index can lie past the last key.
std::string UILyricParse::lineText(std::size_t i) const
{
    if (i >= _timeAry.size())
        return {};
    return _lyricAry[_timeAry[i].stringValue()].stringValue();
}

double UILyricParse::keyTime(std::size_t i) const
{
    return _timeAry[i].floatValue();
}

double UILyricParse::textWidth(const ui::Label& label) const
{
    return ui::FontMetrics::current().lineSize(label.text(), label.font()).width;
}

void UILyricParse::applyTextColor(ui::Label& label, const std::optional<ui::Color>& color) const
{
    label.setTextColor(color.value_or(ui::Color::black()));
}

// 2. Clearing.
void UILyricParse::initValues(const fnd::Value& lyricAry, const fnd::Value& timeAry)
{
    calcSpaceAndDisplayCount();
    _lblMaskLyric->setFont(ui::Font::system(_fontSize));
    _lblMaskLyric->setTextColor(_colorMask);
    _lblMaskLyric->setText({});
    _lblCurPlay.reset();
    for (const auto& view : _myScroller->subviews()) {
        if (auto* label = asLabel(view)) {
            label->setText({});
            if (label->tag() >= 0)
                label->setTextColor(_colorNormal);
        }
    }
    _myScroller->setContentOffset({0, 0});
    // Line indexes start at 0, so -1 makes the next line found by changeProgress count as new.
    _timeIdx = -1;
    _lyricAry = lyricAry.isDictionary() ? lyricAry : fnd::Value(fnd::Dictionary {});
    _timeAry = timeAry.isArray() ? timeAry : fnd::Value(fnd::Array {});
}

// An empty lyric after a real one: no line, no mask, and no progress until the next lyric, so that the next
// song's progress never drives the old lines.
void UILyricParse::clearLines()
{
    _isReset = true;
    for (const auto& view : _myScroller->subviews())
        if (isLineLabel(*view))
            asLabel(view)->setText({});
    _lblMaskLyric->setText({});
    ui::Rect mask = _viewMask->frame();
    mask.size.width = 0;
    _viewMask->setFrame(mask);
    _lblCurPlay.reset();
    _myScroller->setContentOffset({0, 0});
    _timeIdx = -1;
    _lyricAry = fnd::Value(fnd::Dictionary {});
    _timeAry = fnd::Value(fnd::Array {});
}

// 3. Loading.
void UILyricParse::doLoadData(const fnd::Value& lyricAry, const fnd::Value& timeAry)
{
    if (!lyricAry.isDictionary() || lyricAry.size() == 0) {
        clearLines();
        if (m_noLyricLabel->superview() != _myScroller.get())
            _myScroller->addSubview(m_noLyricLabel);
        return;
    }
    // Has to come before initValues, which blanks the labels in the scroller and would wipe the
    // placeholder's own text.
    m_noLyricLabel->removeFromSuperview();
    _isReset = true;
    initValues(lyricAry, timeAry);
    if (_timeAry.size() > 0) {
        if (_isFirstInit) {
            createAndLoadLabel();
            _isFirstInit = false;
        } else {
            resetLrcLabelVal();
        }
        const ui::Rect box = _myScroller->bounds();
        // One view height is added below the lines so that even the last can scroll to the top: 20
        // keys at 30 each in a height of 300 give 900.
        _myScroller->setContentSize(
            {box.width(), static_cast<double>(_timeAry.size()) * lineHeight() + box.height()});
    }
    _isReset = false;
}

void UILyricParse::createAndLoadLabel()
{
    _lrcLabelCount = static_cast<std::int32_t>(lineCount());
    for (std::int32_t i = 0; i < _lrcLabelCount; ++i) {
        auto label = createLabel(i, i * lineHeight());
        label->setText(lineText(static_cast<std::size_t>(i)));
        _myScroller->addSubview(label);
    }
}

// Reuses labels across lyrics. After 30 lines, a lyric of 20 fills tags 0 to 19 and the other ten
// stay blank, as initValues left them; a lyric of 40 then adds tags 30 to 39.
void UILyricParse::resetLrcLabelVal()
{
    const auto count = static_cast<std::int32_t>(lineCount());
    // Labels made for an earlier, longer lyric stay and are counted, so none is ever made twice.
    for (std::int32_t i = _lrcLabelCount; i < count; ++i)
        _myScroller->addSubview(createLabel(i, i * lineHeight()));
    _lrcLabelCount = std::max(_lrcLabelCount, count);
    for (std::int32_t i = 0; i < count; ++i) {
        if (const auto label = getCurPlayLbl(i)) {
            ui::Rect frame = label->frame();
            frame.origin.y = i * lineHeight();
            label->setFrame(frame);
            label->setText(lineText(static_cast<std::size_t>(i)));
        }
    }
}

// 4. Progress.
void UILyricParse::changeProgress(double duration, double position)
{
    if (_isReset)
        return;
    if (duration <= 1.0 || lineCount() == 0 || _timeAry.size() == 0) {
        _lblMaskLyric->setText({});
        for (const auto& view : _myScroller->subviews())
            if (auto* label = asLabel(view))
                label->setText({});
        return;
    }
    // The line whose time has come: the one before the first key at or after the position.
    std::size_t k = 0;
    while (k < _timeAry.size() && keyTime(k) < position)
        ++k;
    if (k < _timeAry.size()) {
        const auto j = static_cast<std::int32_t>(k == 0 ? 0 : k - 1);
        if (j != _timeIdx) {
            // Set before the call, since setPlayedLabelColor compares each line with _timeIdx.
            _timeIdx = j;
            doSetLrcProgress(j);
        }
        lyricProgress(j, position, duration);
        return;
    }
    // Past the last key: the current line is sung.
    if (_lblCurPlay)
        applyTextColor(*_lblCurPlay, _colorVestige);
    ui::Rect mask = _viewMask->frame();
    mask.size.width = 0;
    _viewMask->setFrame(mask);
}

// 5. A new current line.
void UILyricParse::doSetLrcProgress(std::int32_t index)
{
    if (const auto top = getCurPlayLbl(std::max(index - _displayCount / 2, 0))) {
        const ui::Point offset {0, top->frame().y()};
        if (_hasPostion)
            ui::animate(kScrollSeconds, [&] { _myScroller->setContentOffset(offset); });
        else
            _myScroller->setContentOffset(offset);
    }
    // Drops the old line's highlight first; setPlayedLabelColor below then gives it the vestige
    // colour if it lies before the new line. After a seek backwards it stays normal.
    if (_lblCurPlay)
        _lblCurPlay->setTextColor(_colorNormal);
    _lblCurPlay = getCurPlayLbl(index);
    if (!_lblCurPlay)
        return;
    _lblMaskLyric->setText(_lblCurPlay->text());
    const double scrollerWidth = _myScroller->bounds().width();
    const double w = std::min(textWidth(*_lblCurPlay), scrollerWidth);
    // The line's text is centred, so the mask starts at the text's left edge: 200 wide in 320
    // starts at 60. lyricProgress opens it from width 0.
    _viewMask->setFrame({(scrollerWidth - w) / 2, _lblCurPlay->frame().y(), 0, _fontSize});
    _lblMaskLyric->setFrame({0, 0, w, _fontSize});
    setPlayedLabelColor();
}

// 6. The mask's width.
void UILyricParse::lyricProgress(std::int32_t index, double cTime, double maxTime)
{
    if (_isReset || !_lblCurPlay || index < 0 || static_cast<std::size_t>(index) >= _timeAry.size())
        return;
    // The fill is the text width times the share of the line's time gone by: 200 wide, from 10 to
    // 14, at 12 gives 200 * 2.2 / 4 = 110. Before the first key it can be held at 0. Near the end
    // it may pass the text width, which uncovers nothing more, as the mask label is no wider.
    const double w = textWidth(*_lblCurPlay);
    const double t0 = keyTime(static_cast<std::size_t>(index));
    const double t1 = static_cast<std::size_t>(index) + 1 < _timeAry.size()
        ? keyTime(static_cast<std::size_t>(index) + 1)
        : maxTime;
    // Two lines of one time (a lyric can repeat a key) fill at once rather than dividing by nothing.
    const double width = t1 > t0 ? std::max(0.0, w * (cTime - t0 + kMaskLead) / (t1 - t0)) : w;
    ui::Rect mask = _viewMask->frame();
    mask.size.width = width;
    _viewMask->setFrame(mask);
    if (width > 0)
        _lblCurPlay->setTextColor(_colorHighlighted);
}

// 7.
void UILyricParse::setPlayedLabelColor()
{
    // Repaints the lines on both sides, so a seek in either direction comes out right. The current
    // line's colour is left to lyricProgress.
    for (std::size_t i = 0; i < lineCount(); ++i) {
        const auto label = getCurPlayLbl(static_cast<int>(i));
        if (!label)
            continue;
        const auto line = static_cast<std::int32_t>(i);
        if (line < _timeIdx)
            applyTextColor(*label, _colorVestige);
        else if (line > _timeIdx)
            label->setTextColor(_colorNormal);
    }
}

// 8. A new frame.
void UILyricParse::resetFrame(ui::Rect frame, double lineSpace)
{
    setFrame(frame);
    _myScroller->setFrame({0, 0, frame.width(), frame.height()});
    // Set first, since calcSpaceAndDisplayCount reads and then overwrites it, and lineHeight() in
    // the loop uses the result.
    _lineSpace = lineSpace;
    calcSpaceAndDisplayCount();
    const double scrollerWidth = _myScroller->bounds().width();
    for (const auto& view : _myScroller->subviews()) {
        auto* label = asLabel(view);
        if (!label)
            continue;
        label->setText(label->text());
        const double y = label == m_noLyricLabel.get() ? frame.height() / 2 : label->tag() * lineHeight();
        label->setFrame({0, y, scrollerWidth, label->frame().height()});
    }
    // Follows the loop because it reads the current label's new position. The mask keeps its width
    // until the next lyricProgress call.
    if (_lblCurPlay) {
        const double w = std::min(textWidth(*_lblCurPlay), scrollerWidth);
        ui::Rect mask = _viewMask->frame();
        _viewMask->setFrame({(scrollerWidth - w) / 2, _lblCurPlay->frame().y(), mask.width(), _fontSize});
        _lblMaskLyric->setFrame({0, 0, w, _fontSize});
    }
    if (const auto top = getCurPlayLbl(std::max(_timeIdx - _displayCount / 2, 0)))
        _myScroller->setContentOffset({0, top->frame().y()});
}
