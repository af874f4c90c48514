#pragma once

// A fresh device root for one test: a temporary folder seeded from the template and opened as
// dev::DeviceRoot::current() (which binds settings, user defaults and keychain to it), a VirtualClock on
// the main run loop, and everything undone afterwards so that tests stay independent and can run in
// parallel processes.

#include "device/DeviceRoot.h"
#include "foundation/RunLoop.h"
#include "foundation/Value.h"

#include <gtest/gtest.h>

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
    const std::string& path() const { return m_path; }
    dev::DeviceRoot& device() const { return *m_device; }
    fnd::VirtualClock& clock() const { return *m_clock; }
    // Host path of a phone path inside this root.
    std::string hostPath(std::string_view phonePath) const { return m_device->hostPath(phonePath); }
    // Closes and opens the same folder again, as a restart of the application would (unsaved user
    // defaults are lost; the clock and run loop stay).
    void reopen();

private:
    std::string m_path;
    std::shared_ptr<dev::DeviceRoot> m_device;
    std::shared_ptr<fnd::VirtualClock> m_clock;
};

// Fixture: a TestRoot per test. Override settingsOverrides() to change the profile before the layout.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual fnd::Dictionary settingsOverrides() const { return {}; }

    TestRoot& root() { return *m_root; }
    fnd::VirtualClock& clock() { return m_root->clock(); }
    // Advances the virtual clock of the main run loop, running what falls due.
    void advance(double seconds);

private:
    std::unique_ptr<TestRoot> m_root;
};

} // namespace support
