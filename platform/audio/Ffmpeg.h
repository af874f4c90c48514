#pragma once

// What the audio layer's users of libavformat and libavcodec share: the one table between the layer's
// format ids and libavcodec's codec ids (read both ways, so that a format the demuxer names is one the
// decoder takes), the libraries' log kept off the terminal, and setup bytes handed over the way libavcodec
// wants them. Internal to platform/audio.

#include "audio/AudioFormat.h"
#include "foundation/Value.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <cstdint>

struct AVCodecParameters;

namespace audio {

// libavcodec and libavformat report to stderr unless told not to; RT_AUDIO_LOG lets their warnings
// through. Every entry into the libraries calls it first; after the first call it costs nothing.
void quietLibraryLog();

// The codec of a stream description; AV_CODEC_ID_NONE when there is none (for linear PCM: when the
// layout is not one libavcodec reads: non-interleaved, or a frame size that does not match the samples).
AVCodecID codecOf(const StreamBasicDescription& format);

// A stream of a demuxed file in the layer's terms (formatID 0 when the codec has no id of ours).
StreamBasicDescription describe(const AVCodecParameters& parameters);

// Gives the parameters a copy of the setup bytes (an AAC AudioSpecificConfig) with the zeroed padding
// libavcodec reads past the end; nothing when there are none. False when memory runs out.
bool setExtradata(AVCodecParameters& parameters, const fnd::Data& bytes);

} // namespace audio
