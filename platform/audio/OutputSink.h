#pragma once

// audio::OutputSink: where decoded sound goes, a device that pulls interleaved float PCM from the sources
// attached to it at its own pace and mixes them. The SDL2 device plays through the speakers; the null sink
// plays into a recording on a run loop's clock, so that tests on the virtual clock can hear exactly what
// was played and when. Output queues and players attach a RenderSource while they run.
//
// Easy to get wrong: render() runs on the sink's thread with the sink's lock held, so a source must never
// call attach() or detach() while holding a lock that its render() takes.

#include "audio/Pcm.h"

#include <cstddef>
#include <memory>

namespace audio {

class RenderSource {
public:
    virtual ~RenderSource() = default;
    // Adds (mixes) up to `frames` frames into out, which holds frames * channels samples of the sink's
    // format; returns how many frames of real audio it added from the start of out. A running source that
    // has less counts the rest as played silence.
    virtual std::size_t render(float* out, std::size_t frames) = 0;
    // Frames it could render now.
    virtual std::size_t readyFrames() const = 0;
};

class OutputSink {
public:
    virtual ~OutputSink() = default;

    virtual PcmFormat format() const = 0;
    // Starts pulling from the source; a source attached twice is pulled once.
    virtual void attach(std::shared_ptr<RenderSource> source) = 0;
    // Stops pulling; once it returns no render() of that source runs or follows.
    virtual void detach(const RenderSource* source) = 0;
    // Seconds on the sink's clock (the time line it plays on).
    virtual double now() const = 0;

    // The process's output, shared by every queue and player made without one of their own: what was set,
    // else a null sink on the main run loop's clock made at first use.
    static std::shared_ptr<OutputSink> shared();
    // Sets the shared output (none: back to the default at the next use).
    static void setShared(std::shared_ptr<OutputSink> sink);
};

} // namespace audio
