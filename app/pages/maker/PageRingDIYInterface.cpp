// The interface "PageRingDIY": where the maker's controls sit and what they look like. The level bar (x 121,
// bottom at y 384, width 76, up to 62 high) and the help view (320 × 460) are placed by the page itself as
// it runs; the rest is laid out here once.

#include "pages/maker/PageRingDIY.h"

#include "foundation/Bundle.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Slider.h"

namespace {

const ui::Rect kPage {0, 0, 320, 460};
const ui::Color kTimeColor = ui::Color::rgba(0.86, 0.93, 0.96);

std::shared_ptr<ui::ImageView> imageView(ui::Rect frame, const char* image)
{
    auto view = ui::ImageView::create(frame);
    view->setImage(ui::Image::named(image));
    // Pictures take no touches, so a tap on one reaches whatever lies beneath it, down to the
    // background button.
    view->setUserInteractionEnabled(false);
    return view;
}

std::shared_ptr<ui::Label> label(ui::Rect frame, double size, ui::TextAlignment alignment)
{
    auto l = ui::Label::create(frame);
    l->setFont(ui::Font::system(size));
    l->setTextColor(kTimeColor);
    l->setBackgroundColor(ui::Color::clear());
    l->setTextAlignment(alignment);
    return l;
}

void faces(ui::Button& button, const std::string& name)
{
    // The pressed picture is found by its suffix alone: "record_btn_done" needs both
    // "record_btn_done.png" and "record_btn_done_cl.png".
    button.setBackgroundImage(ui::Image::named(name + ".png"), ui::ControlState::Normal);
    button.setBackgroundImage(ui::Image::named(name + "_cl.png"), ui::ControlState::Highlighted);
}

} // namespace

std::shared_ptr<ui::Button> PageRingDIY::makeButton(
    ui::Rect frame, void (PageRingDIY::*action)(ui::Control*), unsigned events)
{
    auto button = ui::Button::create(frame);
    bindAction(*button, action, events);
    return button;
}

void PageRingDIY::bindAction(ui::Control& control, void (PageRingDIY::*action)(ui::Control*), unsigned events)
{
    // The page owns its controls and a control keeps its action, so a strong pointer here would be
    // a cycle. The page must already be held by a shared_ptr when this runs: otherwise the weak
    // pointer is empty and taps do nothing.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    control.addTarget(
        this,
        [weak, action](ui::Control* sender) {
            // The weak pointer is of the base type ViewController, so it is cast back to the page
            // before the member function is called. A page that is gone gives null and the event
            // is dropped.
            if (auto page = std::dynamic_pointer_cast<PageRingDIY>(weak.lock()))
                ((*page).*action)(sender);
        },
        events);
}

std::shared_ptr<ui::Button> PageRingDIY::makeTip(ui::Rect frame)
{
    // A tip is a bubble that only tells: a tap on it goes to the page background, which hides the tips.
    auto tip = ui::Button::create(frame);
    // The caps of 12 and 8 keep the edges of the bubble undistorted while its middle stretches, so
    // one picture serves tips 104 and 116 wide.
    tip->setBackgroundImage(
        ui::Image::named("record_tips.png")->stretchable(12, 8), ui::ControlState::Normal);
    tip->titleLabel()->setFont(ui::Font::boldSystem(13));
    tip->setTitleColor(ui::Color::white(0.2));
    tip->setUserInteractionEnabled(false);
    tip->setHidden(true);
    return tip;
}

