#include "common/Notices.h"

#include "common/NetworkHooks.h"
#include "dialogs/NormAlertView.h"

#include "foundation/Bundle.h"
#include "foundation/ResetRegistry.h"
#include "foundation/RunLoop.h"
#include "ui/ActivityIndicator.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/FontMetrics.h"
#include "ui/Label.h"
#include "ui/Window.h"

#include <algorithm>

// Tests start every case with this shared state as it first was.
static const fnd::RegisteredReset kSharedReset {fnd::ResetStage::Application, [] { Notices::resetForTests(); }};

namespace {

// The toast, made on first use and kept for the whole run.
std::shared_ptr<ui::View> loadingView;
std::shared_ptr<ui::ActivityIndicator> activity;
std::shared_ptr<ui::Label> lbl;
Notices::LoadingHost loadingHost;

// The key the class's delayed hides are filed under.
const char kNoticesTarget = 0;

std::string trimSpaces(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void makeLoadingView()
{
    loadingView = ui::View::create();
    loadingView->setBackgroundColor(ui::Color::white(0, 0.8));
    loadingView->layer().setCornerRadius(6);
    loadingView->setUserInteractionEnabled(false);
    loadingView->setMultipleTouchEnabled(false);
    activity = ui::ActivityIndicator::create(ui::ActivityIndicatorStyle::White);
    activity->setFrame({5, 8, 20, 20});
    activity->setHidesWhenStopped(false);
    activity->startAnimating();
    loadingView->addSubview(activity);
    lbl = ui::Label::create();
    lbl->setFont(ui::Font::system(13));
    lbl->setTextColor(ui::Color::whiteColor());
    lbl->setBackgroundColor(ui::Color::clear());
    lbl->setTextAlignment(ui::TextAlignment::Left);
    loadingView->addSubview(lbl);
}

// The root page's addLoadingView, or the application's own window until the root page is there.
void addLoadingView(const std::shared_ptr<ui::View>& toast)
{
    if (loadingHost) {
        loadingHost(toast);
        return;
    }
    auto windows = ui::Application::shared().windows();
    if (!windows.empty())
        windows.front()->addSubview(toast);
}

} // namespace

void Notices::showLoading(bool isLoading, std::optional<std::string> noticeDetail, bool autoHidde)
{
    // 1 and 2. The text; offline, the offline notice replaces whatever was asked.
    std::string text = noticeDetail ? *noticeDetail : fnd::L("正在获取数据...");
    if (!NetworkHooks::canConnectNet()) {
        text = fnd::L("您当前处于离线状态");
        isLoading = false;
        autoHidde = true;
    }

    // 3 and 4. Trimmed of spaces and measured on one line.
    text = trimSpaces(text);
    const double textWidth
        = text.empty() ? 0 : ui::FontMetrics::current().lineSize(text, ui::Font::system(13)).width;
    const double rawWidth = textWidth + (isLoading ? 50 : 20);

    // 5. One toast for the whole run, handed to the root page every time.
    if (!loadingView) {
        makeLoadingView();
    } else {
        loadingView->removeFromSuperview();
        loadingView->layer().removeAllAnimations();
    }
    addLoadingView(loadingView);

    // 6. Size: one line up to 300 points, then 20 points a line.
    const long n = static_cast<long>(rawWidth);
    const long lines = n / 300 + (n >= 300 ? 1 : 0);
    double height = 36;
    if (lines < 2) {
        lbl->setNumberOfLines(1);
    } else {
        lbl->setNumberOfLines(0);
        height = 20.0 * double(lines);
    }
    const double width = std::min(rawWidth, 300.0);

    // 7. Frames.
    loadingView->setFrame({(320 - width) / 2, (430 - height) / 2, width, height});
    activity->setFrame({5, (height - 20) / 2, 20, 20});
    const double labelX = isLoading ? 35 : 10;
    lbl->setFrame({labelX, 0, width - labelX, height});

    // 8 and 9.
    lbl->setText(text);
    activity->setHidden(!isLoading);
    loadingView->setHidden(false);
    if (autoHidde)
        fnd::RunLoop::main().performAfter(
            &kNoticesTarget, "hiddeLoad_anyway", 2.0, [] { hiddeLoad_anyway(); });
}

void Notices::hiddeLoad_anyway()
{
    if (!loadingView)
        return;
    auto fade = std::make_shared<ui::Transition>();
    fade->type = ui::TransitionType::Fade;
    fade->duration = 0.6;
    fade->removedOnCompletion = true;
    loadingView->layer().addAnimation(fade, "msgViewHidde");
    loadingView->setHidden(true);
    lbl->setText({});
}

void Notices::showNormAlert(
    std::optional<std::string> title, std::optional<std::string> message, std::optional<std::string> btnTitle)
{
    if (title)
        title = fnd::L(*title);
    if (message)
        message = fnd::L(*message);
    const std::string button = btnTitle && !btnTitle->empty() ? *btnTitle : fnd::L("知道了");
    NormAlertView::initWithTitle(std::move(title), std::move(message), {}, button, std::nullopt)->show();
}

void Notices::setLoadingHost(LoadingHost host)
{
    loadingHost = std::move(host);
    // A toast asked for before the host came is shown there now, unless it has hidden itself meanwhile.
    if (loadingHost && loadingView && !loadingView->isHidden()) {
        loadingView->removeFromSuperview();
        loadingHost(loadingView);
    }
}

std::shared_ptr<ui::View> Notices::loadingToast()
{
    return loadingView;
}

std::shared_ptr<ui::ActivityIndicator> Notices::loadingActivity()
{
    return activity;
}

std::shared_ptr<ui::Label> Notices::loadingLabel()
{
    return lbl;
}

void Notices::resetForTests()
{
    fnd::RunLoop::main().cancelPerforms(&kNoticesTarget);
    if (loadingView)
        loadingView->removeFromSuperview();
    loadingView.reset();
    activity.reset();
    lbl.reset();
    loadingHost = nullptr;
}
