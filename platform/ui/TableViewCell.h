#pragma once

// ui::TableViewCell: one row of a table: a content view holding the text label, detail label and image
// view of its style, an optional background and selected background, an accessory, and the delete button
// a swipe brings up. Cells with a reuse identifier are kept by the table for reuse; prepareForReuse runs
// before a kept cell is handed out again.

#include "ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {

class Button;
class ImageView;
class Label;

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellSelectionStyle { None, Blue, Gray };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
enum class TableViewCellEditingStyle { None, Delete, Insert };

class TableViewCell : public View {
public:
    explicit TableViewCell(
        TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});
    static std::shared_ptr<TableViewCell> create(
        TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {})
    {
        return std::make_shared<TableViewCell>(style, std::move(reuseIdentifier));
    }
    ~TableViewCell() override;

    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    TableViewCellStyle style() const { return m_style; }

    View* contentView() const { return m_contentView.get(); }
    Label* textLabel() const { return m_textLabel.get(); }
    // Null for the default style.
    Label* detailTextLabel() const { return m_detailLabel.get(); }
    ImageView* imageView() const { return m_imageView.get(); }

    const std::shared_ptr<View>& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& selectedBackgroundView() const { return m_selectedBackgroundView; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);
    TableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(TableViewCellSelectionStyle s) { m_selectionStyle = s; }
    TableViewCellAccessoryType accessoryType() const { return m_accessoryType; }
    void setAccessoryType(TableViewCellAccessoryType t);
    const std::shared_ptr<View>& accessoryView() const { return m_accessoryView; }
    void setAccessoryView(std::shared_ptr<View> view);

    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected, bool animated);
    void setSelected(bool selected) { setSelected(selected, false); }
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated);
    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated);

    virtual void prepareForReuse() { }

    // The delete button of a swipe (while shown), for the driver to tap.
    bool showingDeleteConfirmation() const { return m_deleteButton != nullptr; }
    Button* deleteConfirmationButton() const { return m_deleteButton.get(); }

    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, Rect rect) override;

private:
    friend class TableView;
    void showDeleteConfirmation(const std::string& title, std::function<void()> onDelete);
    void hideDeleteConfirmation();
    void updateSelectionLook();

    TableViewCellStyle m_style;
    std::string m_reuseIdentifier;
    std::shared_ptr<View> m_contentView;
    std::shared_ptr<Label> m_textLabel;
    std::shared_ptr<Label> m_detailLabel;
    std::shared_ptr<ImageView> m_imageView;
    std::shared_ptr<View> m_backgroundView;
    std::shared_ptr<View> m_selectedBackgroundView;
    std::shared_ptr<View> m_defaultSelectedBackground;
    std::shared_ptr<View> m_accessoryView;
    std::shared_ptr<Button> m_deleteButton;
    TableViewCellSelectionStyle m_selectionStyle {TableViewCellSelectionStyle::Blue};
    TableViewCellAccessoryType m_accessoryType {TableViewCellAccessoryType::None};
    bool m_selected {false};
    bool m_highlighted {false};
    bool m_editing {false};
};

} // namespace ui
