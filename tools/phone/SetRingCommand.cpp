// set-ring: a ring of the service becomes the phone's default call ringtone or SMS tone, the way the ring
// pages set it: downloaded first when its file is not on the device, installed into the system ringtone
// library, made the default, and the home screen restarted so that the phone takes it up. The defaults are
// printed afterwards with their shown names.

#include "ContactReport.h"
#include "RunnerCommand.h"
#include "ToneReport.h"

#include "downloads/DownList.h"
#include "model/TrackInfo.h"
#include "ringtones/RingtonesManager.h"

#include "device/Recorders.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// What the ring is set as: the word after the ring id, then the target's own words.
struct SetRingTarget {
    std::string_view word;
    int (*apply)(const std::shared_ptr<TrackInfo>& track, const std::vector<std::string>& words);
};

int setAsDefault(const std::shared_ptr<TrackInfo>& track, bool sms)
{
    const std::string file = DownList::getTrackPath(*track);
    const int installed = RingtonesManager::setAsRingtone(
        file, track->trkID(), track->trkRecordID(), track->trkName().value_or(""));
    const auto name = RingtonesManager::newRingFileName(track->trkID(), track->trkRecordID());
    std::printf("  install into the ringtone library: %s (code %d, %s, GUID %s)\n",
        installed == RingtonesManager::kDone ? "ok" : "FAILED", installed,
        name.value_or("no file name").c_str(), RingtonesManager::getDefaultGUID().value_or("none").c_str());
    const int set
        = sms ? RingtonesManager::setDefaultRingtoneOnMsg() : RingtonesManager::setDefaultRingtone();
    std::printf("  make it the default %s: %s (code %d)\n", sms ? "SMS tone" : "call ringtone",
        set == RingtonesManager::kDone ? "ok" : "FAILED", set);
    if (set == RingtonesManager::kDone) {
        dev::HomeScreen::shared().restart();
        std::printf(
            "  restart the home screen: recorded (restart %d)\n", dev::HomeScreen::shared().restartCount());
    }
    printToneDefaults();
    return set == RingtonesManager::kDone ? 0 : 1;
}

int setAsCallRingtone(const std::shared_ptr<TrackInfo>& track, const std::vector<std::string>& words)
{
    if (!words.empty()) {
        std::fprintf(stderr, "phone: set-ring ... call takes no further words (got %s)\n", words[0].c_str());
        return 2;
    }
    return setAsDefault(track, false);
}

int setAsSMSTone(const std::shared_ptr<TrackInfo>& track, const std::vector<std::string>& words)
{
    if (!words.empty()) {
        std::fprintf(stderr, "phone: set-ring ... sms takes no further words (got %s)\n", words[0].c_str());
        return 2;
    }
    return setAsDefault(track, true);
}

const std::vector<SetRingTarget>& targets()
{
    static const std::vector<SetRingTarget> all {
        {"call", setAsCallRingtone},
        {"sms", setAsSMSTone},
        {"contact", setRingForContacts},
    };
    return all;
}

const SetRingTarget* findTarget(std::string_view word)
{
    for (const auto& target : targets())
        if (target.word == word)
            return &target;
    return nullptr;
}

int runSetRing(RunnerContext& context)
{
    std::int32_t ringID = 0;
    const SetRingTarget* target = context.args.size() >= 2 ? findTarget(context.args[1]) : nullptr;
    if (context.args.empty() || !parseRingID(context.args[0], ringID) || !target) {
        std::string words;
        for (const auto& t : targets())
            words += (words.empty() ? "" : "|") + std::string(t.word);
        std::fprintf(stderr, "phone: usage: set-ring RINGID %s\n", words.c_str());
        return 2;
    }
    std::printf("set-ring %d %s:\n", ringID, context.args[1].c_str());
    const auto track = ringOnDevice(ringID);
    if (!track)
        return 1;
    return target->apply(track, std::vector<std::string>(context.args.begin() + 2, context.args.end()));
}

} // namespace

RT_RUNNER_COMMAND("set-ring", "set-ring RINGID call|sms|contact RECORDID...",
    "    downloads the ring when it is not on the device, installs it into the system ringtone library, "
    "makes\n"
    "    it the default call ringtone or SMS tone, restarts the home screen and prints the defaults;\n"
    "    \"contact RECORDID...\" makes it the call ringtone of those address-book contacts instead\n",
    runSetRing);
