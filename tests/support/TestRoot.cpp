#include "support/TestRoot.h"

#include "foundation/DateFormat.h"
#include "foundation/NotificationCenter.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace support {

namespace {

std::string makeTemporaryFolder()
{
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec)
        base = "/tmp";
    std::string pattern = (base / "rt-root-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return {};
    return pattern;
}

} // namespace

TestRoot::TestRoot(const fnd::Dictionary& overrides)
    : m_path(makeTemporaryFolder())
    , m_clock(std::make_shared<fnd::VirtualClock>())
{
    fnd::RunLoop::main().reset();
    fnd::RunLoop::main().setClock(m_clock);
    fnd::resetWallClockForTesting();
    if (m_path.empty()) {
        ADD_FAILURE() << "cannot make a temporary folder";
        return;
    }
    m_device = dev::DeviceRoot::open(m_path + "/device", overrides);
    if (!m_device)
        ADD_FAILURE() << "cannot open a device root in " << m_path;
}

TestRoot::~TestRoot()
{
    fnd::RunLoop::main().reset();
    fnd::NotificationCenter::defaultCenter().removeAllObservers();
    fnd::resetWallClockForTesting();
    m_device.reset();
    dev::DeviceRoot::close();
    if (!m_path.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
}

void TestRoot::reopen()
{
    if (!m_device)
        return;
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

} // namespace support
