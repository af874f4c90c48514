#include "app/downloads/DownloadFixture.h"

#include "common/Notices.h"
#include "downloads/DownUtil.h"
#include "downloads/DownUtils.h"
#include "model/Global.h"
#include "model/TrackInfo.h"

#include "device/Recorders.h"
#include "foundation/Files.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"

#include <algorithm>
#include <chrono>

namespace downtest {

void ListListener::downList_stateChange(DownList*, const std::shared_ptr<TrackInfo>& track)
{
    heard.push_back({track, track ? track->downloadStatus() : -1, track ? track->downloadProgress() : 0});
    if (onChange)
        onChange(track);
}

void ListListener::downList_addDownTrack(DownList*, const std::shared_ptr<TrackInfo>& track)
{
    added.push_back(track);
}

std::vector<std::int32_t> ListListener::statuses() const
{
    std::vector<std::int32_t> all;
    for (const Heard& h : heard)
        all.push_back(h.status);
    return all;
}

std::vector<std::int32_t> ListListener::statusSteps() const
{
    std::vector<std::int32_t> steps;
    for (const Heard& h : heard)
        if (steps.empty() || steps.back() != h.status)
            steps.push_back(h.status);
    return steps;
}

std::vector<std::string> foldedSteps(const std::vector<std::string>& calls)
{
    std::vector<std::string> folded;
    for (const auto& call : calls) {
        const std::string step = call.starts_with("data ") ? "data" : call;
        if (folded.empty() || folded.back() != step)
            folded.push_back(step);
    }
    return folded;
}

ScriptedServer::ScriptedServer()
{
    m_server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        Reply reply;
        {
            std::lock_guard guard(m_mutex);
            reply = m_reply;
            m_lastHeaders = request.headers;
            ++m_requests;
        }
        response.status = reply.status;
        auto body = std::make_shared<std::string>(reply.body);
        switch (reply.length) {
        case Length::Exact:
            response.set_content(*body, reply.contentType);
            break;
        case Length::Chunked:
            response.set_chunked_content_provider(
                reply.contentType, [body](size_t at, httplib::DataSink& sink) {
                    if (at < body->size())
                        sink.write(body->data() + at, body->size() - at);
                    else
                        sink.done();
                    return true;
                });
            break;
        case Length::AnnounceMore:
            response.set_content_provider(static_cast<size_t>(reply.announced), reply.contentType,
                [body](size_t at, size_t, httplib::DataSink& sink) {
                    if (at >= body->size())
                        return false; // closes before the announced length
                    return sink.write(body->data() + at, body->size() - at);
                });
            break;
        }
    });
    // One request per connection, so that stopping never waits for an idle client.
    m_server.set_keep_alive_max_count(1);
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // stop() before the server runs would leave it listening for good.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_server.is_running() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
}

ScriptedServer::~ScriptedServer()
{
    m_server.stop();
    if (m_thread.joinable())
        m_thread.join();
}

void ScriptedServer::setReply(Reply reply)
{
    std::lock_guard guard(m_mutex);
    m_reply = std::move(reply);
}

std::string ScriptedServer::baseAddress() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::optional<std::string> ScriptedServer::lastHeader(const std::string& name) const
{
    std::lock_guard guard(m_mutex);
    auto found = m_lastHeaders.find(name);
    if (found == m_lastHeaders.end())
        return std::nullopt;
    return found->second;
}

int ScriptedServer::requests() const
{
    std::lock_guard guard(m_mutex);
    return m_requests;
}

void DownloadFixture::SetUp()
{
    nettest::ServiceFixture::SetUp();
    DownList::resetForTests();
    DownUtils::resetForTests();
    Notices::resetForTests();
}

void DownloadFixture::TearDown()
{
    DownList::resetForTests();
    DownUtils::resetForTests();
    Notices::resetForTests();
    nettest::ServiceFixture::TearDown();
}

std::shared_ptr<TrackInfo> DownloadFixture::ring(std::int32_t id, const std::string& name)
{
    auto track = std::make_shared<TrackInfo>();
    track->setTrkID(id);
    track->setTrkName(name);
    return track;
}

std::string DownloadFixture::served(std::int32_t id)
{
    const auto path = service->ringFilePath(id);
    EXPECT_TRUE(path) << "the service has no file for ring " << id;
    const auto bytes = path ? fnd::files::readText(*path) : std::nullopt;
    EXPECT_TRUE(bytes);
    return bytes.value_or("");
}

std::int32_t DownloadFixture::waitForEnd(const std::shared_ptr<TrackInfo>& track)
{
    spinUntil([&] { return track->downloadStatus() == 4 || track->downloadStatus() == 6; });
    return track->downloadStatus();
}

std::vector<std::string> DownloadFixture::dataFolderFiles() const
{
    std::vector<std::string> names;
    const std::string folder = Global::getDocumentFile();
    for (const std::string& name : fnd::files::list(folder))
        if (!fnd::files::isDirectory(folder + "/" + name))
            names.push_back(name);
    return names;
}

std::optional<std::string> DownloadFixture::fileText(const std::string& phonePath) const
{
    return fnd::files::readText(phonePath);
}

std::vector<std::string> DownloadFixture::downloadEvents() const
{
    std::vector<std::string> actions;
    for (const fnd::Value& event : dev::Analytics::shared().events())
        if (event["category"].stringValue() == "铃声下载")
            actions.push_back(event["action"].stringValue());
    return actions;
}

void DownloadFixture::useServiceAddress(const std::string& address)
{
    ASSERT_TRUE(fnd::Settings::shared().set("ServiceAddress", address));
}

} // namespace downtest
