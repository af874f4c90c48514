#pragma once

// UILyricParse: a time-synchronised lyric. One centred label per line in a scroll view that the finger
// cannot move; the current line is kept near the middle, and a copy of it in the mask colour, inside a
// clipping view that widens with the play position, fills the line from left to right. Lines sung take the
// vestige colour, lines to come the normal colour; "无歌词" shows while there is no lyric. Its input is the
// lyric fetcher's result (time key -> line, and the keys in order); the player's progress drives it through
// changeProgress(duration, position).
//
// Two rules that look like faults are the lyric's own: the line of the last time key never becomes the
// current line (a position after it only turns the line before it to the vestige colour), and a position
// exactly at a key's time still belongs to the line before. Main thread only.

#include "foundation/Value.h"
#include "ui/Color.h"
#include "ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace ui {
class Label;
class ScrollView;
} // namespace ui

class UILyricParse : public ui::View {
    struct Token { };

public:
    static constexpr int kScrollerTag = -1987;
    static constexpr int kMaskViewTag = -7;
    static constexpr int kMaskLabelTag = -9;

    static std::shared_ptr<UILyricParse> initWithFrame(ui::Rect frame);
    explicit UILyricParse(Token) { }

    // A new lyric (none or empty: "无歌词" and no lines, and progress is ignored until the next lyric).
    void doLoadData(const fnd::Value& lyricAry, const fnd::Value& timeAry);
    void initValues(const fnd::Value& lyricAry, const fnd::Value& timeAry);
    // The player's progress: duration and position in seconds.
    void changeProgress(double duration, double position);
    void doSetLrcProgress(std::int32_t index);
    void lyricProgress(std::int32_t index, double cTime, double maxTime);
    void setPlayedLabelColor();
    void resetFrame(ui::Rect frame, double lineSpace);
    void calcSpaceAndDisplayCount();
    std::shared_ptr<ui::Label> createLabel(int tag, double y) const;
    void createAndLoadLabel();
    void resetLrcLabelVal();
    // The first line label in the scroller with that tag.
    std::shared_ptr<ui::Label> getCurPlayLbl(int tag) const;

    double lineSpace() const { return _lineSpace; }
    void setLineSpace(double space) { _lineSpace = space; }
    double setFontSize() const { return _fontSize; }
    void setSetFontSize(double size) { _fontSize = size; }
    std::uint32_t typeLyric() const { return _typeLyric; }
    void setTypeLyric(std::uint32_t type) { _typeLyric = type; }
    const ui::Color& colorNormal() const { return _colorNormal; }
    void setColorNormal(ui::Color c) { _colorNormal = std::move(c); }
    const ui::Color& colorHighlighted() const { return _colorHighlighted; }
    void setColorHighlighted(ui::Color c) { _colorHighlighted = std::move(c); }
    const ui::Color& colorMask() const { return _colorMask; }
    void setColorMask(ui::Color c) { _colorMask = std::move(c); }
    // None: the labels' own default text colour.
    const std::optional<ui::Color>& colorVestige() const { return _colorVestige; }
    void setColorVestige(std::optional<ui::Color> c) { _colorVestige = std::move(c); }
    void setHasPostion(bool animated) { _hasPostion = animated; }

    // What tests and the player page read.
    const std::shared_ptr<ui::ScrollView>& scroller() const { return _myScroller; }
    const std::shared_ptr<ui::View>& maskView() const { return _viewMask; }
    const std::shared_ptr<ui::Label>& maskLabel() const { return _lblMaskLyric; }
    const std::shared_ptr<ui::Label>& noLyricLabel() const { return m_noLyricLabel; }
    std::int32_t timeIdx() const { return _timeIdx; }
    std::int32_t displayCount() const { return _displayCount; }
    std::int32_t lrcLabelCount() const { return _lrcLabelCount; }

private:
    void setUp(ui::Rect frame);
    double lineHeight() const { return _fontSize + _lineSpace; }
    std::size_t lineCount() const { return _lyricAry.size(); }
    // The text of line i (none when there are fewer keys).
    std::string lineText(std::size_t i) const;
    double keyTime(std::size_t i) const;
    double textWidth(const ui::Label& label) const;
    void applyTextColor(ui::Label& label, const std::optional<ui::Color>& color) const;
    bool isLineLabel(const ui::View& view) const;
    void clearLines();

    std::shared_ptr<ui::ScrollView> _myScroller;
    std::shared_ptr<ui::View> _viewMask;
    std::shared_ptr<ui::Label> _lblMaskLyric;
    std::shared_ptr<ui::Label> _lblCurPlay;
    std::shared_ptr<ui::Label> m_noLyricLabel;
    fnd::Value _lyricAry;
    fnd::Value _timeAry;
    std::int32_t _timeIdx {-1};
    double _fontSize {16};
    double _lineSpace {13};
    std::int32_t _displayCount {0};
    std::int32_t _lrcLabelCount {0};
    std::uint32_t _typeLyric {1};
    ui::Color _colorNormal {ui::Color::whiteColor()};
    ui::Color _colorHighlighted {ui::Color::rgba(0, 0, 1)};
    ui::Color _colorMask {ui::Color::rgba(1, 0, 0)};
    std::optional<ui::Color> _colorVestige;
    bool _isReset {true};
    bool _isFirstInit {true};
    bool _hasPostion {false};
};
