#pragma once

// The three small rows of their own beside the record rows: a text-view row (UCTextViewCell), a row that
// looks like a button (UCButtonCell) and a row of two labels side by side (UCMonthInfoCell). Each is built
// by create() as its interface file would build it, with its class name as reuse identifier.

#include "foundation/Value.h"
#include "ui/TableViewCell.h"

#include <memory>
#include <string>

namespace ui {
class Label;
class TextView;
} // namespace ui

class UCTextViewCell : public ui::TableViewCell {
public:
    static std::shared_ptr<UCTextViewCell> create();
    UCTextViewCell();

    // The text in the system font of 14.
    void bindData(const std::string& text);

    std::shared_ptr<ui::TextView> textViewContent;
};

class UCButtonCell : public ui::TableViewCell {
public:
    static std::shared_ptr<UCButtonCell> create();
    UCButtonCell();

    // The text in white over a rounded teal background (dark green while selected); a new binding replaces
    // both backgrounds.
    void bindData(const std::string& text);

    std::shared_ptr<ui::Label> labelName;
};

class UCMonthInfoCell : public ui::TableViewCell {
public:
    static std::shared_ptr<UCMonthInfoCell> create();
    UCMonthInfoCell();

    // "name" and "info" side by side, each as wide as its text on one line; the info starts where the name
    // ends.
    void bindData(const fnd::Value& dic);

    std::shared_ptr<ui::Label> labelName;
    std::shared_ptr<ui::Label> labelInfo;
};
