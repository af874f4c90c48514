#pragma once

// MyMessage: a read-only record of the older entry shape of "Message.json": "id", "title", "content",
// "type", "address", "time" (its first 10 characters) and "read" ("YES" once the message was read).

#include "foundation/Value.h"

#include <cstdint>
#include <string>

class MyMessage {
public:
    MyMessage& initWithDictionary(const fnd::Value& dict);

    std::int32_t ID() const { return m_ID; }
    const std::string& title() const { return m_title; }
    const std::string& content() const { return m_content; }
    std::int32_t type() const { return m_type; }
    const std::string& address() const { return m_address; }
    const std::string& time() const { return m_time; }
    bool isRead() const { return m_isRead; }
    void setIsRead(bool read) { m_isRead = read; }

private:
    std::int32_t m_ID {0};
    std::string m_title;
    std::string m_content;
    std::int32_t m_type {0};
    std::string m_address;
    std::string m_time;
    bool m_isRead {false};
};
