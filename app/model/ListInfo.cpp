/*
 * Fills a ring-list record from a dictionary and writes it back under the same keys. Texts pass
 * through record::text and record::putText, while the numbers and the flag are converted in place.
 * toJson takes its numbers from the list_ getters, so the price goes out through list_Price() and
 * a price of 2.5 comes back as 2 after a round trip.
 */
#include "model/ListInfo.h"

#include "model/RecordFields.h"

// Each call overwrites all of these fields, so nothing of an earlier dictionary stays; m_IMG is
// left alone.
ListInfo& ListInfo::initByJson(const fnd::Value& dict)
{
    m_listID = dict["id"].intValue();
    m_listName = record::text(dict, "name");
    m_listSynopsis = record::text(dict, "synopsis");
    m_listPicpath = record::text(dict, "picpath");
    m_listType = dict["type"].intValue();
    m_listCid = dict["cid"].intValue();
    m_listIsnew = dict["isnew"].boolValue();
    m_listGoodsid = dict["goodsid"].intValue();
    m_listTrackDuration = dict["trklength"].intValue();
    m_listPrice = dict["price"].floatValue();
    m_spid = record::text(dict, "spid");
    m_artName = record::text(dict, "artname");
    return *this;
}

fnd::Value ListInfo::list_Price() const
{
    return record::truncatedInt32(m_listPrice);
}

fnd::Value ListInfo::toJson() const
{
    fnd::Value dict {fnd::Dictionary {}};
    dict.set("id", list_ID());
    record::putText(dict, "name", m_listName);
    record::putText(dict, "synopsis", m_listSynopsis);
    record::putText(dict, "picpath", m_listPicpath);
    dict.set("type", list_Type());
    dict.set("cid", list_Cid());
    dict.set("isnew", list_Isnew());
    dict.set("goodsid", list_Goodsid());
    dict.set("trklength", list_TrackDuration());
    record::putText(dict, "spid", m_spid);
    dict.set("price", list_Price());
    record::putText(dict, "artname", m_artName);
    return dict;
}

std::vector<std::shared_ptr<ListInfo>> ListInfo::getListAppJson(const fnd::Value& list)
{
    return record::list<ListInfo>(list);
}
