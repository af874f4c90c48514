/*
 * Downloads one ring through the shared download list and judges the result by the track's status
 * and the file on disk. firstRing() goes down the category tree to find a ring, and DownloadWatch
 * then stands in as the downloader's delegate until the step returns, passing its calls on to the
 * list. Status 4 counts as arrived, and both 4 and 6 end the wait.
 */
#include "DownloadSmoke.h"
#include "SmokeCall.h"

#include "downloads/DownList.h"
#include "downloads/DownUtil.h"
#include "downloads/DownUtilDelegate.h"
#include "model/TrackInfo.h"

#include "foundation/Files.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

// The items of one node of the category tree (its sub-categories, type 1, then its rings, type 2).
fnd::Value topList(std::int32_t node)
{
    const auto answer = ask("find a ring of the category list",
        [node](const auto& d) { return CMDs::CMD_get_toplist(d, 1, 2, node, 0, 20, std::nullopt, false); });
    return answer.reply["code"].intValue() == 1 ? answer.reply["data"]["list"] : fnd::Value();
}

// The first ring under the first category, going down through first sub-categories.
std::shared_ptr<TrackInfo> firstRing(const fnd::Value& categories, std::string& categoryName)
{
    // With no categories the name is left as it was; otherwise it is set before the search, so the
    // caller can name the category even when no ring turns up.
    if (categories.size() == 0)
        return nullptr;
    fnd::Value node = categories[0];
    categoryName = node["name"].stringValue();
    // A ring anywhere in the list is taken before going deeper; without one, the first item
    // becomes the next node. The limit of four lists also ends the search in a tree that leads
    // back to itself.
    for (int depth = 0; depth < 4; ++depth) {
        const fnd::Value items = topList(node["objid"].intValue());
        for (const auto& track : TrackInfo::getListRingJson(items))
            if (track->type() == 2)
                return track;
        if (items.size() == 0)
            return nullptr;
        node = items[0];
    }
    return nullptr;
}

// Stands between the ring downloader and the download list for the step, to keep the downloader's failure
// message (the list shows it only as a notice).
class DownloadWatch : public DownUtilDelegate {
public:
    explicit DownloadWatch(std::shared_ptr<DownList> list)
        : m_list(std::move(list))
    {
        // This shared_ptr points at the watcher but shares ownership of the list, so releasing it
        // never deletes the watcher, which lives on the stack. It does not keep the watcher alive
        // either, so the destructor must put the list back as the delegate.
        DownUtil::instance().setDelegate(std::shared_ptr<DownUtilDelegate>(m_list, this));
    }
    ~DownloadWatch() override { DownUtil::instance().setDelegate(m_list); }
    DownloadWatch(const DownloadWatch&) = delete;
    DownloadWatch& operator=(const DownloadWatch&) = delete;

    void downUtilDataDownloadStared() override { m_list->downUtilDataDownloadStared(); }
    void downUtilDataDownloadPause() override { m_list->downUtilDataDownloadPause(); }
    void downUtilDataDownloadFinished(const std::optional<std::string>& none) override
    {
        m_list->downUtilDataDownloadFinished(none);
    }
    void downUtilDataDownloadFailed(const std::string& text) override
    {
        message = text;
        m_list->downUtilDataDownloadFailed(text);
    }
    void downUtilDataReceiveingData(float received, float total) override
    {
        // Tells runDownloadSmokeStep() that the service has answered, which makes the waiting
        // notice needless.
        heard = true;
        m_list->downUtilDataReceiveingData(received, total);
    }

    std::string message;
    bool heard {false};

private:
    std::shared_ptr<DownList> m_list;
};

} // namespace

bool runDownloadSmokeStep(const std::optional<fnd::Value>& categoriesReply)
{
    const char* step = "download a ring of the category list";
    if (!categoriesReply) {
        std::printf("  %s: FAILED (no category list)\n", step);
        return false;
    }
    std::string category;
    const auto track = firstRing((*categoriesReply)["data"]["list"], category);
    if (!track) {
        std::printf("  %s: FAILED (no ring under the category %s)\n", step, category.c_str());
        return false;
    }

    auto list = DownList::instance();
    // In place before the track is added, so that a failure reported at once is caught too.
    DownloadWatch watch(list);
    list->doAddDownItem(track);
    const auto ended = [&] { return track->downloadStatus() == 4 || track->downloadStatus() == 6; };
    // This first wait only decides whether to print the notice: it ends at the first data, at the
    // end of the download or when kWaitingNotice is up.
    if (!turnUntil([&] { return ended() || watch.heard; }, kWaitingNotice)) {
        std::printf("  %s: waiting for %s (the download gives up after %.0f s without a byte)\n", step,
            serviceAddress().c_str(), DownUtil::kIdleTimeOut);
        std::fflush(stdout);
    }
    // The downloader's own idle time-out ends a silent transfer; this bound only keeps the runner from
    // hanging.
    turnUntil(ended, 10 * DownUtil::kIdleTimeOut);

    const std::string file = DownList::getTrackPath(*track);
    const auto size = fnd::files::fileSize(file);
    // The status alone is not enough: a missing or empty file fails the step even at status 4.
    const bool ok = track->downloadStatus() == 4 && size && *size > 0;
    // Picks the first reason that fits: the downloader's own message, nothing when the download
    // ended without one, or a note that it never ended.
    const std::string why = ok   ? std::string()
        : !watch.message.empty() ? watch.message + "; "
        : ended()                ? std::string()
                                 : "no end of the download; ";
    std::printf("  %s: %s (%scategory %s, ring %d %s; file %s -> %s, %s bytes, status %d)\n", step,
        ok ? "ok" : "FAILED", why.c_str(), category.c_str(), track->trkID(),
        track->trkName().value_or("").c_str(), file.c_str(), fnd::files::resolve(file).c_str(),
        size ? std::to_string(*size).c_str() : "no", track->downloadStatus());
    std::fflush(stdout);
    return ok;
}
