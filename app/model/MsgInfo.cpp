/*
 * Turns message dictionaries into records and back, and picks the folder for message files. Both
 * directions use the same keys; the display time is not written but derived again from the
 * milliseconds on reading.
 */
#include "model/MsgInfo.h"

#include "model/Global.h"

#include "device/DeviceRoot.h"
#include "foundation/DateFormat.h"
#include "model/RecordFields.h"

MsgInfo& MsgInfo::initByJson(const fnd::Value& dict)
{
    m_mID = dict["objid"].intValue();
    m_mTitle = record::text(dict, "title");
    m_mContent = record::text(dict, "content");
    m_mType = dict["type"].intValue();
    m_mUrl = record::text(dict, "address");
    m_mDateTime = dict["time"].longLongValue();
    // The division drops the milliseconds: 1500 becomes second 1. At 0 or 1 the display time is
    // left as it was, which is none in a fresh record.
    if (m_mDateTime > 1)
        m_mTime = fnd::formatDate(static_cast<double>(m_mDateTime / 1000), "MM-dd HH:mm:ss");
    m_isNew = dict["isNew"].boolValue();
    m_hasRead = dict["hasRead"].boolValue();
    m_readMark = dict["read"].stringValue() == "YES";
    return *this;
}

fnd::Value MsgInfo::toJson() const
{
    fnd::Value dict {fnd::Dictionary {}};
    dict.set("objid", m_mID);
    record::putText(dict, "title", m_mTitle);
    record::putText(dict, "content", m_mContent);
    dict.set("time", static_cast<long long>(m_mDateTime));
    record::putText(dict, "address", m_mUrl);
    dict.set("type", m_mType);
    dict.set("isNew", m_isNew);
    dict.set("hasRead", m_hasRead);
    // The reader accepts only the exact text "YES", so this marker is written as a text, unlike
    // the two booleans above.
    if (m_readMark)
        dict.set("read", "YES");
    return dict;
}

std::vector<std::shared_ptr<MsgInfo>> MsgInfo::getListJson(const fnd::Value& list)
{
    return record::list<MsgInfo>(list);
}

std::string MsgInfo::getIFile()
{
    // Tested first, so this layout gets its folder even without a current device root.
    if (Global::hasChangePath())
        return "/var/mobile/Library/MirdalSetupF_Caches";
    if (!dev::DeviceRoot::hasCurrent())
        return {};
    return dev::DeviceRoot::current().cachesPath();
}
