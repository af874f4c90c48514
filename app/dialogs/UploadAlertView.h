#pragma once

// UploadAlertView: a progress dialog, a title over a progress bar and one button ("取消" until the caller
// renames it). The button reports its current title, so a renamed button reports its new text.

#include "dialogs/BYDialog.h"

#include <memory>
#include <string>

namespace ui {
class Button;
class Control;
class ImageView;
class Label;
} // namespace ui

class UploadAlertView;

class UploadAlertViewDelegate {
public:
    virtual ~UploadAlertViewDelegate() = default;
    // Optional.
    virtual void Callback_onCancelUpload(
        UploadAlertView* /*alertView*/, const std::string& /*title*/, int /*tag*/)
    {
    }
};

class UploadAlertView : public BYDialog {
public:
    static std::shared_ptr<UploadAlertView> initWithTitle(
        std::string title, int tag, std::weak_ptr<UploadAlertViewDelegate> delegate);

    // Use initWithTitle (or create<UploadAlertView>).
    UploadAlertView(std::string title, int tag, std::weak_ptr<UploadAlertViewDelegate> delegate);

    // The filled part of the bar takes value (0 to 1) of the full length, over 0.1 s.
    void setProValue(double value);
    void setTitle(std::string title);
    // The button's title for the normal and the highlighted state.
    void setButtonTitle(std::string title);
    std::shared_ptr<UploadAlertViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<UploadAlertViewDelegate> delegate) { _delegate = std::move(delegate); }
    int curTag() const { return _curTag; }

    // Parts of the interface.
    std::shared_ptr<ui::View> viewBody;
    std::shared_ptr<ui::ImageView> imgMin;
    std::shared_ptr<ui::ImageView> imgMax;
    std::shared_ptr<ui::Button> btnCancel;
    std::shared_ptr<ui::Label> lbltitle;

protected:
    std::shared_ptr<ui::View> loadContentView() override;

private:
    void onCancelClick(ui::Control* sender);

    int _curTag {0};
    std::string _title;
    std::weak_ptr<UploadAlertViewDelegate> _delegate;
};
