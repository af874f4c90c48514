/*
 * Turns a ringtone dictionary into a record and back, and steps the record's two text counters.
 * initRingJson leans on small helpers for fallback keys, default counts and date texts, and
 * getListRingJson has it run for an array. toRingJson writes under the keys that initRingJson
 * tries first, so a stored record reads back along the same path; a key changed in one method must
 * be changed in the other.
 */
#include "model/TrackInfo.h"

#include "foundation/DateFormat.h"
#include "foundation/Strings.h"
#include "model/RecordFields.h"

#include <cstdio>
#include <limits>

namespace {

// The "addtime"/"saveTime" rule: seconds truncated to 32 bits, and from 2 on the local day as a text.
std::int32_t readSeconds(const fnd::Value& dict, std::string_view key, std::optional<std::string>& dateText)
{
    std::int32_t seconds = record::truncatedInt32(dict[key].doubleValue());
    // Below 2 the text stays as the caller passed it, so a fresh record keeps none. 1700000000
    // gives 2023-11-14 in UTC but 2023-11-15 at UTC+8.
    if (seconds >= 2)
        dateText = fnd::formatDate(seconds, "yyyy-MM-dd");
    return seconds;
}

// The same for the local save time, which keeps all 64 bits.
std::int64_t readSeconds64(const fnd::Value& dict, std::string_view key, std::optional<std::string>& dateText)
{
    // Read as a 64-bit integer from the start: 4102444800, the first second of 2100 in UTC, is
    // already above the 32-bit maximum of 2147483647.
    const std::int64_t seconds = dict[key].longLongValue();
    if (seconds >= 2)
        dateText = fnd::formatDate(static_cast<double>(seconds), "yyyy-MM-dd");
    return seconds;
}

std::optional<std::string> fallbackText(
    const fnd::Value& dict, std::string_view key, std::string_view otherKey)
{
    return dict.has(key) ? record::text(dict, key) : record::text(dict, otherKey);
}

std::optional<std::string> countText(const fnd::Value& dict, std::string_view key)
{
    return dict.has(key) ? record::text(dict, key) : std::optional<std::string>("0");
}

void increase(std::optional<std::string>& counter)
{
    if (!counter) {
        counter = "1";
        return;
    }
    // A count already at the top stays there rather than wrapping to a negative one.
    std::int32_t n = fnd::intValue(*counter);
    // n + 1 is evaluated only below the maximum, since signed overflow is undefined. "41" becomes
    // "42", while "2147483647" is written back unchanged.
    counter = std::to_string(n == std::numeric_limits<std::int32_t>::max() ? n : n + 1);
}

} // namespace

TrackInfo& TrackInfo::initRingJson(const fnd::Value& dict)
{
    m_trkID = dict["objid"].intValue();
    // The test is on the value, not on presence, so even an objid that is there gives way to
    // ringid when it is 0. With objid 0 and ringid 57 the id is 57.
    if (m_trkID == 0)
        m_trkID = dict["ringid"].intValue();
    m_trkName = record::text(dict, "name");
    m_artName = fallbackText(dict, "artname", "singer");
    m_partid = dict["partid"].intValue();
    m_trkPicAddress = record::text(dict, "picpath");
    m_type = dict["type"].intValue();
    m_isnew = dict["isnew"].intValue();
    m_purview = dict["purview"].intValue();
    m_ispay = dict["ispay"].intValue();
    m_synopsis = fallbackText(dict, "synopsis", "introduction");
    // A trkSpid set beforehand outlives the reading, even an empty one, because the test asks only
    // whether the optional holds a text.
    if (!m_trkSpid)
        m_trkSpid = record::text(dict, "trkSpid");
    m_trkRecordID = record::text(dict, "trkRecordID");
    m_ringdownnum = countText(dict, "ringdownnum");
    m_ringtestnum = countText(dict, "ringtestnum");
    m_ringm4rsize = countText(dict, "ringm4rsize");
    m_targetFilePath = record::text(dict, "targetFilePath");
    m_m4rplaytime = record::text(dict, "m4rplaytime");
    m_mp3playtime = record::text(dict, "mp3playtime");
    m_addtime = readSeconds(dict, "addtime", m_trkReleaseTime);
    m_saveTime = readSeconds64(dict, "saveTime", m_trkSaveTime);
    m_ringsource = record::text(dict, "ringsource");
    m_sptype = dict["sptype"].intValue();
    m_downloadStatus = dict["downloadStatus"].intValue();
    m_downloadProgress = dict["downloadProgress"].floatValue();
    m_state = dict["state"].intValue();
    m_goodsID = dict["goodid"].intValue();
    m_puid = dict["puid"].intValue();
    m_ringType = dict["ringType"].intValue();
    m_trkSysFilePath = record::text(dict, "trkSysFilePath");
    // Must come after the ringid fallback, or cid would miss an id found there. A "cid" key in the
    // dictionary is not read.
    m_cid = m_trkID;
    return *this;
}

std::vector<std::shared_ptr<TrackInfo>> TrackInfo::getListRingJson(const fnd::Value& list)
{
    return record::list<TrackInfo>(list, &TrackInfo::initRingJson);
}

fnd::Value TrackInfo::toRingJson() const
{
    fnd::Value dict {fnd::Dictionary {}};
    // An id that was found under "ringid" goes out as "objid", so the next reading finds it at the
    // first key.
    dict.set("objid", m_trkID);
    record::putText(dict, "name", m_trkName);
    record::putText(dict, "artname", m_artName);
    record::putText(dict, "picpath", m_trkPicAddress);
    record::putText(dict, "synopsis", m_synopsis);
    record::putText(dict, "trkSpid", m_trkSpid);
    record::putText(dict, "trkRecordID", m_trkRecordID);
    record::putText(dict, "targetFilePath", m_targetFilePath);
    // An unset count is left out here and so comes back as "0" from countText, not as none.
    record::putText(dict, "ringdownnum", m_ringdownnum);
    record::putText(dict, "ringtestnum", m_ringtestnum);
    record::putText(dict, "ringm4rsize", m_ringm4rsize);
    record::putText(dict, "mp3playtime", m_mp3playtime);
    record::putText(dict, "m4rplaytime", m_m4rplaytime);
    dict.set("addtime", m_addtime);
    dict.set("saveTime", static_cast<long long>(m_saveTime));
    record::putText(dict, "ringsource", m_ringsource);
    record::putText(dict, "trkSysFilePath", m_trkSysFilePath);
    dict.set("type", m_type);
    dict.set("ispay", m_ispay);
    dict.set("isnew", m_isnew);
    dict.set("sptype", m_sptype);
    dict.set("purview", m_purview);
    dict.set("downloadStatus", m_downloadStatus);
    dict.set("downloadProgress", m_downloadProgress);
    dict.set("state", m_state);
    dict.set("goodid", m_goodsID);
    dict.set("puid", m_puid);
    dict.set("ringType", m_ringType);
    return dict;
}

std::string TrackInfo::description() const
{
    char base[48];
    std::snprintf(base, sizeof base, "<TrackInfo: %p>", static_cast<const void*>(this));
    // Borrows the text inside m_trkName, which must stay unchanged until format returns; an unset
    // name is passed on as a null pointer.
    const char* name = m_trkName ? m_trkName->c_str() : nullptr;
    return fnd::format("%@ trkID:%d trkName:%@ isMenu:%d", base, m_trkID, name, m_isMenu);
}

void TrackInfo::increaseDownNum()
{
    increase(m_ringdownnum);
}

void TrackInfo::increaseRingTestNum()
{
    increase(m_ringtestnum);
}
