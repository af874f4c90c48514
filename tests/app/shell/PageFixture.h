#pragma once

// The fixture of the page framework's tests: a fresh device root on the virtual clock, a clean application
// object with a shown window, fixed text metrics, a finger, a player that tests set up and that records what
// it is asked, and the shared stores, notices and hooks forgotten before and after each test.

#include "cells/PlayerSeam.h"
#include "model/TrackInfo.h"
#include "network/setUtil.h"

#include "foundation/RunLoop.h"
#include "support/TestRoot.h"
#include "ui/FontMetrics.h"
#include "ui/TestDriver.h"
#include "ui/Window.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ui {
inline void PrintTo(const Rect& r, std::ostream* os)
{
    *os << "{" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << "}";
}
inline void PrintTo(const EdgeInsets& i, std::ostream* os)
{
    *os << "{" << i.top << ", " << i.left << ", " << i.bottom << ", " << i.right << "}";
}
} // namespace ui

namespace pagetest {

// The preview player as the rows see it: what it plays is set by the test; every call is logged.
class FakePlayer : public PlayerSeam::Player {
public:
    std::int32_t trackID {0};
    std::optional<std::string> recordID;
    bool playing {false};
    std::vector<std::string> calls;

    std::int32_t getTrackID() override { return trackID; }
    std::optional<std::string> getTrackRecordID() override { return recordID; }
    bool isPlaying() override { return playing; }
    void playOrPause() override { calls.push_back("playOrPause"); }
    void stop() override { calls.push_back("stop"); }
    void play(const std::shared_ptr<TrackInfo>& track) override
    {
        calls.push_back("play " + std::to_string(track ? track->trkID() : 0));
    }
};

inline std::shared_ptr<TrackInfo> makeRing(std::int32_t id, std::string name = "铃声")
{
    auto t = std::make_shared<TrackInfo>();
    t->setTrkID(id);
    t->setTrkName(std::move(name));
    t->setType(2);
    return t;
}

class PageTest : public support::DeviceTest {
protected:
    void SetUp() override
    {
        support::DeviceTest::SetUp();
        metrics = std::make_shared<ui::FixedFontMetrics>();
        ui::FontMetrics::setCurrent(metrics);
        player = std::make_shared<FakePlayer>();
        PlayerSeam::install(player);
        window = ui::Window::create();
        window->setBackgroundColor(ui::Color::whiteColor());
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        window.reset();
        support::DeviceTest::TearDown();
    }

    std::shared_ptr<ui::FixedFontMetrics> metrics;
    std::shared_ptr<FakePlayer> player;
    std::shared_ptr<ui::Window> window;
    ui::TestDriver driver;
};

} // namespace pagetest
