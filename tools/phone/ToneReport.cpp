/*
 * Prints the default tones and fetches one ring of the service onto the device for the tone
 * commands. A ring id goes from text to a number, then to a service reply that fills a TrackInfo,
 * whose file is looked up on disk and, if absent, queued on the shared download list. The caller
 * gets that TrackInfo only once its file is there.
 */
#include "ToneReport.h"
#include "SmokeCall.h"

#include "downloads/DownList.h"
#include "model/TrackInfo.h"
#include "ringtones/RingtoneRecord.h"
#include "ringtones/RingtonesManager.h"

#include "foundation/Files.h"

#include <charconv>
#include <cstdio>

namespace {

void printDefault(const char* what, const RingtoneRecord& record)
{
    const auto path = record.ringtonePath();
    std::printf("  %s: %s [%s] %s\n", what, record.displayName().c_str(), record.identifyName().c_str(),
        path ? path->c_str() : "(no file)");
}

} // namespace

void printToneDefaults()
{
    printDefault("default ringtone", *RingtonesManager::defaultRingtone());
    printDefault("default SMS tone", *RingtonesManager::defaultRingtoneOnMsg());
    std::fflush(stdout);
}

std::shared_ptr<TrackInfo> ringOnDevice(std::int32_t ringID)
{
    const SmokeAnswer answer = ask("ring " + std::to_string(ringID),
        [ringID](const auto& d) { return CMDs::CMD_get_ringinfo(d, ringID, false, true); });
    if (answer.reply.isNull() || answer.reply["code"].intValue() != 1) {
        std::printf("  ring %d: FAILED (%s)\n", ringID, whyFailed(answer).c_str());
        return nullptr;
    }
    auto track = std::make_shared<TrackInfo>();
    track->initRingJson(answer.reply["data"]);
    std::printf("  ring %d: %s\n", track->trkID(), track->trkName().value_or("").c_str());

    const std::string file = DownList::getTrackPath(*track);
    if (DownList::isDownload(*track)) {
        std::printf("  download: already on the device (%s)\n", file.c_str());
        return track;
    }
    DownList::instance()->doAddDownItem(track);
    // The download list works on this same track object, so its status shows the progress. Both 4
    // and 6 end the wait, but only 4 can count as success; a wait that ends with neither is
    // reported as failed.
    turnUntil([&] { return track->downloadStatus() == 4 || track->downloadStatus() == 6; }, 120);
    const auto size = fnd::files::fileSize(file);
    const bool ok = track->downloadStatus() == 4 && size && *size > 0;
    std::printf("  download: %s (%s, %s bytes, status %d)\n", ok ? "ok" : "FAILED", file.c_str(),
        size ? std::to_string(*size).c_str() : "no", track->downloadStatus());
    std::fflush(stdout);
    return ok ? track : nullptr;
}

bool parseRingID(const std::string& word, std::int32_t& ringID)
{
    const char* end = word.data() + word.size();
    const auto [at, error] = std::from_chars(word.data(), end, ringID);
    // from_chars accepts a minus sign and stops at the first non-digit, hence the extra checks:
    // "12a" stops at the a and is refused, though ringID then already holds 12.
    return !word.empty() && word[0] != '-' && error == std::errc() && at == end;
}
