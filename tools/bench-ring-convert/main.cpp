// bench-ring-convert: how fast the ringtone maker compresses a recording, against its peers. The input is a
// 30-second stereo 44.1 kHz WAVE file (tones over noise, made by the ffmpeg command); each side writes AAC at
// 96 kbit/s in an MPEG-4 file:
//   converter   AudioConverter from the file to ".m4r", on the calling thread (the work of its own thread);
//   in-process  libavformat reading the file, libavcodec's AAC encoder and libavformat's "ipod" muxer, in
//               this process: the same libraries with nothing of ours between them;
//   command     `ffmpeg -i IN.wav -c:a aac -b:a 96k OUT.m4a`, its own -benchmark real time, so that the
//               process start it pays and the others do not is left out.
// Prints the median of each, the ratios and the speed as a multiple of real time. The goal: the converter
// within 1.1 times the in-process encode.
//
//   bench-ring-convert [--runs N]

#include "maker/AudioConverter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
// Must match the duration=30 in the ffmpeg command that makes the recording, because the real-time
// multiples divide this by a median in seconds.
constexpr double kSeconds = 30;
constexpr int kBitRate = 96000;

// Takes its own copy, so sorting leaves the caller's run order alone. The list must not be empty;
// main ensures that by making at least one run. {3, 1, 2} gives 2, and {4, 1, 2, 3} gives (2 + 3)
// / 2 = 2.5.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Only standard output is collected, so a command that reports on standard error has to redirect
// it. A command that succeeds silently yields an empty string, which still counts as a value; a
// non-zero exit yields nullopt.
std::optional<std::string> capture(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string out;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out.append(chunk, n);
    return pclose(pipe) == 0 ? std::optional<std::string>(out) : std::nullopt;
}

