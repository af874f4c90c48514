/*
 * Checks that TTS turns ideographs into pinyin from a small dictionary written for each test, and
 * that text without a usable reading passes through unchanged.
 */
#include "contacts/TTS.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace {

class TTSTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 坏 has no second field, 空 an empty one, 尾 no closing bracket.
        const auto path = m_folder.write(
            "dict.txt", "中[zhong1,zhong1]\n国[guo2,guo2]\n坏[huai4]\n空[kong1,]\n尾[wei3,wei3");
        ASSERT_TRUE(path);
        TTS::setDictionaryPathForTests(*path);
    }
    // The dictionary path is static in TTS and would outlast this test, so it is taken back before
    // m_folder goes.
    void TearDown() override { TTS::setDictionaryPathForTests(std::nullopt); }
    support::TemporaryFolder m_folder {"rt-dict"};
};

TEST_F(TTSTest, ReadingsReplaceIdeographsAndEverythingElseStays)
{
    EXPECT_EQ(TTS::getPinyinWith("中"), "zhong1,zhong1");
    // The raw entry keeps both fields and the tone digits; here "guo2,guo2" comes down to one bare
    // syllable.
    EXPECT_EQ(TTS::pinyinFor("国"), "guo");
    EXPECT_EQ(TTS::pinyinForString("中国abc中"), "zhongguoabczhong");
    for (const char* kept : {"坏", "空", "尾", "猫"})
        EXPECT_EQ(TTS::pinyinForString(std::string("a") + kept), std::string("a") + kept) << kept;
    EXPECT_EQ(TTS::pinyinForString("plain ASCII, ❤"), "plain ASCII, ❤");
}

TEST_F(TTSTest, WithoutADictionaryNothingChanges)
{
    TTS::setDictionaryPathForTests(m_folder.file("missing.txt"));
    EXPECT_FALSE(TTS::dict());
    EXPECT_EQ(TTS::pinyinForString("中国"), "中国");
}

} // namespace
