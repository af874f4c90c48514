#pragma once

// CallHistoryDao: the device's call log ("/var/wireless/Library/CallHistory/call_history.db"), opened when
// the object is made and closed with it.

#include "ringtones/DB.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CallHistoryDao {
public:
    static constexpr std::string_view CallHistoryPath = "/var/wireless/Library/CallHistory/call_history.db";

    CallHistoryDao();

    const std::shared_ptr<DB>& db() const { return m_db; }
    // The distinct address-book record ids of the calls ("%d"), unknown numbers (0 or less) left out; empty
    // without a log.
    std::vector<std::string> getCallHistory();

private:
    std::shared_ptr<DB> m_db;
};
