/*
 * Builds a fixed-size dialog in which the progress bar is two images on the same spot: imgMax
 * gives the full length and imgMin is widened over it. Later updates write straight to these
 * views, so they have to be built first. The button tells the delegate and then dismisses the
 * dialog.
 */
#include "dialogs/UploadAlertView.h"

#include "dialogs/DialogParts.h"
#include "foundation/Bundle.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

using namespace dialogparts;

std::shared_ptr<UploadAlertView> UploadAlertView::initWithTitle(
    std::string title, int tag, std::weak_ptr<UploadAlertViewDelegate> delegate)
{
    return create<UploadAlertView>(std::move(title), tag, std::move(delegate));
}

UploadAlertView::UploadAlertView(std::string title, int tag, std::weak_ptr<UploadAlertViewDelegate> delegate)
    : _curTag(tag)
    , _title(std::move(title))
    , _delegate(std::move(delegate))
{
}

// The interface file "UploadAlertView": the body, the title, the bar (its full length and its filled
// part, empty at first) and the button.
std::shared_ptr<ui::View> UploadAlertView::loadContentView()
{
    auto content = ui::View::create({0, 0, kDialogWidth, 148});
    viewBody = ui::View::create(content->bounds());
    auto body = AlertBody::addTo(*viewBody);
    content->addSubview(viewBody);
    lbltitle = makeLabel({10, 18, 260, 22}, ui::Font::boldSystem(17), ui::TextAlignment::Center);
    imgMax = ui::ImageView::create(ui::Rect {20, 58, 240, 14});
    imgMax->setImage(ui::Image::named("progress_bg.png"));
    // Same origin and height as imgMax but no width, so the bar starts empty.
    imgMin = ui::ImageView::create(ui::Rect {20, 58, 0, 14});
    if (auto fill = ui::Image::named("progress_fill.png"))
        imgMin->setImage(fill->stretchable(7, 0));
    btnCancel = makeButton({15, 88, 250, 40}, ButtonKind::Only);
    content->addSubview(lbltitle);
    content->addSubview(imgMax);
    content->addSubview(imgMin);
    content->addSubview(btnCancel);
    // Nothing here moves with the title, so the button's bottom is 88 + 40 = 128 and the content
    // keeps its height of 148.
    body.stretchTo(btnCancel->frame().maxY());

    lbltitle->setText(_title);
    // Both states get the same text, so it doesn't change under the finger and the label read in
    // onCancelClick matches it.
    btnCancel->setTitle(fnd::L("取消"), ui::ControlState::Normal);
    btnCancel->setTitle(fnd::L("取消"), ui::ControlState::Highlighted);
    btnCancel->addTarget(
        selfAs<UploadAlertView>(), &UploadAlertView::onCancelClick, ui::ControlEvent::TouchUpInside);
    return content;
}

// The width is worked out afresh from imgMax, not added to the last one: 0.5 gives 240 * 0.5 =
// 120, and a smaller value later shrinks the bar. The value isn't clamped, so the caller keeps it
// within 0 to 1.
void UploadAlertView::setProValue(double value)
{
    const ui::Rect full = imgMax->frame();
    ui::animate(0.1, [&] { imgMin->setFrame({full.x(), full.y(), full.width() * value, full.height()}); });
}

void UploadAlertView::setTitle(std::string title)
{
    _title = std::move(title);
    lbltitle->setText(_title);
}

void UploadAlertView::setButtonTitle(std::string title)
{
    btnCancel->setTitle(title, ui::ControlState::Normal);
    btnCancel->setTitle(title, ui::ControlState::Highlighted);
}

void UploadAlertView::onCancelClick(ui::Control*)
{
    // Keeps the dialog alive while the delegate runs and until the dismissal has been started.
    auto keep = selfAs<UploadAlertView>();
    if (auto delegate = _delegate.lock())
        delegate->Callback_onCancelUpload(this, btnCancel->titleLabel()->text(), _curTag);
    dismissAnimated(true);
}
