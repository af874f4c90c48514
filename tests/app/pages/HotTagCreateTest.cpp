// The hot-tag layout with a fixed text metric: which words share a row, and every button's frame.

#include "pages/library/HotTagCreate.h"

#include "ui/Button.h"
#include "ui/FontMetrics.h"
#include "ui/View.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps every height reported, so a test can see that the delegate was told and what it was told
// last.
class Heights : public HotTagCreateDelegate {
public:
    void CallBackOnItemClick(const std::string&) override { }
    void CallBackOnLoadFinished(double contentHeight) override { heights.push_back(contentHeight); }
    std::vector<double> heights;
};

class HotTagCreateTest : public ::testing::Test {
protected:
    // The current metrics are global to the process; TearDown takes them away again so that the
    // next test does not measure with this one's widths.
    void SetUp() override { ui::FontMetrics::setCurrent(metrics); }
    void TearDown() override { ui::FontMetrics::setCurrent(nullptr); }

    // Words "w0", "w1", ... whose titles are as wide as given.
    std::vector<std::string> words(const std::vector<double>& widths)
    {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            out.push_back("w" + std::to_string(i));
            // The width is looked up by the title's text, and the names repeat from case to case.
            // So words() has to run just before the layout that uses its widths.
            metrics->setLineSize(out.back(), {widths[i], 19});
        }
        return out;
    }
    // Frames come in subview order, which the row checks rely on; views that are not buttons are
    // left out.
    static std::vector<ui::Rect> buttonFrames(const ui::View& view)
    {
        std::vector<ui::Rect> frames;
        for (const auto& subview : view.subviews())
            if (dynamic_cast<ui::Button*>(subview.get()))
                frames.push_back(subview->frame());
        return frames;
    }

    std::shared_ptr<ui::FixedFontMetrics> metrics {std::make_shared<ui::FixedFontMetrics>()};
    std::shared_ptr<ui::View> view {ui::View::create({0, 0, 320, 400})};
    std::shared_ptr<HotTagCreate> layout {HotTagCreate::create()};
    std::shared_ptr<Heights> delegate {std::make_shared<Heights>()};
};

// A row of n words of equal natural width w spans 2 .. 318; these are its buttons.
std::vector<ui::Rect> evenRow(int n, double textWidth, double y)
{
    const double natural = textWidth + 12;
    // The space the row leaves over is shared equally, half of each share going to either side of
    // a title. Six words of 40: natural 52, leftover 320 - 312 = 8, so p = 5 + (8 / 6) / 2 =
    // 5.667.
    const double p = 5 + ((320 - natural * n) / n) / 2;
    std::vector<ui::Rect> frames;
    double x = 2;
    for (int i = 0; i < n; ++i) {
        // The last button gives up 2 so that the row ends at 318. For six words of 40: five of
        // 51.333, one of 49.333 and five gaps of 2 make 316, starting at x = 2.
        const double width = textWidth + 2 * p - (i == n - 1 ? 2 : 0);
        frames.push_back({x, y, width, 50});
        x += width + 2;
    }
    return frames;
}

