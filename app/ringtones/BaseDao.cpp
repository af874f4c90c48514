/*
 * Opens the connection that derived classes query through; a failed open is not reported here but
 * surfaces when statements run.
 */
#include "ringtones/BaseDao.h"

#include "foundation/Strings.h"

BaseDao::BaseDao()
    : m_db(std::make_shared<DB>())
{
    m_db->getDatabase(std::string(AddressBookPath));
}

std::string BaseDao::SQL(std::string_view format, std::string_view table)
{
    return fnd::format(format, table);
}
