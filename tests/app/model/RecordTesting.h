#pragma once

// Helpers for the record tests: a local time zone per test (the zone scope serves every test that reads local
// times), and a trip through a real property-list file.

#include "foundation/PropertyList.h"
#include "foundation/Value.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <set>
#include <string>

namespace recordtest {

// The process in one local time zone while the scope lasts; the zone it had is put back afterwards.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone)
    {
        if (const char* tz = std::getenv("TZ"))
            m_savedTZ = tz;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope()
    {
        if (m_savedTZ)
            setenv("TZ", m_savedTZ->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    std::optional<std::string> m_savedTZ;
};

// A test in one local time zone (the parameter).
class InZone : public support::DeviceTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        support::DeviceTest::SetUp();
        m_zone.emplace(GetParam());
    }
    void TearDown() override
    {
        m_zone.reset();
        support::DeviceTest::TearDown();
    }
    bool inShanghai() const { return std::string(GetParam()) == "Asia/Shanghai"; }

    // Writes the value to a property-list file in the test's root and reads it back.
    fnd::Value throughPlistFile(const fnd::Value& value)
    {
        const std::string path = root().path() + "/record.plist";
        EXPECT_TRUE(fnd::plist::writeFile(path, value));
        auto read = fnd::plist::readFile(path);
        EXPECT_TRUE(read.has_value());
        return read.value_or(fnd::Value());
    }

private:
    std::optional<ZoneScope> m_zone;
};

inline std::string zoneName(const ::testing::TestParamInfo<const char*>& info)
{
    return std::string(info.param) == "UTC" ? "UTC" : "Shanghai";
}

#define RECORD_ZONES(Suite)                                                                                  \
    INSTANTIATE_TEST_SUITE_P(Zones, Suite, ::testing::Values("UTC", "Asia/Shanghai"), recordtest::zoneName)

inline std::set<std::string> keysOf(const fnd::Value& dict)
{
    std::set<std::string> keys;
    for (const auto& [key, value] : dict.dictionary())
        keys.insert(key);
    return keys;
}

} // namespace recordtest