// Failure is reported as -1, which no steady-clock interval can be, so callers test for a negative
// time. Whatever fn does before returning is counted, including its cleanup.
template<typename Fn> double timed(Fn&& fn)
{
    const auto start = Clock::now();
    if (!fn())
        return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool converterRun(const std::string& in, const std::string& out)
{
    std::filesystem::remove(out);
    return AudioConverter::initWithSourceURL(in, audio::format::MPEG4AAC, out)->startConvert();
}

// The peer: the libraries alone, the way a program that only encodes would use them.
bool inProcessRun(const std::string& in, const std::string& out)
{
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, in.c_str(), nullptr, nullptr) < 0
        || avformat_find_stream_info(input, nullptr) < 0)
        return false;
    const int stream = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const AVCodecParameters* par = input->streams[stream]->codecpar;
    AVCodecContext* decoder = avcodec_alloc_context3(avcodec_find_decoder(par->codec_id));
    avcodec_parameters_to_context(decoder, par);
    avcodec_open2(decoder, decoder->codec, nullptr);

    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    AVCodecContext* encoder = avcodec_alloc_context3(aac);
    // Rate and channel count follow the input, and the time base of one sample lets pts be a plain
    // running sample count.
    encoder->sample_rate = par->sample_rate;
    av_channel_layout_default(&encoder->ch_layout, par->ch_layout.nb_channels);
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->bit_rate = kBitRate;
    encoder->time_base = AVRational {1, par->sample_rate};
    // MPEG-4 keeps the AAC configuration in the file header, not in each packet, so the flag has
    // to be set before the encoder is opened.
    encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(encoder, aac, nullptr) < 0)
        return false;

    AVFormatContext* output = nullptr;
    avformat_alloc_output_context2(&output, av_guess_format("ipod", nullptr, nullptr), nullptr, out.c_str());
    AVStream* st = avformat_new_stream(output, nullptr);
    avcodec_parameters_from_context(st->codecpar, encoder);
    // Only a hint: writing the header may replace the stream's time base, which is why drain
    // rescales every packet from the encoder's.
    st->time_base = encoder->time_base;
    if (avio_open(&output->pb, out.c_str(), AVIO_FLAG_WRITE) < 0
        || avformat_write_header(output, nullptr) < 0)
        return false;

    SwrContext* swr = nullptr;
    // Both sides have the file's sample rate, so this turns the decoder's 16-bit samples into
    // planar float without resampling.
    swr_alloc_set_opts2(&swr, &encoder->ch_layout, AV_SAMPLE_FMT_FLTP, encoder->sample_rate,
        &decoder->ch_layout, decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
    swr_init(swr);
    // Decoded blocks need not match the encoder's frame size, so samples queue here until a full
    // frame is ready. The 4096 is a starting capacity; writing grows it.
    AVAudioFifo* fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, encoder->ch_layout.nb_channels, 4096);
    AVPacket* packet = av_packet_alloc();
    AVFrame* decoded = av_frame_alloc();
    AVFrame* frame = av_frame_alloc();
    std::int64_t pts = 0;

    // Takes packets until the encoder wants more input or has ended, both negative results. It
    // reuses the packet the read loop filled, which works because the decoder has already been
    // given that one.
    const auto drain = [&]() {
        while (avcodec_receive_packet(encoder, packet) >= 0) {
            av_packet_rescale_ts(packet, encoder->time_base, st->time_base);
            packet->stream_index = st->index;
            av_write_frame(output, packet);
            av_packet_unref(packet);
        }
    };
    // Sends whole frames only, unless last is set, when the remainder goes as one short frame. At
    // 1024 samples a frame, 30 seconds (1,323,000 samples) make 1291 full frames and a last one of
    // 1016.
    const auto encodeFrom = [&](bool last) {
        while (av_audio_fifo_size(fifo) >= encoder->frame_size || (last && av_audio_fifo_size(fifo) > 0)) {
            frame->nb_samples = std::min(encoder->frame_size, av_audio_fifo_size(fifo));
            frame->format = AV_SAMPLE_FMT_FLTP;
            av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
            frame->sample_rate = encoder->sample_rate;
            // The buffer is sized from the sample count, format and layout, so those come first;
            // the unref below clears them, hence setting them again on every pass.
            av_frame_get_buffer(frame, 0);
            av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), frame->nb_samples);
            frame->pts = pts;
            pts += frame->nb_samples;
            avcodec_send_frame(encoder, frame);
            av_frame_unref(frame);
            drain();
        }
    };
    std::vector<std::uint8_t*> planes(encoder->ch_layout.nb_channels);
    std::vector<float> scratch;
    while (av_read_frame(input, packet) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) >= 0) {
            while (avcodec_receive_frame(decoder, decoded) >= 0) {
                // An upper bound on what the conversion can produce; the count it returns, not
                // this one, goes into the queue.
                const int room = swr_get_out_samples(swr, decoded->nb_samples);
                scratch.resize(static_cast<std::size_t>(room) * planes.size());
                // Resizing may move the storage, so the plane pointers are worked out afresh for
                // each block. With room for 1024 samples, channel 1 starts at float 1024.
                for (std::size_t c = 0; c < planes.size(); ++c)
                    planes[c] = reinterpret_cast<std::uint8_t*>(scratch.data() + c * room);
                const int made = swr_convert(swr, planes.data(), room,
                    const_cast<const std::uint8_t**>(decoded->extended_data), decoded->nb_samples);
                av_audio_fifo_write(fifo, reinterpret_cast<void**>(planes.data()), made);
                av_frame_unref(decoded);
                encodeFrom(false);
            }
        }
        av_packet_unref(packet);
    }
    encodeFrom(true);
    // A null frame tells the encoder that input has ended, so drain can collect the packets it
    // still holds. This has to precede the trailer, which completes the file's index.
    avcodec_send_frame(encoder, nullptr);
    drain();
    const bool ok = av_write_trailer(output) >= 0;
    // Freeing the context does not close the file it writes to, so that is done first.
    avio_closep(&output->pb);
    avformat_free_context(output);
    av_audio_fifo_free(fifo);
    swr_free(&swr);
    av_frame_free(&frame);
    av_frame_free(&decoded);
    av_packet_free(&packet);
    avcodec_free_context(&encoder);
    avcodec_free_context(&decoder);
    avformat_close_input(&input);
    return ok;
}

