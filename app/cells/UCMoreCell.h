#pragma once

// UCMoreCell: one row of the other-apps list: the app's icon (fetched), name and description, and one
// button that opens the app when it is installed ("打开") or its download address ("免费"). Only web
// addresses are opened: the list comes from the service, and its addresses must not reach other schemes.

#include "cells/PageCell.h"

#include <memory>
#include <string>

namespace ui {
class Button;
class Control;
class ImageView;
class Label;
} // namespace ui

class RecommendInfo;

class UCMoreCell : public PageCell {
public:
    static constexpr const char* kIdentifier = "UCMoreCell";
    static std::shared_ptr<UCMoreCell> create();
    UCMoreCell();

    // The description, and a fetch of the record's icon.
    void bindProduct(const std::shared_ptr<RecommendInfo>& product);
    // The name, and the button's face for an installed app or not.
    using PageCell::bindData;
    void bindData(const std::string& name, bool appStatus);
    void btnClick(ui::Control* sender);
    void Cache_GetImage(ImageUtil* fetcher, const std::shared_ptr<ui::Image>& img, std::int32_t itemKey,
        std::int32_t arrIndex) override;

    const std::shared_ptr<ui::ImageView>& iconImg() const { return m_iconImg; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return m_nameLabel; }
    const std::shared_ptr<ui::Label>& infoLabel() const { return m_infoLabel; }
    const std::shared_ptr<ui::Button>& actionButton() const { return m_actionButton; }

private:
    std::shared_ptr<ui::ImageView> m_iconImg;
    std::shared_ptr<ui::Label> m_nameLabel;
    std::shared_ptr<ui::Label> m_infoLabel;
    std::shared_ptr<ui::Button> m_actionButton;
    // The bound record (held by the page's list).
    std::weak_ptr<RecommendInfo> _product;
};
