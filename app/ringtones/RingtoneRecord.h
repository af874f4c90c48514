#pragma once

// RingtoneRecord: one tone as the pages show it: the name that identifies it in the system's tone values (an
// English built-in name, a GUID of the ringtone library, "<default>" or "unknown"), the name shown, and the
// file and the folder where the search for that file starts. The shown name is settled when the record is
// made: with a Chinese interface it is the given name; otherwise only a tone of the ringtone library keeps
// its given name and every other tone shows its identify name.

#include <memory>
#include <optional>
#include <string>

class RingtoneRecord {
public:
    RingtoneRecord(std::string identifyName, std::string displayName, std::optional<std::string> fileName,
        std::optional<std::string> fileDirectory);
    static std::shared_ptr<RingtoneRecord> recordWithIdentify(std::string identifyName,
        std::string displayName, std::optional<std::string> fileName,
        std::optional<std::string> fileDirectory);

    // "unknown", "未知铃音", no file: a new record each call.
    static std::shared_ptr<RingtoneRecord> recordUnknown();
    // The system's default ringtone ("<default>", "马林巴琴", "ring.m4r" of the home screen): a new record
    // each call.
    static std::shared_ptr<RingtoneRecord> recordMaLinBaQin();
    // The built-in table's own "Tri-tone" record (the shared object).
    static std::shared_ptr<RingtoneRecord> recordTriTone();

    // The phone path of the tone's file, found from its folder down; none without a file name or folder, or
    // when no such file lies there.
    std::optional<std::string> ringtonePath() const;

    const std::string& identifyName() const { return m_identifyName; }
    void setIdentifyName(std::string name) { m_identifyName = std::move(name); }
    const std::string& displayName() const { return m_displayName; }
    void setDisplayName(std::string name) { m_displayName = std::move(name); }
    const std::optional<std::string>& fileName() const { return m_fileName; }
    void setFileName(std::optional<std::string> name) { m_fileName = std::move(name); }
    const std::optional<std::string>& fileDirectory() const { return m_fileDirectory; }
    void setFileDirectory(std::optional<std::string> folder) { m_fileDirectory = std::move(folder); }
    // Set by the per-contact store: a built-in or default tone rather than one of the ringtone library.
    bool isSysTone() const { return m_isSysTone; }
    void setIsSysTone(bool sysTone) { m_isSysTone = sysTone; }

private:
    std::string m_identifyName;
    std::string m_displayName;
    std::optional<std::string> m_fileName;
    std::optional<std::string> m_fileDirectory;
    bool m_isSysTone {false};
};
