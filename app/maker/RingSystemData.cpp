/*
 * Keeps one lazily loaded state object, of which only the tips flag reaches the disk; serial
 * numbers and transit data live in memory. Changing the flag writes the archive at once, while
 * changing transit data posts an event instead. Loading falls back to a fresh object, so callers
 * of sharedSystemData() get an object even when the archive cannot be used.
 */
#include "maker/RingSystemData.h"

#include "maker/RingSystemKit.h"

#include "foundation/Files.h"
#include "foundation/ResetRegistry.h"

#include <limits>

// Tests start every case with this shared state as it first was.
static const fnd::RegisteredReset kSharedReset {
    fnd::ResetStage::Application, [] { RingSystemData::resetForTests(); }};

namespace {

constexpr const char* kClassName = "RingSystemData";
constexpr const char* kRecordTipsFlag = "RecordTipsFlag";

std::shared_ptr<RingSystemData>& sharedSlot()
{
    static std::shared_ptr<RingSystemData> shared;
    return shared;
}

std::string systemDataPath()
{
    return RingSystemKit::cachePathWithDirectory(std::nullopt, kRingSystemDataFile);
}

} // namespace

RingSystemData::RingSystemData()
{
    zelWatchEvent();
}

RingSystemData::~RingSystemData()
{
    zelNoWatchEvent();
}

std::shared_ptr<RingSystemData> RingSystemData::sharedSystemData()
{
    auto& shared = sharedSlot();
    if (!shared)
        shared = load();
    return shared;
}

void RingSystemData::resetForTests()
{
    // Only the slot lets go: code still holding the old object keeps it alive, with its own flag
    // and transit data.
    sharedSlot().reset();
}

std::shared_ptr<RingSystemData> RingSystemData::load()
{
    const std::string path = systemDataPath();
    std::shared_ptr<RingSystemData> data;
    if (fnd::files::exists(path)) {
        // An unreadable archive, or one of another class, leaves data null and so ends in the
        // fresh object below.
        if (const auto archived = fnd::KeyedArchive::readFile(path);
            archived && archived->className() == kClassName)
            data = initWithCoder(*archived);
    } else {
        fnd::files::createDirectories(RingSystemKit::domainPath());
    }
    if (!data)
        data = std::shared_ptr<RingSystemData>(new RingSystemData);
    return data;
}

void RingSystemData::setRecordTipsFlag(std::uint16_t flag)
{
    m_recordTipsFlag = flag;
    save();
}

void RingSystemData::setTransitData(fnd::Value value, std::string_view key)
{
    // Stored before the event is posted, so a listener that looks the key up finds the new value.
    m_transitDatas.insert_or_assign(std::string(key), std::move(value));
    zelTriggerEvent(key);
}

fnd::Value RingSystemData::transitDataForKey(std::string_view key) const
{
    const auto found = m_transitDatas.find(key);
    return found == m_transitDatas.end() ? fnd::Value() : found->second;
}

fnd::Value RingSystemData::transitDataOnlyOnceForKey(std::string_view key)
{
    fnd::Value value;
    if (const auto found = m_transitDatas.find(key); found != m_transitDatas.end()) {
        value = std::move(found->second);
        m_transitDatas.erase(found);
    }
    // The entry is already gone here, so a listener that looks the key up gets null. The event is
    // posted even when there was nothing to take, and it has the same name as the one for storing.
    zelTriggerEvent(key);
    return value;
}

std::string RingSystemData::comperessedRingPath() const
{
    return RingSystemKit::cachePathWithDirectory(std::nullopt, kComperessedRingFile);
}

std::string RingSystemData::comperessedRingPathALaw() const
{
    return RingSystemKit::cachePathWithDirectory(std::nullopt, kComperessedRingALawFile);
}

void RingSystemData::deleteComperessedRing() const
{
    for (const std::string& path : {comperessedRingPath(), comperessedRingPathALaw()}) {
        if (fnd::files::exists(path))
            fnd::files::remove(path);
    }
}

bool RingSystemData::save()
{
    // Held over the folder check, the encoding and the write, so two saves cannot interleave on
    // the same file.
    fnd::LockGuard guard(m_saveMutex);
    const std::string folder = RingSystemKit::domainPath();
    if (!fnd::files::isDirectory(folder))
        fnd::files::createDirectories(folder);
    return fnd::KeyedArchive::writeFile(fnd::files::resolve(systemDataPath()), encodeWithCoder());
}

fnd::ArchivedObject RingSystemData::encodeWithCoder() const
{
    return fnd::ArchivedObject {{kClassName}, {{kRecordTipsFlag, fnd::Value(m_recordTipsFlag)}}, {}};
}

std::shared_ptr<RingSystemData> RingSystemData::initWithCoder(const fnd::ArchivedObject& coder)
{
    // The constructor is private, which std::make_shared cannot reach, hence the plain new.
    std::shared_ptr<RingSystemData> data(new RingSystemData);
    const fnd::Value* flag = coder.value(kRecordTipsFlag);
    const std::int64_t stored = flag ? flag->longLongValue() : 0;
    // The range is checked before narrowing, because a cast would wrap: 65536 would become 0, with
    // no tip bit set, whereas here it gives kRecordTipsAll. A stored 40 is kept as it is, the bits
    // 8 and 32.
    data->m_recordTipsFlag = stored >= 0 && stored <= std::numeric_limits<std::uint16_t>::max()
        ? static_cast<std::uint16_t>(stored)
        : kRecordTipsAll;
    return data;
}

const ZelEventList& RingSystemData::zelGetEvents() const
{
    static const ZelEventList events;
    return events;
}

const ZelEventCallbacks& RingSystemData::zelGetEventCallbacks() const
{
    static const ZelEventCallbacks callbacks;
    return callbacks;
}
