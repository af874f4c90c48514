#pragma once

// FeedController: the feedback page ("意见反馈"). The user writes a text of 1 to 140 UTF-16 units without
// the characters ^ , & % " ? and sends it to the service ("feedback"); line breaks travel as spaces. A good
// reply thanks the user and closes the page a second later; any other answer leaves the text for another
// try. The back button pops the page (popBack).

#include "shell/PageBase.h"

#include "ui/TextView.h"

#include <memory>
#include <string>

namespace ui {
class Button;
class Label;
} // namespace ui

class CMDHelper;

class FeedController : public PageBase, public ui::TextViewDelegate {
public:
    static constexpr std::size_t kMaxLength = 140;

    std::shared_ptr<ui::View> buildInterface() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewClick();
    void bgClick(ui::Control* sender);
    void textViewDidChange(ui::TextView& textView) override;
    void doSubmit(ui::Control* sender);
    void CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd) override;
    void delayGoBack();

    // The alert text for a feedback text the page refuses, none for one it sends (already trimmed).
    static std::optional<std::string> refusal(const std::string& text);

    std::shared_ptr<ui::TextView> txtContent;
    std::shared_ptr<ui::Button> btnSubmit;
    std::shared_ptr<ui::Label> lblPlaceHold;
    // The running "feedback" request, none between sends.
    std::shared_ptr<CMDHelper> feedHelper;
};
