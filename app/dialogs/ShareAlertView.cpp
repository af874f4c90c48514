/*
 * Lays out a title, a check-box row and two buttons from top to bottom, so a longer title pushes
 * everything below it down. The box keeps its state in m_isChecked and shows it through the image
 * on btnSel; setIsChecked changes both together. A press on either button passes its title and the
 * tag to the delegate, then dismisses the dialog.
 */
#include "dialogs/ShareAlertView.h"

#include "dialogs/DialogParts.h"
#include "foundation/Bundle.h"
#include "ui/Button.h"
#include "ui/FontMetrics.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

using namespace dialogparts;

std::shared_ptr<ShareAlertView> ShareAlertView::initWithTitle(
    std::optional<std::string> title, int tag, std::weak_ptr<ShareAlertViewDelegate> delegate)
{
    return create<ShareAlertView>(std::move(title), tag, std::move(delegate));
}

ShareAlertView::ShareAlertView(
    std::optional<std::string> title, int tag, std::weak_ptr<ShareAlertViewDelegate> delegate)
    : _title(std::move(title))
    , _curTag(tag)
    , _delegate(std::move(delegate))
{
}

// The interface file "ShareAlertView", then the layout that follows the title's length.
std::shared_ptr<ui::View> ShareAlertView::loadContentView()
{
    auto content = ui::View::create({0, 0, kDialogWidth, 160});
    viewBody = ui::View::create(content->bounds());
    auto body = AlertBody::addTo(*viewBody);
    imgMiddle = body.middle;
    imgBottom = body.bottom;
    content->addSubview(viewBody);
    lblTitle = makeLabel({10, 18, 260, 24}, ui::Font::system(16), ui::TextAlignment::Center);
    lblTitle->setNumberOfLines(0);
    lblTitle->setLineBreakMode(ui::LineBreakMode::WordWrap);
    btnSel = ui::Button::create({20, 50, 30, 30});
    lblSel = makeLabel({56, 56, 204, 18}, ui::Font::system(14), ui::TextAlignment::Left);
    lblSel->setText(fnd::L("不再提示"));
    btnCancel = makeButton({15, 88, 120, 40}, ButtonKind::Cancel);
    // The delegate later receives whatever fnd::L returns here, so callers have to compare with
    // that text.
    btnCancel->setTitle(fnd::L("取消"));
    btnConfirm = makeButton({145, 88, 120, 40}, ButtonKind::Determine);
    btnConfirm->setTitle(fnd::L("确定"));
    content->addSubview(lblTitle);
    content->addSubview(btnSel);
    content->addSubview(lblSel);
    content->addSubview(btnCancel);
    content->addSubview(btnConfirm);

    // The title: two lines or more take the lines' height.
    const std::string title = _title.value_or("");
    const ui::Size oneLine = ui::FontMetrics::current().lineSize(title, lblTitle->font());
    // The count comes from the title's unwrapped width against the label's 260 points. Below two
    // lines the label keeps its height of 24.
    const int lines = lineCount(oneLine.width, lblTitle->frame().width());
    ui::Rect t = lblTitle->frame();
    if (lines >= 2)
        t.size.height = lines * oneLine.height;
    lblTitle->setFrame(t);
    lblTitle->setText(title);

    // The check-box row under the title, the buttons under the box.
    const double titleBottom = lblTitle->frame().maxY();
    setY(*btnSel, titleBottom + 8);
    setY(*lblSel, titleBottom + 14);
    const double buttonsY = btnSel->frame().maxY() + 8;
    setY(*btnCancel, buttonsY);
    setY(*btnConfirm, buttonsY);
    setHeight(*content, body.stretchTo(btnCancel->frame().maxY()));
    // The background images sit in viewBody, so it takes the content's size after setHeight has
    // changed it.
    viewBody->setFrame(content->bounds());

    // Also gives the box its first image, so btnSel must already exist.
    setIsChecked(false);
    auto self = selfAs<ShareAlertView>();
    btnSel->addTarget(self, &ShareAlertView::onSelClick, ui::ControlEvent::TouchUpInside);
    btnCancel->addTarget(self, &ShareAlertView::onCancelClick, ui::ControlEvent::TouchUpInside);
    btnConfirm->addTarget(self, &ShareAlertView::onConfirmClick, ui::ControlEvent::TouchUpInside);
    return content;
}

void ShareAlertView::setIsChecked(bool checked)
{
    m_isChecked = checked;
    btnSel->setImage(ui::Image::named(checked ? "btn_select_cl.png" : "btn_select.png"));
}

void ShareAlertView::onSelClick(ui::Control*)
{
    setIsChecked(!m_isChecked);
}

void ShareAlertView::onCancelClick(ui::Control*)
{
    reportAndDismiss(*btnCancel);
}

void ShareAlertView::onConfirmClick(ui::Control*)
{
    reportAndDismiss(*btnConfirm);
}

void ShareAlertView::reportAndDismiss(const ui::Button& button)
{
    // Holds the dialog through the delegate's call, which may release the caller's reference.
    auto keep = selfAs<ShareAlertView>();
    if (auto delegate = _delegate.lock())
        delegate->shareAlertView(this, button.titleForState(ui::ControlState::Normal), _curTag);
    dismissAnimated(true);
}
