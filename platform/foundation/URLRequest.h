#pragma once

// fnd::URLRequest: what a URLConnection sends (address, method, body, header fields), and
// fnd::HTTPHeaders, the header fields of a request or a response. Field names compare ASCII
// case-insensitively, as HTTP requires, so "content-type" finds "Content-Type".

#include "foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fnd {

class HTTPHeaders {
public:
    using Field = std::pair<std::string, std::string>;

    // The value of a field; a field that came several times gives its values joined with ", ".
    std::optional<std::string> value(std::string_view name) const;
    bool contains(std::string_view name) const;
    // Replaces every field of that name (keeping the place of the first).
    void set(std::string name, std::string value);
    void add(std::string name, std::string value);
    void remove(std::string_view name);

    const std::vector<Field>& fields() const { return m_fields; }
    bool empty() const { return m_fields.empty(); }

    static bool namesEqual(std::string_view a, std::string_view b);

private:
    std::vector<Field> m_fields;
};

struct URLRequest {
    URLRequest() = default;
    explicit URLRequest(std::string address)
        : url(std::move(address))
    {
    }

    // "GET" or "POST" (any other method goes out as given, with the body when there is one).
    std::string httpMethod {"GET"};
    std::string url;
    Data httpBody;
    // Sent as they stand, and nothing else but what HTTP needs (Host, Content-Length) and, for a body
    // without a "Content-Type", the form content type.
    HTTPHeaders headers;

    void setBody(std::string_view bytes) { httpBody.assign(bytes.begin(), bytes.end()); }
    void setValue(std::string value, std::string field) { headers.set(std::move(field), std::move(value)); }
};

} // namespace fnd
