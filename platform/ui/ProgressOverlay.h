#pragma once

// ui::ProgressOverlay: the progress box that covers a view while work runs: a dark rounded box in the
// middle with a spinning wheel (or a progress ring, a custom view, or text only) above a label and a
// details label. It takes the touches of the area it covers. Showing and hiding fade over 0.3 s when
// animated; a delayed hide is timed on the main run loop; onHidden runs once it is hidden.

#include "ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ui {

class ActivityIndicator;
class Label;

enum class ProgressOverlayMode { Indeterminate, Determinate, CustomView, Text };

class ProgressOverlay : public View {
public:
    explicit ProgressOverlay(Rect frame = {});
    // An overlay of the view's size, added on top of it (not yet shown).
    static std::shared_ptr<ProgressOverlay> create(View& host);
    ~ProgressOverlay() override;

    ProgressOverlayMode mode() const { return m_mode; }
    void setMode(ProgressOverlayMode mode);
    const std::string& labelText() const;
    void setLabelText(std::string text);
    const std::string& detailsLabelText() const;
    void setDetailsLabelText(std::string text);
    const std::shared_ptr<View>& customView() const { return m_customView; }
    void setCustomView(std::shared_ptr<View> view);
    double progress() const { return m_progress; }
    void setProgress(double p);
    bool removeFromSuperViewOnHide() const { return m_removeOnHide; }
    void setRemoveFromSuperViewOnHide(bool on) { m_removeOnHide = on; }
    // The box's opacity (black), 0.8 unless set.
    double boxOpacity() const { return m_boxOpacity; }
    void setBoxOpacity(double o) { m_boxOpacity = o; }
    // The box's frame in the overlay's coordinates (after layout).
    Rect boxFrame() const { return m_box; }

    void show(bool animated);
    void hide(bool animated);
    void hide(bool animated, double afterDelay);
    bool isShowing() const { return m_showing; }

    std::function<void()> onHidden;

    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, Rect rect) override;

private:
    void done();

    ProgressOverlayMode m_mode {ProgressOverlayMode::Indeterminate};
    std::shared_ptr<ActivityIndicator> m_indicator;
    std::shared_ptr<Label> m_label;
    std::shared_ptr<Label> m_details;
    std::shared_ptr<View> m_customView;
    double m_progress {0};
    bool m_removeOnHide {false};
    double m_boxOpacity {0.8};
    bool m_showing {false};
    Rect m_box;
};

} // namespace ui
