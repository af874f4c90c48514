/*
 * Encrypts and decrypts byte buffers, ASCII texts and whole files through one cipher wrapper and
 * one key rule. A text passes an ASCII check, is filled to whole blocks, encrypted and written as
 * Base64; the way back decodes, decrypts, checks for ASCII again and trims, which takes the fill
 * off. The overloads without a passphrase read it from the settings at each call. Files go through
 * a shared loop that hands one block at a time to a step supplied by the chosen direction.
 */
#include "crypto/Encryption.h"

#include "crypto/ZelBase64.h"
#include "foundation/Bundle.h"
#include "foundation/Settings.h"
#include "foundation/Strings.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr std::size_t kBlock = 16;
// Has to be a character that trimWhitespaceAndNewlines removes, since checkedDecryption has no
// other means of dropping the fill.
constexpr std::uint8_t kFill = 0x20;

enum class Direction { Encrypt, Decrypt };

// One direction of AES-256-ECB without the library's own padding: the fill is ours.
class BlockCipher {
public:
    BlockCipher(std::string_view passphrase, Direction direction)
    {
        const auto key = AESKeyForPassphrase(passphrase);
        const int encrypt = direction == Direction::Encrypt ? 1 : 0;
        // The context is tested first, so a failed allocation leaves m_ok false and OpenSSL is not
        // called with null. With the library's padding left on, decryption would hold back the
        // last block and the written == n test in run would fail.
        m_ok = m_ctx
            && EVP_CipherInit_ex(m_ctx.get(), EVP_aes_256_ecb(), nullptr, key.data(), nullptr, encrypt) == 1
            && EVP_CIPHER_CTX_set_padding(m_ctx.get(), 0) == 1;
    }

    // `length` is a multiple of the block size; `out` has room for it.
    bool run(const std::uint8_t* in, std::size_t length, std::uint8_t* out)
    {
        // EVP_CipherUpdate takes its length as an int, so large data goes in pieces of 1 MiB. That
        // is a multiple of 16, so each piece holds whole blocks, and ECB carries nothing from one
        // block to the next: 2.5 MiB run as 1, 1 and 0.5 MiB give the same bytes as a single call.
        constexpr std::size_t chunk = std::size_t {1} << 20;
        for (std::size_t done = 0; m_ok && done < length; done += chunk) {
            const int n = static_cast<int>(std::min(chunk, length - done));
            int written = 0;
            m_ok = EVP_CipherUpdate(m_ctx.get(), out + done, &written, in + done, n) == 1 && written == n;
        }
        // A failure sticks: once m_ok is false, later calls do no work and return false. A zero
        // length just reports whether the setup succeeded.
        return m_ok;
    }

private:
    // Kept between calls to run, so the blocks of a file share a single key setup.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> m_ctx {
        EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free};
    bool m_ok {false};
};

bool isAscii(std::string_view text)
{
    for (const char c : text) {
        // Where char is signed, a byte such as 0xC3 is negative and would pass the comparison
        // without the cast.
        if (static_cast<unsigned char>(c) > 0x7F)
            return false;
    }
    return true;
}

std::string passwordPassphrase()
{
    return fnd::Settings::shared().string("PasswordPassphrase");
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Returns false so that a caller can fill the error and leave in one statement. Domain and code
// are the same for each failure; the description alone tells them apart.
bool fail(AESFileError* error, const char* description)
{
    if (error)
        *error = AESFileError {"AES Encryption", 1000, {{"description", fnd::Value(fnd::L(description))}}};
    return false;
}

// Reads up to one block; false on a read error.
bool readBlock(std::FILE* f, std::uint8_t* block, std::size_t& got)
{
    got = std::fread(block, 1, kBlock, f);
    // A short count from fread means either end of file or an error, and only ferror separates the
    // two.
    return !std::ferror(f);
}

// Both files are opened before anything is written; the target is closed explicitly so that a failed flush is
// reported as a write error.
template<class Step>
bool transformFile(const std::string& source, const std::string& target, AESFileError* error, Step step)
{
    File in(std::fopen(source.c_str(), "rb"));
    if (!in)
        return fail(error, "File Open Error");
    // Opening with "wb" empties an existing target, so the source comes first: if it cannot be
    // opened, the target is left as it was.
    File out(std::fopen(target.c_str(), "wb"));
    if (!out)
        return fail(error, "File Open Error");
    std::uint8_t block[kBlock];
    std::uint8_t result[kBlock];
    for (;;) {
        std::size_t got = 0;
        if (!readBlock(in.get(), block, got))
            return fail(error, "File Open Error");
        if (got == 0)
            break;
        // The step may change block in place. It gives the number of bytes of result to write, 0
        // to write nothing, or none when the cipher failed.
        const auto written = step(block, got, result);
        if (!written)
            return fail(error, "File write error");
        if (*written > 0 && std::fwrite(result, 1, *written, out.get()) != *written)
            return fail(error, "File write error");
        // A short block is the last one. A file of 20 bytes ends here after reads of 16 and 4; one
        // of 32 bytes ends at the got == 0 test on its third read.
        if (got < kBlock)
            break;
    }
    // release gives up ownership before closing, otherwise the deleter would close the same file a
    // second time.
    if (std::fclose(out.release()) != 0)
        return fail(error, "File write error");
    return true;
}

} // namespace

