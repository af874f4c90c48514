#pragma once

// UCMessageCell: one row of the message page: the title, the time on a small round label (green while the
// message is unread, grey once read), the text, and an arrow for messages that open a ring list.

#include "ui/TableViewCell.h"

#include <memory>

namespace ui {
class ImageView;
class Label;
class TextView;
class View;
} // namespace ui

class MsgInfo;

class UCMessageCell : public ui::TableViewCell {
public:
    static constexpr const char* kIdentifier = "UCMessageCell";
    static std::shared_ptr<UCMessageCell> create();
    UCMessageCell();

    void bindData(const std::shared_ptr<MsgInfo>& message);
    // Rounds the view and colours it by the bound message's read state (the frame is not used).
    void setLabelCircle(ui::View& view, ui::Rect leftFrame);

    const std::shared_ptr<MsgInfo>& message() const { return _message; }

    std::shared_ptr<ui::Label> labelTitle;
    std::shared_ptr<ui::Label> labelTime;
    std::shared_ptr<ui::TextView> textViewContent;
    std::shared_ptr<ui::ImageView> imageViewNext;

private:
    std::shared_ptr<MsgInfo> _message;
};
