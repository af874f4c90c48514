#include "foundation/ResetRegistry.h"

#include "foundation/ThreadSafety.h"

#include <algorithm>
#include <vector>

namespace fnd {

namespace {

struct Entry {
    ResetStage stage;
    RegisteredReset::Reset reset;
};

// Made on first use, so that registrations from any file's static initialisation find it.
Guarded<std::vector<Entry>>& registry()
{
    static Guarded<std::vector<Entry>> entries;
    return entries;
}

} // namespace

RegisteredReset::RegisteredReset(ResetStage stage, Reset reset)
{
    if (reset)
        registry().withLocked([&](std::vector<Entry>& entries) { entries.push_back({stage, reset}); });
}

void resetSharedInstances()
{
    // Run without the lock: resets take locks of their own.
    std::vector<Entry> entries = registry().copy();
    std::reverse(entries.begin(), entries.end());
    std::stable_sort(
        entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.stage < b.stage; });
    for (const Entry& entry : entries)
        entry.reset();
}

} // namespace fnd
