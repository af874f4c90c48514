/*
 * Gathers what a download test observes and controls: the listener stores the list's callbacks in
 * arrival order, the scripted server hands out one replaceable reply, and the fixture reads back
 * files, statuses and analytics. A test usually sets a reply, points the service address at that
 * server, starts a download, waits for its end and then compares the recorded steps. The reply is
 * shared between the test thread and the server's handler, so both reach it through its guard.
 */
#include "app/downloads/DownloadFixture.h"

#include "model/Global.h"
#include "model/TrackInfo.h"

#include "device/Recorders.h"
#include "foundation/Files.h"
#include "foundation/Settings.h"

#include <algorithm>

namespace downtest {

void ListListener::downList_stateChange(DownList*, const std::shared_ptr<TrackInfo>& track)
{
    // The status and progress are copied at the moment of the call because the track keeps
    // changing afterwards. A null track is recorded as status -1 and progress 0. The entry goes in
    // before onChange runs, so that callback already finds it in heard.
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
    // Just neighbours are folded: 2, 3, 3, 4, 3 gives 2, 3, 4, 3.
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
        // The trailing space in the prefix matters, as a step merely beginning with "data" keeps
        // its own name. "data 1/2", "data 2/2" become one "data"; other repeated neighbours fold
        // too.
        const std::string step = call.starts_with("data ") ? "data" : call;
        if (folded.empty() || folded.back() != step)
            folded.push_back(step);
    }
    return folded;
}

ScriptedServer::ScriptedServer()
{
    m_server.get(".*", [this](const support::TestRequest&) { return m_reply.copy(); });
}

void ScriptedServer::setReply(const Reply& reply)
{
    auto answer = support::TestReply::text(reply.body, reply.status, reply.contentType);
    if (reply.length == Length::Chunked)
        answer.framing = support::TestReply::Framing::Chunked;
    if (reply.length == Length::AnnounceMore)
        answer.announcedLength = static_cast<std::uint64_t>(reply.announced);
    // The answer is built before the lock is taken, so a request gets either the old reply or the
    // new one whole.
    m_reply.withLocked([&](support::TestReply& kept) { kept = std::move(answer); });
}

std::optional<std::string> ScriptedServer::lastHeader(const std::string& name) const
{
    const auto last = m_server.last();
    return last ? last->header(name) : std::nullopt;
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
    // EXPECT does not end the function, so a missing path must not be dereferenced; the caller
    // then gets an empty string.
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
    // ASSERT returns from this helper alone; the calling test carries on after a failure.
    ASSERT_TRUE(fnd::Settings::shared().set("ServiceAddress", address));
}

} // namespace downtest
