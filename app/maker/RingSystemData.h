#pragma once

// RingSystemData: the ringtone maker's one state object: the bits of the one-time recording tips, kept
// across runs in "System.dat" (a keyed archive); values one part of the maker page hands another under a
// key (transit data), each change announced on the named-event bus under the key's own name; two serial
// numbers that count rings and recordings during one run; and the paths of the compressed outputs.
//
// Everything but save() is used on the main thread; save() is exclusive. A missing or damaged
// "System.dat" gives the fresh state (every tip still to show).

#include "kit/ZelEvent.h"

#include "foundation/KeyedArchive.h"
#include "foundation/ThreadSafety.h"
#include "foundation/Value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The tips, by their bits in recordTipsFlag.
enum RecordTip : std::uint16_t {
    RecordTipStart = 1, // shown with the help view
    RecordTipPlayback = 2,
    RecordTipRecording = 4,
    RecordTipRecorded = 8,
    RecordTipRecordAgain = 16,
    RecordTipStopRecording = 32,
};
inline constexpr std::uint16_t kRecordTipsAll = 63;

inline constexpr const char* RING_TRANSIT_DATA_ORIGIN_RING_URL = "RING_TRANSIT_DATA_ORIGIN_RING_URL";
inline constexpr const char* RING_TRANSIT_DATA_RING_NAME = "RING_TRANSIT_DATA_RING_NAME";

class RingSystemData : public ZelEvent {
public:
    // Loaded from "System.dat" on first use.
    static std::shared_ptr<RingSystemData> sharedSystemData();
    // Forgets the state object, as a new run would; the next sharedSystemData() loads again.
    static void resetForTests();
    ~RingSystemData() override;

    std::uint16_t recordTipsFlag() const { return m_recordTipsFlag; }
    // Sets the flag and saves at once.
    void setRecordTipsFlag(std::uint16_t flag);

    // The new value; the first call of a run answers 1.
    std::uint32_t increaseRingSerialNumber() { return ++m_ringSerialNumber; }
    std::uint32_t increaseRecordSerialNumber() { return ++m_recordSerialNumber; }
    std::uint32_t ringSerialNumber() const { return m_ringSerialNumber; }
    std::uint32_t recordSerialNumber() const { return m_recordSerialNumber; }

    const fnd::Dictionary& transitDatas() const { return m_transitDatas; }
    // Stores the value, then posts the event named by the key.
    void setTransitData(fnd::Value value, std::string_view key);
    // The value, or null; nothing changes and nothing is posted.
    fnd::Value transitDataForKey(std::string_view key) const;
    // Takes the value out (null when there was none), then posts the event named by the key.
    fnd::Value transitDataOnlyOnceForKey(std::string_view key);
    fnd::Value removeTransitDataForKey(std::string_view key) { return transitDataOnlyOnceForKey(key); }

    std::string comperessedRingPath() const;
    std::string comperessedRingPathALaw() const;
    // Deletes whichever of the two exists; errors are ignored.
    void deleteComperessedRing() const;

    // Writes "System.dat", making the maker's folder when it is missing. False when it could not.
    bool save();

    // The keyed-coding pair: only "RecordTipsFlag" is kept.
    fnd::ArchivedObject encodeWithCoder() const;
    static std::shared_ptr<RingSystemData> initWithCoder(const fnd::ArchivedObject& coder);

    const ZelEventList& zelGetEvents() const override;
    const ZelEventCallbacks& zelGetEventCallbacks() const override;

private:
    RingSystemData();
    static std::shared_ptr<RingSystemData> load();

    fnd::Dictionary m_transitDatas;
    std::uint32_t m_ringSerialNumber {0};
    std::uint16_t m_recordTipsFlag {kRecordTipsAll};
    std::uint32_t m_recordSerialNumber {0};
    fnd::Mutex m_saveMutex;
};
