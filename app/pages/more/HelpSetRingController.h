#pragma once

// HelpSetRingController: the settings page ("设置"): the cache size with its clear button and the
// use-only-on-Wi-Fi switch. Its rows act by themselves; the cache size is measured each time the page shows.

#include "pages/more/SettingListPage.h"

class HelpSetRingController : public SettingListPage {
public:
    HelpSetRingController();

    void initSettingData() override;
    void viewDidAppear(bool animated) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
};
