/*
 * Exercises the process-wide main bundle: its Info.plist values, its resource lookup and its table
 * of replacement texts. The expected version is read from the plist's raw text, so a mistake in
 * the property-list reader cannot hide itself. Since the bundle is shared between tests, the
 * fixture takes the table away after each one.
 */
#include "foundation/Bundle.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace {

class BundleTest : public ::testing::Test {
protected:
    void TearDown() override { fnd::Bundle::main().setLocalizationTable(std::nullopt); }
};

// The version as the Info plist's text says, read without the property-list reader.
std::string versionInFile(const std::string& path)
{
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch match;
    // Group 1 holds the text between the string tags; a file that cannot be opened gives empty
    // text and so no match.
    if (!std::regex_search(text, match, std::regex("<key>CFBundleVersion</key>\\s*<string>([^<]*)</string>")))
        return {};
    return match[1];
}

TEST_F(BundleTest, VersionAndIdentifierComeFromTheInfoPlist)
{
    const fnd::Bundle& bundle = fnd::Bundle::main();
    const std::string info = bundle.resourcePath("Info.plist");
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(info, bundle.resourcesPath() + "/Info.plist");
    EXPECT_FALSE(bundle.version().empty());
    EXPECT_EQ(bundle.version(), versionInFile(info));
    EXPECT_EQ(bundle.identifier(), "com.velquin.ringtone");
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleVersion"), fnd::Value(bundle.version()));
}

TEST_F(BundleTest, ResourceLookupStaysInsideTheResourcesFolder)
{
    const fnd::Bundle& bundle = fnd::Bundle::main();
    EXPECT_FALSE(bundle.resourcePath("device-template").empty());
    // The last name starts in an existing folder and climbs out again, so checking only its
    // beginning would not refuse it.
    const char* missing[] = {
        "no-such-file.png", "", "/etc/passwd", "../CMakeLists.txt", "device-template/../../CMakeLists.txt"};
    for (const char* name : missing)
        EXPECT_EQ(bundle.resourcePath(name), "") << name;
}

TEST_F(BundleTest, TextsShowThemselvesUnlessATableReplacesThem)
{
    EXPECT_EQ(fnd::L("是"), "是");
    fnd::Bundle::main().setLocalizationTable(fnd::Dictionary {{"是", "Yes"}, {"否", 3}});
    EXPECT_EQ(fnd::L("是"), "Yes");
    EXPECT_EQ(fnd::L("否"), "否") << "a non-text entry is ignored";
    EXPECT_EQ(fnd::L("提示"), "提示");
    // Loading a language that has no table also drops the table set above, so the key shows itself
    // again.
    fnd::Bundle::main().loadLocalizationTable("xx-none");
    EXPECT_EQ(fnd::L("是"), "是");
}

} // namespace
