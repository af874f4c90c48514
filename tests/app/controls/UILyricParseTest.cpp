#include "controls/UILyricParse.h"

#include "network/LyricUtil.h"
#include "support/TestEnvironment.h"

#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "ui/FontMetrics.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every character 8 points wide at the lyric's 16 points; the main loop on a virtual clock.
class UILyricParseTest : public support::EnvironmentTest {
protected:
    void SetUp() override
    {
        support::EnvironmentTest::SetUp();
        ui::FontMetrics::setCurrent(std::make_shared<ui::FixedFontMetrics>(0.5));
    }

    // A lyric as the fetcher hands it over: one line per second from 0, named "line<i>" padded to 8.
    static fnd::Value lyric(const std::string& lrc) { return LyricUtil::lyricParase(lrc); }
    static std::string evenLines(int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += fnd::format("[00:%02d.00]line%04d\n", i, i);
        return text;
    }
    std::shared_ptr<UILyricParse> loaded(const std::string& lrc, ui::Rect frame = {0, 0, 320, 200})
    {
        auto view = UILyricParse::initWithFrame(frame);
        const fnd::Value parsed = lyric(lrc);
        view->doLoadData(parsed[0], parsed[1]);
        return view;
    }
    static std::vector<std::shared_ptr<ui::Label>> lineLabels(const UILyricParse& view, int tag)
    {
        std::vector<std::shared_ptr<ui::Label>> found;
        for (const auto& v : view.scroller()->subviews())
            if (v->tag() == tag && v != view.noLyricLabel())
                if (auto label = std::dynamic_pointer_cast<ui::Label>(v))
                    found.push_back(label);
        return found;
    }
    static bool showsNoLyric(const UILyricParse& view)
    {
        return view.noLyricLabel()->superview() == view.scroller().get()
            && view.noLyricLabel()->text() == "无歌词";
    }
};

TEST_F(UILyricParseTest, TheHeightDecidesHowManyLinesShow)
{
    auto view = UILyricParse::initWithFrame({0, 0, 320, 200});
    EXPECT_EQ(view->displayCount(), 7);
    EXPECT_NEAR(view->lineSpace(), 88.0 / 7.0, 1e-9);
    EXPECT_EQ(view->scroller()->tag(), UILyricParse::kScrollerTag);
    EXPECT_FALSE(view->scroller()->isScrollEnabled());
    EXPECT_TRUE(showsNoLyric(*view));
    EXPECT_EQ(view->noLyricLabel()->frame().y(), 100);

    // Made with no height (laid out later): one line, and every frame a number.
    auto flat = UILyricParse::initWithFrame({0, 0, 0, 0});
    EXPECT_EQ(flat->displayCount(), 1);
    EXPECT_TRUE(std::isfinite(flat->lineSpace()));
    const fnd::Value parsed = lyric(evenLines(3));
    flat->doLoadData(parsed[0], parsed[1]);
    flat->changeProgress(10, 1.5);
    EXPECT_TRUE(std::isfinite(flat->maskView()->frame().width()));
    EXPECT_TRUE(std::isfinite(flat->scroller()->contentOffset().y));
}

TEST_F(UILyricParseTest, ThePositionPicksTheLineAndFillsItsMask)
{
    // Keys at 0, 5 and 10 s; the texts are 4, 6 and 2 characters: 32, 48 and 16 points wide.
    const std::string lrc = "[00:00.00]甲乙丙丁\n[00:05.00]一二三四五六\n[00:10.00]尾声";
    const ui::Color white = ui::Color::whiteColor(), blue = ui::Color::rgba(0, 0, 1),
                    none = ui::Color::black();
    struct Case {
        double position;
        int line; // the current line
        double maskWidth;
        std::vector<ui::Color> colours; // of lines 0, 1, 2
    };
    const Case cases[] = {
        {0.0, 0, 32 * 0.2 / 5, {blue, white, white}}, {4.9, 0, 32 * 1.02, {blue, white, white}},
        {5.0, 0, 32 * 1.04, {blue, white, white}}, // exactly at a key: still the line before
        {5.1, 1, 48 * 0.3 / 5, {none, blue, white}}, {9.9, 1, 48 * 5.1 / 5, {none, blue, white}},
        {10.5, 1, 0, {none, none, white}}, // past the last key: its line never becomes current
    };
    // In play order, as a preview reports them.
    auto view = loaded(lrc);
    for (const Case& c : cases) {
        view->changeProgress(20, c.position);
        EXPECT_EQ(view->timeIdx(), c.line) << c.position;
        EXPECT_NEAR(view->maskView()->frame().width(), c.maskWidth, 1e-4) << c.position;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(lineLabels(*view, i).at(0)->textColor(), c.colours[static_cast<std::size_t>(i)])
                << c.position << " line " << i;
        const auto current = lineLabels(*view, c.line).at(0);
        EXPECT_EQ(view->maskLabel()->text(), current->text()) << c.position;
        EXPECT_EQ(view->maskView()->frame().y(), current->frame().y());
        EXPECT_EQ(view->maskLabel()->frame().width(), 8.0 * fnd::utf16Length(current->text()));
    }

    // A duration of a second or less clears every text.
    view = loaded(lrc);
    view->changeProgress(1.0, 0.5);
    EXPECT_EQ(lineLabels(*view, 0).at(0)->text(), "");
    EXPECT_EQ(view->maskLabel()->text(), "");
}

