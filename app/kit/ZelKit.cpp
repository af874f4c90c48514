/*
 * Builds cache paths and their file addresses as plain text, and MD5 names from text. The address
 * functions escape the finished path, so callers pass unescaped names.
 */
#include "kit/ZelKit.h"

#include "device/DeviceRoot.h"
#include "foundation/Crypto.h"

namespace {

// A file address of an absolute path: every byte that may not stand in a URL path is escaped.
std::string fileURL(std::string_view path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    // The slash is kept so folders stay separate. "%", "?" and "#" are not, so "a%20" becomes
    // "a%2520" and a "#" can't begin a fragment.
    constexpr std::string_view kept = "-._~!$&'()*+,;=:@/";
    std::string url = "file://";
    for (const char c : path) {
        // Made unsigned so that bytes from 0x80 up give table indexes 0 to 15: 0xC3 becomes "%C3".
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
            || kept.find(c) != std::string_view::npos) {
            url.push_back(c);
        } else {
            url.push_back('%');
            url.push_back(hex[byte >> 4]);
            url.push_back(hex[byte & 0x0F]);
        }
    }
    return url;
}

std::string caches()
{
    return dev::DeviceRoot::current().cachesPath();
}

} // namespace

std::string ZelKit::getMD5(std::string_view text)
{
    // Without a zero byte find() gives npos, and substr() then takes the whole text.
    return fnd::md5Hex(text.substr(0, text.find('\0')));
}

std::string ZelKit::cacheDirectory(std::string_view name)
{
    return caches() + "/" + std::string(name);
}

std::string ZelKit::cacheURL(std::string_view name)
{
    return fileURL(cacheDirectory(name));
}

std::string ZelKit::cacheFilePath(std::string_view file, std::string_view folder)
{
    return caches() + "/" + std::string(folder) + "/" + std::string(file);
}

std::string ZelKit::cacheURL(std::string_view file, std::string_view folder)
{
    return fileURL(cacheFilePath(file, folder));
}
