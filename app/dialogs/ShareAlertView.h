/*
 * Holds the check state, the tag and a weak link to the delegate for a dialog whose views are
 * built in loadContentView. The delegate is looked up at the moment of a press, so it may be
 * replaced while the dialog is up.
 */
#pragma once

// ShareAlertView: a confirmation with a check box under its title and two buttons; the caller reads
// isChecked when a button reports its title.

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

class ShareAlertView;

class ShareAlertViewDelegate {
public:
    virtual ~ShareAlertViewDelegate() = default;
    // Called before the dialog is dismissed, with the pressed button's normal-state title and the
    // tag from creation.
    virtual void shareAlertView(ShareAlertView* alertView, const std::string& title, int tag) = 0;
};

class ShareAlertView : public BYDialog {
public:
    static std::shared_ptr<ShareAlertView> initWithTitle(
        std::optional<std::string> title, int tag, std::weak_ptr<ShareAlertViewDelegate> delegate);

    // Use initWithTitle (or create<ShareAlertView>).
    ShareAlertView(std::optional<std::string> title, int tag, std::weak_ptr<ShareAlertViewDelegate> delegate);

    bool isChecked() const { return m_isChecked; }
    // Also swaps the image on btnSel, which has to be built by then.
    void setIsChecked(bool checked);
    // Null once the delegate is gone; a non-null result keeps it alive for as long as the caller
    // holds it.
    std::shared_ptr<ShareAlertViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<ShareAlertViewDelegate> delegate) { _delegate = std::move(delegate); }
    int curTag() const { return _curTag; }

    // Parts of the interface.
    std::shared_ptr<ui::View> viewBody;
    std::shared_ptr<ui::Label> lblTitle;
    std::shared_ptr<ui::Label> lblSel;
    std::shared_ptr<ui::Button> btnSel;
    std::shared_ptr<ui::ImageView> imgMiddle;
    std::shared_ptr<ui::ImageView> imgBottom;
    std::shared_ptr<ui::Button> btnCancel;
    std::shared_ptr<ui::Button> btnConfirm;

protected:
    std::shared_ptr<ui::View> loadContentView() override;

private:
    void onSelClick(ui::Control* sender);
    void onCancelClick(ui::Control* sender);
    void onConfirmClick(ui::Control* sender);
    void reportAndDismiss(const ui::Button& button);

    std::optional<std::string> _title;
    int _curTag {0};
    // Weak, so the dialog doesn't keep its delegate alive.
    std::weak_ptr<ShareAlertViewDelegate> _delegate;
    bool m_isChecked {false};
};