TEST_F(HotTagCreateTest, WordsFillRowsThatSpanTheWidthAndAWideWordTakesARowOfItsOwn)
{
    struct Case {
        const char* what;
        std::vector<double> widths;
        std::vector<std::vector<ui::Rect>> rows;
        double height;
    };
    auto alone = [](double y) { return std::vector<ui::Rect> {{2, y, 316, 50}}; };
    // Each row adds 52 to the height and the top adds 2: 54, 106, 158 for one, two and three rows,
    // but 0 for no words. Six words of 40 take 6 * 52 = 312 and fit in 320; a seventh would make
    // 364. An empty inner list means only the row's span is checked.
    const std::vector<Case> cases = {
        {"nothing", {}, {}, 0},
        {"six words of 40 fill one row", std::vector<double>(6, 40), {evenRow(6, 40, 2)}, 54},
        {"the seventh starts the next row", std::vector<double>(7, 40),
            {evenRow(6, 40, 2), evenRow(1, 40, 54)}, 106},
        // 260 + 60 = 320 = W: R > W is strict, the row holds.
        {"a row exactly as wide as the view", {40, 40, 40, 40, 40, 48}, {{}}, 54},
        {"a row a little wider breaks", {40, 40, 40, 40, 40, 48.5}, {{}, {}}, 106},
        // w = 308 + 12 = 320 = W: as wide as the view goes alone.
        {"a word as wide as the view", {308}, {alone(2)}, 54},
        {"a wide word closes the row before it", {40, 400, 40},
            {evenRow(1, 40, 2), alone(54), evenRow(1, 40, 106)}, 158},
        {"a wide word last", {40, 40, 400}, {evenRow(2, 40, 2), alone(54)}, 106},
    };
    layout->setDelegate(delegate);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same view serves all cases, so the count below also shows that the buttons of the
        // previous case are gone.
        layout->doCreateWithArr(words(c.widths), *view);
        const auto frames = buttonFrames(*view);
        ASSERT_EQ(frames.size(), c.widths.size());
        EXPECT_DOUBLE_EQ(layout->contentHeight, c.height);
        ASSERT_FALSE(delegate->heights.empty());
        // The list grows over the cases, so the last entry is this layout's; the empty word list
        // reports its 0 too.
        EXPECT_DOUBLE_EQ(delegate->heights.back(), c.height);
        // Row by row: the expected frames where given, else that the row spans 2 .. 318.
        std::size_t at = 0;
        for (std::size_t r = 0; r < c.rows.size(); ++r) {
            SCOPED_TRACE(r);
            const double y = 2 + 52.0 * static_cast<double>(r);
            std::vector<ui::Rect> row;
            // Exact comparison is fine because the expected y values are whole numbers. The cursor
            // at moves on across rows, so a button with an unexpected y stops it short of the end.
            while (at < frames.size() && frames[at].y() == y)
                row.push_back(frames[at++]);
            ASSERT_FALSE(row.empty());
            EXPECT_DOUBLE_EQ(row.front().x(), 2);
            // Widths such as 51.333 are rounded, so the right edge is compared with a tolerance.
            EXPECT_NEAR(row.back().x() + row.back().width(), 318, 1e-9);
            if (!c.rows[r].empty()) {
                ASSERT_EQ(row.size(), c.rows[r].size());
                for (std::size_t i = 0; i < row.size(); ++i) {
                    EXPECT_NEAR(row[i].x(), c.rows[r][i].x(), 1e-9) << i;
                    EXPECT_NEAR(row[i].width(), c.rows[r][i].width(), 1e-9) << i;
                    EXPECT_EQ(row[i].height(), 50);
                }
            }
        }
        EXPECT_EQ(at, frames.size()) << "every button stands in one of the rows";
    }
}

TEST_F(HotTagCreateTest, ALayoutReplacesOnlyTheButtonsAndColoursRepeatFromTheFifteenthWord)
{
    // Added first, this plain view holds index 0 and the word at index i becomes subview i + 1:
    // buttons[14] is the fourteenth word and buttons[15] the fifteenth.
    auto other = ui::View::create({0, 0, 10, 10});
    view->addSubview(other);
    layout->doCreateWithArr(words(std::vector<double>(16, 20)), *view);
    const auto buttons = view->subviews();
    ASSERT_EQ(buttons.size(), 17u);
    auto* first = dynamic_cast<ui::Button*>(buttons[1].get());
    auto* fourteenth = dynamic_cast<ui::Button*>(buttons[14].get());
    auto* fifteenth = dynamic_cast<ui::Button*>(buttons[15].get());
    ASSERT_TRUE(first && fourteenth && fifteenth);
    EXPECT_EQ(first->backgroundColor(), HotTagCreate::colorAt(0));
    EXPECT_EQ(first->backgroundColor(), ui::Color::rgba(101 / 255.0, 45 / 255.0, 144 / 255.0));
    EXPECT_EQ(fourteenth->backgroundColor(), ui::Color::rgba(240 / 255.0, 90 / 255.0, 40 / 255.0));
    // The palette has 14 entries, so index 14 wraps round to colour 0; the tag keeps the unwrapped
    // index.
    EXPECT_EQ(fifteenth->backgroundColor(), first->backgroundColor());
    EXPECT_EQ(fifteenth->tag(), 14);
    EXPECT_EQ(first->titleForState(ui::ControlState::Highlighted), "w0");
    EXPECT_EQ(first->titleColorForState(ui::ControlState::Normal), ui::Color::whiteColor());
    EXPECT_EQ(first->titleColorForState(ui::ControlState::Highlighted), ui::Color::black());

    // An empty list still clears the old buttons, the height and the stored words.
    layout->doCreateWithArr({}, *view);
    ASSERT_EQ(view->subviews().size(), 1u);
    EXPECT_EQ(view->subviews()[0], other) << "what is not a button stays";
    EXPECT_EQ(layout->contentHeight, 0);
    EXPECT_TRUE(layout->listData().empty());
}

} // namespace
