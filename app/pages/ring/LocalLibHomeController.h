#pragma once

// LocalLibHomeController: the local library, the rings on the phone under two tabs, "下载列表" (the
// downloaded rings) and "个性录制" (the personal recordings), each shown by its list page in the page's
// body. The root page makes it once and loads it each time it opens it; the tab last shown stays.
//
// The list pages are not on the page stack: this page tells the one it shows when it appears and
// disappears, also on a switch of tabs, so that only the shown list listens to the player.

#include "shell/PageBase.h"

#include <cstdint>
#include <memory>

namespace ui {
class Button;
class Control;
class ImageView;
} // namespace ui

class LocalDownListController;
class LocalListController;
class LocalRecListController;

class LocalLibHomeController : public PageBase {
public:
    LocalLibHomeController();
    ~LocalLibHomeController() override;

    // Shows the tab of flagTag (the downloads at the first load) and loads its list.
    void doLoadData();
    // A tab button: another tab than the shown one becomes shown.
    void onItemClick(ui::Control* sender);
    // The selection bar under the shown tab.
    void doMoveMask();

    std::shared_ptr<ui::View> buildInterface() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // The list page shown now (none before the first load).
    std::shared_ptr<LocalListController> shownList() const;

    std::shared_ptr<ui::Button> btnDownlist;
    std::shared_ptr<ui::Button> btnReclist;
    std::shared_ptr<ui::ImageView> imgSelMask;
    std::shared_ptr<ui::View> viewBody;
    std::shared_ptr<LocalDownListController> _localDownlist;
    std::shared_ptr<LocalRecListController> _localReclist;
    // -1 before the first load, 0 downloads shown, 1 recordings shown.
    std::int32_t flagTag {-1};

private:
    std::shared_ptr<ui::Button> makeTab(ui::Rect frame, int tag, const char* title);
    void show(
        const std::shared_ptr<LocalListController>& list, const std::shared_ptr<LocalListController>& gone);

    bool m_visible {false};
};
