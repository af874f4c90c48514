#pragma once

// CrbtOrderTabView: the two-button sort tab above a ring list, "最热" (tag 0) and "最新" (tag 1). A tap
// selects the tapped button and tells the delegate its tag and title; selectTabWithIdx selects without
// telling anyone.

#include "ui/View.h"

#include <memory>
#include <string>

namespace ui {
class Button;
class Control;
class ImageView;
} // namespace ui

class CrbtOrderTabViewDelegate {
public:
    virtual ~CrbtOrderTabViewDelegate() = default;
    virtual void Callback_onCrbtOrderTabVieItemClick(int tag, const std::string& tabName) = 0;
};

class CrbtOrderTabView : public ui::View {
public:
    // The view with its background, then the hot button, then the new button.
    static std::shared_ptr<CrbtOrderTabView> initWithFrame(ui::Rect frame);
    explicit CrbtOrderTabView(ui::Rect frame);

    void btnTab_Click(ui::Control* sender);
    // Both buttons unselected, then the one whose tag is idx selected (none for another idx).
    void selectTabWithIdx(int idx);

    const std::shared_ptr<ui::ImageView>& imageViewBg() const { return m_imageViewBg; }
    const std::shared_ptr<ui::Button>& btnOrderHot() const { return m_btnOrderHot; }
    const std::shared_ptr<ui::Button>& btnOrderNew() const { return m_btnOrderNew; }

    std::shared_ptr<CrbtOrderTabViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<CrbtOrderTabViewDelegate>& d) { m_delegate = d; }

private:
    void build();
    std::shared_ptr<ui::Button> makeButton(
        ui::Rect frame, int tag, const char* title, const char* normal, const char* selected);

    std::shared_ptr<ui::ImageView> m_imageViewBg;
    std::shared_ptr<ui::Button> m_btnOrderHot;
    std::shared_ptr<ui::Button> m_btnOrderNew;
    std::weak_ptr<CrbtOrderTabViewDelegate> m_delegate;
};
