#pragma once

// The database behind one address-book handle: its connection and the readers a record loads its values
// with. Records keep their store, so a record stays readable after its handle is gone.

#include "addressbook/Person.h"
#include "addressbook/Sqlite.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ab::detail {

class Store {
public:
    explicit Store(std::string path)
        : m_path(std::move(path))
    {
    }

    const std::string& path() const { return m_path; }
    // Opens the file, or opens it anew when it was replaced since (another inode under the name).
    bool open() RT_REQUIRES(g_lock);
    bool reopenIfReplaced() RT_REQUIRES(g_lock);
    Connection* db() const RT_REQUIRES(g_lock) { return m_db.get(); }

    enum class Load { Loaded, Gone, Failed };
    Load loadCore(Person& person) RT_REQUIRES(g_lock);
    bool loadMultiValues(Person& person) RT_REQUIRES(g_lock);
    bool loadImages(Person& person) RT_REQUIRES(g_lock);

    // Every person: ROWID and the single-valued columns in table order.
    static const std::string& personQuery();
    // One person (the parameter): the same columns, then whether it has a picture.
    static const std::string& onePersonQuery();
    static std::string columnList();
    // Fills a record from a row of either query; the picture from the row's last column unless given.
    static void readPersonRow(Person& person, const Statement& row,
        std::optional<bool> hasPicture = std::nullopt) RT_REQUIRES(g_lock);
    // The record ids of the people with a picture, in order; none on an error.
    std::optional<std::vector<RecordID>> peopleWithPictures() RT_REQUIRES(g_lock);

private:
    const std::string m_path;
    std::unique_ptr<Connection> m_db RT_GUARDED_BY(g_lock);
    // The file the connection has open (device and inode).
    std::pair<std::uint64_t, std::uint64_t> m_identity RT_GUARDED_BY(g_lock) {0, 0};
};

} // namespace ab::detail
