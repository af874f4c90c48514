// Gallery shots of the ringtone maker: the first visit with the help view, the start, a piece recording with
// the level meter up, the recording done with its tips, the progress dialog while the mix is compressed, and
// the finish sheet. The background is a short tone written where a download would leave the ring.

#include "Gallery.h"

#include "pages/maker/PageRingDIY.h"

#include "dialogs/UploadAlertView.h"
#include "dialogs/ZELActionSheet.h"
#include "downloads/DownList.h"
#include "maker/RingSystemData.h"
#include "model/Global.h"
#include "model/TrackInfo.h"

#include "audio/MediaTime.h"
#include "foundation/Bundle.h"
#include "foundation/Files.h"
#include "ui/Button.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>

namespace {

// Frame count, header fields and the sines' time base all use this rate, so changing it leaves the
// tone's length and pitch as they are.
constexpr int kRate = 44100;

// Six seconds of a quiet two-voice chord as 16-bit stereo WAVE.
std::string backgroundWave()
{
    // Each frame takes four bytes, two channels of 16 bits: 6 * 44100 = 264600 frames make 1058400
    // bytes of samples.
    const std::uint32_t frames = 6 * kRate;
    const std::uint32_t bytes = frames * 4;
    std::string out;
    // Appends the lowest `size` bytes of the value, least significant first, whatever the host's
    // byte order, because WAVE stores its numbers that way: put(16, 4) adds 10 00 00 00 in hex.
    auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    out += "RIFF";
    // The RIFF size leaves out the eight bytes up to its own end, so it is the 36 remaining header
    // bytes plus the samples.
    put(36 + bytes, 4);
    out += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(2, 2);
    put(kRate, 4);
    put(kRate * 4, 4);
    put(4, 2);
    put(16, 2);
    out += "data";
    put(bytes, 4);
    for (std::uint32_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / kRate;
        const double v = 0.15 * std::sin(2 * std::numbers::pi * 262 * t)
            + 0.1 * std::sin(2 * std::numbers::pi * 330 * t);
        // The two amplitudes add up to 0.25 at most, so the product stays within about ±8192 and
        // fits 16 bits. Going through the signed type first keeps the bit pattern of negative
        // values: -1 becomes 0xffff.
        const auto sample = static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 32767));
        put(sample, 2);
        put(sample, 2);
    }
    return out;
}

// The maker bound to a downloaded ring, on screen, with every tip still to show.
std::shared_ptr<PageRingDIY> maker(GalleryStage& stage, bool help = false)
{
    auto track = std::make_shared<TrackInfo>();
    track->setTrkID(1038);
    track->setTrkName(std::string("情人节快乐"));
    track->setRingType(1);
    track->setM4rplaytime(std::string("6"));
    // The path is worked out from the track, so the track's fields are filled in before this, and
    // the folder has to exist before the tone is written into it.
    const std::string path = DownList::getTrackPath(*track);
    fnd::files::createDirectories(fnd::files::folderOf(path));
    fnd::files::write(path, backgroundWave());
    Global::setSetupCategory(1);
    // The flag sits in the shared system data and outlives a page, so it is set again for each
    // page built here.
    RingSystemData::sharedSystemData()->setRecordTipsFlag(0x3f);

    auto page = stage.keep(std::make_shared<PageRingDIY>());
    auto view = page->view();
    view->setFrame({0, 20, 320, 460});
    stage.window->addSubview(view);
    page->bindData(track, 0);
    // The help view is closed through the page's own button handler, as a user would do it; only
    // the help shot leaves it up.
    if (!help)
        page->btnCloseHelpClick(nullptr);
    return page;
}

// Leads the page through phases 1 and 3 and then sets position, level and button by hand, so the
// shot needs no microphone and shows the same figures in each run.
void recordingAt(PageRingDIY& page, double seconds, float level)
{
    page.enterPhase(1);
    page.enterPhase(3);
    page.displayPlayerProgress(audio::MediaTime::fromSeconds(seconds, 600));
    page.doSetLevelValue(level);
    page.btnBottomMiddle->setSelected(true);
}

void makerHelp(GalleryStage& stage)
{
    // The returned page can be dropped, since maker() has already handed it to the stage to keep.
    maker(stage, true);
    stage.advance(0.5);
}

void makerStart(GalleryStage& stage)
{
    maker(stage);
    stage.advance(0.5);
}

void makerRecording(GalleryStage& stage)
{
    auto page = maker(stage);
    recordingAt(*page, 2.4, 0.7f);
    stage.advance(1.0);
}

void makerDone(GalleryStage& stage)
{
    auto page = maker(stage);
    recordingAt(*page, 6, 0);
    // recordingAt() left the button selected; that is undone before phase 4 so the page no longer
    // looks as if it were recording.
    page->btnBottomMiddle->setSelected(false);
    page->enterPhase(4);
    stage.advance(1.0);
}

void makerCompressing(GalleryStage& stage)
{
    auto page = maker(stage);
    page->enterPhase(4);
    auto dialog = stage.keep(UploadAlertView::initWithTitle(fnd::L("正在压缩DIY铃声"), 0, {}));
    dialog->show();
    stage.advance(0.6);
    // Gives 0.571: 45 % of the way along the stretch from 0.22 to 1. The dialog gets 0.6 s on
    // screen at zero before this.
    dialog->setProValue(0.22 + 0.78 * 0.45);
    stage.advance(0.5);
}

void makerFinishSheet(GalleryStage& stage)
{
    auto page = maker(stage);
    page->enterPhase(4);
    auto sheet = stage.keep(ZELActionSheet::initWithTitle(
        std::nullopt, {}, fnd::L("取消"), {fnd::L("设为电话铃声"), fnd::L("联系人铃声")}));
    sheet->show();
    stage.advance(1.0);
}

} // namespace

RT_GALLERY_SHOT("maker-help", "the ringtone maker's first visit: the help view over the start", makerHelp);
RT_GALLERY_SHOT("maker-start", "the ringtone maker bound to a ring: play, the start tip", makerStart);
RT_GALLERY_SHOT(
    "maker-recording", "a piece recording over the background: the level meter and glows up", makerRecording);
RT_GALLERY_SHOT(
    "maker-done", "the recording over: playback, record again and finish with their tips", makerDone);
RT_GALLERY_SHOT("maker-compressing", "the progress dialog while the mix is compressed", makerCompressing);
RT_GALLERY_SHOT(
    "maker-finish-sheet", "the finish sheet: set as the call ringtone or for contacts", makerFinishSheet);
