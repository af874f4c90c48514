#pragma once

// ui::AlertView: the platform's own alert (title, message, buttons) in a window of its own at alert level.
// Tapping one of its buttons tells the delegate the button's index, then dismisses the alert. A shown
// alert keeps itself alive until it is dismissed, and every alert shown is kept in a history that tests
// read (title, message, button titles).

#include "ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class AlertView;
class Button;
class Label;
class Window;

// Every operation is optional.
class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(AlertView&, int /*buttonIndex*/) { }
    virtual void willPresentAlertView(AlertView&) { }
    virtual void didPresentAlertView(AlertView&) { }
    virtual void willDismissWithButtonIndex(AlertView&, int /*buttonIndex*/) { }
    virtual void didDismissWithButtonIndex(AlertView&, int /*buttonIndex*/) { }
};

class AlertView : public View {
public:
    // The cancel button, when it has a title, is button 0; the other buttons follow in order.
    AlertView(std::string title, std::string message, std::shared_ptr<AlertViewDelegate> delegate,
        std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});
    static std::shared_ptr<AlertView> create(std::string title, std::string message,
        std::shared_ptr<AlertViewDelegate> delegate, std::string cancelButtonTitle,
        std::vector<std::string> otherButtonTitles = {});
    ~AlertView() override;

    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    const std::string& message() const { return m_message; }
    void setMessage(std::string message) { m_message = std::move(message); }
    std::shared_ptr<AlertViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<AlertViewDelegate>& d) { m_delegate = d; }

    int addButtonWithTitle(std::string title);
    int numberOfButtons() const { return static_cast<int>(m_buttonTitles.size()); }
    std::string buttonTitleAtIndex(int index) const;
    const std::vector<std::string>& buttonTitles() const { return m_buttonTitles; }
    int cancelButtonIndex() const { return m_cancelIndex; }
    void setCancelButtonIndex(int index) { m_cancelIndex = index; }
    int firstOtherButtonIndex() const;

    void show();
    // Dismisses without telling the delegate of a click (it hears will/did dismiss).
    void dismissWithClickedButtonIndex(int index, bool animated);
    bool isVisible() const { return m_visible; }
    // The on-screen button of that index while shown (for the test driver), else null.
    Button* buttonAtIndex(int index) const;

    // Every alert shown since the last reset, in order.
    static const std::vector<std::shared_ptr<AlertView>>& history();
    static std::vector<std::shared_ptr<AlertView>> visibleAlerts();
    static void resetForTests();

    void layoutSubviews() override;

private:
    void buildContent();
    void tapped(int index);
    void finishDismiss(int index);

    std::string m_title;
    std::string m_message;
    std::weak_ptr<AlertViewDelegate> m_delegate;
    std::vector<std::string> m_buttonTitles;
    int m_cancelIndex {-1};
    bool m_visible {false};
    bool m_dismissing {false};
    std::shared_ptr<Window> m_window;
    std::weak_ptr<Window> m_previousKey;
    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<Label> m_messageLabel;
    std::vector<std::shared_ptr<Button>> m_buttons;
};

} // namespace ui
