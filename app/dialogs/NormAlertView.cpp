/*
 * Builds the alert's view tree at fixed places, then moves the parts to fit the texts that were
 * given. The layout runs from top to bottom, so each position is read from the frame of the part
 * above: message after title, buttons after message, body after buttons. Which buttons stay in the
 * tree decides which click handlers are attached. The handlers share one path that tells the
 * delegate first and dismisses afterwards.
 */
#include "dialogs/NormAlertView.h"

#include "dialogs/DialogParts.h"
#include "ui/Button.h"
#include "ui/FontMetrics.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

using namespace dialogparts;

std::shared_ptr<NormAlertView> NormAlertView::initWithTitle(Text title, Text message, int tag,
    std::weak_ptr<NormAlertViewDelegate> delegate, Text cancelButtonTitle, Text determineButtonTitle)
{
    return create<NormAlertView>(std::move(title), std::move(message), tag, std::move(delegate),
        std::move(cancelButtonTitle), std::move(determineButtonTitle));
}

// Passes tag 0, so the delegate can't tell an alert made here from one given 0 explicitly.
std::shared_ptr<NormAlertView> NormAlertView::initWithTitle(Text title, Text message,
    std::weak_ptr<NormAlertViewDelegate> delegate, Text cancelButtonTitle, Text determineButtonTitle)
{
    return initWithTitle(std::move(title), std::move(message), 0, std::move(delegate),
        std::move(cancelButtonTitle), std::move(determineButtonTitle));
}

NormAlertView::NormAlertView(Text title, Text message, int tag, std::weak_ptr<NormAlertViewDelegate> delegate,
    Text cancelButtonTitle, Text determineButtonTitle)
    : _delegate(std::move(delegate))
    , _title(std::move(title))
    , _message(std::move(message))
    , _btnCancelTitle(std::move(cancelButtonTitle))
    , _btnDetermineTitle(std::move(determineButtonTitle))
    , _curTag(tag)
{
}

// The interface file "NormAlertView": the parts at their places before the content is laid out.
std::shared_ptr<ui::View> NormAlertView::loadInterface()
{
    auto content = ui::View::create({0, 0, kDialogWidth, 160});
    auto body = AlertBody::addTo(*content);
    imageViewTop = body.top;
    imageViewMiddle = body.middle;
    imageViewBottom = body.bottom;
    lblTitle = makeLabel({10, 18, 260, 22}, ui::Font::boldSystem(18), ui::TextAlignment::Center);
    lblMsg = makeLabel({10, 52, 260, 24}, ui::Font::system(16), ui::TextAlignment::Center);
    lblMsg->setNumberOfLines(0);
    lblMsg->setLineBreakMode(ui::LineBreakMode::WordWrap);
    // The pair covers x 15 to 135 and 145 to 265; btnOnly below covers 15 to 265, so either choice
    // fills the same width. All three start in the tree, and loadContentView takes out what isn't
    // needed.
    btnCancel = makeButton({15, 88, 120, 40}, ButtonKind::Cancel);
    btnDetermine = makeButton({145, 88, 120, 40}, ButtonKind::Determine);
    btnOnly = makeButton({15, 88, 250, 40}, ButtonKind::Only);
    content->addSubview(lblTitle);
    content->addSubview(lblMsg);
    content->addSubview(btnCancel);
    content->addSubview(btnDetermine);
    content->addSubview(btnOnly);
    return content;
}

std::shared_ptr<ui::View> NormAlertView::loadContentView()
{
    auto content = loadInterface();

    // 1. The title, or none: the message then moves up into its place.
    ui::Rect m = lblMsg->frame();
    if (_title) {
        lblTitle->setText(*_title);
    } else {
        // The label is out of the tree but still owned by its member, so its frame can be read on
        // the next line. The title ends at 18 + 22 = 40, which lifts the message from y 52 to 12.
        lblTitle->removeFromSuperview();
        m.origin.y -= lblTitle->frame().maxY();
    }

    // 2. A message of more than one line is left-aligned and as high as it measures.
    const ui::Size measured = ui::FontMetrics::current().boxSize(
        _message.value_or(""), lblMsg->font(), {260, 999}, lblMsg->lineBreakMode());
    // The test is true from a measured height of 25 upwards. Below that the message keeps the 24
    // points it was made with, so a short or absent message still takes up one row.
    if (measured.height / 25 >= 1) {
        lblMsg->setTextAlignment(ui::TextAlignment::Left);
        m.size.height = measured.height;
    } else {
        lblMsg->setTextAlignment(ui::TextAlignment::Center);
    }
    // The frame has to be set before buttonsY is read from it. A titled one-row message ends at 52
    // + 24 = 76, which puts the buttons at 88, where they were made; a measured height of 60 puts
    // them at 124.
    lblMsg->setFrame(m);

    // 3 and 4. Two buttons side by side, or the one wide button.
    const double buttonsY = lblMsg->frame().maxY() + 12;
    auto self = selfAs<NormAlertView>();
    double buttonsBottom = 0;
    if (_btnCancelTitle && _btnDetermineTitle) {
        btnOnly->removeFromSuperview();
        setY(*btnCancel, buttonsY);
        setY(*btnDetermine, buttonsY);
        buttonsBottom = btnCancel->frame().maxY();
        btnCancel->setTitle(*_btnCancelTitle);
        btnDetermine->setTitle(*_btnDetermineTitle);
        btnCancel->addTarget(self, &NormAlertView::onBtnCancelClick, ui::ControlEvent::TouchUpInside);
        btnDetermine->addTarget(self, &NormAlertView::onBtnDetermineClick, ui::ControlEvent::TouchUpInside);
    } else {
        btnCancel->removeFromSuperview();
        btnDetermine->removeFromSuperview();
        setY(*btnOnly, buttonsY);
        buttonsBottom = btnOnly->frame().maxY();
        // At most one text is present here. With neither, the button stays with an empty title and
        // still dismisses the alert.
        btnOnly->setTitle(_btnCancelTitle ? *_btnCancelTitle : _btnDetermineTitle.value_or(""));
        btnOnly->addTarget(self, &NormAlertView::onBtnOnlyClick, ui::ControlEvent::TouchUpInside);
    }

    // 5. The body follows the buttons; the message text comes last.
    setHeight(*content, AlertBody {imageViewTop, imageViewMiddle, imageViewBottom}.stretchTo(buttonsBottom));
    lblMsg->setText(_message.value_or(""));
    return content;
}

void NormAlertView::onBtnCancelClick(ui::Control*)
{
    reportAndDismiss(*btnCancel);
}

void NormAlertView::onBtnDetermineClick(ui::Control*)
{
    reportAndDismiss(*btnDetermine);
}

void NormAlertView::onBtnOnlyClick(ui::Control*)
{
    reportAndDismiss(*btnOnly);
}

// The delegate is held weakly: once it is gone, a press just dismisses the alert.
void NormAlertView::reportAndDismiss(const ui::Button& button)
{
    // Keeps the alert alive to the end of this method, even if the delegate drops the last other
    // reference to it during the call.
    auto keep = selfAs<NormAlertView>();
    if (auto delegate = _delegate.lock())
        delegate->normAlertView(this, button.titleLabel()->text(), _curTag);
    dismissAnimated(true);
}
