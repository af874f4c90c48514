#pragma once

// NormAlertView: the standard alert, a title, a message and one or two buttons. It reports the pressed
// button by the text of its title and the tag the caller gave; callers decide by comparing that text with
// the button texts they passed. With at most one button text the single wide button shows it.

#include "dialogs/BYDialog.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class Control;
class ImageView;
class Label;
} // namespace ui

class NormAlertView;

class NormAlertViewDelegate {
public:
    virtual ~NormAlertViewDelegate() = default;
    virtual void normAlertView(NormAlertView* alertView, const std::string& title, int tag) = 0;
};

class NormAlertView : public BYDialog {
public:
    using Text = std::optional<std::string>;

    // Any of the texts may be none.
    static std::shared_ptr<NormAlertView> initWithTitle(Text title, Text message, int tag,
        std::weak_ptr<NormAlertViewDelegate> delegate, Text cancelButtonTitle, Text determineButtonTitle);
    static std::shared_ptr<NormAlertView> initWithTitle(Text title, Text message,
        std::weak_ptr<NormAlertViewDelegate> delegate, Text cancelButtonTitle, Text determineButtonTitle);

    // Use initWithTitle (or create<NormAlertView>).
    NormAlertView(Text title, Text message, int tag, std::weak_ptr<NormAlertViewDelegate> delegate,
        Text cancelButtonTitle, Text determineButtonTitle);

    int curTag() const { return _curTag; }

    // Parts of the interface (a removed part stays here, out of the view tree).
    std::shared_ptr<ui::Label> lblTitle;
    std::shared_ptr<ui::Label> lblMsg;
    std::shared_ptr<ui::Button> btnCancel;
    std::shared_ptr<ui::Button> btnDetermine;
    std::shared_ptr<ui::Button> btnOnly;
    std::shared_ptr<ui::ImageView> imageViewTop;
    std::shared_ptr<ui::ImageView> imageViewMiddle;
    std::shared_ptr<ui::ImageView> imageViewBottom;

protected:
    std::shared_ptr<ui::View> loadContentView() override;

private:
    std::shared_ptr<ui::View> loadInterface();
    void onBtnCancelClick(ui::Control* sender);
    void onBtnDetermineClick(ui::Control* sender);
    void onBtnOnlyClick(ui::Control* sender);
    void reportAndDismiss(const ui::Button& button);

    std::weak_ptr<NormAlertViewDelegate> _delegate;
    Text _title;
    Text _message;
    Text _btnCancelTitle;
    Text _btnDetermineTitle;
    int _curTag {0};
};
