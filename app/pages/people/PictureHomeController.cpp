/*
 * Lays out a fixed grid of numbered pictures and passes the tapped one, or null on cancel, to an
 * operation supplied from outside. The number travels in the button's tag: viewDidLoad writes it,
 * and onItemClick builds the file name from it again. Both outcomes go through handOver, which
 * does nothing unless loadData has set an operation and its target still lives.
 */
#include "pages/people/PictureHomeController.h"

#include "foundation/Bundle.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"

#include <string>

namespace {

constexpr int kPictures = 30;
// Four columns and five gaps fill the width exactly: 4 * 75 + 5 * 4 = 320. A change to the side or
// the gap has to keep that sum.
constexpr double kSide = 75;
constexpr double kGap = 4;
constexpr double kMinimumContentHeight = 417;

} // namespace

PictureHomeController::PictureHomeController() = default;
PictureHomeController::~PictureHomeController() = default;

std::shared_ptr<ui::View> PictureHomeController::buildInterface()
{
    auto root = ui::View::create({0, 0, 320, 480});
    myNavBar = ui::View::create({0, 0, 320, 44});
    myNavBar->setBackgroundColor(ui::Color::patternImage(ui::Image::named("top_bar.png")));
    lblNavTitle = ui::Label::create({70, 0, 180, 44});
    lblNavTitle->setFont(ui::Font::boldSystem(17));
    lblNavTitle->setTextColor(ui::Color::whiteColor());
    lblNavTitle->setBackgroundColor(ui::Color::clear());
    lblNavTitle->setTextAlignment(ui::TextAlignment::Center);
    myNavBar->addSubview(lblNavTitle);
    auto cancel = ui::Button::create({6, 7, 56, 30});
    cancel->setBackgroundImage(ui::Image::named("btn_top.png"));
    cancel->setTitle(fnd::L("取消"));
    cancel->setTitleColor(ui::Color::whiteColor());
    cancel->titleLabel()->setFont(ui::Font::boldSystem(13));
    // The handler holds the page weakly because the page's view owns the button; a strong pointer
    // would make a cycle.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    cancel->addTarget(
        this,
        [weak](ui::Control* sender) {
            if (auto page = std::dynamic_pointer_cast<PictureHomeController>(weak.lock()))
                page->onCancelClick(sender);
        },
        ui::ControlEvent::TouchUpInside);
    myNavBar->addSubview(cancel);
    _scrollBody = ui::ScrollView::create({0, 44, 320, 436});
    _scrollBody->setBackgroundColor(ui::Color::white(0.2));
    root->addSubview(_scrollBody);
    root->addSubview(myNavBar);
    return root;
}

void PictureHomeController::viewDidLoad()
{
    PageBase::viewDidLoad();
    lblNavTitle->setText(fnd::L("选择系统头像"));
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    double lastRowY = 0;
    for (int i = 0; i < kPictures; ++i) {
        const int c = i % 4;
        const int r = i / 4;
        // Picture 5 (the sixth) has column 1 and row 1, so it stands at x = 75 + 2 * 4 = 83 and y
        // = 83.
        const ui::Rect frame {kSide * c + kGap * (c + 1), kSide * r + kGap * (r + 1), kSide, kSide};
        lastRowY = frame.y();
        auto picture = ui::ImageView::create(frame);
        picture->setImage(ui::Image::named(std::to_string(i + 1) + ".jpg"));
        _scrollBody->addSubview(picture);
        auto button = ui::Button::create(frame);
        // The tag is the picture's file number, counted from 1, and onItemClick depends on it.
        button->setTag(i + 1);
        button->setShowsTouchWhenHighlighted(true);
        button->addTarget(
            this,
            [weak](ui::Control* sender) {
                if (auto page = std::dynamic_pointer_cast<PictureHomeController>(weak.lock()))
                    page->onItemClick(sender);
            },
            ui::ControlEvent::TouchUpInside);
        _scrollBody->addSubview(button);
    }
    // Thirty pictures end in row 7 at y = 557, which gives 557 + 75 + 4 = 636. The minimum takes
    // effect for up to twenty pictures, as five rows come to 399.
    const double height = lastRowY + kSide + kGap;
    _scrollBody->setContentSize({320, height <= kMinimumContentHeight - 1 ? kMinimumContentHeight : height});
}

void PictureHomeController::loadData(std::weak_ptr<void> target, Action action)
{
    _target = std::move(target);
    _action = std::move(action);
}

void PictureHomeController::handOver(const std::shared_ptr<ui::Image>& picture)
{
    if (_target.lock() && _action)
        _action(picture);
}

void PictureHomeController::onItemClick(ui::Control* sender)
{
    if (!sender)
        return;
    handOver(ui::Image::named(std::to_string(sender->tag()) + ".jpg"));
    // The target has dismissed the picker already, as a rule; a second dismissal does nothing.
    dismissModalViewControllerAnimated(true);
}

void PictureHomeController::onCancelClick(ui::Control*)
{
    // The operation receives null here, so whoever supplies it must accept a null picture as
    // "nothing chosen".
    handOver(nullptr);
}

void PictureHomeController::viewDidAppear(bool animated)
{
    PageBase::viewDidAppear(animated);
    ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::BlackTranslucent, false);
}

void PictureHomeController::viewDidDisappear(bool animated)
{
    // Back to the top, so that the same page shown again starts at the first row.
    _scrollBody->setContentOffset({0, 0});
    PageBase::viewDidDisappear(animated);
}

void PictureHomeController::viewDidUnload()
{
    PageBase::viewDidUnload();
    // From here on a choice or a cancel hands over nothing until loadData is called again.
    _target.reset();
    _action = nullptr;
}
