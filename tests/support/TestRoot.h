#pragma once

// A fresh device root for one test: the test environment (support::TestEnvironment: the main run loop and
// the wall clock on a virtual clock, every shared instance reset), and a temporary folder seeded from the
// template and opened as dev::DeviceRoot::current() (which binds settings, user defaults and keychain to
// it). Everything is undone afterwards, the shared instances first while the root is still open, so that
// tests stay independent and can run in parallel processes.

#include "support/TemporaryFolder.h"
#include "support/TestEnvironment.h"

#include "device/DeviceRoot.h"
#include "foundation/RunLoop.h"
#include "foundation/Value.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace support {

class TestRoot {
public:
    // overrides are stored in the new root's settings before it is laid out (e.g. "SystemApplication").
    explicit TestRoot(const fnd::Dictionary& overrides = {});
    ~TestRoot();
    TestRoot(const TestRoot&) = delete;
    TestRoot& operator=(const TestRoot&) = delete;

    // False when the root could not be made (the constructor has then recorded a test failure).
    bool isOpen() const { return m_device != nullptr; }
    // Host folder of the root.
    const std::string& path() const { return m_folder.path(); }
    dev::DeviceRoot& device() const { return *m_device; }
    TestEnvironment& environment() { return m_env; }
    fnd::VirtualClock& clock() const { return m_env.clock(); }
    // Host path of a phone path inside this root.
    std::string hostPath(std::string_view phonePath) const { return m_device->hostPath(phonePath); }
    // Closes and opens the same folder again, as a restart of the application would (unsaved user
    // defaults are lost; the clock and run loop stay).
    void reopen();

private:
    TestEnvironment m_env;
    TemporaryFolder m_folder {"rt-root"};
    std::shared_ptr<dev::DeviceRoot> m_device;
};

// Fixture: a TestRoot per test. Override settingsOverrides() to change the profile before the layout.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual fnd::Dictionary settingsOverrides() const { return {}; }

    TestRoot& root() { return *m_root; }
    TestEnvironment& env() { return m_root->environment(); }
    fnd::VirtualClock& clock() { return m_root->clock(); }
    // Advances the virtual clock of the main run loop, running what falls due.
    void advance(double seconds);
    // Turns the main loop (virtual time frozen) until the condition holds; false after `seconds` of real
    // time.
    bool spinUntil(const std::function<bool()>& condition, double seconds = 20);

private:
    std::unique_ptr<TestRoot> m_root;
};

} // namespace support
