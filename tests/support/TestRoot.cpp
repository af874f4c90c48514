/*
 * Opens a device root in a temporary folder for one test, closes it afterwards, and wraps both in
 * a fixture. DeviceTest builds its TestRoot in SetUp() because a call from the base constructor
 * would miss a derived settingsOverrides().
 */
#include "support/TestRoot.h"

#include "foundation/ResetRegistry.h"

namespace support {

TestRoot::TestRoot(const fnd::Dictionary& overrides)
{
    if (!m_folder.isValid())
        return;
    m_device = dev::DeviceRoot::open(m_folder.file("device"), overrides);
    if (!m_device)
        ADD_FAILURE() << "cannot open a device root in " << m_folder.path();
}

TestRoot::~TestRoot()
{
    // The shared instances go while the root is open: putting one back may still write into it.
    fnd::resetSharedInstances();
    m_device.reset();
    dev::DeviceRoot::close();
}

void TestRoot::reopen()
{
    if (!m_device)
        return;
    // Copied, because the root it comes from is let go before the folder is opened again.
    const std::string folder = m_device->root();
    m_device.reset();
    dev::DeviceRoot::close();
    m_device = dev::DeviceRoot::open(folder);
    if (!m_device)
        ADD_FAILURE() << "cannot reopen the device root " << folder;
}

void DeviceTest::SetUp()
{
    m_root = std::make_unique<TestRoot>(settingsOverrides());
    // A failure here skips the test body, but TearDown() still runs.
    ASSERT_TRUE(m_root->isOpen());
}

void DeviceTest::TearDown()
{
    m_root.reset();
}

void DeviceTest::advance(double seconds)
{
    fnd::RunLoop::main().advance(seconds);
}

bool DeviceTest::spinUntil(const std::function<bool()>& condition, double seconds)
{
    return fnd::RunLoop::main().spinUntil(condition, seconds);
}

} // namespace support
