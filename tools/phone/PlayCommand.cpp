// play: one ring from the service, through the player every page uses, to the speakers (or a null sink, or
// a WAVE file), printing the player's calls as they come, until the ring ends or Ctrl-C.

#include "PlayerCalls.h"
#include "RunnerCommand.h"
#include "SmokeCall.h"

#include "common/Notices.h"
#include "model/Global.h"
#include "model/TrackInfo.h"
#include "network/CMDs.h"
#include "player/AudioStreamer.h"
#include "player/PlayUtil.h"

#include "audio/AudioSession.h"
#include "audio/NullSink.h"
#include "audio/SdlSink.h"
#include "audio/WavFileSink.h"
#include "foundation/RunLoop.h"
#include "ui/Label.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

namespace {

// Holds the last signal not yet acted on, 0 for none. The handler only stores the number;
// runPlay's loop takes it and does the printing and stopping, which a signal handler must not do.
// A second signal that comes before the loop looks replaces the first.
std::atomic<int> g_signal {0};

void onSignal(int number)
{
    g_signal = number;
}

// Every sink is opened with this format, and the WAVE length printed at the end is worked out from
// its rate, so the two must stay together.
constexpr audio::PcmFormat kOutput {44100, 2};

// The output the words ask for; none (after a message) when it cannot be had.
std::shared_ptr<audio::OutputSink> openOutput(
    const std::string& choice, std::shared_ptr<audio::WavFileSink>& wav)
{
    if (choice == "null")
        return audio::NullSink::create({kOutput, std::make_shared<fnd::SteadyClock>(), 1024, false, 0});
    // The sink is also handed back through wav, so that runPlay can ask it for its frame count at
    // the end; for the other outputs wav stays null.
    if (choice.starts_with("wav:")) {
        std::string error;
        wav = audio::WavFileSink::create(choice.substr(4), kOutput, &error);
        if (!wav)
            std::fprintf(stderr, "phone: cannot write %s: %s\n", choice.substr(4).c_str(), error.c_str());
        return wav;
    }
    // Both "default" and "sdl" come here and try the device first. They differ only when it cannot
    // be opened: "sdl" then gives up, "default" goes on with the null sink.
    std::string error;
    if (auto sdl = audio::SdlSink::open(kOutput, &error))
        return sdl;
    if (choice == "sdl") {
        std::fprintf(stderr, "phone: no audio device (%s)\n", error.c_str());
        return nullptr;
    }
    std::printf("  no audio device (%s): playing into the null sink\n", error.c_str());
    return audio::NullSink::create({kOutput, std::make_shared<fnd::SteadyClock>(), 1024, false, 0});
}

std::shared_ptr<TrackInfo> ringInfo(std::int32_t ringid)
{
    const auto answer = ask("ring " + std::to_string(ringid),
        [ringid](const auto& d) { return CMDs::CMD_get_ringinfo(d, ringid, false, false); });
    // A failed lookup still gives a track, holding just the id, so that playing is tried without a
    // name or a length.
    auto track = std::make_shared<TrackInfo>();
    if (answer.answered && answer.reply["code"].intValue() == 1 && answer.reply["data"].isDictionary())
        track->initRingJson(answer.reply["data"]);
    // Set after the reply is read in, so the track carries the id that was asked for whatever the
    // reply said.
    track->setTrkID(ringid);
    return track;
}

// Returns 2 for wrong words, 1 when the output cannot be opened or the failure notice was seen,
// and otherwise 0, also after Ctrl-C.
int runPlay(RunnerContext& context)
{
    std::optional<std::int32_t> ringid;
    std::string audioChoice = "default";
    for (std::size_t i = 0; i < context.args.size(); ++i) {
        const std::string& word = context.args[i];
        // As the last word, "--audio" has no value to take; it then matches none of the branches
        // and ends in the usage message.
        if (word == "--audio" && i + 1 < context.args.size()) {
            audioChoice = context.args[++i];
        } else if (word.starts_with("--audio=")) {
            audioChoice = word.substr(8);
        } else if (!ringid && !word.empty() && word.find_first_not_of("0123456789") == std::string::npos
            && word.size() < 10) {
            // At most nine digits get here, so the largest value is 999999999, which fits 32 bits
            // and cannot overflow atoi. A second number is refused, since ringid is already set.
            ringid = std::atoi(word.c_str());
        } else {
            std::fprintf(stderr, "phone: play RINGID [--audio sdl|null|wav:FILE] (got %s)\n", word.c_str());
            return 2;
        }
    }
    // "wav:" alone, four characters long, names no file and is refused here, before any output is
    // opened.
    const bool knownChoice = audioChoice == "default" || audioChoice == "sdl" || audioChoice == "null"
        || (audioChoice.starts_with("wav:") && audioChoice.size() > 4);
    if (!ringid || !knownChoice) {
        std::fprintf(stderr, "phone: play RINGID [--audio sdl|null|wav:FILE]\n");
        return 2;
    }

    std::printf("play %d:\n", *ringid);
    std::shared_ptr<audio::WavFileSink> wav;
    const auto output = openOutput(audioChoice, wav);
    if (!output)
        return 1;
    // Shared before anything plays; the end of this function puts nullptr back.
    audio::OutputSink::setShared(output);
    Global::loadByDisk();
    const auto track = ringInfo(*ringid);
    std::printf("  ring %d %s (%s)\n", track->trkID(), track->trkName().value_or("(no name)").c_str(),
        track->mp3playtime().value_or("?").c_str());
    std::fflush(stdout);

    // The clock starts after the ring's details were fetched, so the times printed leave out that
    // wait.
    const auto started = std::chrono::steady_clock::now();
    auto stamp = [started] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    // The printer refers to stamp, a local of this function, so the delegate has to be removed
    // before returning.
    auto calls = std::make_shared<PlayerCalls>([&](const std::string& call) {
        std::printf("  %7.3f %s\n", stamp(), call.c_str());
        std::fflush(stdout);
    });
    PlayUtil::addDelegate(calls, "phone-play");
    // From here on Ctrl-C no longer ends the process by itself. The loop below sees it and leaves
    // by the common clean-up, which also reports the WAVE file.
    std::signal(SIGINT, onSignal);
    std::signal(SIGUSR1, onSignal);
    std::signal(SIGUSR2, onSignal);
    std::printf("  (Ctrl-C stops; kill -USR1 %d begins an interruption, -USR2 ends it)\n",
        static_cast<int>(getpid()));

    PlayUtil::play(track);
    std::string notice;
    bool failed = false;
    auto& loop = fnd::RunLoop::main();
    // OnPlayFinished sets finished while the main loop turns. Turning in steps of 0.1 s lets
    // signals, notices and the streamer be looked at in between even when the player makes no
    // calls.
    while (!calls->finished) {
        loop.runUntil(loop.now() + 0.1);
        // Reading and clearing in one step means a signal that arrives just after is kept for the
        // next pass instead of being wiped.
        const int received = g_signal.exchange(0);
        if (received == SIGINT) {
            std::printf("  %7.3f interrupted: stopping\n", stamp());
            PlayUtil::stop();
            break;
        }
        if (received == SIGUSR1) {
            std::printf("  %7.3f an interruption begins\n", stamp());
            audio::AudioSession::shared().beginInterruption();
        }
        if (received == SIGUSR2) {
            std::printf("  %7.3f the interruption ends\n", stamp());
            audio::AudioSession::shared().endInterruption();
        }
        // The notices the user would see.
        const auto label = Notices::loadingLabel();
        // No label counts as empty text. Only changes are printed, so a notice that stays up for 2
        // s appears once, and one that is cleared and shown again appears twice.
        const std::string text = label ? label->text() : std::string();
        if (text != notice) {
            notice = text;
            if (!notice.empty())
                std::printf("  %7.3f notice: %s\n", stamp(), notice.c_str());
            // PlayerCalls records no failure, so the notice's text ("the song failed to play") is
            // the only sign of one here. If the player's wording changes, this comparison has to
            // change with it.
            if (notice == "歌曲播放失败")
                failed = true;
        }
        // A failure does not end the loop at once: it turns on until the streamer is gone or idle.
        // The flag stays set even if the notice is cleared meanwhile.
        const auto streamer = PlayUtil::currentStreamer();
        if (failed && (!streamer || streamer->isIdle()))
            break;
    }
    // The listener goes first, so calls caused by the reset are neither printed nor counted.
    PlayUtil::removeDelegateForMode("phone-play");
    PlayUtil::resetForTests();
    audio::OutputSink::setShared(nullptr);
    // Frames divided by frames per second: 88200 written frames at 44100 are printed as 2.00 s.
    if (wav)
        std::printf("  wrote %.2f s to %s\n", static_cast<double>(wav->writtenFrames()) / kOutput.sampleRate,
            audioChoice.substr(4).c_str());
    std::printf("play: %s (%d progress calls)\n",
        calls->finished ? "played to the end"
            : failed    ? "FAILED"
                        : "stopped",
        calls->progressCalls);
    return failed ? 1 : 0;
}

} // namespace

RT_RUNNER_COMMAND("play", "play RINGID [--audio sdl|null|wav:FILE]",
    "    streams one ring's preview through the player until it ends or Ctrl-C, printing the player's calls\n"
    "    (sdl: the speakers, the default when there is a device; null: nowhere; wav: into a WAVE file)\n",
    runPlay);
