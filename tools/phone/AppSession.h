#pragma once

// AppSession: the application itself, started through its delegate on the current device root and run in
// real time on the main loop (network included), with the handles the runner gives a person or a script:
// a finger, the keyboard, leaving and returning, a push payload, an address-book change, the visible texts
// and a screenshot. Ending the session terminates the application with its saves.

#include "foundation/Value.h"
#include "ui/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class iPhoneFrameAppDelegate;

namespace ui {
class View;
}

class AppSession {
public:
    struct Text {
        std::string text;
        ui::Rect frame; // on the screen
    };

    AppSession();
    ~AppSession();

    // Launches the application (didFinishLaunching, didBecomeActive) and runs the loop once.
    void start(const fnd::Dictionary& launchOptions = {});
    // Runs the main loop for that many seconds of real time.
    void run(double seconds);
    // Runs until the condition holds or the time is up; true when it held.
    bool runUntil(const std::function<bool()>& condition, double seconds);

    // The life cycle as the system drives it.
    void background();
    void foreground();
    bool isInBackground() const;
    // Terminates with every save (once).
    void terminate();

    void deliverPush(const fnd::Value& payload);
    void addressBookChanged();

    // Every view on screen that shows text as its own (a label, a button's title), front window first,
    // and within a window back to front.
    std::vector<Text> visibleTexts() const;
    // The frontmost on-screen view whose own text is text; null when none.
    ui::View* frontmostViewShowing(std::string_view text) const;
    bool writeScreenshot(const std::string& path) const;

    const std::shared_ptr<iPhoneFrameAppDelegate>& delegate() const { return m_delegate; }

private:
    std::shared_ptr<iPhoneFrameAppDelegate> m_delegate;
    bool m_terminated {false};
};
