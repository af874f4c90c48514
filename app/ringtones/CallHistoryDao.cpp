/*
 * Lists whom the phone has spoken with, through a log connection of its own; a failed query gives
 * the same empty list as an empty log.
 */
#include "ringtones/CallHistoryDao.h"

#include "ringtones/BaseDao.h"

CallHistoryDao::CallHistoryDao()
    : m_db(std::make_shared<DB>())
{
    m_db->getDatabase(std::string(CallHistoryPath));
}

std::vector<std::string> CallHistoryDao::getCallHistory()
{
    std::vector<std::string> ids;
    // Grouping by id gives one row per id, so three calls with record 7 yield a single "7".
    const auto rows
        = m_db->executeQuery(BaseDao::SQL("SELECT id FROM %@ where id > 0 group by (id)", "call"));
    if (!rows)
        return ids;
    for (const auto& row : *rows)
        ids.push_back(std::to_string(static_cast<std::int32_t>(row.intForColumn("id"))));
    return ids;
}
