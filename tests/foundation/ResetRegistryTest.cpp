/*
 * Four namespace-scope registrations each append a name to one shared list, and the test compares
 * that list with the stage order expected after resetSharedInstances().
 */
#include "foundation/ResetRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string>& ran()
{
    // Constructed on first use, so a reset finds the list whatever the initialisation order.
    static std::vector<std::string> names;
    return names;
}

// Registered out of stage order, as files of different layers may be initialised in any order.
const fnd::RegisteredReset kFoundation {fnd::ResetStage::Foundation, [] { ran().push_back("foundation"); }};
const fnd::RegisteredReset kFirstApp {fnd::ResetStage::Application, [] { ran().push_back("first app"); }};
const fnd::RegisteredReset kPlatform {fnd::ResetStage::Platform, [] { ran().push_back("platform"); }};
const fnd::RegisteredReset kSecondApp {fnd::ResetStage::Application, [] { ran().push_back("second app"); }};

TEST(ResetRegistry, ApplicationResetsRunFirstTheLatestOfAStageFirstAndTheFoundationsLast)
{
    ran().clear();
    fnd::resetSharedInstances();
    EXPECT_EQ(ran(), (std::vector<std::string> {"second app", "first app", "platform", "foundation"}));
    fnd::resetSharedInstances();
    // The list was not cleared in between: four registrations times two runs.
    EXPECT_EQ(ran().size(), 8u) << "every reset runs each time";
}

} // namespace
