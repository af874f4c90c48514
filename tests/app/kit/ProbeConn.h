#pragma once

// A fetch that records every hook it sees ("makeURL", "willRun", "response 200", "data 100", "finish",
// "fail none", "didFinished") with the thread it ran on, and that can act inside its response hook.

#include "kit/ZelURLConn.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kittest {

class ProbeConn : public ZelURLConn {
public:
    struct Event {
        std::string what;
        std::thread::id thread;
        int sequence {0};
    };

    std::optional<std::string> address;
    std::optional<std::string> range; // the "Range" value the hook sets
    std::function<void(ProbeConn&)> afterResponse;
    std::function<void()> onWillRun; // runs inside urlConnWillRun
    std::function<void()> onDidFinished; // runs inside urlConnDidFinished, before the base

    std::vector<Event> events() const
    {
        std::lock_guard guard(m_eventsLock);
        return m_events;
    }
    // The events' names, space-separated.
    std::string story() const
    {
        std::string text;
        for (const auto& event : events())
            text += (text.empty() ? "" : " ") + event.what;
        return text;
    }
    int count(const std::string& what) const
    {
        int n = 0;
        for (const auto& event : events())
            n += event.what == what;
        return n;
    }
    std::string body() const
    {
        std::lock_guard guard(m_eventsLock);
        return m_body;
    }

    // The parsed fields, for the fetch's end (or its own thread).
    int status() const { return StatusCode; }
    std::optional<std::string> finalURL() const { return FinalURL; }
    std::int64_t contentLength() const { return ContentLength; }
    std::int32_t acceptRanges() const { return AcceptRanges; }
    ContentRangeValue contentRange() const
    {
        return {ContentRangeFirstBytePos, ContentRangeLastBytePos, ContentRangeInstanceLength};
    }
    std::optional<fnd::Date> lastModified() const { return LastModified; }
    std::optional<std::string> contentType() const { return ContentType; }
    std::optional<std::string> etag() const { return ETag; }

    std::optional<std::string> makeURL() override
    {
        record("makeURL");
        return address;
    }
    bool urlConnWillRun() override
    {
        record("willRun");
        if (range)
            urlRequest.setValue(*range, "Range");
        if (onWillRun)
            onWillRun();
        return true;
    }
    void urlConnDidFinished() override
    {
        record("didFinished");
        if (onDidFinished)
            onDidFinished();
        ZelURLConn::urlConnDidFinished();
    }
    using ZelURLConn::connection;
    void connection(fnd::URLConnection* connection, const fnd::URLResponse& response) override
    {
        record("response " + std::to_string(response.statusCode));
        ZelURLConn::connection(connection, response);
        if (afterResponse)
            afterResponse(*this);
    }
    void connection(fnd::URLConnection* connection, const fnd::Data& data) override
    {
        record("data " + std::to_string(data.size()));
        {
            std::lock_guard guard(m_eventsLock);
            m_body.append(data.begin(), data.end());
        }
        ZelURLConn::connection(connection, data);
    }
    void connectionDidFinishLoading(fnd::URLConnection* connection) override
    {
        record("finish");
        ZelURLConn::connectionDidFinishLoading(connection);
    }
    void connection(fnd::URLConnection* connection, const std::optional<fnd::URLError>& error) override
    {
        record(error ? "fail error" : "fail none");
        ZelURLConn::connection(connection, error);
    }

    // One sequence for every probe, so that tests can order events of different fetches.
    static int nextSequence()
    {
        static std::atomic<int> sequence {0};
        return ++sequence;
    }

private:
    void record(std::string what)
    {
        std::lock_guard guard(m_eventsLock);
        m_events.push_back({std::move(what), std::this_thread::get_id(), nextSequence()});
    }

    mutable std::mutex m_eventsLock;
    std::vector<Event> m_events;
    std::string m_body;
};

} // namespace kittest
