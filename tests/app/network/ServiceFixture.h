#pragma once

// A device root whose service address is a fresh stand-in catalogue service on a loopback port, a delegate
// that records what it is told, and the switches the request object reacts to (the network, the clock).

#include "network/CMDDelegate.h"
#include "network/CMDHelper.h"
#include "network/setUtil.h"
#include "support/TestRoot.h"

#include "CatalogueService.h"

#include "foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nettest {

class Recorder : public CMDDelegate {
public:
    struct Reply {
        CMDHelper* helper {nullptr};
        fnd::Value data;
        std::string cmd;
    };
    struct Upload {
        std::string service;
        std::int32_t sent {0};
        std::int32_t total {0};
    };

    void CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd) override
    {
        replies.push_back({helper, data, cmd});
        if (onReply)
            onReply(helper);
    }
    void CMDCallback_upload(const std::string& service, std::int32_t sent, std::int32_t total) override
    {
        uploads.push_back({service, sent, total});
    }

    std::vector<Reply> replies;
    std::vector<Upload> uploads;
    std::function<void(CMDHelper*)> onReply;
};

class ServiceFixture : public support::DeviceTest {
protected:
    void SetUp() override;
    void TearDown() override;
    fnd::Dictionary settingsOverrides() const override;

    // Spins the main loop (virtual time frozen) until the recorder holds n replies; bounded.
    bool waitForReplies(std::size_t n = 1);
    // The device's network goes away (or comes back), as its monitor reports it.
    void setOnline(bool online);
    // Requests still on their way come in, and those their answers start (a statistics point keeps itself
    // until answered, and a request left behind would keep it for ever).
    static void settleRequests();

    // "<Caches>/MirdalSetupF_Caches/Cache/<name>.json"
    std::string cacheFile(const std::string& md5) const;
    std::optional<std::string> readFile(const std::string& path) const;
    void writeFile(const std::string& path, const std::string& bytes) const;
    // The reply body of a signed address, fetched by a plain client.
    std::string fetch(const std::string& signedAddress) const;

    // The shared notice as the user sees it.
    bool toastShowing() const;
    std::string toastText() const;

    std::unique_ptr<catsvc::CatalogueService> service;
    std::shared_ptr<Recorder> recorder {std::make_shared<Recorder>()};

private:
    std::unique_ptr<setUtil> m_watcher;
};

} // namespace nettest
