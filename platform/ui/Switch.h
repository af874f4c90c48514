#pragma once

// ui::Switch: an on/off control, 94 by 27 points. A tap flips it and sends value-changed.

#include "ui/Control.h"

namespace ui {

class Switch : public Control {
public:
    Switch();
    explicit Switch(Rect frame);
    static std::shared_ptr<Switch> create(Rect frame = {}) { return std::make_shared<Switch>(frame); }

    bool isOn() const { return m_on; }
    // Setting it in code sends nothing.
    void setOn(bool on, bool animated = false);

    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& context, Rect rect) override;

protected:
    void didTap() override;

private:
    bool m_on {false};
};

} // namespace ui
