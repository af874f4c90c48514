/*
 * Turns written fault rules into Fault values and keeps the state that the server threads share:
 * faults, counters, recorded requests and two gates. One mutex guards all of it, and lookups
 * return copies, so a caller holds no reference into the maps once the lock is gone. A thread that
 * took a fault with takeFault() may block in holdStall() or holdDrip(), which sleep on one
 * condition variable until a release or shutdown(). After shutdown() both gates return false at
 * once until open() is called.
 */
#include "Switchboard.h"

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace catsvc {

namespace {

// The end pointer must reach the end of the text, so "12x" fails. The limit of 12 characters keeps
// strtoll clear of overflow. value may have changed even when the result is false.
bool readNumber(const std::string& text, long long& value)
{
    if (text.empty() || text.size() > 12)
        return false;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return *end == '\0';
}

} // namespace

std::optional<Fault> parseFault(const std::string& rules, std::string* badItem)
{
    Fault fault;
    std::stringstream items(rules);
    bool any = false;
    for (std::string item; std::getline(items, item, ',');) {
        // Stored before parsing, so that a refusal below leaves the offending item here; the
        // clear() after the loop is reached only when the whole text was understood.
        if (badItem)
            *badItem = item;
        std::vector<std::string> parts;
        std::stringstream fields(item);
        for (std::string field; std::getline(fields, field, ':');)
            parts.push_back(field);
        // An empty item, as between the commas of "notjson,,array", has no fields and refuses the
        // whole text; parts[0] below needs at least one.
        if (parts.empty())
            return std::nullopt;
        const std::string& kind = parts[0];
        long long a = 0, b = 0;
        if (kind == "notjson" && parts.size() == 1)
            fault.body = FaultBody::NotJson;
        else if (kind == "array" && parts.size() == 1)
            fault.body = FaultBody::JsonArray;
        else if (kind == "type" && parts.size() >= 2)
            fault.contentType = item.substr(5); // a content type may hold ":" itself
        else if (kind == "code" && parts.size() == 2 && readNumber(parts[1], a))
            fault.replyCode = static_cast<int>(a);
        else if (kind == "status" && parts.size() == 2 && readNumber(parts[1], a) && a >= 100 && a <= 599)
            fault.httpStatus = static_cast<int>(a);
        else if (kind == "truncate" && parts.size() == 2 && readNumber(parts[1], a) && a >= 0)
            fault.truncateAt = a;
        else if (kind == "stall" && parts.size() == 2 && readNumber(parts[1], a) && a >= 0)
            fault.stallAt = a;
        else if (kind == "drip" && parts.size() == 3 && readNumber(parts[1], a) && readNumber(parts[2], b)
            && a > 0 && b >= 0) {
            fault.dripBytes = static_cast<int>(a);
            fault.dripIntervalMs = static_cast<int>(b);
        } else if (kind == "times" && parts.size() == 2 && readNumber(parts[1], a) && a > 0)
            fault.times = static_cast<int>(a);
        else
            return std::nullopt;
        any = true;
    }
    if (!any)
        return std::nullopt;
    if (badItem)
        badItem->clear();
    return fault;
}

void Switchboard::setFault(const std::string& name, Fault fault)
{
    std::lock_guard lock(_mutex);
    _faults[name] = std::move(fault);
}

void Switchboard::clearFaults()
{
    std::lock_guard lock(_mutex);
    _faults.clear();
}

std::optional<Fault> Switchboard::takeFault(const std::string& name)
{
    std::lock_guard lock(_mutex);
    auto found = _faults.find(name);
    if (found == _faults.end())
        found = _faults.find("*");
    if (found == _faults.end())
        return std::nullopt;
    // Copied before the count drops, since erase() destroys the stored one. With times 2 the first
    // call leaves 1 and the second removes the entry; -1 is never counted down.
    Fault fault = found->second;
    if (found->second.times > 0 && --found->second.times == 0)
        _faults.erase(found);
    return fault;
}

void Switchboard::countHit(const std::string& name)
{
    std::lock_guard lock(_mutex);
    ++_hits[name];
}

int Switchboard::hits(const std::string& name) const
{
    std::lock_guard lock(_mutex);
    auto found = _hits.find(name);
    return found == _hits.end() ? 0 : found->second;
}

void Switchboard::countRefusal()
{
    std::lock_guard lock(_mutex);
    ++_refusals;
}

int Switchboard::refusals() const
{
    std::lock_guard lock(_mutex);
    return _refusals;
}

// Recorded requests stay; only the counters go back to zero.
void Switchboard::resetHits()
{
    std::lock_guard lock(_mutex);
    _hits.clear();
    _refusals = 0;
}

void Switchboard::record(const std::string& service, RecordedRequest request)
{
    std::lock_guard lock(_mutex);
    _requests[service].push_back(std::move(request));
}

std::optional<RecordedRequest> Switchboard::lastRequest(const std::string& service) const
{
    std::lock_guard lock(_mutex);
    auto found = _requests.find(service);
    if (found == _requests.end() || found->second.empty())
        return std::nullopt;
    return found->second.back();
}

std::vector<RecordedRequest> Switchboard::requests(const std::string& service) const
{
    std::lock_guard lock(_mutex);
    auto found = _requests.find(service);
    return found == _requests.end() ? std::vector<RecordedRequest> {} : found->second;
}

bool Switchboard::holdStall()
{
    std::unique_lock lock(_mutex);
    // A release frees only the stalls already waiting: a body that stalls after releaseStalls()
    // remembers the new generation and waits for the next release.
    unsigned generation = _stallGeneration;
    ++_heldStalls;
    _changed.wait(lock, [&] { return _stopping || _stallGeneration != generation; });
    --_heldStalls;
    return !_stopping;
}

bool Switchboard::holdDrip(int intervalMs)
{
    std::unique_lock lock(_mutex);
    ++_heldDrips;
    if (intervalMs > 0) {
        // The timed wait takes no token and ends early only at shutdown.
        _changed.wait_for(lock, std::chrono::milliseconds(intervalMs), [&] { return _stopping; });
    } else {
        // Tokens add up, unlike stall releases: releaseDrips(3) with nobody waiting lets the next
        // three waits through.
        _changed.wait(lock, [&] { return _stopping || _dripTokens > 0; });
        if (!_stopping)
            --_dripTokens;
    }
    --_heldDrips;
    return !_stopping;
}

void Switchboard::releaseStalls()
{
    {
        std::lock_guard lock(_mutex);
        ++_stallGeneration;
    }
    // Stalls and drips sleep on the same condition variable, so waking a single thread could pick
    // one whose condition still fails.
    _changed.notify_all();
}

void Switchboard::releaseDrips(int pieces)
{
    {
        std::lock_guard lock(_mutex);
        _dripTokens += pieces;
    }
    _changed.notify_all();
}

int Switchboard::heldStalls() const
{
    std::lock_guard lock(_mutex);
    return _heldStalls;
}

int Switchboard::heldDrips() const
{
    std::lock_guard lock(_mutex);
    return _heldDrips;
}

void Switchboard::open()
{
    std::lock_guard lock(_mutex);
    _stopping = false;
}

void Switchboard::shutdown()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _changed.notify_all();
}

} // namespace catsvc
