/*
 * Maps person slots to dictionaries and back; of the pictures only the icon's path is stored, so a
 * record newly made from a dictionary holds no image until one is set.
 */
#include "model/TemplateInfo.h"

#include "model/RecordFields.h"

TemplateInfo& TemplateInfo::initByJson(const fnd::Value& dict)
{
    m_recordID = dict["recordID"].intValue();
    m_tid = dict["tid"].intValue();
    m_displayName = record::text(dict, "displayName");
    m_iconPath = record::text(dict, "iconPath");
    return *this;
}

fnd::Value TemplateInfo::toJson() const
{
    fnd::Value dict {fnd::Dictionary {}};
    dict.set("recordID", m_recordID);
    dict.set("tid", m_tid);
    record::putText(dict, "displayName", m_displayName);
    record::putText(dict, "iconPath", m_iconPath);
    return dict;
}

std::vector<std::shared_ptr<TemplateInfo>> TemplateInfo::getListJson(const fnd::Value& list)
{
    // Each dictionary gets its own new record, so entries with equal tids stay separate.
    return record::list<TemplateInfo>(list);
}
