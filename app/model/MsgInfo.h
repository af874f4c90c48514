#pragma once

// MsgInfo: one server message, as "get_message" sends it and "Message.json" keeps it. Its address travels as
// "address" (not "url"), and the time is 64-bit milliseconds from which the local display time is derived.
// Besides its own read state ("hasRead") a stored message may carry the older marker "read" = "YES", which
// the message page sets on every message it showed and the settings cell's merge reads.

#include "foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui {
class Image;
}

class MsgInfo {
public:
    // Fills the record from a dictionary and returns it.
    MsgInfo& initByJson(const fnd::Value& dict);
    fnd::Value toJson() const;
    // One record per dictionary of the array, in order; items that are not dictionaries are skipped.
    static std::vector<std::shared_ptr<MsgInfo>> getListJson(const fnd::Value& list);
    // The folder (a phone path) that relative message files resolve against: the application's Caches
    // folder, or "/var/mobile/Library/MirdalSetupF_Caches" under the system-application layout. The
    // process's current folder is left alone. Empty without a current device root.
    static std::string getIFile();

    // Fields; a text is none until it is set, which is not the same as an empty text.
    std::int32_t mID() const { return m_mID; }
    void setMID(std::int32_t v) { m_mID = v; }
    const std::optional<std::string>& mTitle() const { return m_mTitle; }
    void setMTitle(std::optional<std::string> v) { m_mTitle = std::move(v); }
    const std::optional<std::string>& mContent() const { return m_mContent; }
    void setMContent(std::optional<std::string> v) { m_mContent = std::move(v); }
    std::int32_t mType() const { return m_mType; }
    void setMType(std::int32_t v) { m_mType = v; }
    const std::optional<std::string>& mUrl() const { return m_mUrl; }
    void setMUrl(std::optional<std::string> v) { m_mUrl = std::move(v); }
    const std::optional<std::string>& mTime() const { return m_mTime; }
    void setMTime(std::optional<std::string> v) { m_mTime = std::move(v); }
    std::int64_t mDateTime() const { return m_mDateTime; }
    void setMDateTime(std::int64_t v) { m_mDateTime = v; }
    bool isNew() const { return m_isNew; }
    void setIsNew(bool v) { m_isNew = v; }
    bool hasRead() const { return m_hasRead; }
    void setHasRead(bool v) { m_hasRead = v; }
    // The older marker: "read" = "YES" in the stored entry.
    bool readMark() const { return m_readMark; }
    void setReadMark(bool v) { m_readMark = v; }

private:
    std::int32_t m_mID {0};
    std::optional<std::string> m_mTitle;
    std::optional<std::string> m_mContent;
    std::int32_t m_mType {0};
    std::optional<std::string> m_mUrl;
    std::optional<std::string> m_mTime;
    std::int64_t m_mDateTime {0};
    bool m_isNew {false};
    bool m_hasRead {false};
    bool m_readMark {false};
};
