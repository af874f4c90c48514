/*
 * Checks the encryption of texts, data and files against results obtained elsewhere: a known
 * AES-256 answer and the openssl command, run by reference(). The tests fill their plain text to
 * whole 16-byte blocks themselves before handing it to openssl, so the fill rule is checked along
 * with the cipher. Calls that take a passphrase and calls that read it from the settings are held
 * to the same expectations. Files live in a temporary folder owned by the fixture, and the
 * settings are closed after each test.
 */
#include "crypto/Encryption.h"

#include "crypto/ZelBase64.h"
#include "foundation/Settings.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

fnd::Data bytes(std::string_view text)
{
    return fnd::Data(text.begin(), text.end());
}

// Writes two lower-case digits per byte, the form openssl expects after -K; 'M' (0x4d) becomes
// "4d". The loop variable is unsigned because a negative char would index outside the digit table.
std::string hex(std::string_view raw)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : raw) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// A fresh folder per test, so that tests can run in parallel.
class Encryption : public ::testing::Test {
protected:
    // A fatal failure here makes the framework skip the test body, so nothing is written when the
    // folder could not be made.
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }
    // The settings are reached through a shared instance, and one test changes the passphrase in
    // it.
    void TearDown() override { fnd::Settings::close(); }

    std::string write(const std::string& name, std::string_view content) const
    {
        const std::string path = (dir / name).string();
        // The temporary stream closes at the end of this statement, so the content is on file
        // before the path is handed to openssl or to the code under test. Opening it also cuts off
        // older content of the same name.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The system's AES-256-ECB without padding over the given plain bytes, keyed by the given 32 key bytes.
    std::string reference(std::string_view plain, std::string_view key) const
    {
        // Every call overwrites the same input file. The plain bytes must be a multiple of 16
        // long, since -nopad stops openssl from completing the last block.
        const std::string in = write("reference.in", plain);
        std::string out;
        const std::string command = "openssl enc -aes-256-ecb -nopad -K " + hex(key) + " -in " + in;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buffer[256];
            // The count is passed along because cipher bytes may contain zeros, which would end a
            // C string early.
            while (const std::size_t n = fread(buffer, 1, sizeof buffer, p))
                out.append(buffer, n);
            pclose(p);
        }
        return out;
    }

    // Restates the key rule independently of AESKeyForPassphrase: at most 32 bytes are taken and
    // the rest is zero. "Mq4zT8wLp" gives 9 bytes and 23 zeros.
    static std::string key(std::string_view passphrase)
    {
        std::string k(passphrase.substr(0, 32));
        k.resize(32, '\0');
        return k;
    }

    support::TemporaryFolder m_folder {"encryption"};
    // Must stay declared after m_folder: members are initialised in declaration order, and this
    // one reads the folder's path.
    const fs::path dir = m_folder.path();
};

TEST_F(Encryption, BlockCipherMatchesTheFips197KnownAnswer)
{
    // The key bytes run from 0 to 31. The first is a zero, so the passphrase has to be handled by
    // its length and not as a C string.
    std::string passphrase;
    for (int i = 0; i < 32; ++i)
        passphrase.push_back(static_cast<char>(i));
    const fnd::Data plain
        = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    const fnd::Data cipher
        = {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf, 0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89};
    // The input is exactly one block, so no fill enters the result and the cipher stands alone.
    EXPECT_EQ(AESEncryptWithPassphrase(plain, passphrase), cipher);
    EXPECT_EQ(AESDecryptWithPassphrase(cipher, passphrase), plain);
}

TEST_F(Encryption, KeyIsThePassphraseCutOrZeroFilled)
{
    // Lengths count in bytes: the 35-byte passphrase loses its "XYZ", while the last one has two
    // characters but 6 UTF-8 bytes and is followed by 26 zeros.
    const std::string_view passphrases[] = {
        "", "Mq4zT8wLp", "0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdefXYZ", "口令"};
    for (const auto passphrase : passphrases) {
        const auto k = AESKeyForPassphrase(passphrase);
        EXPECT_EQ(std::string(k.begin(), k.end()), key(passphrase)) << passphrase;
    }
    // Repeats the rule with literal numbers, so that an error shared with the key() helper would
    // still show.
    const auto nine = AESKeyForPassphrase("Mq4zT8wLp");
    EXPECT_EQ(std::string(nine.begin(), nine.begin() + 9), "Mq4zT8wLp");
    EXPECT_EQ(std::count(nine.begin() + 9, nine.end(), 0), 23);
}

