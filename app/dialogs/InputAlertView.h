#pragma once

// InputAlertView: a message over a text field and two buttons. While it is shown the field has the
// keyboard and the dialog sits 80 points higher, clear of it; the caller reads the entered text from
// txtField when a button reports its title.

#include "dialogs/BYDialog.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class Control;
class ImageView;
class Label;
class TextField;
} // namespace ui

class InputAlertView;

class InputAlertViewDelegate {
public:
    virtual ~InputAlertViewDelegate() = default;
    virtual void inputAlertView(InputAlertView* alertView, const std::string& title) = 0;
};

class InputAlertView : public BYDialog {
public:
    using Text = std::optional<std::string>;

    static std::shared_ptr<InputAlertView> initWithMessage(Text message,
        std::weak_ptr<InputAlertViewDelegate> delegate, Text cancelButtonTitle, Text determineButtonTitle);

    // Use initWithMessage (or create<InputAlertView>).
    InputAlertView(Text message, std::weak_ptr<InputAlertViewDelegate> delegate, Text cancelButtonTitle,
        Text determineButtonTitle);

    // Parts of the interface.
    std::shared_ptr<ui::Label> lblMsg;
    std::shared_ptr<ui::Button> btnCancel;
    std::shared_ptr<ui::Button> btnDetermine;
    std::shared_ptr<ui::ImageView> txtInput; // the field's frame
    std::shared_ptr<ui::ImageView> imageViewMiddle;
    std::shared_ptr<ui::ImageView> imageViewBottom;
    std::shared_ptr<ui::TextField> txtField;

protected:
    std::shared_ptr<ui::View> loadContentView() override;
    void willPresentDialog() override;
    void willDismissDialog() override;
    void didMoveToWindow() override;

private:
    void onBtnCancelClick(ui::Control* sender);
    void onBtnDetermineClick(ui::Control* sender);
    void reportAndDismiss(const ui::Button& button);
    void moveBy(double dy, double duration);

    std::weak_ptr<InputAlertViewDelegate> _delegate;
    Text _message;
    Text _btnCancelTitle;
    Text _btnDetermineTitle;
    // The field is asked for the keyboard before the dialog is in its window; it takes it on arrival.
    bool m_wantsKeyboard {false};
};
