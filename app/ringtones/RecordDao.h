#pragma once

// RecordDao: the tone rows of contacts in the address-book database ("ABMultiValue": property 16, identifier
// -1 the call ringtone, -2 the text tone, label 1) and the people's names ("ABPerson"). Reads give none and
// writes false on any database error (a missing file, a busy database).

#include "ringtones/BaseDao.h"
#include "ringtones/ToneStoreModels.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class RecordDao : public BaseDao {
public:
    // The value of the contact's tone row with that identifier.
    std::optional<std::string> getRingName(std::int32_t recordID, std::int32_t identifier);
    bool isExists(std::int32_t recordID, std::int32_t identifier);
    bool insertData(std::int32_t recordID, const std::string& value, std::int32_t identifier);
    bool updateData(std::int32_t recordID, const std::string& value, std::int32_t identifier);
    bool deleteData(std::int32_t recordID, std::int32_t identifier);
    // Deletes the tone rows of every contact that names the installed tone ("itunes:" + GUID); nothing else.
    bool deleteDataWithGUID(const std::string& guid);
    // The record id of the first person with a phone that ends in the number (as typed, without its "-", or
    // for 11 digits in 3-4-4 groups); -1 when nobody has it (or the number is empty). The number matches only
    // as text.
    std::int32_t getRecIDWithPhone(const std::string& phone);
    // Family name then given name, each when present, without a separator.
    std::optional<std::string> getPersonNameWithRecID(std::int32_t recordID);
    std::shared_ptr<AbPerson> getPersonWithRecID(std::int32_t recordID);
    // Every person (id, given and family name); none on an error.
    std::optional<std::vector<std::shared_ptr<AbPerson>>> resultSet();

    // A LIKE pattern's text with "%", "_" and the escape character itself escaped by "\".
    static std::string escapeLike(std::string_view text);
};
