#include "DownloadSmoke.h"
#include "SmokeCall.h"

#include "downloads/DownList.h"
#include "model/TrackInfo.h"

#include "foundation/Files.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

// The items of one node of the category tree (its sub-categories, type 1, then its rings, type 2).
fnd::Value topList(std::int32_t node)
{
    const auto answer = ask(
        [node](const auto& d) { return CMDs::CMD_get_toplist(d, 1, 2, node, 0, 20, std::nullopt, false); });
    return answer.reply["code"].intValue() == 1 ? answer.reply["data"]["list"] : fnd::Value();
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
