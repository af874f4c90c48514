#pragma once

// ui::ActivityIndicator: the spinning wheel (white large, white or grey). It hides itself while stopped
// unless told not to; it does not move in the drawings (a still frame of the wheel).

#include "ui/View.h"

namespace ui {

enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

class ActivityIndicator : public View {
public:
    explicit ActivityIndicator(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);
    static std::shared_ptr<ActivityIndicator> create(
        ActivityIndicatorStyle style = ActivityIndicatorStyle::White)
    {
        return std::make_shared<ActivityIndicator>(style);
    }

    ActivityIndicatorStyle style() const { return m_style; }
    void setStyle(ActivityIndicatorStyle style);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool on);

    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& context, Rect rect) override;

private:
    ActivityIndicatorStyle m_style;
    bool m_animating {false};
    bool m_hidesWhenStopped {true};
};

} // namespace ui
