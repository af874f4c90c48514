/*
 * Maps recommended items between dictionaries and records under the same keys in both directions.
 * The list type, rUuid and the image take no part in either, so they have to be set separately.
 */
#include "model/RecommendInfo.h"

#include "model/RecordFields.h"

RecommendInfo& RecommendInfo::initByJson(const fnd::Value& dict)
{
    m_rID = dict["objid"].intValue();
    m_rName = record::text(dict, "name");
    // The synopsis travels under "text", here and in toJson.
    m_rSynopsis = record::text(dict, "text");
    m_rPicpath = record::text(dict, "picpath");
    m_rUrl = record::text(dict, "url");
    m_position = dict["position"].intValue();
    m_rType = dict["type"].intValue();
    return *this;
}

fnd::Value RecommendInfo::toJson() const
{
    fnd::Value dict {fnd::Dictionary {}};
    dict.set("objid", m_rID);
    // An unset text leaves no key, so it reads back as none and stays distinct from an empty one.
    record::putText(dict, "name", m_rName);
    record::putText(dict, "text", m_rSynopsis);
    record::putText(dict, "picpath", m_rPicpath);
    record::putText(dict, "url", m_rUrl);
    dict.set("type", m_rType);
    dict.set("position", m_position);
    return dict;
}

std::vector<std::shared_ptr<RecommendInfo>> RecommendInfo::getListAppJson(const fnd::Value& list)
{
    return record::list<RecommendInfo>(list);
}
