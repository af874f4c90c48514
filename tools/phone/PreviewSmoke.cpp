/*
 * Checks that a recommended ring can really be played: it follows the recommendations to a ring,
 * plays it through PlayUtil, and judges the result by the progress calls a PlayerCalls listener
 * collected. Both the search and the playing wait by turning the main loop, so the step returns
 * only when it is over. It fails early when there are no recommendations or none leads to a ring.
 */
#include "PreviewSmoke.h"

#include "PlayerCalls.h"
#include "SmokeCall.h"

#include "model/TrackInfo.h"
#include "network/CMDs.h"
#include "player/PlayUtil.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

// Recommendations of type 2 open the category whose id is their "url".
std::shared_ptr<TrackInfo> firstRecommendedRing(const fnd::Value& list)
{
    // A recommendation whose category cannot be fetched, or holds no track of type 2, is passed
    // over and the next is tried; each try costs one service call.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i]["type"].intValue() != 2)
            continue;
        const std::int32_t node = list[i]["url"].intValue();
        const auto answer = ask("find a recommended ring", [node](const auto& d) {
            return CMDs::CMD_get_toplist(d, 1, 2, node, 0, 20, std::nullopt, false);
        });
        if (answer.reply["code"].intValue() != 1)
            continue;
        for (const auto& track : TrackInfo::getListRingJson(answer.reply["data"]["list"]))
            if (track->type() == 2)
                return track;
    }
    return nullptr;
}

} // namespace

bool runPreviewSmokeStep(const std::optional<fnd::Value>& recommendationsReply)
{
    const char* step = "preview the first recommended ring for 2 s";
    if (!recommendationsReply) {
        std::printf("  %s: FAILED (no recommendations)\n", step);
        return false;
    }
    const auto track = firstRecommendedRing((*recommendationsReply)["data"]["list"]);
    if (!track) {
        std::printf("  %s: FAILED (no recommendation leads to a ring)\n", step);
        return false;
    }
    auto calls = std::make_shared<PlayerCalls>();
    PlayUtil::addDelegate(calls, "phone-smoke-preview");
    PlayUtil::play(track);
    // Two seconds of sound, counted from the first progress call (the preview first has to arrive).
    turnUntil([&] { return calls->lastProgress >= 2.0 || calls->finished; }, 30);
    // Stopped whether the two seconds were heard, the ring ended or the 30 s ran out. The listener
    // is still attached, so calls made by stopping are listed too.
    PlayUtil::stop();
    PlayUtil::removeDelegateForMode("phone-smoke-preview");
    // The position must have moved as well: five calls that all say 0.00 fail, while five from
    // 0.00 to 2.05 pass. With no calls both positions are still -1.
    const bool ok = calls->progressCalls >= 5 && calls->lastProgress > calls->firstProgress;
    std::printf("  %s: %s (ring %d %s; %d progress calls, %.2f s to %.2f s of %.2f s)\n", step,
        ok ? "ok" : "FAILED", track->trkID(), track->trkName().value_or("").c_str(), calls->progressCalls,
        calls->firstProgress, calls->lastProgress, calls->duration);
    for (const auto& call : calls->calls)
        std::printf("    %s\n", call.c_str());
    std::fflush(stdout);
    return ok;
}
