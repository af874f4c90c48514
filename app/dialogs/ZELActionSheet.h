#pragma once

// ZELActionSheet: the application's action sheet, a 320-point panel that slides up from the bottom of the
// screen over a dimming window of its own (separate from the dialogs' mask window), with an optional title
// and a column of buttons, the cancel button last and set apart. It reports the tapped button's title
// after its dismissal has begun, so the delegate may show another sheet at once: the dimming window is
// shared by the sheets on it and goes only with the last of them.

#include "ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Button;
class Control;
class Window;
} // namespace ui

class ZELActionSheet;

class ZELActionSheetDelegate {
public:
    virtual ~ZELActionSheetDelegate() = default;
    // Optional.
    virtual void actionSheet(ZELActionSheet* /*actionSheet*/, const std::string& /*title*/) { }
};

class ZELActionSheet : public ui::View {
public:
    // The other buttons get tags 1, 2, ... in order; the cancel button (when given) tag 0, last.
    static std::shared_ptr<ZELActionSheet> initWithTitle(std::optional<std::string> title,
        std::weak_ptr<ZELActionSheetDelegate> delegate, std::optional<std::string> cancelButtonTitle,
        std::vector<std::string> otherButtonTitles);

    // Use initWithTitle.
    ZELActionSheet() = default;

    void show();
    void dismissAnimated(bool animated);
    // Every button but the cancel button.
    void setOtherButtonEnable(bool enable);

    bool isShowing() const { return _showing; }
    const std::vector<std::shared_ptr<ui::Button>>& buttons() const { return _buttons; }

    // The dimming window while a sheet is on it.
    static std::shared_ptr<ui::Window> maskWindow();
    // Drops every sheet and the dimming window without animation (between tests).
    static void resetForTests();

private:
    void initAllViews();
    void onBtnClick(ui::Control* sender);
    std::shared_ptr<ui::Button> createButtonWithName(const std::string& name, bool isCancelBtn);
    void _bounce();
    void _bounce1AnimationDidStop();
    void _dismissCleanup();
    void _maskWindowPresent();
    void _maskWindowDismiss();

    bool _showing {false};
    bool _presented {false};
    bool _hasCancelBtn {false};
    std::vector<std::shared_ptr<ui::Button>> _buttons;
    std::optional<std::string> _title;
    std::weak_ptr<ZELActionSheetDelegate> _delegate;
};