TEST_F(UILyricParseTest, TheCurrentLineFollowsAPreviewOnTheVirtualClock)
{
    // Twelve lines a second apart in seven visible lines; the player reports every 0.2 s.
    auto view = loaded(evenLines(12));
    view->setHasPostion(true);
    const double start = clock().now();
    const double duration = 12.0;
    std::vector<std::pair<double, int>> changes;
    auto timer = loop.scheduleTimer(0.2, true, [&](fnd::Timer&) {
        const double position = clock().now() - start;
        view->changeProgress(duration, position);
        if (changes.empty() || changes.back().second != view->timeIdx())
            changes.emplace_back(position, view->timeIdx());
    });
    const double slot = 16 + view->lineSpace();

    loop.advance(8.5);
    EXPECT_EQ(view->timeIdx(), 8);
    // The line three above the current one is at the top.
    EXPECT_NEAR(view->scroller()->contentOffset().y, 5 * slot, 1e-9);
    EXPECT_EQ(view->maskLabel()->text(), "line0008");
    ASSERT_GE(changes.size(), 8u);
    for (std::size_t i = 1; i < changes.size(); ++i) {
        // Line j becomes current at the first report after j seconds (a report at j itself is still j - 1's).
        const int line = changes[i].second;
        EXPECT_EQ(line, changes[i - 1].second + 1);
        EXPECT_GT(changes[i].first, line - 1e-9);
        EXPECT_LE(changes[i].first, line + 0.2 + 1e-9);
    }

    loop.advance(4.0);
    timer->invalidate();
    EXPECT_EQ(view->timeIdx(), 10) << "the last key's line never becomes current";
    EXPECT_EQ(view->maskView()->frame().width(), 0);
}

TEST_F(UILyricParseTest, AnEmptyLyricClearsTheViewAndProgressWaitsForTheNext)
{
    auto view = loaded(evenLines(4));
    view->changeProgress(10, 2.5);
    ASSERT_EQ(view->timeIdx(), 2);
    view->doLoadData(fnd::Value(), fnd::Value());
    EXPECT_TRUE(showsNoLyric(*view));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(lineLabels(*view, i).at(0)->text(), "");
    view->changeProgress(10, 3.5);
    EXPECT_EQ(view->timeIdx(), -1);
    EXPECT_EQ(view->maskLabel()->text(), "");

    // The next lyric takes the labels again: none made twice, the longer lyric adds only what it lacks.
    const fnd::Value longer = lyric(evenLines(6));
    view->doLoadData(longer[0], longer[1]);
    EXPECT_FALSE(showsNoLyric(*view));
    const fnd::Value shorter = lyric(evenLines(2));
    view->doLoadData(shorter[0], shorter[1]);
    view->doLoadData(longer[0], longer[1]);
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(lineLabels(*view, i).size(), 1u) << i;
        EXPECT_EQ(lineLabels(*view, i)[0]->text(), fnd::format("line%04d", i));
    }
    view->changeProgress(10, 3.5);
    EXPECT_EQ(view->timeIdx(), 3);
}

TEST_F(UILyricParseTest, RepeatedKeysAndMissingKeysAreHarmless)
{
    // Two keys of one time: the line fills at once rather than dividing by nothing.
    auto view = UILyricParse::initWithFrame({0, 0, 320, 200});
    const fnd::Value lines = fnd::Value::dictionary({{"  0.00", "一二"}, {"  5.00", "三四"}});
    view->doLoadData(lines, fnd::Value::array({"  0.00", "  0.00", "  5.00"}));
    view->changeProgress(10, 0.0);
    EXPECT_EQ(view->timeIdx(), 0);
    EXPECT_EQ(view->maskView()->frame().width(), 16);

    // Fewer keys than lines: the lines without a key stay empty.
    view->doLoadData(fnd::Value::dictionary({{"  0.00", "一"}, {"  1.00", "二"}, {"  2.00", "三"}}),
        fnd::Value::array({"  0.00", "  1.00"}));
    EXPECT_EQ(lineLabels(*view, 2).at(0)->text(), "");
    view->changeProgress(10, 0.5);
    EXPECT_EQ(view->timeIdx(), 0);

    // A new frame keeps the current line under its mask.
    view->resetFrame({0, 0, 200, 100}, 13);
    EXPECT_EQ(view->displayCount(), 3);
    EXPECT_EQ(lineLabels(*view, 1).at(0)->frame().width(), 200);
    EXPECT_EQ(view->maskView()->frame().x(), (200 - 8) / 2.0);
}

} // namespace
