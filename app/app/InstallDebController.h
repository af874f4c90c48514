#pragma once

// InstallDebController: where the ring pages send the user when a ringtone could not be set because the
// application lacks what it needs on the phone. Its one action opens the package manager at a search for
// the application's own package; without a package manager nothing happens.

#include "shell/PageBase.h"

namespace ui {
class Control;
}

class InstallDebController : public PageBase {
public:
    static constexpr const char* kPackageSearch = "cydia://search/Velquin";

    std::shared_ptr<ui::View> buildInterface() override;
    void viewDidAppear(bool animated) override;
    void onOpenCydiaClick(ui::Control* sender);
};
