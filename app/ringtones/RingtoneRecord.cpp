/*
 * Builds tone records and resolves their files. The constructor settles the shown name from the
 * interface language and the tone's folder, and the factories supply fixed tones, one of them
 * taken from the shared RingtoneIndex table. Paths are not stored: ringtonePath() has
 * RingtoneIndex search from the record's folder.
 */
#include "ringtones/RingtoneRecord.h"

#include "ringtones/RingtoneIndex.h"
#include "ringtones/SystemTonePaths.h"

#include "foundation/Bundle.h"

namespace {

// The interface is Chinese when the localization table leaves "是" as it is.
bool chineseInterface()
{
    return fnd::L("是") == "是";
}

} // namespace

RingtoneRecord::RingtoneRecord(std::string identifyName, std::string displayName,
    std::optional<std::string> fileName, std::optional<std::string> fileDirectory)
    : m_identifyName(std::move(identifyName))
    , m_fileName(std::move(fileName))
    , m_fileDirectory(std::move(fileDirectory))
{
    // Reads the member, since the parameter has already been moved from.
    const bool libraryTone = m_fileDirectory && m_fileDirectory->starts_with(SystemTonePaths::ringtoneFolder);
    // A later setFileDirectory() or setIdentifyName() does not redo this choice.
    m_displayName = chineseInterface() || libraryTone ? std::move(displayName) : m_identifyName;
}

std::shared_ptr<RingtoneRecord> RingtoneRecord::recordWithIdentify(std::string identifyName,
    std::string displayName, std::optional<std::string> fileName, std::optional<std::string> fileDirectory)
{
    return std::make_shared<RingtoneRecord>(
        std::move(identifyName), std::move(displayName), std::move(fileName), std::move(fileDirectory));
}

std::shared_ptr<RingtoneRecord> RingtoneRecord::recordUnknown()
{
    return recordWithIdentify("unknown", "未知铃音", std::nullopt, std::nullopt);
}

std::shared_ptr<RingtoneRecord> RingtoneRecord::recordMaLinBaQin()
{
    return recordWithIdentify(
        "<default>", fnd::L("马林巴琴"), "ring.m4r", std::string(SystemTonePaths::defaultRingtoneFolder));
}

std::shared_ptr<RingtoneRecord> RingtoneRecord::recordTriTone()
{
    // Changes to this record reach other users of the table; the two factories above give
    // independent ones.
    return RingtoneIndex::shared().recordWithIdentify("Tri-tone");
}

std::optional<std::string> RingtoneRecord::ringtonePath() const
{
    // Both parts are needed, so the unknown tone has no path. The disk is searched anew on each
    // call, so a file added or removed since is noticed.
    if (!m_fileName || !m_fileDirectory)
        return std::nullopt;
    return RingtoneIndex::findFile(*m_fileName, *m_fileDirectory);
}
