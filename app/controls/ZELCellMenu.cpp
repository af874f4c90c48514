/*
 * Builds several button faces and a download face, and swaps them in and out of one content view.
 * contentView() makes the parts on first use; a chooser then only points lastView at a face, and
 * showMenuAnimated places it, while showDownAnimated puts the download face in its stead. The
 * choosers copy pointers that are empty until the content view is loaded, so loading has to come
 * first. Taps go through onItemClick to the delegate, and animated changes go through push, whose
 * callbacks block and restore touches.
 */
#include "controls/ZELCellMenu.h"

#include "downloads/DownUtil.h"

#include "foundation/Bundle.h"
#include "foundation/Strings.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The parts are laid out once for this size; the show methods later set only the face's own frame.
constexpr double kFaceWidth = 320;
constexpr double kFaceHeight = 40;

// The button pictures keep their rounded ends; the middle stretches.
std::shared_ptr<ui::Image> stretchable(const char* name)
{
    auto image = ui::Image::named(name);
    return image ? image->stretchable(8, 14) : nullptr;
}

} // namespace

// The content view is loaded after make_shared has returned, because wiring the buttons needs
// sharedSelf and so a menu already owned by a shared pointer.
std::shared_ptr<ZELCellMenu> ZELCellMenu::initWithFrame(ui::Rect frame)
{
    auto menu = std::make_shared<ZELCellMenu>(frame);
    menu->addSubview(menu->contentView());
    return menu;
}

ZELCellMenu::ZELCellMenu(ui::Rect frame)
    : ui::View(frame)
{
    setBackgroundColor(ui::Color::clear());
}

ZELCellMenu::~ZELCellMenu() = default;

const std::shared_ptr<ui::View>& ZELCellMenu::contentView()
{
    if (!_contentView)
        loadContentView();
    return _contentView;
}

// --- The interface ("ZELCellMenu")
// --------------------------------------------------------------------------

std::shared_ptr<ui::Button> ZELCellMenu::makeButton(const std::string& title)
{
    auto button = ui::Button::create();
    button->setBackgroundImage(stretchable("menu_btn.png"), ui::ControlState::Normal);
    button->setBackgroundImage(stretchable("menu_btn_cl.png"), ui::ControlState::Highlighted);
    button->setTitleColor(ui::Color::whiteColor(), ui::ControlState::Normal);
    button->setTitleColor(ui::Color::white(0.85), ui::ControlState::Highlighted);
    button->titleLabel()->setFont(ui::Font::boldSystem(13));
    button->setTitle(fnd::L(title), ui::ControlState::Normal);
    button->setTitle(fnd::L(title), ui::ControlState::Highlighted);
    // The menu owns the button and the button holds the handler, so a strong pointer here would
    // keep the menu alive for good.
    std::weak_ptr<ZELCellMenu> weak = std::static_pointer_cast<ZELCellMenu>(sharedSelf());
    button->addTarget(
        this,
        [weak](ui::Control* sender) {
            if (auto menu = weak.lock())
                menu->onItemClick(sender);
        },
        ui::ControlEvent::TouchUpInside);
    return button;
}

// A face of the given buttons, side by side with equal widths.
std::shared_ptr<ui::View> ZELCellMenu::makeFace(std::initializer_list<std::shared_ptr<ui::Button>*> buttons)
{
    auto face = ui::View::create({0, 0, kFaceWidth, kFaceHeight});
    face->setBackgroundColor(ui::Color::patternImage(ui::Image::named("menu_bg.png")));
    const double gap = 8, n = double(buttons.size());
    // n buttons leave n + 1 gaps. Three give (320 - 32) / 3 = 96 each at x = 8, 112 and 216,
    // ending at 312; two give 148 each, and one gives 304.
    const double width = (kFaceWidth - gap * (n + 1)) / n;
    double x = gap;
    // The list points at the members themselves, so loadContentView has to assign the buttons
    // before it makes their face.
    for (auto* button : buttons) {
        (*button)->setFrame({x, 6, width, kFaceHeight - 12});
        face->addSubview(*button);
        x += width + gap;
    }
    return face;
}

