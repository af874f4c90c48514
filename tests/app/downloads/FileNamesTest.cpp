/*
 * Pins down how titles and artists become file names, with tables of inputs and exact results. The
 * first test covers the cleaning of a single text, the second the names built from a track or a
 * recording, where cleaning applies to the joined result.
 */
#include "model/FileNames.h"

#include "model/TrackInfo.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(FileNamesTest, NamesStayInTheirFolderAndOrdinaryNamesKeepTheirForm)
{
    struct Row {
        std::string text;
        std::string name;
    };
    // Slashes and zero bytes become underscores, and so do dots at the start, while later dots
    // stay: "../../etc/passwd" turns its first three characters into "___" but keeps the second
    // "..". The zero-byte row passes its length, 8, because a plain literal would end at the zero.
    const Row rows[] = {
        {"晨光序曲", "晨光序曲"},
        {"Snow  (Remix) v1.2", "Snow  (Remix) v1.2"},
        {"a..b", "a..b"},
        {"", ""},
        {"AC/DC", "AC_DC"},
        {"../../etc/passwd", "___.._etc_passwd"},
        {"..", "__"},
        {".hidden", "_hidden"},
        {std::string("nul\0byte", 8), "nul_byte"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FileNames::sanitized(row.text), row.name) << row.text;
}

TEST(FileNamesTest, RingFileNamesJoinTheirPartsAndAreSanitisedAsAWhole)
{
    struct Row {
        std::optional<std::string> name;
        std::optional<std::string> artist;
        const char* ring;
        const char* byArtist;
    };
    const Row rows[] = {
        {"晨光序曲", "林晓岚", "晨光序曲_1001.m4r", "晨光序曲-林晓岚.m4r"},
        {"A/B", "../C", "A_B_1001.m4r", "A_B-.._C.m4r"},
        {".x", ".y", "_x_1001.m4r", "_x-.y.m4r"},
        {std::nullopt, std::nullopt, "(null)_1001.m4r", "(null)-(null).m4r"},
    };
    for (const Row& row : rows) {
        TrackInfo track;
        track.setTrkID(1001);
        track.setTrkName(row.name);
        track.setArtName(row.artist);
        EXPECT_EQ(FileNames::ringFileName(track), row.ring);
        EXPECT_EQ(FileNames::artistRingFileName(track), row.byArtist);
    }
    EXPECT_EQ(FileNames::recordFileName("DIY_Snow001"), "DIY_Snow001.m4r");
    EXPECT_EQ(FileNames::recordFileName("../x"), "___x.m4r");
}

} // namespace
