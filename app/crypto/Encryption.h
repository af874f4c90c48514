#pragma once

// The password cipher: AES-256 in ECB mode over 16-byte blocks, the last block filled up with spaces, keyed
// by a passphrase cut or zero-filled to 32 bytes; texts travel as Base64. Stored passwords depend on exactly
// this form, so it is kept although no round trip is the identity: the data and file operations keep the
// space fill (binary data whose length is not a multiple of 16 comes back longer), and the text operations
// trim white space and line breaks at both ends (which also removes what the user typed there).

#include "foundation/Value.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The text category. The passphrase is the setting "PasswordPassphrase".
// A text with characters outside ASCII cannot be encrypted: `encryption` then gives "" and
// `checkedEncryption` none, so that a caller can refuse such a text instead of keeping "" for it.
std::string encryption(std::string_view text);
// "" when the text is not the cipher text of an ASCII text.
std::string decryption(std::string_view text);
std::optional<std::string> checkedEncryption(std::string_view text);
std::optional<std::string> checkedEncryption(std::string_view text, std::string_view passphrase);
// None when the text is not Base64 or the plain bytes are not ASCII.
std::optional<std::string> checkedDecryption(std::string_view text);
std::optional<std::string> checkedDecryption(std::string_view text, std::string_view passphrase);

// The data category. None only when the cipher itself fails.
std::optional<fnd::Data> AESEncryptWithPassphrase(const fnd::Data& data, std::string_view passphrase);
// Decrypts whole blocks; a trailing partial block is ignored.
std::optional<fnd::Data> AESDecryptWithPassphrase(const fnd::Data& data, std::string_view passphrase);
std::array<std::uint8_t, 32> AESKeyForPassphrase(std::string_view passphrase);

// The file-manager category: absolute host paths; the target is created or truncated.
struct AESFileError {
    std::string domain;
    int code {0};
    fnd::Dictionary userInfo;
};
bool AESEncryptFile(
    const std::string& source, const std::string& target, std::string_view passphrase, AESFileError* error);
bool AESDecryptFile(
    const std::string& source, const std::string& target, std::string_view passphrase, AESFileError* error);