std::shared_ptr<ui::View> PageRingDIY::buildInterface()
{
    using ui::ControlEvent::TouchDown;
    using ui::ControlEvent::TouchUpInside;
    using ui::ControlEvent::ValueChanged;

    auto root = ui::View::create(kPage);
    imgBg = imageView(kPage, "record_bg.png");
    root->addSubview(imgBg);
    // The background button covers the whole page but is added right after the picture, so every
    // control added later lies above it and gets its touches first.
    btnBackground = makeButton(kPage, &PageRingDIY::btnBackgroundTouchUpInside);
    root->addSubview(btnBackground);

    // The bar is made before lblTopTitle and viewTop are used, since this function does not create
    // either of them itself.
    root->addSubview(makeTopBar(fnd::L("铃声DIY")));
    lblTitle = lblTopTitle;
    btnHelp = makeButton({270, 10, 40, 30}, &PageRingDIY::btnHelpClick);
    faces(*btnHelp, "record_btn_help");
    viewTop->addSubview(btnHelp);

    // The name.
    lblFile = label({12, 60, 62, 32}, 15, ui::TextAlignment::Left);
    root->addSubview(lblFile);
    auto field = imageView({72, 60, 236, 32}, "input_bg.png");
    root->addSubview(field);
    // The field sits 8 in from the sides of its picture and 3 from top and bottom (72 + 8 = 80, 60
    // + 3 = 63); move one and the other must follow.
    textFieldInputRingName = ui::TextField::create({80, 63, 220, 26});
    textFieldInputRingName->setFont(ui::Font::system(15));
    textFieldInputRingName->setTextColor(ui::Color::white(0.15));
    root->addSubview(textFieldInputRingName);

    // The played time: the slider shows it, the user cannot move it.
    sliderPlay = ui::Slider::create({16, 104, 288, 24});
    sliderPlay->setUserInteractionEnabled(false);
    // These handlers stay idle while interaction is off; the page moves the slider by code.
    bindAction(*sliderPlay, &PageRingDIY::sliderTouchDown, TouchDown);
    bindAction(*sliderPlay, &PageRingDIY::sliderTouchUP, TouchUpInside);
    bindAction(*sliderPlay, &PageRingDIY::sliderValueChanged, ValueChanged);
    root->addSubview(sliderPlay);
    labelProgressCurrentTime = label({20, 130, 90, 20}, 13, ui::TextAlignment::Left);
    root->addSubview(labelProgressCurrentTime);
    labelProgressFullTime = label({210, 130, 90, 20}, 13, ui::TextAlignment::Right);
    root->addSubview(labelProgressFullTime);

    imgRotate = imageView({120, 156, 80, 80}, "record_rotate.png");
    imgRotate->setHidden(true);
    root->addSubview(imgRotate);

    btnTopRecordRedo = makeButton({240, 166, 64, 30}, &PageRingDIY::btnRecordRedo_Click);
    faces(*btnTopRecordRedo, "record_btn_redo");
    btnTopRecordRedo->titleLabel()->setFont(ui::Font::boldSystem(14));
    btnTopRecordRedo->setTitleColor(ui::Color::whiteColor());
    root->addSubview(btnTopRecordRedo);

    // The microphone: two glows around it, the level bar filling its window from the bottom.
    imgMicrophoneLights = imageView({64, 226, 192, 192}, "record_light.png");
    root->addSubview(imgMicrophoneLights);
    imgMicrophoneLightsFront = imageView({94, 256, 132, 132}, "record_light_front.png");
    root->addSubview(imgMicrophoneLightsFront);
    imgMaxLevel = imageView({121, 322, 76, 62}, "record_level_bg.png");
    root->addSubview(imgMaxLevel);
    // The bar shows the lower part of its picture, as high as the level.
    imgMinLevel = imageView({121, 384, 76, 0}, "record_level.png");
    imgMinLevel->setContentMode(ui::ContentMode::Bottom);
    imgMinLevel->setClipsToBounds(true);
    root->addSubview(imgMinLevel);

    // The bottom row: play (or stop, or playback in its place), record, finish.
    btnBottomLeft = makeButton({24, 396, 64, 56}, &PageRingDIY::btnBottomLeft_Click);
    faces(*btnBottomLeft, "record_btn_play");
    root->addSubview(btnBottomLeft);
    btnStop = makeButton({24, 396, 64, 56}, &PageRingDIY::btnStopClick);
    faces(*btnStop, "record_btn_stop");
    root->addSubview(btnStop);
    btnPlayback = makeButton({24, 396, 64, 56}, &PageRingDIY::btnPlaybackClick);
    faces(*btnPlayback, "record_btn_playback");
    root->addSubview(btnPlayback);
    // The record button is bound twice: the press goes to btnRecord_TouchDown and the release to
    // btnRecord_TouchUp. The release counts only inside the button, so a finger lifted elsewhere
    // does not reach the second handler.
    btnBottomMiddle = makeButton({120, 392, 80, 64}, &PageRingDIY::btnRecord_TouchDown, TouchDown);
    faces(*btnBottomMiddle, "record_btn_rec");
    btnBottomMiddle->setBackgroundImage(
        ui::Image::named("record_btn_rec_sel.png"), ui::ControlState::Selected);
    // Selected and pressed together are a state of their own; giving it the selected picture keeps
    // the look steady while a selected button is pressed.
    btnBottomMiddle->setBackgroundImage(ui::Image::named("record_btn_rec_sel.png"),
        ui::ControlState::Selected | ui::ControlState::Highlighted);
    btnBottomMiddle->setBackgroundImage(
        ui::Image::named("record_btn_rec_dis.png"), ui::ControlState::Disabled);
    bindAction(*btnBottomMiddle, &PageRingDIY::btnRecord_TouchUp, TouchUpInside);
    root->addSubview(btnBottomMiddle);
    btnBottomRight = makeButton({232, 396, 64, 56}, &PageRingDIY::btnBottomRight_Click);
    faces(*btnBottomRight, "record_btn_done");
    btnBottomRight->setBackgroundImage(
        ui::Image::named("record_btn_done_dis.png"), ui::ControlState::Disabled);
    root->addSubview(btnBottomRight);

    // The tips, each over what it points at.
    btnTipsStart = makeTip({8, 352, 104, 36});
    btnTipsPlayback = makeTip({8, 352, 104, 36});
    btnTipsRecordDoing = makeTip({108, 280, 104, 36});
    btnTipsRecordStop = makeTip({108, 280, 104, 36});
    btnTipsRecordDone = makeTip({208, 352, 104, 36});
    btnTipsRecordRedo = makeTip({196, 200, 116, 36});
    // All six tips must exist by now, as tipButtons returns the members as they are. Added after
    // the controls, they lie above them, yet let taps through.
    for (const auto& tip : tipButtons())
        root->addSubview(tip);

    // The help view, put over the page when asked for.
    viewHelp = ui::View::create(kPage);
    viewHelp->setBackgroundColor(ui::Color::patternImage(ui::Image::named("record_help_bg.png")));
    auto helpTitle = label({20, 70, 280, 30}, 20, ui::TextAlignment::Center);
    helpTitle->setFont(ui::Font::boldSystem(20));
    helpTitle->setTextColor(ui::Color::whiteColor());
    helpTitle->setText(fnd::L("铃声DIY帮助"));
    viewHelp->addSubview(helpTitle);
    const char* steps[] = {"1. 点击播放键，试听背景铃声", "2. 点击录音键，跟着铃声录下你的声音",
        "3. 再点一次录音键，结束这一段录音", "4. 点击回放，听听铃声和人声的混音",
        "5. 满意后为铃声起名，点击完成"};
    // Lines start at 130, 170, 210, 250 and 290. The last ends at 314 and leaves room above the
    // close button at 360; a seventh line would start at 370 and run into it.
    double y = 130;
    for (const char* step : steps) {
        auto line = label({28, y, 272, 24}, 15, ui::TextAlignment::Left);
        line->setTextColor(ui::Color::whiteColor());
        line->setText(fnd::L(step));
        viewHelp->addSubview(line);
        y += 40;
    }
    btnCloseHelp = makeButton({100, 360, 120, 40}, &PageRingDIY::btnCloseHelpClick);
    faces(*btnCloseHelp, "btn_bg_1");
    btnCloseHelp->setTitle(fnd::L("知道了"), ui::ControlState::Normal);
    btnCloseHelp->setTitle(fnd::L("知道了"), ui::ControlState::Highlighted);
    btnCloseHelp->titleLabel()->setFont(ui::Font::boldSystem(16));
    viewHelp->addSubview(btnCloseHelp);
    return root;
}

std::vector<std::shared_ptr<ui::Button>> PageRingDIY::tipButtons() const
{
    // The order here decides only which bubble lies on top where two overlap.
    return {btnTipsStart, btnTipsPlayback, btnTipsRecordDoing, btnTipsRecordDone, btnTipsRecordRedo,
        btnTipsRecordStop};
}
