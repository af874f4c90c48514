#pragma once

// The fixture of the dialog, sheet and notice tests: a fresh device root on the virtual clock, a clean
// application object with the application's own window shown (covered by a button that counts the taps
// reaching it), fixed text metrics, a finger, and a delegate that records every report.

#include "common/Notices.h"
#include "dialogs/BYDialog.h"
#include "dialogs/InputAlertView.h"
#include "dialogs/NormAlertView.h"
#include "dialogs/ShareAlertView.h"
#include "dialogs/UploadAlertView.h"
#include "dialogs/ZELActionSheet.h"
#include "foundation/NotificationCenter.h"
#include "network/setUtil.h"
#include "support/TestRoot.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/FontMetrics.h"
#include "ui/TestDriver.h"
#include "ui/Window.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace ui {
inline void PrintTo(const Rect& r, std::ostream* os)
{
    *os << "{" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << "}";
}
} // namespace ui

namespace dialogtest {

// Every report of every dialog and sheet, in order; onReport runs inside the report.
struct Recorder : NormAlertViewDelegate,
                  UploadAlertViewDelegate,
                  InputAlertViewDelegate,
                  ShareAlertViewDelegate,
                  ZELActionSheetDelegate {
    struct Report {
        std::string title;
        int tag {-1};
        bool senderStillShowing {false};
    };
    std::vector<Report> reports;
    std::function<void()> onReport;

    void normAlertView(NormAlertView* v, const std::string& title, int tag) override
    {
        add(title, tag, v->isShowing());
    }
    void Callback_onCancelUpload(UploadAlertView* v, const std::string& title, int tag) override
    {
        add(title, tag, v->isShowing());
    }
    void inputAlertView(InputAlertView* v, const std::string& title) override
    {
        add(title, -1, v->isShowing());
    }
    void shareAlertView(ShareAlertView* v, const std::string& title, int tag) override
    {
        add(title, tag, v->isShowing());
    }
    void actionSheet(ZELActionSheet* s, const std::string& title) override { add(title, -1, s->isShowing()); }

private:
    void add(const std::string& title, int tag, bool showing)
    {
        reports.push_back({title, tag, showing});
        if (onReport)
            onReport();
    }
};

class DialogTest : public support::DeviceTest {
protected:
    void SetUp() override
    {
        support::DeviceTest::SetUp();
        metrics = std::make_shared<ui::FixedFontMetrics>();
        ui::FontMetrics::setCurrent(metrics);
        appWindow = ui::Window::create();
        appWindow->setBackgroundColor(ui::Color::whiteColor());
        behind = ui::Button::create(appWindow->bounds());
        behind->addTarget(
            this, [this](ui::Control*) { ++tapsBehind; }, ui::ControlEvent::TouchUpInside);
        appWindow->addSubview(behind);
        appWindow->makeKeyAndVisible();
        recorder = std::make_shared<Recorder>();
    }
    // Past the 0.2 + 0.15 + 0.15 s bounce.
    void waitForBounce() { advance(0.51); }

    std::shared_ptr<ui::FixedFontMetrics> metrics;
    ui::TestDriver driver;
    std::shared_ptr<ui::Window> appWindow;
    std::shared_ptr<ui::Button> behind;
    int tapsBehind {0};
    std::shared_ptr<Recorder> recorder;
};

} // namespace dialogtest
