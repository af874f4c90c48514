// bench-contacts: the contact list the pages start from, against a plain SQLite select of the same rows. An
// address book of generated people (tools/addressbook/make_address_book.py) is read each run through a new
// handle into ContactData's cache, with every contact's index letter and whether it has a picture; the peer
// opens the same file with SQLite in this process and reads the same rows plainly (every person's columns by
// type, texts copied out, and the ids of the people with a picture). Both start from a new connection each
// run and turn about, so that neither meets the file's pages warmer. Prints the medians, their ratio and the
// goals (at most 100 ms, at most 3 times the select).
//
//   bench-contacts [--runs N] [--contacts N] [--database FILE]

#include "addressbook/AddressBook.h"
#include "contacts/ContactData.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// What one run learned, so that both sides can be checked to have read the same people.
struct Seen {
    std::size_t people {0};
    std::size_t pictures {0};
    std::size_t letters {0}; // contacts filed under a letter or digit, not "#"
};

Seen contactsRun(const std::string& file, double& seconds)
{
    const auto start = Clock::now();
    ContactData::setAddressBook(ab::AddressBook::createWithFile(file));
    Seen seen;
    for (const auto& contact : ContactData::contactsArray(true)) {
        ++seen.people;
        seen.pictures += contact->record()->hasImageData() ? 1 : 0;
        seen.letters += ContactData::indexLetter(*contact) != "#" ? 1 : 0;
    }
    seconds = secondsSince(start);
    return seen;
}

// The same rows read plainly: every person with each column by its type (texts copied out), and the ids of
// the people with a picture.
Seen selectRun(const std::string& file, double& seconds)
{
    const auto start = Clock::now();
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    std::vector<std::int64_t> pictures;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
        "SELECT record_id FROM ABFullSizeImage UNION SELECT record_id FROM ABThumbnailImage", -1, &statement,
        nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
        pictures.push_back(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    std::sort(pictures.begin(), pictures.end());

    struct Person {
        std::int64_t id {0};
        std::vector<std::string> texts;
        std::vector<double> numbers;
        bool picture {false};
    };
    std::vector<Person> people;
    sqlite3_prepare_v2(db, "SELECT * FROM ABPerson ORDER BY ROWID", -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        auto& person = people.emplace_back();
        person.id = sqlite3_column_int64(statement, 0);
        for (int c = 1; c < sqlite3_column_count(statement); ++c) {
            const int type = sqlite3_column_type(statement, c);
            if (type == SQLITE_TEXT)
                person.texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)),
                    static_cast<std::size_t>(sqlite3_column_bytes(statement, c)));
            else if (type != SQLITE_NULL)
                person.numbers.push_back(sqlite3_column_double(statement, c));
        }
        person.picture = std::binary_search(pictures.begin(), pictures.end(), person.id);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    seconds = secondsSince(start);
    Seen seen;
    for (const auto& person : people) {
        ++seen.people;
        seen.pictures += person.picture ? 1 : 0;
    }
    return seen;
}

bool generate(int contacts, const std::string& file)
{
    const std::string command = "python3 '" RT_SOURCE_DIR
                                "/tools/addressbook/make_address_book.py' --contacts "
        + std::to_string(contacts) + " --output '" + file + "' > /dev/null";
    return std::system(command.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 15;
    int contacts = 10000;
    std::string database;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--contacts" && i + 1 < argc)
            contacts = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--database" && i + 1 < argc)
            database = argv[++i];
        else {
            std::fprintf(stderr, "usage: bench-contacts [--runs N] [--contacts N] [--database FILE]\n");
            return 2;
        }
    }
    std::string folder;
    if (database.empty()) {
        folder = (std::filesystem::temp_directory_path() / ("bench-contacts-" + std::to_string(::getpid())))
                     .string();
        std::filesystem::create_directories(folder);
        database = folder + "/AddressBook.sqlitedb";
        if (!generate(contacts, database)) {
            std::fprintf(stderr, "the address book could not be generated\n");
            return 1;
        }
    }

    std::vector<double> ours;
    std::vector<double> plain;
    Seen first;
    Seen peer;
    // One run of each to warm up the file's pages, then the measured runs.
    for (int i = -1; i < runs; ++i) {
        double a = 0;
        double b = 0;
        if (i % 2) {
            first = contactsRun(database, a);
            peer = selectRun(database, b);
        } else {
            peer = selectRun(database, b);
            first = contactsRun(database, a);
        }
        if (i < 0)
            continue;
        ours.push_back(a);
        plain.push_back(b);
    }
    ContactData::resetForTests();
    if (!folder.empty())
        std::filesystem::remove_all(folder);
    if (first.people != peer.people || first.pictures != peer.pictures || first.people == 0) {
        std::fprintf(stderr, "the two sides read different people (%zu/%zu, pictures %zu/%zu)\n",
            first.people, peer.people, first.pictures, peer.pictures);
        return 1;
    }

    const double ratio = median(ours) / median(plain);
    std::printf(
        "contact list vs plain SQLite select, %zu people (%zu with a picture, %zu filed under a letter "
        "or digit), median of %d runs\n",
        first.people, first.pictures, first.letters, runs);
    std::printf("  contact list  %8.3f ms (goal 100)\n", median(ours) * 1e3);
    std::printf("  plain select  %8.3f ms\n", median(plain) * 1e3);
    std::printf("  ratio         %8.2f (goal 3)\n", ratio);
    return median(ours) <= 0.100 && ratio <= 3.0 ? 0 : 1;
}
