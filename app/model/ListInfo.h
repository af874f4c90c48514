#pragma once

// ListInfo: a ring-list summary with keys of its own ("goodsid", "trklength"); the stored price is the whole
// part of the price.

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

class ListInfo {
public:
    // Fills the record from a dictionary and returns it.
    ListInfo& initByJson(const fnd::Value& dict);
    fnd::Value toJson() const;
    // One record per dictionary of the array, in order; items that are not dictionaries are skipped.
    static std::vector<std::shared_ptr<ListInfo>> getListAppJson(const fnd::Value& list);

    // Fields wrapped as numbers; the price as its whole part.
    fnd::Value list_ID() const { return m_listID; }
    fnd::Value list_Type() const { return m_listType; }
    fnd::Value list_Cid() const { return m_listCid; }
    fnd::Value list_Isnew() const { return m_listIsnew; }
    fnd::Value list_Goodsid() const { return m_listGoodsid; }
    fnd::Value list_TrackDuration() const { return m_listTrackDuration; }
    fnd::Value list_Price() const;

    // Fields; a text is none until it is set, which is not the same as an empty text.
    std::int32_t listID() const { return m_listID; }
    void setListID(std::int32_t v) { m_listID = v; }
    const std::optional<std::string>& listName() const { return m_listName; }
    void setListName(std::optional<std::string> v) { m_listName = std::move(v); }
    const std::optional<std::string>& listSynopsis() const { return m_listSynopsis; }
    void setListSynopsis(std::optional<std::string> v) { m_listSynopsis = std::move(v); }
    const std::optional<std::string>& listPicpath() const { return m_listPicpath; }
    void setListPicpath(std::optional<std::string> v) { m_listPicpath = std::move(v); }
    std::int32_t listType() const { return m_listType; }
    void setListType(std::int32_t v) { m_listType = v; }
    std::int32_t listCid() const { return m_listCid; }
    void setListCid(std::int32_t v) { m_listCid = v; }
    bool listIsnew() const { return m_listIsnew; }
    void setListIsnew(bool v) { m_listIsnew = v; }
    std::int32_t listGoodsid() const { return m_listGoodsid; }
    void setListGoodsid(std::int32_t v) { m_listGoodsid = v; }
    std::int32_t listTrackDuration() const { return m_listTrackDuration; }
    void setListTrackDuration(std::int32_t v) { m_listTrackDuration = v; }
    float listPrice() const { return m_listPrice; }
    void setListPrice(float v) { m_listPrice = v; }
    const std::optional<std::string>& spid() const { return m_spid; }
    void setSpid(std::optional<std::string> v) { m_spid = std::move(v); }
    const std::optional<std::string>& artName() const { return m_artName; }
    void setArtName(std::optional<std::string> v) { m_artName = std::move(v); }
    const std::shared_ptr<ui::Image>& IMG() const { return m_IMG; }
    void setIMG(std::shared_ptr<ui::Image> v) { m_IMG = std::move(v); }

private:
    std::int32_t m_listID {0};
    std::optional<std::string> m_listName;
    std::optional<std::string> m_listSynopsis;
    std::optional<std::string> m_listPicpath;
    std::int32_t m_listType {0};
    std::int32_t m_listCid {0};
    bool m_listIsnew {false};
    std::int32_t m_listGoodsid {0};
    std::int32_t m_listTrackDuration {0};
    float m_listPrice {0};
    std::optional<std::string> m_spid;
    std::optional<std::string> m_artName;
    std::shared_ptr<ui::Image> m_IMG;
};
