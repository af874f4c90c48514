/*
 * Supplies the two rows of the settings list and calls doLoadData at each appearance, after the
 * base class has handled it; tapping a row merely clears its selection.
 */
#include "pages/more/HelpSetRingController.h"

#include "model/Global.h"

HelpSetRingController::HelpSetRingController()
    : SettingListPage("设置")
{
}

void HelpSetRingController::initSettingData()
{
    _maSetting = {{"缓存文件"}, {"只在WiFi下使用"}};
}

void HelpSetRingController::viewDidAppear(bool animated)
{
    Global::trackPageview("系统设置/设置");
    SettingListPage::viewDidAppear(animated);
    doLoadData();
}

void HelpSetRingController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path)
{
    table.deselectRowAtIndexPath(path, false);
}
