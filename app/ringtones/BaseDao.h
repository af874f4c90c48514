#pragma once

// BaseDao: the data-access base on the device's address-book database: one connection, opened when the
// object is made (none when the file is missing). Statement texts name their table through SQL(), never a
// value: values are bound.

#include "ringtones/DB.h"

#include <memory>
#include <string>
#include <string_view>

class BaseDao {
public:
    static constexpr std::string_view AddressBookPath
        = "/var/mobile/Library/AddressBook/AddressBook.sqlitedb";

    BaseDao();
    virtual ~BaseDao() = default;
    BaseDao(const BaseDao&) = delete;
    BaseDao& operator=(const BaseDao&) = delete;

    const std::shared_ptr<DB>& db() const { return m_db; }
    // The format with its "%@" filled with the table's name.
    static std::string SQL(std::string_view format, std::string_view table);

protected:
    std::shared_ptr<DB> m_db;
};
