#pragma once

// AboutController: the about page ("关于我们"): the product name with the client version, the about text
// and the platform line, all from the bundle. Its back button pops it (popBack).

#include "shell/PageBase.h"

#include <memory>

namespace ui {
class Label;
class TextView;
} // namespace ui

class AboutController : public PageBase {
public:
    std::shared_ptr<ui::View> buildInterface() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    std::shared_ptr<ui::Label> lblTitle;
    std::shared_ptr<ui::TextView> txtContent;
    std::shared_ptr<ui::Label> lblPlat;
    std::shared_ptr<ui::Label> versionLabel;
};
