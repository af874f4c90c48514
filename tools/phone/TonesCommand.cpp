// tones: the phone's current default tones with their shown names, and the tones this application installed.

#include "RunnerCommand.h"
#include "ToneReport.h"

#include "model/TrackInfo.h"
#include "ringtones/RingtonesManager.h"

#include <cstdio>

namespace {

void printInstalled(const char* what, std::int32_t kind)
{
    // A missing list is not an error here: it prints a count of 0, and value_or gives the loop an
    // empty vector.
    const auto tracks = RingtonesManager::getHistorySetListWithType(kind);
    std::printf("  %s: %zu\n", what, tracks ? tracks->size() : 0);
    for (const auto& track : tracks.value_or(std::vector<std::shared_ptr<TrackInfo>> {})) {
        std::printf("    ring %d", track->trkID());
        if (track->trkRecordID())
            std::printf(" recording %s", track->trkRecordID()->c_str());
        std::printf(
            ": %s, %s", track->trkName().value_or("").c_str(), track->trkSysFilePath().value_or("").c_str());
        // Size and install time are printed together, only when the size is known. The newline
        // comes last because each optional part extends the same line.
        if (track->ringm4rsize())
            std::printf(", %s KB, installed %s", track->ringm4rsize()->c_str(),
                track->trkSaveTime().value_or("").c_str());
        std::printf("\n");
    }
}

int runTones(RunnerContext& context)
{
    if (!context.args.empty()) {
        std::fprintf(stderr, "phone: tones takes no arguments (got %s)\n", context.args[0].c_str());
        // The same exit code main() uses for a wrong command line.
        return 2;
    }
    std::puts("tones:");
    printToneDefaults();
    // The number picks the list that is read: 1 for rings, 2 for recordings.
    printInstalled("installed rings", 1);
    printInstalled("installed recordings", 2);
    std::printf("  the system files can be written: %s\n", RingtonesManager::canSetRingtone() ? "yes" : "no");
    return 0;
}

} // namespace

// usage() in main.cpp adds no newline after a command's help, so the help text has to end with its
// own.
RT_RUNNER_COMMAND("tones", "tones",
    "    prints the default call ringtone and SMS tone with their names, and the tones this application\n"
    "    installed\n",
    runTones);