void ZELCellMenu::buildDownloadFace()
{
    viewDown = ui::View::create({0, 0, kFaceWidth, kFaceHeight});
    viewDown->setBackgroundColor(ui::Color::patternImage(ui::Image::named("menu_bg.png")));
    _imgProMax = ui::ImageView::create({12, 15, 190, 10});
    _imgProMax->setImage(ui::Image::named("menu_pro_max.png"));
    viewDown->addSubview(_imgProMax);
    // Clips the fill picture, which keeps its full width of 190, so progress uncovers the picture
    // rather than squeezing it.
    viewMin = ui::View::create({12, 15, 0, 10});
    viewMin->setClipsToBounds(true);
    auto fill = ui::ImageView::create({0, 0, 190, 10});
    fill->setImage(ui::Image::named("menu_pro_min.png"));
    viewMin->addSubview(fill);
    viewDown->addSubview(viewMin);
    lblProcess = ui::Label::create({208, 10, 72, 20});
    lblProcess->setFont(ui::Font::system(12));
    lblProcess->setTextColor(ui::Color::whiteColor());
    lblProcess->setBackgroundColor(ui::Color::clear());
    viewDown->addSubview(lblProcess);
    btnCancel = ui::Button::create({282, 6, 32, 28});
    btnCancel->setImage(ui::Image::named("menu_btn_cancel.png"));
    // onItemClick knows this button by its tag, as it is given a picture and no title.
    btnCancel->setTag(kCancelTag);
    std::weak_ptr<ZELCellMenu> weak = std::static_pointer_cast<ZELCellMenu>(sharedSelf());
    btnCancel->addTarget(
        this,
        [weak](ui::Control* sender) {
            if (auto menu = weak.lock())
                menu->onItemClick(sender);
        },
        ui::ControlEvent::TouchUpInside);
    viewDown->addSubview(btnCancel);
}

void ZELCellMenu::loadContentView()
{
    _contentView = ui::View::create({0, 0, kFaceWidth, kFaceHeight});
    _contentView->setBackgroundColor(ui::Color::clear());
    _contentView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);

    btnRingtoneDefault = makeButton("设为电话铃声");
    btnRingtoneContact = makeButton("联系人铃声");
    btnRingtoneDIY = makeButton("DIY铃声制作");
    viewOnlineRingtone = makeFace({&btnRingtoneDefault, &btnRingtoneContact, &btnRingtoneDIY});
    btnLocalConfirm = makeButton("确认更换");
    btnLocalDiy = makeButton("DIY铃声制作");
    viewLocalOnline = makeFace({&btnLocalConfirm, &btnLocalDiy});
    btnSMSDefault = makeButton("设为短信铃声");
    btnSMSContact = makeButton("联系人短信铃声");
    viewOnlineSMS = makeFace({&btnSMSDefault, &btnSMSContact});
    // Same title as btnLocalConfirm, just as btnLocalDiy repeats that of btnRingtoneDIY, so a
    // title alone does not tell the delegate which face was tapped.
    btnConfirm = makeButton("确认更换");
    viewConfrim = makeFace({&btnConfirm});
    buildDownloadFace();

    lblProcess->setText(fnd::format("%@0%%", fnd::L("下载中")));
}

// --- Taps
// ---------------------------------------------------------------------------------------------------

void ZELCellMenu::onItemClick(ui::Control* sender)
{
    std::string title;
    // The download is cancelled before the delegate hears of it. A sender that is neither this
    // button nor a ui::Button reports an empty title.
    if (sender->tag() == kCancelTag) {
        DownUtil::instance().doCancelDownload();
        title = fnd::L("取消");
    } else if (auto* button = dynamic_cast<ui::Button*>(sender)) {
        // The titles went through fnd::L, so the delegate gets the localised text and has to
        // compare it with strings localised the same way.
        title = button->titleForState(ui::ControlState::Normal);
    }
    if (auto d = delegate())
        d->CallbackOnClickWithButtonTitle(this, title);
}

