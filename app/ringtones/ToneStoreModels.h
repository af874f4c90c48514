#pragma once

// The rows the per-contact tone store reads: a person (AbPerson), a multi-value row (AbMutiValue), a tone of
// the ringtone library (Ringtone), and an indexed title and body (Record).

#include "foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Image;
}

struct AbPerson {
    std::int32_t proID {0};
    std::optional<std::string> first;
    std::optional<std::string> last;
    std::optional<std::string> pName;
    std::optional<std::string> phoneNumber1;
    std::optional<std::string> phoneNumber2;
    std::optional<std::string> phoneNumber3;
    std::shared_ptr<ui::Image> IMG;
};

struct AbMutiValue {
    std::int32_t uid {0};
    std::int32_t recordId {0};
    std::int32_t property {0};
    std::int32_t identifier {0};
    std::int32_t label {0};
    std::optional<std::string> value;
};

struct Ringtone {
    std::optional<std::string> GUID;
    std::optional<std::string> name;
};

class Record {
public:
    // Keeps the index; a title or body that is missing or null becomes the empty text.
    Record(std::int32_t index, const fnd::Value& title, const fnd::Value& body)
        : m_index(index)
        , m_title(title.isNull() ? std::string() : title.stringValue())
        , m_body(body.isNull() ? std::string() : body.stringValue())
    {
    }
    std::int32_t getIndex() const { return m_index; }
    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    const std::string& body() const { return m_body; }
    void setBody(std::string body) { m_body = std::move(body); }

private:
    std::int32_t m_index;
    std::string m_title;
    std::string m_body;
};
