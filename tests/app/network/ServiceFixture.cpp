/*
 * Gives a test a running catalogue service and a device root whose settings point at it, with
 * helpers to wait for replies, switch the network and look at files and the toast. The service
 * outlasts the device root on both sides: it is started before it and stopped after it.
 */
#include "app/network/ServiceFixture.h"

#include "common/Notices.h"
#include "model/Global.h"

#include "device/DeviceRoot.h"
#include "device/Reachability.h"
#include "foundation/Files.h"
#include "foundation/RunLoop.h"
#include "foundation/URLConnection.h"
#include "ui/Label.h"
#include "ui/View.h"

#include <httplib.h>

namespace nettest {

void ServiceFixture::SetUp()
{
    // Started first because settingsOverrides takes the address, application id and key from the
    // running service.
    service = std::make_unique<catsvc::CatalogueService>();
    std::string error;
    ASSERT_TRUE(service->start(&error)) << error;
    support::DeviceTest::SetUp();
    env().setWallTime(1300000000.123);
}

void ServiceFixture::TearDown()
{
    m_watcher.reset();
    support::DeviceTest::TearDown();
    if (service)
        service->stop();
}

fnd::Dictionary ServiceFixture::settingsOverrides() const
{
    return {{"ServiceAddress", service->baseAddress()}, {"ApplicationID", service->appId()},
        {"RequestHashKey", service->hashKey()}};
}

bool ServiceFixture::waitForReplies(std::size_t n)
{
    return spinUntil([&] { return recorder->replies.size() >= n; });
}

void ServiceFixture::setOnline(bool online)
{
    // The watcher is made on the first call and kept until TearDown, so later calls just change
    // the status.
    if (!m_watcher) {
        m_watcher = std::make_unique<setUtil>();
        // A target keeps the watcher from raising its alert.
        m_watcher->setTarget(recorder, [] {});
        m_watcher->checkNetWork();
    }
    dev::Reachability::setDeviceStatus(
        online ? dev::Reachability::ReachableViaWiFi : dev::Reachability::NotReachable);
    // Lets a queued status change be delivered before the watcher's view of it is checked.
    fnd::RunLoop::main().runUntilIdle();
    ASSERT_EQ(setUtil::canConnectNet(), online);
}

std::string ServiceFixture::cacheFile(const std::string& md5) const
{
    return dev::DeviceRoot::current().cachesPath() + "/MirdalSetupF_Caches/Cache/" + md5 + ".json";
}

std::optional<std::string> ServiceFixture::readFile(const std::string& path) const
{
    return fnd::files::readText(path);
}

void ServiceFixture::writeFile(const std::string& path, const std::string& bytes) const
{
    // The folder is the part before the last slash, so the path must contain one.
    ASSERT_TRUE(fnd::files::createDirectories(path.substr(0, path.rfind('/'))));
    ASSERT_TRUE(fnd::files::write(path, bytes));
}

std::string ServiceFixture::fetch(const std::string& signedAddress) const
{
    httplib::Client client("127.0.0.1", service->port());
    // Drops the base address and keeps the path and query; the address must start with this
    // service's own base.
    const auto target = signedAddress.substr(service->baseAddress().size());
    auto result = client.Get(target);
    EXPECT_TRUE(result) << "no answer";
    return result ? result->body : std::string();
}

bool ServiceFixture::toastShowing() const
{
    const auto toast = Notices::loadingToast();
    return toast && !toast->isHidden();
}

std::string ServiceFixture::toastText() const
{
    const auto label = Notices::loadingLabel();
    return label && toastShowing() ? label->text() : std::string();
}

void ServiceFixture::settleRequests()
{
    auto& loop = fnd::RunLoop::main();
    // Gives up quietly after 10.0: the result is not looked at, so the test does not fail here.
    loop.spinUntil(
        [&] {
            loop.runUntilIdle(); // answers already in deliver now, and may start the next request
            return fnd::URLConnection::runningOnThisThread() == 0;
        },
        10.0);
}

} // namespace nettest
