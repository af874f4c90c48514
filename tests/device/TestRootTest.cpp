/*
 * Checks that test roots keep tests apart: a root's folder, its stored values and its pending work
 * all end with it. Inner blocks end a root at a chosen point, and a second root then looks for
 * what the first left behind. The main run loop follows the root's virtual clock, so waits of many
 * seconds take no real time.
 */
#include "support/TestRoot.h"
#include "foundation/Keychain.h"
#include "foundation/Settings.h"
#include "foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(TestRoot, EachRootIsFreshAndRemovedAfterwards)
{
    std::string firstPath;
    {
        support::TestRoot first;
        ASSERT_TRUE(first.isOpen());
        firstPath = first.path();
        EXPECT_EQ(&dev::DeviceRoot::current(), &first.device());
        // Leaves a mark in the defaults, the keychain and the settings, each of which is looked
        // for again under the second root.
        fnd::UserDefaults::standard().setObject("kept?", "key");
        fnd::UserDefaults::standard().synchronize();
        fnd::Keychain::shared().setText("s", "a", "secret");
        fnd::Settings::shared().set("Model", "iPad");
    }
    EXPECT_FALSE(std::filesystem::exists(firstPath));
    EXPECT_FALSE(dev::DeviceRoot::hasCurrent());

    support::TestRoot second;
    EXPECT_NE(second.path(), firstPath);
    EXPECT_TRUE(fnd::UserDefaults::standard().objectForKey("key").isNull());
    EXPECT_EQ(fnd::Keychain::shared().text("s", "a"), std::nullopt);
    EXPECT_EQ(fnd::Settings::shared().string("Model"), "iPhone");
}

TEST(TestRoot, MainRunLoopRunsOnTheVirtualClock)
{
    support::TestRoot root;
    EXPECT_EQ(fnd::RunLoop::main().clock().get(), &root.clock());
    int fired = 0;
    fnd::RunLoop::main().performAfter(&root, "tick", 40.0, [&] { ++fired; });
    // Stops just short of the 40 seconds, so firing early is caught as well as not firing.
    fnd::RunLoop::main().advance(39.9);
    EXPECT_EQ(fired, 0);
    fnd::RunLoop::main().advance(0.1);
    EXPECT_EQ(fired, 1);
}

TEST(TestRoot, PendingWorkDoesNotLeakIntoTheNextRoot)
{
    int fired = 0;
    {
        support::TestRoot root;
        fnd::RunLoop::main().performAfter(nullptr, "late", 5.0, [&] { ++fired; });
    }
    support::TestRoot next;
    // Goes past the 5 seconds at which the first root's work was due, so it would run here if it
    // were still queued.
    fnd::RunLoop::main().advance(10);
    EXPECT_EQ(fired, 0);
}

} // namespace
