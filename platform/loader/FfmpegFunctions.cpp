// The FFmpeg functions the platform calls, each opening its library on first use (see LazyLibrary.h). A
// function the platform starts to call is added here; the link fails until it is. Without the library, the
// functions that make objects fail (a null pointer, or kNoLibrary where FFmpeg returns an error code), so
// nothing else is reached with an object.

#include "loader/LazyLibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <cerrno>

namespace {

// What a function that returns an FFmpeg error code returns without its library.
constexpr int kNoLibrary = AVERROR(ENOSYS);

// Each library under the name of the major version these headers describe.
loader::LazyLibrary& avutil()
{
    // AV_STRINGIFY expands the version macro before turning it into text, and the adjoining
    // literals join, so a major version N gives "libavutil.so.N". The major number matters because
    // callers are compiled against the struct layouts of these headers, such as AVFrame, and
    // FFmpeg may change those layouts between major versions.
    static loader::LazyLibrary library {"libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR)};
    // Every wrapper that names avutil() shares this one object. As a local static it is built on
    // the first call, which C++ makes safe between threads, so a wrapper can be reached from
    // another file's static initializer without depending on the order of initialization.
    return library;
}

// The av_ prefix does not tell which library a function belongs to: the packet functions and
// av_get_bits_per_sample are part of libavcodec and go through here, while av_frame_alloc belongs
// to libavutil. When adding a wrapper, go by the FFmpeg header that declares the function.
loader::LazyLibrary& avcodec()
{
    // FFmpeg numbers its libraries separately, so this name must be built from libavcodec's own
    // macro; the number of libavutil may differ. libavcodec itself depends on libavutil, so the
    // installed libraries have to come from matching FFmpeg releases.
    static loader::LazyLibrary library {"libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR)};
    return library;
}

// Serves reading and writing of containers as well as the avio functions. Its wrappers mix two
// ways to report a missing library: avformat_alloc_context and avio_alloc_context give a null
// pointer, whereas avformat_open_input and avformat_alloc_output_context2 return kNoLibrary and
// hand their object back through a parameter. A caller has to check whichever form the function
// uses.
loader::LazyLibrary& avformat()
{
    // Each of the four libraries has its own object, so one can be absent while another is
    // present. Having a frame from libavutil therefore does not show that a file can be opened,
    // and the result of each creating call needs its own check.
    static loader::LazyLibrary library {"libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)};
    return library;
}

// For the resampler the fallback must not look like a result. swr_convert and swr_get_out_samples
// return a sample count of zero or more on success, so the negative kNoLibrary reads as an error
// and not as a number of samples. swr_alloc_set_opts2 also returns a code, so test that code and
// not only the context pointer.
loader::LazyLibrary& swresample()
{
    // The channel layouts passed to swr_alloc_set_opts2 are libavutil types, set up and released
    // by the av_channel_layout functions through avutil(), so resampling relies on both libraries
    // with the layouts these headers describe.
    static loader::LazyLibrary library {"libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR)};
    return library;
}

} // namespace

// libavutil
RT_LAZY_FUNCTION(avutil(), av_channel_layout_copy, kNoLibrary,
    (AVChannelLayout * dst, const AVChannelLayout* src), (dst, src))
RT_LAZY_FUNCTION(
    avutil(), av_channel_layout_default, void(), (AVChannelLayout * layout, int channels), (layout, channels))
RT_LAZY_FUNCTION(avutil(), av_channel_layout_from_mask, kNoLibrary, (AVChannelLayout * layout, uint64_t mask),
    (layout, mask))
RT_LAZY_FUNCTION(avutil(), av_channel_layout_uninit, void(), (AVChannelLayout * layout), (layout))
RT_LAZY_FUNCTION(avutil(), av_dict_free, void(), (AVDictionary * *dictionary), (dictionary))
RT_LAZY_FUNCTION(avutil(), av_dict_set, kNoLibrary,
    (AVDictionary * *dictionary, const char* key, const char* value, int flags),
    (dictionary, key, value, flags))
RT_LAZY_FUNCTION(avutil(), av_frame_alloc, nullptr, (void), ())
RT_LAZY_FUNCTION(avutil(), av_frame_free, void(), (AVFrame * *frame), (frame))
RT_LAZY_FUNCTION(avutil(), av_frame_get_buffer, kNoLibrary, (AVFrame * frame, int align), (frame, align))
RT_LAZY_FUNCTION(avutil(), av_frame_unref, void(), (AVFrame * frame), (frame))
RT_LAZY_FUNCTION(avutil(), av_free, void(), (void* pointer), (pointer))
RT_LAZY_FUNCTION(avutil(), av_freep, void(), (void* pointer), (pointer))
RT_LAZY_FUNCTION(avutil(), av_log_set_level, void(), (int level), (level))
RT_LAZY_FUNCTION(avutil(), av_malloc, nullptr, (size_t size), (size))
RT_LAZY_FUNCTION(avutil(), av_mallocz, nullptr, (size_t size), (size))
RT_LAZY_FUNCTION(
    avutil(), av_rescale_q, AV_NOPTS_VALUE, (int64_t a, AVRational from, AVRational to), (a, from, to))

// libavcodec
RT_LAZY_FUNCTION(avcodec(), av_get_bits_per_sample, 0, (enum AVCodecID id), (id))
RT_LAZY_FUNCTION(avcodec(), av_new_packet, kNoLibrary, (AVPacket * packet, int size), (packet, size))
RT_LAZY_FUNCTION(avcodec(), av_packet_alloc, nullptr, (void), ())
RT_LAZY_FUNCTION(avcodec(), av_packet_free, void(), (AVPacket * *packet), (packet))
RT_LAZY_FUNCTION(avcodec(), av_packet_unref, void(), (AVPacket * packet), (packet))
RT_LAZY_FUNCTION(avcodec(), avcodec_alloc_context3, nullptr, (const AVCodec* codec), (codec))
RT_LAZY_FUNCTION(avcodec(), avcodec_find_decoder, nullptr, (enum AVCodecID id), (id))
RT_LAZY_FUNCTION(avcodec(), avcodec_find_encoder, nullptr, (enum AVCodecID id), (id))
RT_LAZY_FUNCTION(avcodec(), avcodec_flush_buffers, void(), (AVCodecContext * context), (context))
RT_LAZY_FUNCTION(avcodec(), avcodec_free_context, void(), (AVCodecContext * *context), (context))
RT_LAZY_FUNCTION(avcodec(), avcodec_get_name, "unknown_codec", (enum AVCodecID id), (id))
RT_LAZY_FUNCTION(avcodec(), avcodec_open2, kNoLibrary,
    (AVCodecContext * context, const AVCodec* codec, AVDictionary** options), (context, codec, options))
RT_LAZY_FUNCTION(avcodec(), avcodec_parameters_alloc, nullptr, (void), ())
RT_LAZY_FUNCTION(avcodec(), avcodec_parameters_free, void(), (AVCodecParameters * *parameters), (parameters))
RT_LAZY_FUNCTION(avcodec(), avcodec_parameters_to_context, kNoLibrary,
    (AVCodecContext * context, const AVCodecParameters* parameters), (context, parameters))
RT_LAZY_FUNCTION(avcodec(), avcodec_receive_frame, kNoLibrary, (AVCodecContext * context, AVFrame* frame),
    (context, frame))
RT_LAZY_FUNCTION(avcodec(), avcodec_receive_packet, kNoLibrary, (AVCodecContext * context, AVPacket* packet),
    (context, packet))
RT_LAZY_FUNCTION(avcodec(), avcodec_send_frame, kNoLibrary, (AVCodecContext * context, const AVFrame* frame),
    (context, frame))
RT_LAZY_FUNCTION(avcodec(), avcodec_send_packet, kNoLibrary,
    (AVCodecContext * context, const AVPacket* packet), (context, packet))

// libavformat
RT_LAZY_FUNCTION(avformat(), av_guess_format, nullptr,
    (const char* name, const char* filename, const char* mimeType), (name, filename, mimeType))
RT_LAZY_FUNCTION(
    avformat(), av_read_frame, kNoLibrary, (AVFormatContext * context, AVPacket* packet), (context, packet))
RT_LAZY_FUNCTION(avformat(), av_seek_frame, kNoLibrary,
    (AVFormatContext * context, int stream, int64_t timestamp, int flags),
    (context, stream, timestamp, flags))
RT_LAZY_FUNCTION(
    avformat(), av_write_frame, kNoLibrary, (AVFormatContext * context, AVPacket* packet), (context, packet))
RT_LAZY_FUNCTION(avformat(), av_write_trailer, kNoLibrary, (AVFormatContext * context), (context))
RT_LAZY_FUNCTION(avformat(), avformat_alloc_context, nullptr, (void), ())
RT_LAZY_FUNCTION(avformat(), avformat_alloc_output_context2, kNoLibrary,
    (AVFormatContext * *context, const AVOutputFormat* format, const char* name, const char* filename),
    (context, format, name, filename))
RT_LAZY_FUNCTION(avformat(), avformat_close_input, void(), (AVFormatContext * *context), (context))
RT_LAZY_FUNCTION(avformat(), avformat_find_stream_info, kNoLibrary,
    (AVFormatContext * context, AVDictionary** options), (context, options))
RT_LAZY_FUNCTION(avformat(), avformat_free_context, void(), (AVFormatContext * context), (context))
RT_LAZY_FUNCTION(avformat(), avformat_new_stream, nullptr, (AVFormatContext * context, const AVCodec* codec),
    (context, codec))
RT_LAZY_FUNCTION(avformat(), avformat_open_input, kNoLibrary,
    (AVFormatContext * *context, const char* url, const AVInputFormat* format, AVDictionary** options),
    (context, url, format, options))
RT_LAZY_FUNCTION(avformat(), avformat_seek_file, kNoLibrary,
    (AVFormatContext * context, int stream, int64_t least, int64_t timestamp, int64_t most, int flags),
    (context, stream, least, timestamp, most, flags))
RT_LAZY_FUNCTION(avformat(), avformat_write_header, kNoLibrary,
    (AVFormatContext * context, AVDictionary** options), (context, options))
RT_LAZY_FUNCTION(avformat(), avio_alloc_context, nullptr,
    (unsigned char* buffer, int size, int writable, void* opaque, int (*read)(void*, uint8_t*, int),
        int (*write)(void*, uint8_t*, int), int64_t (*seek)(void*, int64_t, int)),
    (buffer, size, writable, opaque, read, write, seek))
RT_LAZY_FUNCTION(avformat(), avio_closep, kNoLibrary, (AVIOContext * *context), (context))
RT_LAZY_FUNCTION(avformat(), avio_context_free, void(), (AVIOContext * *context), (context))
RT_LAZY_FUNCTION(avformat(), avio_open, kNoLibrary, (AVIOContext * *context, const char* url, int flags),
    (context, url, flags))

// libswresample
RT_LAZY_FUNCTION(swresample(), swr_alloc_set_opts2, kNoLibrary,
    (SwrContext * *context, AVChannelLayout* outLayout, enum AVSampleFormat outFormat, int outRate,
        AVChannelLayout* inLayout, enum AVSampleFormat inFormat, int inRate, int logOffset, void* logContext),
    (context, outLayout, outFormat, outRate, inLayout, inFormat, inRate, logOffset, logContext))
RT_LAZY_FUNCTION(swresample(), swr_convert, kNoLibrary,
    (SwrContext * context, uint8_t** out, int outCount, const uint8_t** in, int inCount),
    (context, out, outCount, in, inCount))
RT_LAZY_FUNCTION(swresample(), swr_free, void(), (SwrContext * *context), (context))
RT_LAZY_FUNCTION(
    swresample(), swr_get_out_samples, kNoLibrary, (SwrContext * context, int samples), (context, samples))
RT_LAZY_FUNCTION(swresample(), swr_init, kNoLibrary, (SwrContext * context), (context))
RT_LAZY_FUNCTION(swresample(), swr_set_matrix, kNoLibrary,
    (SwrContext * context, const double* matrix, int stride), (context, matrix, stride))