std::array<std::uint8_t, 32> AESKeyForPassphrase(std::string_view passphrase)
{
    std::array<std::uint8_t, 32> key {};
    // A passphrase of 3 characters leaves 29 zero bytes behind it; of one with 40 characters the
    // last 8 have no influence.
    for (std::size_t i = 0; i < key.size() && i < passphrase.size(); ++i)
        key[i] = static_cast<std::uint8_t>(passphrase[i]);
    return key;
}

std::optional<fnd::Data> AESEncryptWithPassphrase(const fnd::Data& data, std::string_view passphrase)
{
    fnd::Data plain = data;
    // 20 bytes grow by 16 - 4 = 12 to 32. The test keeps data that already ends on a block
    // boundary, empty data included, from gaining a whole block of fill.
    if (plain.size() % kBlock != 0)
        plain.resize(plain.size() + kBlock - plain.size() % kBlock, kFill);
    fnd::Data cipher(plain.size());
    BlockCipher aes(passphrase, Direction::Encrypt);
    if (!aes.run(plain.data(), plain.size(), cipher.data()))
        return std::nullopt;
    return cipher;
}

std::optional<fnd::Data> AESDecryptWithPassphrase(const fnd::Data& data, std::string_view passphrase)
{
    // 35 bytes give 32, and fewer than 16 give empty data rather than none.
    const std::size_t whole = data.size() - data.size() % kBlock;
    fnd::Data plain(whole);
    BlockCipher aes(passphrase, Direction::Decrypt);
    if (!aes.run(data.data(), whole, plain.data()))
        return std::nullopt;
    return plain;
}

std::optional<std::string> checkedEncryption(std::string_view text, std::string_view passphrase)
{
    if (!isAscii(text))
        return std::nullopt;
    const auto cipher = AESEncryptWithPassphrase(fnd::Data(text.begin(), text.end()), passphrase);
    if (!cipher)
        return std::nullopt;
    return ZelBase64::encode(*cipher);
}

std::optional<std::string> checkedDecryption(std::string_view text, std::string_view passphrase)
{
    const auto cipher = ZelBase64::decode(text);
    if (!cipher)
        return std::nullopt;
    const auto plain = AESDecryptWithPassphrase(*cipher, passphrase);
    if (!plain)
        return std::nullopt;
    const std::string_view bytes(reinterpret_cast<const char*>(plain->data()), plain->size());
    // The cipher accepts a wrong passphrase without complaint; the bytes it then yields are mostly
    // not ASCII and end here.
    if (!isAscii(bytes))
        return std::nullopt;
    return fnd::trimWhitespaceAndNewlines(bytes);
}

std::optional<std::string> checkedEncryption(std::string_view text)
{
    return checkedEncryption(text, passwordPassphrase());
}

std::string encryption(std::string_view text)
{
    // An empty text also encrypts to "", so a caller that must tell failure apart needs
    // checkedEncryption.
    return checkedEncryption(text).value_or(std::string());
}

std::optional<std::string> checkedDecryption(std::string_view text)
{
    return checkedDecryption(text, passwordPassphrase());
}

std::string decryption(std::string_view text)
{
    return checkedDecryption(text).value_or(std::string());
}

bool AESEncryptFile(
    const std::string& source, const std::string& target, std::string_view passphrase, AESFileError* error)
{
    BlockCipher aes(passphrase, Direction::Encrypt);
    return transformFile(source, target, error,
        [&](std::uint8_t* block, std::size_t got, std::uint8_t* out) -> std::optional<std::size_t> {
            // Beyond got the buffer still holds bytes of the previous block, or none set at all,
            // so the rest is overwritten with the fill. An empty source does not reach this step
            // and gives an empty target.
            for (std::size_t i = got; i < kBlock; ++i)
                block[i] = kFill;
            if (!aes.run(block, kBlock, out))
                return std::nullopt;
            return kBlock;
        });
}

bool AESDecryptFile(
    const std::string& source, const std::string& target, std::string_view passphrase, AESFileError* error)
{
    BlockCipher aes(passphrase, Direction::Decrypt);
    return transformFile(source, target, error,
        [&](std::uint8_t* block, std::size_t got, std::uint8_t* out) -> std::optional<std::size_t> {
            // Writes nothing for a trailing partial block, and the loop then stops because the
            // read was short; AESDecryptWithPassphrase treats such a tail the same way.
            if (got < kBlock)
                return std::size_t {0};
            if (!aes.run(block, kBlock, out))
                return std::nullopt;
            return kBlock;
        });
}