// --- Faces
// --------------------------------------------------------------------------------------------------

void ZELCellMenu::initRingtoneViewWithOnline()
{
    lastView = viewOnlineRingtone;
}

void ZELCellMenu::initRingtoneViewWithLocal()
{
    lastView = viewLocalOnline;
}

void ZELCellMenu::initSMSViewWithOnline()
{
    lastView = viewOnlineSMS;
}

// Chooses the same single-button face as initConfrimView.
void ZELCellMenu::initSMSViewWithLocal()
{
    lastView = viewConfrim;
}

void ZELCellMenu::initConfrimView()
{
    lastView = viewConfrim;
}

// The button face is pushed from the left and the download face from the right, so the two changes
// run in opposite directions.
void ZELCellMenu::push(bool fromLeft, const char* key)
{
    auto transition = std::make_shared<ui::Transition>();
    transition->type = ui::TransitionType::Push;
    transition->subtype = fromLeft ? ui::TransitionSubtype::FromLeft : ui::TransitionSubtype::FromRight;
    transition->duration = 0.3;
    transition->fillMode = ui::FillMode::Forwards;
    transition->removedOnCompletion = true;
    std::weak_ptr<ZELCellMenu> weak = std::static_pointer_cast<ZELCellMenu>(sharedSelf());
    transition->onStart = [weak](ui::LayerAnimation&) {
        if (auto menu = weak.lock())
            menu->animationDidStart();
    };
    // The flag passed in is ignored: touches come back whether or not the transition ran to its
    // end.
    transition->onStop = [weak](ui::LayerAnimation&, bool) {
        if (auto menu = weak.lock())
            menu->animationDidStop();
    };
    layer().addAnimation(std::move(transition), key);
}

void ZELCellMenu::animationDidStart()
{
    contentView()->setUserInteractionEnabled(false);
    if (auto d = delegate())
        d->CallbackCellMenuOnAnimationDidStart();
}

void ZELCellMenu::animationDidStop()
{
    contentView()->setUserInteractionEnabled(true);
    if (auto d = delegate())
        d->CallbackCellMenuOnAnimationDidStop();
}

void ZELCellMenu::showMenuAnimated(bool animated)
{
    // Loads the parts if this is the first use, which viewDown and setProVal below depend on.
    const auto& content = contentView();
    const ui::Rect full {0, 0, bounds().width(), bounds().height()};
    if (animated) {
        if (lastView)
            lastView->setFrame(full);
        push(true, "showMenuAnimated");
        if (lastView)
            content->addSubview(lastView); // on top; the download face stays below it
    } else {
        viewDown->removeFromSuperview();
        if (lastView) {
            lastView->setFrame(full);
            content->addSubview(lastView);
        }
    }
    // Empties the bar, so the download face does not open with the progress of an earlier
    // download.
    setProVal(0);
}

void ZELCellMenu::showDownAnimated(bool animated)
{
    const auto& content = contentView();
    viewDown->setFrame({0, 0, bounds().width(), bounds().height()});
    if (animated)
        push(false, "showDownAnimated");
    // Only takes the face out of the view; lastView still points to it, so the next
    // showMenuAnimated brings it back.
    if (lastView)
        lastView->removeFromSuperview();
    content->addSubview(viewDown);
}

// Works on parts made by loadContentView, so the content view has to be loaded before the first
// call.
void ZELCellMenu::setProVal(float value)
{
    // Written as a negation because a comparison with not a number is false; a plain value < 0
    // would let it through.
    if (!(value >= 0))
        value = 0; // below 0, and not a number
    value = std::min(value, 1.0f);
    const ui::Rect track = _imgProMax->frame();
    // Taken from the track's frame so that both bars start at the same edge: 0.5 gives a width of
    // 190 * 0.5 = 95 and the text 50%.
    viewMin->setFrame({track.x(), track.y(), track.width() * value, track.height()});
    lblProcess->setText(fnd::format("%@ %.0f%%", fnd::L("下载中"), double(value) * 100));
}
