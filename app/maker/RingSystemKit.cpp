#include "maker/RingSystemKit.h"

#include "model/Global.h"

#include "foundation/Files.h"
#include "foundation/Strings.h"

std::string RingSystemKit::domainPath()
{
    return Global::localRecordsPath() + "/" + kRingSystemFolder;
}

std::string RingSystemKit::domainURL()
{
    return fileURLWithPath(domainPath());
}

std::string RingSystemKit::cachePathWithDirectory(
    const std::optional<std::string>& directory, const std::optional<std::string>& file)
{
    std::string path = domainPath();
    if (directory)
        path += "/" + *directory;
    if (file)
        path += "/" + *file;
    return path;
}

std::string RingSystemKit::cacheURLWithDirectory(
    const std::optional<std::string>& directory, const std::optional<std::string>& file)
{
    return fileURLWithPath(cachePathWithDirectory(directory, file));
}

void RingSystemKit::resetTmpRecordCache()
{
    const std::string folder = cachePathWithDirectory(kTmpRecordFolder, std::nullopt);
    fnd::files::remove(folder);
    fnd::files::createDirectories(folder);
}

std::string RingSystemKit::fileURLWithPath(const std::string& path)
{
    std::string url = "file://";
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        url += fnd::percentEscapeStrict(std::string_view(path).substr(start, end - start));
        if (slash == std::string::npos)
            break;
        url += '/';
        start = slash + 1;
    }
    return url;
}
