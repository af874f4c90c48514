#pragma once

// ZELCellMenu: the action menu row that a ring list opens under the tapped ring, 320 × 40. It shows one
// button face (chosen by a face operation, shown by the next showMenuAnimated) or the download face with a
// progress bar, its label and a cancel button. It does no ring logic: a tapped button reports its title to
// the delegate (the list page), which decides what it means. Face changes are 0.3 s push transitions, during
// which the menu takes no touches.
//
// The faces are kept apart from the content view until they are shown; a menu whose face was never chosen
// shows nothing. Main thread only.

#include "ui/View.h"

#include <memory>
#include <string>

namespace ui {
class Button;
class Control;
class ImageView;
class Label;
class LayerAnimation;
} // namespace ui

class ZELCellMenu;

class ZELCellMenuDelegate {
public:
    virtual ~ZELCellMenuDelegate() = default;
    // A button was tapped: its title for the normal state, or "取消" for the download face's cancel button.
    virtual void CallbackOnClickWithButtonTitle(ZELCellMenu* menu, const std::string& title) = 0;
    virtual void CallbackCellMenuOnAnimationDidStart() { }
    virtual void CallbackCellMenuOnAnimationDidStop() { }
};

class ZELCellMenu : public ui::View {
public:
    // The tag of the download face's cancel button.
    static constexpr int kCancelTag = -98;

    // The menu with its content view (the interface "ZELCellMenu" loaded now) added; pages use (0, 0, 320,
    // 40).
    static std::shared_ptr<ZELCellMenu> initWithFrame(ui::Rect frame);
    explicit ZELCellMenu(ui::Rect frame);
    ~ZELCellMenu() override;

    // Loads the interface on first use.
    const std::shared_ptr<ui::View>& contentView();
    void setDelegate(const std::shared_ptr<ZELCellMenuDelegate>& delegate) { _delegate = delegate; }
    std::shared_ptr<ZELCellMenuDelegate> delegate() const { return _delegate.lock(); }

    void onItemClick(ui::Control* sender);

    // Face choosers: only choose; the next showMenuAnimated shows the face.
    void initRingtoneViewWithOnline();
    void initRingtoneViewWithLocal();
    void initSMSViewWithOnline();
    void initSMSViewWithLocal();
    void initConfrimView();

    void showMenuAnimated(bool animated);
    void showDownAnimated(bool animated);
    // The download progress, 0 to 1 (anything else is held to that range, not a number is 0).
    void setProVal(float value);

    // --- Parts (outlets)
    // -------------------------------------------------------------------------------------

    std::shared_ptr<ui::View> viewDown;
    std::shared_ptr<ui::View> viewMin;
    std::shared_ptr<ui::Label> lblProcess;
    std::shared_ptr<ui::ImageView> _imgProMax;
    std::shared_ptr<ui::Button> btnCancel;
    std::shared_ptr<ui::View> viewOnlineRingtone;
    std::shared_ptr<ui::Button> btnRingtoneDefault;
    std::shared_ptr<ui::Button> btnRingtoneContact;
    std::shared_ptr<ui::Button> btnRingtoneDIY;
    std::shared_ptr<ui::View> viewLocalOnline;
    std::shared_ptr<ui::Button> btnLocalConfirm;
    std::shared_ptr<ui::Button> btnLocalDiy;
    std::shared_ptr<ui::View> viewOnlineSMS;
    std::shared_ptr<ui::Button> btnSMSDefault;
    std::shared_ptr<ui::Button> btnSMSContact;
    std::shared_ptr<ui::View> viewConfrim;
    std::shared_ptr<ui::Button> btnConfirm;
    // The face chosen last; none until one is chosen.
    std::shared_ptr<ui::View> lastView;

private:
    void loadContentView();
    std::shared_ptr<ui::View> makeFace(std::initializer_list<std::shared_ptr<ui::Button>*> buttons);
    std::shared_ptr<ui::Button> makeButton(const std::string& title);
    void buildDownloadFace();
    void push(bool fromLeft, const char* key);
    void animationDidStart();
    void animationDidStop();

    std::shared_ptr<ui::View> _contentView;
    std::weak_ptr<ZELCellMenuDelegate> _delegate;
};
