/*
 * Renders an alert and an action sheet to picture files and checks that their texts were really
 * drawn. Each test takes one picture with the texts, empties them, renders the same screen again
 * and counts the pixels that changed inside each view. The clock must not move between the two
 * renderings, so that the missing text is the only difference.
 */
#include "DialogFixture.h"

#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/Renderer.h"

#include <cstdint>
#include <filesystem>
#include <string>

using dialogtest::DialogTest;

namespace {

// Drawn with the real text metrics and fonts; the pictures land in the build folder for a look.
class DialogRenderingTest : public DialogTest {
protected:
    void SetUp() override
    {
        // The base SetUp installs fixed metrics, so the reset on the next line has to come after
        // it or the texts would be measured with those.
        DialogTest::SetUp();
        ui::FontMetrics::setCurrent(nullptr);
        // The folder must exist before a picture is written; it is no error if an earlier run
        // already made it.
        std::filesystem::create_directories(outputDir());
    }
    static std::string outputDir() { return std::string(RT_BUILD_DIR) + "/dialog-pictures"; }

    // Pixels of the screen area of view that differ between two renderings.
    static int changedPixels(const ui::Image& a, const ui::Image& b, const ui::View& view)
    {
        // Goes from the view to its window and then to the screen, since the pictures are of the
        // whole screen. The view must therefore still be in a window.
        const ui::Rect r = view.convertRectTo(view.bounds(), nullptr);
        const ui::Point origin = view.window()->convertToScreen(r.origin);
        int changed = 0;
        // Edges are cut to whole pixels: a view from 20.5 to 60.5 is compared on rows 20 to 59.
        for (int y = int(origin.y); y < int(origin.y + r.height()); ++y)
            for (int x = int(origin.x); x < int(origin.x + r.width()); ++x)
                if (a.pixelAt(x, y) != b.pixelAt(x, y))
                    ++changed;
        return changed;
    }
    // A page behind the dialog, so the picture looks like a phone's screen.
    void fillThePage()
    {
        // The rows are 54 points apart; the last starts at 408 and ends at 452, inside the 480
        // point screen.
        for (int row = 0; row < 8; ++row) {
            auto line = ui::Label::create({12, 30.0 + row * 54, 296, 44}, "铃声 " + std::to_string(row + 1));
            line->setFont(ui::Font::system(17));
            appWindow->addSubview(line);
        }
    }
};

TEST_F(DialogRenderingTest, AnAlertRendersWithItsTexts)
{
    fillThePage();
    auto alert = NormAlertView::initWithTitle(
        "提示", "无法连接到网咯，请检查您的网络设置", 0, recorder, "取消", "确定");
    alert->show();
    // A picture taken during the bounce would not show the alert at its final place.
    waitForBounce();
    const std::string path = outputDir() + "/alert.png";
    ASSERT_TRUE(ui::Renderer::writeScreenPNG(path));
    // The comparison uses the picture read back from the file, so the written PNG is checked too.
    auto shown = ui::Image::fromFile(path);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->size(), (ui::Size {320, 480}));

    const std::string message = alert->lblMsg->text();
    // With the text gone and the views left in place, each changed pixel in a label's area is ink
    // of its text.
    alert->lblMsg->setText("");
    alert->lblTitle->setText("");
    alert->btnDetermine->setTitle("");
    auto blank = ui::Renderer::renderScreen();
    EXPECT_GT(changedPixels(*shown, *blank, *alert->lblMsg), 150) << "the message has ink";
    EXPECT_GT(changedPixels(*shown, *blank, *alert->lblTitle), 40) << "the title has ink";
    EXPECT_GT(changedPixels(*shown, *blank, *alert->btnDetermine), 30) << "the button title has ink";
    // The counter-check: this button kept its title, so a single changed pixel would mean that the
    // renderings differ for some reason other than the removed texts.
    EXPECT_EQ(changedPixels(*shown, *blank, *alert->btnCancel), 0);
}

TEST_F(DialogRenderingTest, AnActionSheetRendersWithItsTexts)
{
    fillThePage();
    auto sheet
        = ZELActionSheet::initWithTitle("设置铃声", recorder, "取消", {"设为来电铃声", "设为短信铃声"});
    sheet->show();
    // Past the slide-in, so that the buttons are at rest in both renderings.
    advance(0.31);
    const std::string path = outputDir() + "/action-sheet.png";
    ASSERT_TRUE(ui::Renderer::writeScreenPNG(path));
    auto shown = ui::Image::fromFile(path);
    ASSERT_NE(shown, nullptr);

    for (auto& button : sheet->buttons()) {
        // A button holds a title for each state, so both are emptied.
        button->setTitle("", ui::ControlState::Normal);
        button->setTitle("", ui::ControlState::Highlighted);
    }
    auto blank = ui::Renderer::renderScreen();
    for (auto& button : sheet->buttons())
        EXPECT_GT(changedPixels(*shown, *blank, *button), 60) << "button " << button->tag();
}

} // namespace
