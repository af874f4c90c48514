#pragma once

// ZELFriendItem: one item of the friends grid, 80 × 96: the person's picture with the frame picture over it,
// the touch area that carries the item's recognizers and turns grey while pressed, the delete button of
// delete mode and the name. Its subviews stand in that order, so the delete button lies above the touch area.

#include "cells/FriendItemParts.h"

#include "ui/View.h"

#include <cstdint>
#include <memory>

namespace ui {
class Button;
class ImageView;
class Label;
} // namespace ui

class ZELFriendItem : public ui::View {
public:
    // A new item shown from the description: the picture is "img", else "default_pic_p.png".
    static std::shared_ptr<ZELFriendItem> doCreateItemWithDic(const FriendItemDic& dic, std::int32_t index);
    ZELFriendItem();

    std::shared_ptr<ui::ImageView> imgIcon;
    std::shared_ptr<ui::ImageView> defaultIcon;
    std::shared_ptr<ui::View> viewTap;
    std::shared_ptr<ui::Button> btnDel;
    std::shared_ptr<ui::Label> lblName;
    std::int32_t idx {0};
    std::int32_t tid {0};
    bool isTemplate {false};
};
