#pragma once

// The lists of LocalRecordManager, shared by its two source files.

#include "model/LocalRecordManager.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct LocalRecordManager::State {
    std::vector<Track> downloads;
    std::vector<Track> recordings;
    std::map<std::string, std::int64_t> diyCounters;
    bool countersExist {false};

    std::vector<Contact> friends;
    // Friends read from "hy.plist" while the address book could not be read: kept, and written back, until
    // the book can tell whether they still exist.
    std::vector<std::int32_t> keptFriendIDs;
    std::vector<Template> templates;
};
