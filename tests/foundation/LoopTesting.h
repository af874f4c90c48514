#pragma once

// The main run loop on a fresh virtual clock at 1000 for each test, emptied before and after, and put back
// on the steady clock afterwards. The main loop is the test thread's (the first caller of main()).

#include "foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <memory>

namespace looptest {

class MainLoopTest : public ::testing::Test {
protected:
    void SetUp() override { useFreshClock(); }
    void TearDown() override
    {
        loop.reset();
        loop.setClock(std::make_shared<fnd::SteadyClock>());
    }
    // Empties the loop and puts it on a new clock at 1000 (also between the cases of a table).
    void useFreshClock()
    {
        loop.reset();
        clock = std::make_shared<fnd::VirtualClock>(1000.0);
        loop.setClock(clock);
    }

    fnd::RunLoop& loop = fnd::RunLoop::main();
    std::shared_ptr<fnd::VirtualClock> clock;
};

} // namespace looptest
