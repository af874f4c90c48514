#pragma once

// MainInterface: what the application's main interface file holds: the delegate, the window (the screen's
// 320 by 480) and the root page, connected. UIApplicationMain makes them, hands the delegate to the
// application object and launches it; the runner and tests then drive the run loop and the life cycle.

#include "foundation/Value.h"

#include <memory>

class iPhoneFrameAppDelegate;

class MainInterface {
public:
    static std::shared_ptr<iPhoneFrameAppDelegate> build();
};

// The process entry's work: builds the main interface and launches the application (didFinishLaunching,
// then didBecomeActive). Returns the delegate, which the caller keeps for the run.
std::shared_ptr<iPhoneFrameAppDelegate> UIApplicationMain(const fnd::Dictionary& launchOptions = {});
