/*
 * Fills a message record from one stored dictionary, cutting the time to ten characters without
 * splitting a UTF-8 sequence.
 */
#include "model/MyMessage.h"

#include <algorithm>

MyMessage& MyMessage::initWithDictionary(const fnd::Value& dict)
{
    m_ID = dict["id"].intValue();
    m_title = dict["title"].stringValue();
    m_content = dict["content"].stringValue();
    m_type = dict["type"].intValue();
    m_address = dict["address"].stringValue();
    // Ten characters, not ten bytes: a time text may hold Chinese.
    const std::string time = dict["time"].stringValue();
    std::size_t end = 0;
    for (int characters = 0; end < time.size() && characters < 10; ++characters) {
        const auto lead = static_cast<unsigned char>(time[end]);
        // The lead byte tells the sequence length: ten 3-byte characters end at byte 30. A text
        // that breaks off inside a sequence can push end past its size, hence the min below.
        end += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    }
    m_time = time.substr(0, std::min(end, time.size()));
    m_isRead = dict["read"].stringValue() == "YES";
    return *this;
}
