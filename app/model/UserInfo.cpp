/*
 * Converts the user record from a dictionary and back under one set of keys, so a key changed in
 * initByJson must be changed in toJson as well. The image takes part in neither direction and
 * stays as it was when a record is filled again.
 */
#include "model/UserInfo.h"

#include "model/RecordFields.h"

UserInfo& UserInfo::initByJson(const fnd::Value& dict)
{
    m_uid = record::text(dict, "uid");
    m_username = record::text(dict, "username");
    m_nickname = record::text(dict, "nickname");
    m_type = dict["type"].intValue();
    m_istruemobile = dict["istruemobile"].intValue();
    m_picpath = record::text(dict, "picpath");
    m_mobile = record::text(dict, "mobile");
    m_email = record::text(dict, "email");
    m_bType = record::text(dict, "btype");
    return *this;
}

fnd::Value UserInfo::toJson() const
{
    fnd::Value dict {fnd::Dictionary {}};
    record::putText(dict, "uid", m_uid);
    record::putText(dict, "username", m_username);
    record::putText(dict, "nickname", m_nickname);
    record::putText(dict, "picpath", m_picpath);
    record::putText(dict, "mobile", m_mobile);
    record::putText(dict, "email", m_email);
    dict.set("type", m_type);
    record::putText(dict, "btype", m_bType);
    // A nonzero value such as 2 goes out as true and comes back as 1.
    dict.set("istruemobile", m_istruemobile != 0);
    return dict;
}

std::vector<std::shared_ptr<UserInfo>> UserInfo::getListJson(const fnd::Value& list)
{
    return record::list<UserInfo>(list);
}
