#pragma once

// A listener of the ring player that keeps (and, when asked, prints) every call it hears, so that a runner
// command can show what the player did.

#include "player/PlayerDelegate.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class PlayerCalls : public PlayerDelegate {
public:
    // With a printer, every call is printed as it comes.
    explicit PlayerCalls(std::function<void(const std::string&)> printer = {});

    void OnPlay(const std::shared_ptr<TrackInfo>& track) override;
    void OnEnd(const std::shared_ptr<TrackInfo>& track) override;
    void OnPlayFinished(const std::shared_ptr<TrackInfo>& track) override;
    void OnStateChange(bool isPlaying) override;
    void OnUpdateProgress(double duration, double currentValue) override;

    std::vector<std::string> calls;
    int progressCalls {0};
    double firstProgress {-1};
    double lastProgress {-1};
    double duration {0};
    bool finished {false};

private:
    void note(std::string call);
    std::function<void(const std::string&)> m_printer;
};
