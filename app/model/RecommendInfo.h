#pragma once

// RecommendInfo: one recommended item of the catalogue (a banner or a hot tag) or one row of the other-apps
// list. rUuid, the address that opens an installed app, never comes from a dictionary.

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

class RecommendInfo {
public:
    // Fills the record from a dictionary and returns it.
    RecommendInfo& initByJson(const fnd::Value& dict);
    fnd::Value toJson() const;
    // One record per dictionary of the array, in order; items that are not dictionaries are skipped.
    static std::vector<std::shared_ptr<RecommendInfo>> getListAppJson(const fnd::Value& list);

    // Fields; a text is none until it is set, which is not the same as an empty text.
    std::int32_t rID() const { return m_rID; }
    void setRID(std::int32_t v) { m_rID = v; }
    const std::optional<std::string>& rName() const { return m_rName; }
    void setRName(std::optional<std::string> v) { m_rName = std::move(v); }
    const std::optional<std::string>& rSynopsis() const { return m_rSynopsis; }
    void setRSynopsis(std::optional<std::string> v) { m_rSynopsis = std::move(v); }
    const std::optional<std::string>& rPicpath() const { return m_rPicpath; }
    void setRPicpath(std::optional<std::string> v) { m_rPicpath = std::move(v); }
    const std::optional<std::string>& rUrl() const { return m_rUrl; }
    void setRUrl(std::optional<std::string> v) { m_rUrl = std::move(v); }
    std::int32_t listType() const { return m_listType; }
    void setListType(std::int32_t v) { m_listType = v; }
    const std::optional<std::string>& rUuid() const { return m_rUuid; }
    void setRUuid(std::optional<std::string> v) { m_rUuid = std::move(v); }
    std::int32_t position() const { return m_position; }
    void setPosition(std::int32_t v) { m_position = v; }
    const std::shared_ptr<ui::Image>& IMG() const { return m_IMG; }
    void setIMG(std::shared_ptr<ui::Image> v) { m_IMG = std::move(v); }
    std::int32_t rType() const { return m_rType; }
    void setRType(std::int32_t v) { m_rType = v; }

private:
    std::int32_t m_rID {0};
    std::optional<std::string> m_rName;
    std::optional<std::string> m_rSynopsis;
    std::optional<std::string> m_rPicpath;
    std::optional<std::string> m_rUrl;
    std::int32_t m_listType {0};
    std::optional<std::string> m_rUuid;
    std::int32_t m_position {0};
    std::shared_ptr<ui::Image> m_IMG;
    std::int32_t m_rType {0};
};
