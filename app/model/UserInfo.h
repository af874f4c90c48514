#pragma once

// UserInfo: the signed-in user, from the "login" reply or the stored user record. The stored form writes
// "istruemobile" as a boolean, which reads back as 1 or 0; the binding type travels as "btype".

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

class UserInfo {
public:
    // Fills the record from a dictionary and returns it.
    UserInfo& initByJson(const fnd::Value& dict);
    fnd::Value toJson() const;
    // One record per dictionary of the array, in order; items that are not dictionaries are skipped.
    static std::vector<std::shared_ptr<UserInfo>> getListJson(const fnd::Value& list);

    // Fields; a text is none until it is set, which is not the same as an empty text.
    const std::optional<std::string>& uid() const { return m_uid; }
    void setUid(std::optional<std::string> v) { m_uid = std::move(v); }
    const std::optional<std::string>& username() const { return m_username; }
    void setUsername(std::optional<std::string> v) { m_username = std::move(v); }
    const std::optional<std::string>& nickname() const { return m_nickname; }
    void setNickname(std::optional<std::string> v) { m_nickname = std::move(v); }
    std::int32_t type() const { return m_type; }
    void setType(std::int32_t v) { m_type = v; }
    std::int32_t istruemobile() const { return m_istruemobile; }
    void setIstruemobile(std::int32_t v) { m_istruemobile = v; }
    const std::optional<std::string>& picpath() const { return m_picpath; }
    void setPicpath(std::optional<std::string> v) { m_picpath = std::move(v); }
    const std::optional<std::string>& mobile() const { return m_mobile; }
    void setMobile(std::optional<std::string> v) { m_mobile = std::move(v); }
    const std::optional<std::string>& email() const { return m_email; }
    void setEmail(std::optional<std::string> v) { m_email = std::move(v); }
    const std::shared_ptr<ui::Image>& IMG() const { return m_IMG; }
    void setIMG(std::shared_ptr<ui::Image> v) { m_IMG = std::move(v); }
    const std::optional<std::string>& bType() const { return m_bType; }
    void setBType(std::optional<std::string> v) { m_bType = std::move(v); }

private:
    std::optional<std::string> m_uid;
    std::optional<std::string> m_username;
    std::optional<std::string> m_nickname;
    std::int32_t m_type {0};
    std::int32_t m_istruemobile {0};
    std::optional<std::string> m_picpath;
    std::optional<std::string> m_mobile;
    std::optional<std::string> m_email;
    std::shared_ptr<ui::Image> m_IMG;
    std::optional<std::string> m_bType;
};