TEST_F(Encryption, TextsEncryptUnderTheSettingWithSpaceFill)
{
    // blocks is the cipher length in 16-byte units, and decrypted is what remains once the text
    // decryption has trimmed both ends. Seventeen characters need 2 blocks, the second holding one
    // character and 15 spaces.
    struct Case {
        std::string text;
        std::size_t blocks;
        std::string decrypted;
    };
    const Case cases[] = {
        {"", 0, ""}, {"abc", 1, "abc"}, {"0123456789abcdef", 1, "0123456789abcdef"},
        {"0123456789abcdefg", 2, "0123456789abcdefg"},
        {"  pass word \t", 1, "pass word"}, // the trim also removes what the user typed around it
    };
    const std::string passphrase = fnd::Settings::shared().string("PasswordPassphrase");
    // The calls below take no passphrase, so the expected bytes hold only while the setting has
    // this value.
    ASSERT_EQ(passphrase, "Mq4zT8wLp");
    for (const auto& c : cases) {
        std::string filled = c.text;
        filled.resize(c.blocks * 16, ' ');
        const std::string expected = reference(filled, key(passphrase));
        // Stops here if openssl gave no output, which would otherwise look like a wrong cipher.
        ASSERT_EQ(expected.size(), c.blocks * 16) << c.text;

        const std::string coded = encryption(c.text);
        EXPECT_EQ(ZelBase64::decode(coded), bytes(expected)) << c.text;
        EXPECT_EQ(checkedEncryption(c.text), coded);
        // For the padded case 13 bytes are filled with 3 spaces; trimming then removes fill and
        // outer blanks together but keeps the space between the words.
        EXPECT_EQ(decryption(coded), c.decrypted) << c.text;
    }
}

TEST_F(Encryption, ThePassphraseSettingIsRead)
{
    // Set before the first call, so the result shows that the passphrase comes from the setting
    // and not from a constant.
    ASSERT_TRUE(fnd::Settings::shared().set("PasswordPassphrase", "K9vR2mQ7x"));
    const std::string coded = encryption("abc");
    EXPECT_EQ(ZelBase64::decode(coded), bytes(reference("abc" + std::string(13, ' '), key("K9vR2mQ7x"))));
    EXPECT_EQ(checkedDecryption(coded, "K9vR2mQ7x"), "abc");
    EXPECT_EQ(decryption(coded), "abc");
}

TEST_F(Encryption, TextsThatCannotBeEncryptedOrDecrypted)
{
    // The plain call reports failure as an empty string, the same result an empty text gives. Only
    // the checked call tells the two apart, through nullopt.
    EXPECT_EQ(encryption("密码"), "");
    EXPECT_EQ(checkedEncryption("密码"), std::nullopt);
    EXPECT_EQ(checkedEncryption("pässword", "Mq4zT8wLp"), std::nullopt);

    // One block of 16 bytes takes 24 Base64 characters. Without the last four, 20 characters or 15
    // bytes remain, which is less than a block; four characters more do not complete a second one.
    const std::string good = *checkedEncryption("abc", "Mq4zT8wLp");
    struct Case {
        std::string text;
        std::optional<std::string> checked;
        const char* why;
    };
    const Case cases[] = {
        {"abc", std::nullopt, "not Base64"},
        {"", "", "empty"},
        {good.substr(0, good.size() - 4), "", "a partial block is left out"},
        {good + good.substr(0, 4), "abc", "a partial block after a whole one is left out"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkedDecryption(c.text, "Mq4zT8wLp"), c.checked) << c.why;
        // The unchecked call has the same outcome, with nullopt turned into an empty string. It
        // reads its passphrase from the settings, which hold the same value as the literal above.
        EXPECT_EQ(decryption(c.text), c.checked.value_or("")) << c.why;
    }
    // Under another passphrase the plain bytes are not ASCII text.
    EXPECT_EQ(checkedDecryption(good, "another"), std::nullopt);
}

