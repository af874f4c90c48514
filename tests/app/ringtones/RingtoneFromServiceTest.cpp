// The whole road of a ring: downloaded from the stand-in service through the download list, installed into
// the system ringtone library and made the call ringtone and the SMS tone.

#include "app/downloads/DownloadFixture.h"
#include "app/ringtones/RingtoneTesting.h"

#include "downloads/DownList.h"
#include "model/TrackInfo.h"
#include "ringtones/RingtoneRecord.h"
#include "ringtones/RingtonesManager.h"

#include "foundation/Files.h"

#include <gtest/gtest.h>

namespace ringtest {
namespace {

class RingFromService : public downtest::DownloadFixture {
protected:
    void SetUp() override
    {
        DownloadFixture::SetUp();
        // The default GUID is reached through static calls and is not part of the fixture, so one
        // left by an earlier test has to be cleared here.
        RingtonesManager::clearDefaultGUID();
    }
    std::string host(const std::string& phonePath) { return root().hostPath(phonePath); }
};

TEST_F(RingFromService, ADownloadedRingBecomesTheCallRingtoneAndTheSMSTone)
{
    struct Step {
        std::int32_t id;
        const char* name;
        bool sms;
    };
    // Both steps run on the same device state, so the second also shows what setting the SMS tone
    // does to the call ringtone set before it.
    for (const Step& step : {Step {1001, "晨光序曲", false}, Step {1002, "夏夜微风", true}}) {
        SCOPED_TRACE(step.name);
        const auto track = ring(step.id, step.name);
        list()->doAddDownItem(track);
        // The install below needs the complete file, so the test stops here unless the download
        // ends in state 4.
        ASSERT_EQ(waitForEnd(track), 4);
        const std::string file = DownList::getTrackPath(*track);
        // This must come first: the setDefault calls below name no ring and act on the one just
        // installed.
        ASSERT_EQ(RingtonesManager::setAsRingtone(file, track->trkID(), track->trkRecordID(), step.name), 6);
        ASSERT_EQ(
            step.sms ? RingtonesManager::setDefaultRingtoneOnMsg() : RingtonesManager::setDefaultRingtone(),
            6);

        const std::string installed
            = "/User/Media/iTunes_Control/Ringtones/velquinF_" + std::to_string(step.id) + ".m4r";
        // The file name comes from the track id, 1001 giving velquinF_1001.m4r, and the bytes must
        // arrive as the service sent them.
        EXPECT_EQ(fnd::files::readText(installed), served(step.id));
        const fnd::Value entry
            = readWithPlistlib(host(listFile))["Ringtones"]["velquinF_" + std::to_string(step.id) + ".m4r"];
        EXPECT_EQ(entry["Name"], fnd::Value(step.name));
        // The GUID from the ringtone list links the two files: the preferences name the ring as
        // "itunes:" plus that GUID.
        EXPECT_EQ(readWithPlistlib(host(prefsFile))[step.sms ? "sms-sound-identifier" : "ringtone"],
            fnd::Value("itunes:" + entry["GUID"].stringValue()));
        const auto current
            = step.sms ? RingtonesManager::defaultRingtoneOnMsg() : RingtonesManager::defaultRingtone();
        EXPECT_EQ(current->identifyName(), entry["GUID"].stringValue());
        EXPECT_EQ(current->displayName(), step.name);
        EXPECT_EQ(current->ringtonePath(), installed);
    }
    // Checked after both steps, so the SMS tone must have left the call ringtone in place.
    EXPECT_EQ(RingtonesManager::defaultRingtone()->displayName(), "晨光序曲");
    EXPECT_EQ(RingtonesManager::defaultRingtoneOnMsg()->displayName(), "夏夜微风");
}

} // namespace
} // namespace ringtest
