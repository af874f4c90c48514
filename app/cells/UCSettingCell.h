#pragma once

// UCSettingCell: one row of the settings hub and the settings page. A page binds it with the row's title
// only; the title decides the icon, which control shows (the arrow, the Wi-Fi-only switch or the action
// button), what the small label shows (the unread badge, the cache size or the signed-in account) and
// what the controls do: store the Wi-Fi-only setting, clear the cache folder, open the Weibo sign-in page
// or forget the Weibo account. Pages find a row among their visible cells by its name, its title.
//
// What is easy to get wrong: the table hands a row any cell it kept, so every binding first puts back
// everything a row kind changes (icon, small label, frames, colours, background) before it shows its own.

#include "dialogs/NormAlertView.h"
#include "network/CMDDelegate.h"

#include "ui/TableView.h"
#include "ui/TableViewCell.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ui {
class Button;
class Control;
class ImageView;
class Label;
class Switch;
} // namespace ui

class CMDHelper;

class UCSettingCell : public ui::TableViewCell, public NormAlertViewDelegate, public CMDDelegate {
public:
    static constexpr const char* kIdentifier = "UCSettingCell";
    // A cell as its interface file makes it, 300 by 44 points.
    static std::shared_ptr<UCSettingCell> create();
    UCSettingCell();
    ~UCSettingCell() override;

    // Fills the row for the title.
    void bindData(const std::string& title);
    // The title label's text.
    std::string getName() const;
    // The row's place in its grouped section (lastIndex: the index of the section's last row).
    void configureForData(ui::IndexPath indexPath, std::int32_t lastIndex);
    // Redraws the unread badge from the application state's count.
    void updateMessageUnreadCount();

    void switchNormalClick(ui::Control* sender);
    void buttonNormalClick(ui::Control* sender);
    void normAlertView(NormAlertView* alertView, const std::string& title, int tag) override;
    // The older message-list reply "I.0.7", merged into the shared message list.
    void CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd) override;

    // "<Caches>/MirdalSetupF_Caches/Cache": the reply and picture caches.
    static std::string cacheFolderPath();
    // The row's shown cache size for a folder of that many bytes: "%.2fM", "%.2fK" or "0.0K".
    static std::string cacheSizeText(std::int64_t bytes);

    // Outlets.
    std::shared_ptr<ui::Label> labelName;
    std::shared_ptr<ui::Label> labelSmall;
    std::shared_ptr<ui::Switch> switchNormal;
    std::shared_ptr<ui::Button> buttonNormal;
    std::shared_ptr<ui::Button> buttonNext;
    std::shared_ptr<ui::ImageView> imgIcon;
    // A pending message-list request, ended when the cell goes.
    std::shared_ptr<CMDHelper> _cmdMessage;

private:
    void resetKind();
    void fitNameWidth();
    void showSmallLabel(const std::string& text, ui::Color background, double x, double width);
    void bindCacheSize();
    void bindLogout();
    void clearCache();
    void showQuestion(const char* message, int tag);
};
