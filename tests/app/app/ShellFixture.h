#pragma once

// The application as it starts on the phone, for tests: a fresh device root on the virtual clock against a
// stand-in service on loopback, fixed text metrics, and the application launched through its delegate.
// relaunch() ends the run with its saves and starts a new one on the same root, as a new process would.

#include "app/AddressBookLink.h"
#include "app/MainInterface.h"
#include "app/RootViewController.h"
#include "app/UncaughtExceptionHandler.h"
#include "app/iPhoneFrameAppDelegate.h"
#include "app/network/ServiceFixture.h"
#include "common/Notices.h"
#include "common/RootHooks.h"
#include "dialogs/BYDialog.h"
#include "downloads/DownList.h"
#include "downloads/DownUtils.h"
#include "model/Global.h"
#include "model/LocalRecordManager.h"
#include "network/MsgList.h"

#include "foundation/NotificationCenter.h"
#include "foundation/ResetRegistry.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "ui/Application.h"
#include "ui/FontMetrics.h"
#include "ui/TestDriver.h"

#include <memory>

namespace shelltest {

class ShellTest : public nettest::ServiceFixture {
protected:
    void SetUp() override
    {
        nettest::ServiceFixture::SetUp();
        metrics = std::make_shared<ui::FixedFontMetrics>();
        ui::FontMetrics::setCurrent(metrics);
    }
    void TearDown() override
    {
        settleRequests();
        delegate.reset();
        UncaughtExceptionHandler::restoreDefaultHandlers();
        nettest::ServiceFixture::TearDown();
    }

    // What a new process starts without: every shared instance as it first was (the test's text metrics
    // stay).
    void forgetProcess()
    {
        fnd::resetSharedInstances();
        ui::FontMetrics::setCurrent(metrics);
    }

    void launch(const fnd::Dictionary& options = {})
    {
        delegate = UIApplicationMain(options);
        fnd::RunLoop::main().runUntilIdle();
    }
    // The run ends as closing the window ends it, and the next one starts on the same root.
    void relaunch()
    {
        ui::Application::shared().enterBackground();
        ui::Application::shared().terminate();
        endRun();
        launch();
    }
    // The process ends (after the requests on their way came in) and the root is opened again.
    void endRun()
    {
        settleRequests();
        delegate.reset();
        forgetProcess();
        fnd::UserDefaults::standard().synchronize();
        root().reopen();
    }
    RootViewController& rootPage() { return *delegate->viewController(); }
    // Spins (virtual time frozen) until the service has seen that many requests of the service name.
    bool waitForHits(const std::string& name, int count)
    {
        return spinUntil([&] { return service->hits(name) >= count; });
    }

    std::shared_ptr<ui::FixedFontMetrics> metrics;
    std::shared_ptr<iPhoneFrameAppDelegate> delegate;
    ui::TestDriver driver;
};

} // namespace shelltest
