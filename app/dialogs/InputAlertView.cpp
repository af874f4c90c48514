/*
 * Builds and runs a modal dialog with a message, a text field and two buttons. The constructor
 * stores the texts; loadContentView then makes the views, measures the message and places what
 * lies below it. The presentation hooks take and give up the keyboard and shift the dialog up and
 * down again. Either button reports its title to the delegate and then dismisses the dialog.
 */
#include "dialogs/InputAlertView.h"

#include "dialogs/DialogParts.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/FontMetrics.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TextField.h"

using namespace dialogparts;

std::shared_ptr<InputAlertView> InputAlertView::initWithMessage(Text message,
    std::weak_ptr<InputAlertViewDelegate> delegate, Text cancelButtonTitle, Text determineButtonTitle)
{
    return create<InputAlertView>(std::move(message), std::move(delegate), std::move(cancelButtonTitle),
        std::move(determineButtonTitle));
}

InputAlertView::InputAlertView(Text message, std::weak_ptr<InputAlertViewDelegate> delegate,
    Text cancelButtonTitle, Text determineButtonTitle)
    : _delegate(std::move(delegate))
    , _message(std::move(message))
    , _btnCancelTitle(std::move(cancelButtonTitle))
    , _btnDetermineTitle(std::move(determineButtonTitle))
{
}

// The interface file "InputAlertView", then the layout that follows the message's length.
std::shared_ptr<ui::View> InputAlertView::loadContentView()
{
    auto content = ui::View::create({0, 0, kDialogWidth, 170});
    auto body = AlertBody::addTo(*content);
    imageViewMiddle = body.middle;
    imageViewBottom = body.bottom;
    lblMsg = makeLabel({10, 18, 260, 24}, ui::Font::system(16), ui::TextAlignment::Center);
    lblMsg->setNumberOfLines(0);
    lblMsg->setLineBreakMode(ui::LineBreakMode::WordWrap);
    txtInput = ui::ImageView::create(ui::Rect {10, 54, 260, 31});
    txtInput->setImage(ui::Image::named("input_bg.png"));
    txtField = ui::TextField::create({16, 58, 248, 23});
    txtField->setFont(ui::Font::system(16));
    btnCancel = makeButton({15, 97, 120, 40}, ButtonKind::Cancel);
    btnDetermine = makeButton({145, 97, 120, 40}, ButtonKind::Determine);
    content->addSubview(lblMsg);
    content->addSubview(txtInput);
    content->addSubview(txtField);
    content->addSubview(btnCancel);
    content->addSubview(btnDetermine);

    if (_btnCancelTitle)
        btnCancel->setTitle(*_btnCancelTitle);
    if (_btnDetermineTitle)
        btnDetermine->setTitle(*_btnDetermineTitle);

    // The message: two lines or more are left-aligned and take the lines' height.
    const std::string message = _message.value_or("");
    const ui::Size oneLine = ui::FontMetrics::current().lineSize(message, lblMsg->font());
    const int lines = lineCount(oneLine.width, lblMsg->frame().width());
    ui::Rect m = lblMsg->frame();
    m.origin.y = 18;
    if (lines >= 2) {
        lblMsg->setTextAlignment(ui::TextAlignment::Left);
        m.size.height = lines * oneLine.height;
    } else {
        lblMsg->setTextAlignment(ui::TextAlignment::Center);
    }
    lblMsg->setFrame(m);

    // The field 12 points below the message, the buttons 12 below the field.
    const double fieldY = lblMsg->frame().maxY() + 12;
    // The picture and the text field move by the same amount, which keeps the field 4 points
    // inside the picture. A one-line message gives 18 + 24 + 12 = 54, a shift of 0.
    const double fieldShift = fieldY - txtInput->frame().y();
    txtInput->setFrame(txtInput->frame().offsetBy(0, fieldShift));
    txtField->setFrame(txtField->frame().offsetBy(0, fieldShift));
    const double buttonsY = txtInput->frame().maxY() + 12;
    setY(*btnCancel, buttonsY);
    setY(*btnDetermine, buttonsY);
    // Must be final before returning, because initWithFrame takes the dialog's own size from the
    // content. Buttons at 97 end at 137 and give a height of 157.
    setHeight(*content, body.stretchTo(btnCancel->frame().maxY()));

    lblMsg->setText(message);
    auto self = selfAs<InputAlertView>();
    btnCancel->addTarget(self, &InputAlertView::onBtnCancelClick, ui::ControlEvent::TouchUpInside);
    btnDetermine->addTarget(self, &InputAlertView::onBtnDetermineClick, ui::ControlEvent::TouchUpInside);
    return content;
}

void InputAlertView::willPresentDialog()
{
    BYDialog::willPresentDialog();
    // show calls this hook before it adds the dialog to the mask window, so the field may not
    // accept the keyboard yet. The flag then makes didMoveToWindow try again.
    m_wantsKeyboard = !txtField->becomeFirstResponder();
    // The shift starts from the centre that show has just set.
    moveBy(-80, 0.1);
}

void InputAlertView::didMoveToWindow()
{
    BYDialog::didMoveToWindow();
    // The window is tested because this also runs when the dialog leaves one, and isShowing keeps
    // a dismissed dialog from asking for the keyboard.
    if (m_wantsKeyboard && window() && isShowing())
        m_wantsKeyboard = !txtField->becomeFirstResponder();
}

void InputAlertView::willDismissDialog()
{
    BYDialog::willDismissDialog();
    m_wantsKeyboard = false;
    txtField->resignFirstResponder();
    // Equal and opposite to the shift in willPresentDialog, so the two must be changed together.
    moveBy(80, 0.4);
}

void InputAlertView::moveBy(double dy, double duration)
{
    // Relative to the present centre, so repeated calls add up.
    ui::animate(duration, [&] { setCenter({center().x, center().y + dy}); });
}

void InputAlertView::onBtnCancelClick(ui::Control*)
{
    reportAndDismiss(*btnCancel);
}

void InputAlertView::onBtnDetermineClick(ui::Control*)
{
    reportAndDismiss(*btnDetermine);
}

void InputAlertView::reportAndDismiss(const ui::Button& button)
{
    // Keeps the dialog alive through the delegate's call, which receives a bare pointer and might
    // release the dialog.
    auto keep = selfAs<InputAlertView>();
    // The delegate tells the buttons apart by title alone. It is called before the dismissal,
    // while the dialog is still showing; if it has gone, the dialog closes all the same.
    if (auto delegate = _delegate.lock())
        delegate->inputAlertView(this, button.titleLabel()->text());
    // Does nothing if the delegate has already dismissed the dialog.
    dismissAnimated(true);
}
