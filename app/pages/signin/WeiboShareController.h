#pragma once

// WeiboShareController: a text of at most 140 counted characters posted as a microblog status. The return
// key posts (it never enters a line feed); without a bound account the page offers the binding first and
// posts once it succeeded. Its caller hears back 0.5 s after the page is left.

#include "shell/IRootPage.h"
#include "shell/PageBase.h"

#include "ui/TextView.h"

#include <memory>
#include <string>

namespace ui {
class Label;
}

class WeiboShareController : public PageBase, public ui::TextViewDelegate {
public:
    using Target = IRootPage::Target;
    using Action = IRootPage::Action;

    void bindData(Target target, Action action, const std::string& content);

    std::shared_ptr<ui::View> buildInterface() override;
    void viewDidAppear(bool animated) override;
    void popBack(ui::Control* sender) override;

    void txtContentChanged();
    void textViewDidChange(ui::TextView& textView) override;
    bool shouldChangeTextInRange(
        ui::TextView& textView, ui::Range range, std::string_view replacement) override;
    void normAlertView(NormAlertView* alertView, const std::string& title, int tag) override;
    void onAuthoSuccess(const fnd::Value& result);
    void postStatusDidSucceed(bool failed);

    const std::shared_ptr<ui::TextView>& textView() const { return txtContent; }
    const std::shared_ptr<ui::Label>& numberLabel() const { return lblNumber; }
    int remaining() const;

private:
    void post();

    std::shared_ptr<ui::TextView> txtContent;
    std::shared_ptr<ui::Label> lblNumber;
    std::string _content;
    std::shared_ptr<void> _target;
    Action _action;
};