TEST_F(Encryption, DataDecryptionKeepsTheFillAndIgnoresAPartialBlock)
{
    const std::string passphrase = "Mq4zT8wLp";
    // No bytes in gives no bytes out, which is a success and not nullopt.
    EXPECT_EQ(AESEncryptWithPassphrase({}, passphrase), fnd::Data());
    EXPECT_EQ(AESDecryptWithPassphrase({}, passphrase), fnd::Data());

    const auto cipher = *AESEncryptWithPassphrase(bytes("abc"), passphrase);
    ASSERT_EQ(cipher.size(), 16u);
    // Unlike the text calls, the data call does not trim: the 13 fill spaces come back with the
    // three letters.
    EXPECT_EQ(AESDecryptWithPassphrase(cipher, passphrase), bytes("abc" + std::string(13, ' ')));

    fnd::Data ragged = cipher;
    // Now 21 bytes: one whole block that is decrypted and 5 bytes that are dropped without an
    // error.
    ragged.insert(ragged.end(), {1, 2, 3, 4, 5});
    EXPECT_EQ(AESDecryptWithPassphrase(ragged, passphrase), bytes("abc" + std::string(13, ' ')));
    EXPECT_EQ(AESDecryptWithPassphrase(fnd::Data(15, 7), passphrase), fnd::Data());
}

TEST_F(Encryption, FilesEncryptAndDecryptBlockByBlock)
{
    const std::string passphrase = "Mq4zT8wLp";
    // The 18-byte content holds a zero byte, hence its explicit length; it grows to 32 bytes.
    // Content of exactly 32 bytes stays at 32, with no extra block to mark the end.
    struct Case {
        std::string content;
        std::size_t encryptedSize;
    };
    const Case cases[] = {
        {"", 0},
        {std::string("0123456789abcdef\x00\xff", 18), 32},
        {std::string(32, 'z'), 32},
    };
    for (const auto& c : cases) {
        const std::string source = write("plain", c.content);
        const std::string target = (dir / "cipher").string();
        const std::string back = (dir / "back").string();
        // These 54 bytes are longer than any expected cipher file, so a target that was not cut
        // first would show a leftover tail.
        write("cipher", "stale content that must be replaced by the cipher text");
        AESFileError error;
        ASSERT_TRUE(AESEncryptFile(source, target, passphrase, &error));
        std::string filled = c.content;
        filled.resize(c.encryptedSize, ' ');
        EXPECT_EQ(read(target), reference(filled, key(passphrase))) << c.content.size();

        ASSERT_TRUE(AESDecryptFile(target, back, passphrase, &error));
        // The space fill stays: not the original bytes unless the length was a multiple of 16.
        EXPECT_EQ(read(back), filled) << c.content.size();
    }

    // A trailing partial block of the cipher file is left out.
    const std::string ragged = write("ragged", reference(std::string(16, 'q'), key(passphrase)) + "tail");
    // The error argument may be null.
    ASSERT_TRUE(AESDecryptFile(ragged, (dir / "out").string(), passphrase, nullptr));
    EXPECT_EQ(read((dir / "out").string()), std::string(16, 'q'));
}

TEST_F(Encryption, FileFailuresAreReportedWithTheirError)
{
    const std::string source = write("plain", "some bytes");
    struct Case {
        const char* name;
        std::string source;
        std::string target;
        const char* description;
    };
    // /dev/full opens normally and refuses each write, which is how the write error is reached. A
    // folder can be opened for reading on Linux and fails only when read, yet it has to be
    // reported as an open error.
    const Case cases[] = {
        {"missing source", (dir / "missing").string(), (dir / "out").string(), "File Open Error"},
        {"target folder missing", source, (dir / "no" / "out").string(), "File Open Error"},
        {"source is a folder", dir.string(), (dir / "out").string(), "File Open Error"},
        {"device full", source, "/dev/full", "File write error"},
    };
    for (const auto& c : cases) {
        // Both functions have the same signature, so one loop puts them through the same failures.
        for (const auto operation : {&AESEncryptFile, &AESDecryptFile}) {
            AESFileError error;
            // Decryption needs at least one whole block to have something to write, or the full
            // device would go unnoticed. For encryption one byte is enough, as it is filled to a
            // block.
            const std::string content = operation == &AESDecryptFile ? std::string(32, 'x') : "x";
            const std::string from = c.source == source ? write("plain", content) : c.source;
            EXPECT_FALSE(operation(from, c.target, "Mq4zT8wLp", &error)) << c.name;
            EXPECT_EQ(error.domain, "AES Encryption") << c.name;
            // Domain and code are the same for all failures; only the description tells opening
            // from writing.
            EXPECT_EQ(error.code, 1000) << c.name;
            EXPECT_EQ(error.userInfo["description"], fnd::Value(c.description)) << c.name;
        }
    }
}

} // namespace
