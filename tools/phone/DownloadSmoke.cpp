#include "DownloadSmoke.h"

#include "downloads/DownList.h"
#include "model/TrackInfo.h"
#include "network/CMDDelegate.h"
#include "network/CMDHelper.h"
#include "network/CMDs.h"

#include "foundation/Files.h"
#include "foundation/RunLoop.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

class Answer : public CMDDelegate {
public:
    void CMDCallback(CMDHelper*, const fnd::Value& data, const std::string&) override
    {
        reply = data;
        answered = true;
    }
    fnd::Value reply;
    bool answered {false};
};

// Turns the main loop until done() holds or the time is up (on the loop's clock).
bool turnUntil(const std::function<bool()>& done, double seconds)
{
    auto& loop = fnd::RunLoop::main();
    const double deadline = loop.now() + seconds;
    while (!done() && loop.now() < deadline)
        if (!loop.runUntil(deadline))
            break;
    return done();
}

// The items of one node of the category tree (its sub-categories, type 1, then its rings, type 2).
fnd::Value topList(std::int32_t node)
{
    auto answer = std::make_shared<Answer>();
    auto helper = CMDs::CMD_get_toplist(answer, 1, 2, node, 0, 20, std::nullopt, false);
    turnUntil([&] { return answer->answered; }, 60);
    helper->cancelConnect();
    return answer->reply["code"].intValue() == 1 ? answer->reply["data"]["list"] : fnd::Value();
}

// The first ring under the first category, going down through first sub-categories.
std::shared_ptr<TrackInfo> firstRing(const fnd::Value& categories, std::string& categoryName)
{
    if (categories.size() == 0)
        return nullptr;
    fnd::Value node = categories[0];
    categoryName = node["name"].stringValue();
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
    list->doAddDownItem(track);
    turnUntil([&] { return track->downloadStatus() == 4 || track->downloadStatus() == 6; }, 120);

    const std::string file = DownList::getTrackPath(*track);
    const auto size = fnd::files::fileSize(file);
    const bool ok = track->downloadStatus() == 4 && size && *size > 0;
    std::printf("  %s: %s (category %s, ring %d %s; file %s -> %s, %s bytes, status %d)\n", step,
        ok ? "ok" : "FAILED", category.c_str(), track->trkID(), track->trkName().value_or("").c_str(),
        file.c_str(), fnd::files::resolve(file).c_str(), size ? std::to_string(*size).c_str() : "no",
        track->downloadStatus());
    std::fflush(stdout);
    return ok;
}
