#pragma once

// TemplateInfo: one person slot of the friends grid. tid -1 is the user's own slot, -2 and below the others,
// 0 the add slot; recordID 1 or more links an address-book person. Unset texts are left out when stored.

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

class TemplateInfo {
public:
    // Fills the record from a dictionary and returns it.
    TemplateInfo& initByJson(const fnd::Value& dict);
    fnd::Value toJson() const;
    // One record per dictionary of the array, in order; items that are not dictionaries are skipped.
    static std::vector<std::shared_ptr<TemplateInfo>> getListJson(const fnd::Value& list);

    // Fields; a text is none until it is set, which is not the same as an empty text.
    std::int32_t recordID() const { return m_recordID; }
    void setRecordID(std::int32_t v) { m_recordID = v; }
    std::int32_t tid() const { return m_tid; }
    void setTid(std::int32_t v) { m_tid = v; }
    const std::optional<std::string>& displayName() const { return m_displayName; }
    void setDisplayName(std::optional<std::string> v) { m_displayName = std::move(v); }
    const std::optional<std::string>& iconPath() const { return m_iconPath; }
    void setIconPath(std::optional<std::string> v) { m_iconPath = std::move(v); }
    const std::shared_ptr<ui::Image>& icon() const { return m_icon; }
    void setIcon(std::shared_ptr<ui::Image> v) { m_icon = std::move(v); }
    const std::shared_ptr<ui::Image>& smallImg() const { return m_smallImg; }
    void setSmallImg(std::shared_ptr<ui::Image> v) { m_smallImg = std::move(v); }

private:
    std::int32_t m_recordID {0};
    std::int32_t m_tid {0};
    std::optional<std::string> m_displayName;
    std::optional<std::string> m_iconPath;
    std::shared_ptr<ui::Image> m_icon;
    std::shared_ptr<ui::Image> m_smallImg;
};
