#pragma once

// The fixture of the player tests: the stand-in service on loopback, a device root on the virtual clock,
// and a null sink as the process's output, so that what a test plays is heard on virtual time and can be
// read back frame by frame. Playing is driven in small steps of virtual time, each taken only once the
// sink has played what was due and what plays holds the next step's sound (or a short real wait showed
// that none is coming now), so a slow machine never turns into gaps in the recording.

#include "app/network/ServiceFixture.h"
#include "support/TestEnvironment.h"

#include "audio/NullSink.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class AudioStreamer;

namespace soundtest {

constexpr int kRate = 44100;
constexpr int kChannels = 2;

class SoundFixture : public nettest::ServiceFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Spins the main loop until the condition holds (real time, bounded).
    bool spin(const std::function<bool()>& condition, double seconds = 20);
    // Steps the virtual clock (see above) until the condition holds or `limit` seconds of virtual time
    // have passed; whether it holds.
    bool playUntil(const std::function<bool()>& condition, double limit = 30);
    // Steps the virtual clock by `seconds` in the same way.
    void playFor(double seconds);

    // The staircase as the stand-in serves it: its address and its file.
    std::string staircaseURL(bool variableRate = false) const;
    std::string staircasePath(bool variableRate = false) const;
    // The sink's recording, one channel.
    std::vector<float> heard() const;

    support::Watchdog watchdog {240};
    std::shared_ptr<audio::NullSink> sink;
};

// Records the states a streamer posts, as its listeners read them.
class StateRecorder {
public:
    explicit StateRecorder(const std::shared_ptr<AudioStreamer>& streamer);
    ~StateRecorder();
    std::vector<int> states;
    // The states with repeats folded.
    std::vector<int> changes() const;

private:
    std::weak_ptr<AudioStreamer> m_streamer;
};

} // namespace soundtest
