/*
 * Builds the ringtone maker's paths by joining text: the optional folder and file are appended to
 * the maker's folder, and the URL forms pass the same path through the escaping helper. The base
 * is worked out on each call, so it follows Global's current Library layout. Only the reset
 * touches the disk.
 */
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
    // Removal comes first: creating the folder alone would leave earlier recordings in it.
    fnd::files::remove(folder);
    fnd::files::createDirectories(folder);
}

std::string RingSystemKit::fileURLWithPath(const std::string& path)
{
    return fnd::fileURLWithPath(path);
}
