#pragma once

// The downloads' test bench: the stand-in service on loopback (through nettest::ServiceFixture), a listener
// that records what the download list tells it, and a scripted server for the responses the service cannot
// give (no length, an absurd length, exact sizes).

#include "app/network/ServiceFixture.h"
#include "downloads/DownList.h"

#include "support/TestServer.h"

#include "foundation/ThreadSafety.h"
#include "foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TrackInfo;

namespace downtest {

// What one listener of the download list heard, in order.
class ListListener : public DownListDelegate {
public:
    struct Heard {
        std::shared_ptr<TrackInfo> track;
        std::int32_t status {0};
        float progress {0};
    };
    void downList_stateChange(DownList* list, const std::shared_ptr<TrackInfo>& track) override;
    void downList_addDownTrack(DownList* list, const std::shared_ptr<TrackInfo>& track) override;

    std::vector<std::int32_t> statuses() const;
    // The statuses with repeats of the same status folded (progress reports repeat 3).
    std::vector<std::int32_t> statusSteps() const;

    std::vector<Heard> heard;
    std::vector<std::shared_ptr<TrackInfo>> added;
    std::function<void(const std::shared_ptr<TrackInfo>&)> onChange;
};

// A downloader's calls as recorded ("stared", "data 1/2", ...) with each run of data reports folded into one
// "data".
std::vector<std::string> foldedSteps(const std::vector<std::string>& calls);

// A loopback server (support::TestServer) that answers every GET with the reply set last.
class ScriptedServer {
public:
    enum class Length { Exact, Chunked, AnnounceMore };
    struct Reply {
        int status {200};
        std::string contentType {"application/octet-stream"};
        std::string body;
        Length length {Length::Exact};
        std::int64_t announced {0}; // AnnounceMore: the Content-Length sent before the body is cut off
    };

    ScriptedServer();
    void setReply(const Reply& reply);
    std::string baseAddress() const { return m_server.baseAddress(); }
    // A header of the last request (any letter case).
    std::optional<std::string> lastHeader(const std::string& name) const;
    int requests() const { return m_server.requests(); }

private:
    support::TestServer m_server;
    fnd::Guarded<support::TestReply> m_reply;
};

class DownloadFixture : public nettest::ServiceFixture {
protected:
    // A ring of the catalogue under a name of the test's choosing.
    static std::shared_ptr<TrackInfo> ring(std::int32_t id, const std::string& name);
    // The bytes the service serves as the ring's file.
    std::string served(std::int32_t id);
    // Spins until the track's status is 4 or 6; the status then.
    std::int32_t waitForEnd(const std::shared_ptr<TrackInfo>& track);
    // The data folder's file names (phone path of the folder: Global::getDocumentFile()).
    std::vector<std::string> dataFolderFiles() const;
    std::optional<std::string> fileText(const std::string& phonePath) const;
    // The actions of the "铃声下载" analytics events, in order.
    std::vector<std::string> downloadEvents() const;
    // Points the service address at another server (the signed addresses follow it).
    void useServiceAddress(const std::string& address);

    std::shared_ptr<DownList> list() { return DownList::instance(); }
    std::shared_ptr<ListListener> listener {std::make_shared<ListListener>()};
};

} // namespace downtest
