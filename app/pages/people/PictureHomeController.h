#pragma once

// PictureHomeController: the modal picker of the thirty built-in avatars ("1.jpg" to "30.jpg") in four
// columns. The chosen picture goes to the target's operation and the picker dismisses itself; a cancel
// hands over none and leaves the dismissing to the target. The root page presents it for the friend detail
// page and the user center.

#include "shell/PageBase.h"

#include <functional>
#include <memory>

namespace ui {
class Control;
class Image;
class Label;
class ScrollView;
} // namespace ui

class PictureHomeController : public PageBase {
public:
    using Action = std::function<void(const std::shared_ptr<ui::Image>&)>;

    PictureHomeController();
    ~PictureHomeController() override;

    // The operation runs while the target lives (held weakly).
    void loadData(std::weak_ptr<void> target, Action action);
    void onItemClick(ui::Control* sender);
    void onCancelClick(ui::Control* sender);

    std::shared_ptr<ui::View> buildInterface() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidUnload() override;

    std::shared_ptr<ui::ScrollView> _scrollBody;
    std::shared_ptr<ui::View> myNavBar;
    std::shared_ptr<ui::Label> lblNavTitle;

private:
    void handOver(const std::shared_ptr<ui::Image>& picture);

    std::weak_ptr<void> _target;
    Action _action;
};