// ffmpeg's own "bench: ... rtime=Xs" line.
double commandRun(const std::string& in, const std::string& out)
{
    // The benchmark line is logged at info level on standard error, hence the log level and the
    // redirect. -y lets each run overwrite the last one's output.
    const auto text = capture("ffmpeg -nostdin -hide_banner -nostats -loglevel info -benchmark -y -i '" + in
        + "' -c:a aac -b:a 96k '" + out + "' 2>&1");
    if (!text)
        return -1;
    const std::size_t at = text->find("rtime=");
    // Skips the six characters of "rtime=" and parses up to the unit: "rtime=0.412s" gives 0.412.
    return at == std::string::npos ? -1 : std::strtod(text->c_str() + at + 6, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 7;
    // Stopping one short of the end means a trailing --runs without a value is ignored. A value
    // that is not a number reads as 0 and becomes 1.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[++i]));
    }
    av_log_set_level(AV_LOG_QUIET);
    // The process id keeps benchmarks running at the same time out of each other's files.
    const auto folder
        = std::filesystem::temp_directory_path() / ("bench-ring-convert-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string wav = (folder / "recording.wav").string();
    if (!capture("ffmpeg -nostdin -loglevel error -y -f lavfi -i "
                 "'sine=frequency=440:sample_rate=44100:duration=30' "
                 "-f lavfi -i 'anoisesrc=color=pink:amplitude=0.1:sample_rate=44100:duration=30' "
                 "-filter_complex '[0][1]amix=inputs=2,aformat=channel_layouts=stereo' -c:a pcm_s16le '"
            + wav + "'")) {
        std::fputs("bench-ring-convert: ffmpeg could not make the recording\n", stderr);
        return 1;
    }

    std::vector<double> ours, library, command;
    for (int run = 0; run < runs; ++run) {
        // Alternating which side goes first spreads the warmth of the page cache and the processor alike.
        const auto one = [&] {
            ours.push_back(timed([&] { return converterRun(wav, (folder / "ours.m4r").string()); }));
        };
        const auto two = [&] {
            library.push_back(timed([&] { return inProcessRun(wav, (folder / "peer.m4a").string()); }));
        };
        if (run % 2) {
            two();
            one();
        } else {
            one();
            two();
        }
        command.push_back(commandRun(wav, (folder / "command.m4a").string()));
    }
    std::filesystem::remove_all(folder);
    // A single -1 would pull a median down unnoticed, so one failed run on either side ends the
    // benchmark without figures.
    if (std::any_of(ours.begin(), ours.end(), [](double t) { return t < 0; })
        || std::any_of(library.begin(), library.end(), [](double t) { return t < 0; })) {
        std::fprintf(stderr, "bench-ring-convert: a conversion failed (converter %.3f, in-process %.3f)\n",
            ours[0], library[0]);
        return 1;
    }

    const double o = median(ours), l = median(library), c = median(command);
    std::printf("30 s stereo 44.1 kHz WAVE to AAC 96 kbit/s in MPEG-4, median of %d runs\n", runs);
    std::printf("  converter    %7.1f ms  %6.1fx real time\n", o * 1000, kSeconds / o);
    std::printf("  in-process   %7.1f ms  %6.1fx real time\n", l * 1000, kSeconds / l);
    // A failed command run counts as -1, so a median that is not positive leaves out the command's
    // lines while the main comparison still prints.
    if (c > 0)
        std::printf(
            "  command      %7.1f ms  %6.1fx real time (its own -benchmark rtime)\n", c * 1000, kSeconds / c);
    std::printf("  converter / in-process: %.3f (goal: at most 1.1)\n", o / l);
    if (c > 0)
        std::printf("  converter / command:    %.3f\n", o / c);
    return 0;
}
