// remove-ring: takes a tone this application installed out of the system ringtone library again; a default
// that named it goes back to the system's own.

#include "RunnerCommand.h"
#include "ToneReport.h"

#include "ringtones/RingtonesManager.h"

#include <cstdio>

namespace {

// Returns 2 for wrong words and 1 only when the tone was listed before and still is afterwards. A
// tone that was never installed gives 0.
int runRemoveRing(RunnerContext& context)
{
    std::int32_t ringID = 0;
    // The empty check has to come first, since args[0] is read in the last part.
    if (context.args.empty() || context.args.size() > 2 || !parseRingID(context.args[0], ringID)) {
        std::fputs("phone: usage: remove-ring RINGID [RECORDID]\n", stderr);
        return 2;
    }
    const std::optional<std::string> recordID
        = context.args.size() == 2 ? std::optional(context.args[1]) : std::nullopt;
    const auto name = RingtonesManager::newRingFileName(ringID, recordID);
    if (!name) {
        std::fprintf(stderr, "phone: a record id is digits only (got %s)\n", recordID->c_str());
        return 2;
    }
    std::printf("remove-ring %s:\n", name->c_str());
    // Asked before the removal, because afterwards a removed tone and one that was never there
    // look the same. The removal is run in both cases.
    const bool listed = RingtonesManager::isRingtone(*name);
    RingtonesManager::removeRingtoneOnTrkID(ringID, recordID, 1);
    std::printf("  %s\n",
        listed ? (RingtonesManager::isRingtone(*name) ? "still listed: FAILED" : "removed")
               : "was not installed");
    printToneDefaults();
    return listed && RingtonesManager::isRingtone(*name) ? 1 : 0;
}

} // namespace

RT_RUNNER_COMMAND("remove-ring", "remove-ring RINGID [RECORDID]",
    "    removes a tone this application installed; a default that named it goes back to the system's own\n",
    runRemoveRing);
