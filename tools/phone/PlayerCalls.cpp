/*
 * Turns what the player reports into lines of text, kept in the order heard and passed to a
 * printer if there is one. Each callback builds its line and hands it to note(). The finish and
 * progress callbacks first update the public fields, which a command reads while it turns the main
 * loop.
 */
#include "PlayerCalls.h"

#include "model/TrackInfo.h"

#include <cstdio>

namespace {

std::string describe(const std::shared_ptr<TrackInfo>& track)
{
    if (!track)
        return "no track";
    return "ring " + std::to_string(track->trkID()) + " " + track->trkName().value_or("");
}

std::string seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

} // namespace

PlayerCalls::PlayerCalls(std::function<void(const std::string&)> printer)
    : m_printer(std::move(printer))
{
}

void PlayerCalls::note(std::string call)
{
    // The printer comes before the push, because the push moves the text away.
    if (m_printer)
        m_printer(call);
    calls.push_back(std::move(call));
}

void PlayerCalls::OnPlay(const std::shared_ptr<TrackInfo>& track)
{
    note("OnPlay(" + describe(track) + ")");
}

void PlayerCalls::OnEnd(const std::shared_ptr<TrackInfo>& track)
{
    note("OnEnd(" + describe(track) + ")");
}

void PlayerCalls::OnPlayFinished(const std::shared_ptr<TrackInfo>& track)
{
    finished = true;
    note("OnPlayFinished(" + describe(track) + ")");
}

void PlayerCalls::OnStateChange(bool isPlaying)
{
    note(std::string("OnStateChange(") + (isPlaying ? "YES" : "NO") + ")");
}

void PlayerCalls::OnUpdateProgress(double total, double currentValue)
{
    ++progressCalls;
    // Below zero means no progress yet. Positions 0.1, 0.6 and 1.1 leave 0.1 as the first and 1.1
    // as the last.
    if (firstProgress < 0)
        firstProgress = currentValue;
    lastProgress = currentValue;
    duration = total;
    note("OnUpdateProgress(" + seconds(total) + ", " + seconds(currentValue) + ")");
}
