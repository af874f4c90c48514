/*
 * Shows one track and mirrors the player on its row. Binding compares the track with what
 * PlayerSeam reports, sets the overlay, menu mark and marquee from that, and then fills texts and
 * picture; later calls repaint the overlay as playback moves on. A track with a record id is
 * matched by that id, other tracks by their numeric id, which is why the state and progress
 * methods come in pairs, the one ending in 2 being for record ids. The marquee is a repeating
 * timer whose position lives in count and waitTime; stopScroll clears all of it, and binding
 * starts there.
 */
#include "cells/UCTrackCell.h"

#include "cells/PlayerSeam.h"
#include "cells/RoundProgressView.h"
#include "downloads/DownList.h"
#include "model/Global.h"
#include "model/TrackInfo.h"

#include "device/URLOpener.h"
#include "foundation/Bundle.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/FontMetrics.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"

#include <cstdlib>
#include <utility>

namespace {

constexpr double kRowWidth = 320;
constexpr double kRowHeight = 50;
constexpr double kNameHeight = 16;
// A name at least this wide scrolls.
constexpr double kScrollFrom = 236;
// Each moving tick shifts the name by 2 points, so it runs at 10 points a second.
constexpr double kMarqueeTick = 0.2;
constexpr float kEmptyRing = 0.001f;
constexpr float kFullRing = 2.0f;

// Missing and empty count as the same. A track with an empty record id is therefore treated as one
// without it.
bool hasText(const std::optional<std::string>& text)
{
    return text && !text->empty();
}

std::shared_ptr<ui::Label> makeLabel(ui::Rect frame, ui::Font font, ui::Color color)
{
    auto label = ui::Label::create(frame);
    label->setFont(font);
    label->setTextColor(std::move(color));
    label->setBackgroundColor(ui::Color::clear());
    return label;
}

std::shared_ptr<ui::ImageView> makeImage(ui::Rect frame, const char* name)
{
    auto view = ui::ImageView::create(frame);
    view->setImage(ui::Image::named(name));
    return view;
}

void addTransition(ui::Layer& layer, ui::TransitionType type, ui::TransitionSubtype subtype, double duration,
    const char* key)
{
    auto transition = std::make_shared<ui::Transition>();
    transition->type = type;
    transition->subtype = subtype;
    transition->duration = duration;
    layer.addAnimation(std::move(transition), key);
}

} // namespace

// The order is fixed: awakeFromNib works on views that buildInterface makes, and it calls
// sharedSelf(), which needs the shared pointer that does not exist yet inside the constructor.
std::shared_ptr<UCTrackCell> UCTrackCell::create()
{
    auto cell = std::make_shared<UCTrackCell>();
    cell->buildInterface();
    cell->awakeFromNib();
    return cell;
}

UCTrackCell::UCTrackCell()
    : PageCell("UCTrackCell")
{
}

// The timer's callback holds only a weak reference and would stop itself at its next tick; this
// stops it at once.
UCTrackCell::~UCTrackCell()
{
    if (m_timer)
        m_timer->invalidate();
}

// --- The interface
// ------------------------------------------------------------------------------------------

void UCTrackCell::buildInterface()
{
    setFrame({0, 0, kRowWidth, kRowHeight});
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    setBackgroundColor(ui::Color::whiteColor());

    viewTrack = ui::View::create({0, 0, kRowWidth, kRowHeight});
    viewTrack->setBackgroundColor(ui::Color::clear());
    contentView()->addSubview(viewTrack);

    imageViewTrack = ui::ImageView::create({6, 4, 42, 42});
    imageViewTrack->setContentMode(ui::ContentMode::ScaleAspectFill);
    viewTrack->addSubview(imageViewTrack);
    // Added after the picture and before the two buttons, so it darkens the picture but not the
    // buttons. It takes no touches itself.
    imageViewMask = ui::View::create({6, 4, 42, 42});
    imageViewMask->setBackgroundColor(ui::Color::white(0, 0.35));
    imageViewMask->setUserInteractionEnabled(false);
    imageViewMask->setHidden(true);
    viewTrack->addSubview(imageViewMask);
    btnPlay = ui::Button::create({6, 4, 42, 42});
    btnPlay->setImage(ui::Image::named("list_btn_play.png"));
    btnPlay->setHidden(true);
    viewTrack->addSubview(btnPlay);
    btnPause = ui::Button::create({6, 4, 42, 42});
    btnPause->setImage(ui::Image::named("list_btn_pause.png"));
    btnPause->setHidden(true);
    viewTrack->addSubview(btnPause);

    // The user cannot drag the name; startMove and the resets in this class set its offset.
    myScroller = ui::ScrollView::create({56, 5, kNameWindow, kNameHeight});
    myScroller->setShowsHorizontalScrollIndicator(false);
    myScroller->setShowsVerticalScrollIndicator(false);
    myScroller->setUserInteractionEnabled(false);
    myScroller->setBackgroundColor(ui::Color::clear());
    labelTrackName
        = makeLabel({0, 0, kNameWindow, kNameHeight}, ui::Font::boldSystem(14), ui::Color::black());
    // A long name is cut at the edge instead of ending in dots. showWholeTitle measures with the
    // same mode.
    labelTrackName->setLineBreakMode(ui::LineBreakMode::Clip);
    myScroller->addSubview(labelTrackName);
    viewTrack->addSubview(myScroller);

    lblDesc = makeLabel({56, 22, kNameWindow, 13}, ui::Font::system(10), ui::Color::white(0.45));
    viewTrack->addSubview(lblDesc);
    imgHot = makeImage({56, 37, 10, 10}, "list_icon_hot.png");
    viewTrack->addSubview(imgHot);
    lblHot = makeLabel({68, 35, 22, 13}, ui::Font::system(10), ui::Color::white(0.45));
    // The count keeps its narrow place on online rows by getting smaller.
    lblHot->setAdjustsFontSizeToFitWidth(true);
    lblHot->setMinimumFontSize(6);
    viewTrack->addSubview(lblHot);
    imgListen = makeImage({110, 37, 10, 10}, "list_icon_listen.png");
    viewTrack->addSubview(imgListen);
    lblListen = makeLabel({122, 35, 60, 13}, ui::Font::system(10), ui::Color::white(0.45));
    viewTrack->addSubview(lblListen);

    imgDown = makeImage({294, 17, 16, 16}, "list_icon_down.png");
    imgDown->setHidden(true);
    viewTrack->addSubview(imgDown);
    imgMenu = makeImage({20, 43, 14, 7}, "list_menu_mark.png");
    imgMenu->setHidden(true);
    viewTrack->addSubview(imgMenu);

    // Only made here; doShowMaskView puts it on the cell and doHiddenMaskView takes it off.
    viewMask = ui::View::create({0, 0, kRowWidth, kRowHeight});
    viewMask->setBackgroundColor(ui::Color::white(1, 0.6));
}

void UCTrackCell::awakeFromNib()
{
    imageViewTrack->layer().setCornerRadius(5);
    imageViewTrack->setClipsToBounds(true);
    imageViewMask->layer().setCornerRadius(5);
    imageViewMask->setClipsToBounds(true);
    // The ring is 34 wide with 4 points on each side, filling the 42 of the mask. As a subview of
    // the mask it can be seen only while the mask is shown, so the play state methods switch both.
    _progressView = RoundProgressView::initWithImages(
        {4, 4, 34, 34}, ui::Image::named("list_play_bg.png"), ui::Image::named("list_play_bg_cl.png"));
    imageViewMask->addSubview(_progressView);
    _progressView->setHidden(true);

    auto self = std::static_pointer_cast<UCTrackCell>(sharedSelf());
    myScroller->setDelegate(
        std::shared_ptr<ui::ScrollViewDelegate>(self, static_cast<ui::ScrollViewDelegate*>(this)));
    btnPlay->addTarget(self, &UCTrackCell::onPlayerClick, ui::ControlEvent::TouchUpInside);
    btnPause->addTarget(self, &UCTrackCell::onPlayerClick, ui::ControlEvent::TouchUpInside);
}

// --- Binding
// ------------------------------------------------------------------------------------------------

std::string UCTrackCell::sizeText(double kb)
{
    // Takes kilobytes. 1023 gives "1023K", 1024 gives "1.0M" and 1536 gives "1.5M".
    return kb >= 1024 ? fnd::format("%.1fM", kb / 1024) : fnd::format("%.0fK", kb);
}

// Minutes are not carried into hours: 245 seconds show as 04:05 and 3725 as 62:05.
std::string UCTrackCell::descText(
    int seconds, const std::string& size, const char* dateTitle, const std::string& date)
{
    return fnd::format("%@ %02d:%02d | %@ %@ | %@ %@", fnd::L("时长"), seconds / 60, seconds % 60,
        fnd::L("大小"), size, fnd::L(dateTitle), date);
}

const char* UCTrackCell::defaultPictureName(std::int32_t ringType)
{
    switch (ringType) {
    case 1:
        return "default_pic_3.png";
    case 2:
        return "default_pic_4.png";
    default:
        return "default_pic_b.png";
    }
}

// Gives an empty string when there is no track or no name, so stopScroll can run before the first
// binding.
std::string UCTrackCell::trackName() const
{
    return _trk ? _trk->trkName().value_or("") : std::string();
}

void UCTrackCell::setLabelWidth(ui::Label& label, double width)
{
    const ui::Rect f = label.frame();
    label.setFrame({f.x(), f.y(), width, f.height()});
}

// Binds a row of the ordinary list. The old marquee stops first, then the new track is stored, and
// only then is the player compared, because showWholeTitle measures the name of the stored track.
void UCTrackCell::bindData(const std::shared_ptr<TrackInfo>& trk, std::int32_t idx)
{
    stopScroll();
    // Marks the row as one that shows counts, which onRingDataChange may refresh. bindData2
    // changes it afterwards.
    cellType = 0;
    _idx = idx;
    _trk = trk;
    imgListen->setHidden(false);
    lblListen->setHidden(false);
    if (!trk)
        return;

    // A record id takes precedence: such a track is current only if the player reports the same
    // one, and its numeric id is not looked at.
    if (hasText(trk->trkRecordID())) {
        if (PlayerSeam::getTrackRecordID() == trk->trkRecordID()) {
            imgMenu->setHidden(false);
            onPlay2();
            showWholeTitle();
        } else {
            imgMenu->setHidden(true);
            onEnd();
        }
    } else if (PlayerSeam::getTrackID() == trk->trkID()) {
        imgMenu->setHidden(false);
        onPlay();
        // The numeric id can match while the player reports a record id. The row is then marked,
        // but its name does not scroll.
        if (!PlayerSeam::getTrackRecordID())
            showWholeTitle();
    } else {
        imgMenu->setHidden(true);
        onEnd();
    }

    imgDown->setHidden(!DownList::isDownload(*trk));
    labelTrackName->setText(trackName());
    // A missing play time or size counts as 0, shown as 00:00 and 0K.
    const int seconds = trk->mp3playtime() ? fnd::intValue(*trk->mp3playtime()) : 0;
    const double size = trk->ringm4rsize() ? fnd::doubleValue(*trk->ringm4rsize()) : 0;
    lblDesc->setText(descText(seconds, sizeText(size), "发布日期", trk->trkReleaseTime().value_or("")));
    // Back to the narrow width, as bindData2 may have left the label 80 wide on a reused cell.
    setLabelWidth(*lblHot, 22);
    lblHot->setText(trk->ringdownnum().value_or(""));
    lblListen->setText(trk->ringtestnum().value_or(""));
    showPicture();
}

// Binds a row that shows the ringtone kind instead of counts. It lets bindData do the common work
// and then overrides parts of it, so the call must stay first: bindData sets cellType to 0 and
// shows the listen count again.
void UCTrackCell::bindData2(const std::shared_ptr<TrackInfo>& trk, std::int32_t idx)
{
    bindData(trk, idx);
    cellType = 1;
    imgDown->setHidden(true);
    // The wider label runs from x 68 to 148, across the listen icon at 110 and its count at 122,
    // which is why both are hidden next.
    setLabelWidth(*lblHot, 80);
    imgListen->setHidden(true);
    lblListen->setHidden(true);
    if (!trk)
        return;
    if (trk->ringType() == 1) {
        imgHot->setImage(ui::Image::named("list_icon_phone.png"));
        lblHot->setText(fnd::L("来电铃声"));
    } else if (trk->ringType() == 2) {
        imgHot->setImage(ui::Image::named("list_icon_msg.png"));
        lblHot->setText(fnd::L("短信铃声"));
    }
    // The date of saving wins over the release date when there is one.
    std::string date = trk->trkReleaseTime().value_or("");
    if (hasText(trk->trkSaveTime()))
        date = *trk->trkSaveTime();
    // Later assignments win: the mp3 time, then the m4r time, then a default of 10 or 40 seconds
    // by category when both are missing. With an m4r time of 30 and an mp3 time of 200 the row
    // shows 03:20.
    int seconds = 0;
    if (!trk->m4rplaytime() && !trk->mp3playtime())
        seconds = Global::getCurrentSetupCategory() == 2 ? 10 : 40;
    if (trk->m4rplaytime())
        seconds = fnd::intValue(*trk->m4rplaytime());
    if (trk->mp3playtime())
        seconds = fnd::intValue(*trk->mp3playtime());
    const double size = trk->ringm4rsize() ? fnd::doubleValue(*trk->ringm4rsize()) : 0;
    lblDesc->setText(descText(seconds, sizeText(size), "添加日期", date));
    // Outside the edit state the menu mark goes away even on the current track, where bindData had
    // just shown it.
    if (!Global::isEditRingtoneState())
        imgMenu->setHidden(true);
}

// Needs a track; bindData returns before this call when there is none. A picture the track already
// holds is used directly, otherwise the default for its type stands in until a fetch answers.
void UCTrackCell::showPicture()
{
    if (_trk->IMG()) {
        // A fetch still running was started for an earlier binding and is not wanted once the
        // picture is known.
        dropPictureFetch();
        imageViewTrack->setImage(_trk->IMG());
        return;
    }
    imageViewTrack->setImage(ui::Image::named(defaultPictureName(_trk->ringType())));
    if (hasText(_trk->trkPicAddress()))
        fetchPicture(*_trk->trkPicAddress(), _trk->trkID(), _idx);
    else
        dropPictureFetch();
}

// An answer from a fetch the row no longer waits for is ignored. The key must also match the bound
// track's id, and an empty image leaves the default picture in place.
void UCTrackCell::Cache_GetImage(ImageUtil* fetcher, const std::shared_ptr<ui::Image>& img,
    std::int32_t itemKey, std::int32_t /*arrIndex*/)
{
    if (!pictureFetchAnswered(fetcher))
        return;
    if (img && _trk && itemKey == _trk->trkID())
        imageViewTrack->setImage(img);
}

// --- Play state
// ---------------------------------------------------------------------------------------------

void UCTrackCell::OnStateChange()
{
    // Ids are compared without their sign, so 57 and -57 count as the same track here. A player
    // that reports a record id never matches; that case belongs to OnStateChange2.
    showPlayState(_trk && !PlayerSeam::getTrackRecordID()
        && std::abs(PlayerSeam::getTrackID()) == std::abs(_trk->trkID()));
}

void UCTrackCell::OnStateChange2()
{
    const auto playing = PlayerSeam::getTrackRecordID();
    // The middle test matters: two missing ids would compare equal, and a track without a record
    // id would look current while the player has none.
    showPlayState(_trk && playing && playing == _trk->trkRecordID());
}

// On the current track exactly one of the two buttons shows: pause while playing, play while
// paused. On any other row the whole overlay is hidden.
void UCTrackCell::showPlayState(bool current)
{
    if (current) {
        const bool playing = PlayerSeam::isPlaying();
        btnPlay->setHidden(playing);
        btnPause->setHidden(!playing);
        _progressView->setHidden(false);
        imageViewMask->setHidden(false);
    } else {
        btnPlay->setHidden(true);
        btnPause->setHidden(true);
        _progressView->setHidden(true);
        imageViewMask->setHidden(true);
    }
}

// Unhiding the ring is provisional: OnStateChange runs last and hides it again if this track is
// not the current one.
void UCTrackCell::updatePlayProgress(float progress)
{
    _progressView->setHidden(false);
    _progressView->disPlayProgress(progress);
    OnStateChange();
}

void UCTrackCell::updatePlayProgress2(float progress)
{
    _progressView->setHidden(false);
    _progressView->disPlayProgress(progress);
    OnStateChange2();
}

// The ring is also emptied, so the next playback on this cell does not start with the old arc.
void UCTrackCell::onEnd()
{
    _progressView->setHidden(true);
    imageViewMask->setHidden(true);
    btnPlay->setHidden(true);
    btnPause->setHidden(true);
    _progressView->disPlayProgress(kEmptyRing);
}

// Shows the overlay with the play button and an empty ring without asking the player for its
// state, unlike showPlayState.
void UCTrackCell::onReplay()
{
    _progressView->setHidden(false);
    imageViewMask->setHidden(false);
    btnPlay->setHidden(false);
    btnPause->setHidden(true);
    _progressView->disPlayProgress(kEmptyRing);
}

// Leaves the overlay visible with a full ring; the name returns to its start and stops moving.
void UCTrackCell::onPlayFinished()
{
    _progressView->disPlayProgress(kFullRing);
    stopScroll();
}

// Rows bound by bindData2 are skipped, because their lblHot can hold the ringtone kind, which a
// count would overwrite.
void UCTrackCell::onRingDataChange()
{
    if (cellType != 0 || !_trk)
        return;
    lblHot->setText(_trk->ringdownnum().value_or(""));
    lblListen->setText(_trk->ringtestnum().value_or(""));
}

// --- Taps
// ---------------------------------------------------------------------------------------------------

void UCTrackCell::onClick()
{
    if (!_trk)
        return;
    // A tap on the track the player already holds toggles it. Any other track is started after
    // stopping the current one.
    if (!PlayerSeam::getTrackRecordID() && PlayerSeam::getTrackID() == _trk->trkID()) {
        PlayerSeam::playOrPause();
        return;
    }
    PlayerSeam::stop();
    PlayerSeam::play(_trk);
}

void UCTrackCell::onPlayerClick(ui::Control* /*sender*/)
{
    if (!_trk)
        return;
    // A track with a record id toggles the player without comparing ids; other tracks toggle only
    // if the player holds them.
    if (hasText(_trk->trkRecordID()) || PlayerSeam::getTrackID() == _trk->trkID()) {
        PlayerSeam::playOrPause();
        return;
    }
    PlayerSeam::stop();
    PlayerSeam::play(_trk);
}

void UCTrackCell::gotoCydia()
{
    dev::URLOpener::shared().openURL("cydia://sources");
}

// --- Marquee
// ------------------------------------------------------------------------------------------------

bool UCTrackCell::isMarqueeRunning() const
{
    return m_timer && m_timer->isValid();
}

// Puts the marquee back to its resting state: counters at 0, timer gone, name at the left in a
// label as wide as the window. It is harmless to call with no timer running.
void UCTrackCell::stopScroll()
{
    count = 0;
    waitTime = 0;
    if (auto timer = std::exchange(m_timer, nullptr))
        timer->invalidate();
    myScroller->setContentSize({kNameWindow, kNameHeight});
    myScroller->setContentOffset({0, 0}, false);
    labelTrackName->setFrame({0, 0, kNameWindow, kNameHeight});
    labelTrackName->setText(trackName());
}

// Gives the label the full width of the name and starts the timer if the name is at least
// kScrollFrom wide. Stopping first keeps a second timer from running beside an earlier one. The
// measuring box is 999 wide, so that is the limit for the text.
void UCTrackCell::showWholeTitle()
{
    stopScroll();
    const ui::Size measured = ui::FontMetrics::current().boxSize(
        trackName(), labelTrackName->font(), {999, kNameHeight}, labelTrackName->lineBreakMode());
    labelTrackName->setFrame({0, 0, measured.width, kNameHeight});
    if (measured.width < kScrollFrom)
        return;
    myScroller->setContentSize(measured);
    // A weak reference, so the timer does not keep the cell alive. If the cell is gone at a tick,
    // the timer ends itself.
    std::weak_ptr<UCTrackCell> weak = std::static_pointer_cast<UCTrackCell>(sharedSelf());
    m_timer = fnd::RunLoop::main().scheduleTimer(kMarqueeTick, true, [weak](fnd::Timer& timer) {
        if (auto cell = weak.lock())
            cell->startMove();
        else
            timer.invalidate();
    });
}

// One timer tick. x is the right edge of the visible part in the name's coordinates. For a name 10
// points wider than the window, five ticks move it by 2 each and the end is reached with count at
// 5. Four ticks then raise waitTime from 0 to 4, the next one scrolls back to the start with
// waitTime at 1, three ticks rest there, and the following one moves again.
void UCTrackCell::startMove()
{
    const double w = myScroller->contentSize().width;
    const double x = kNameWindow + 2.0 * count;
    if (x >= w) {
        // The end of the name is in the window: wait, then back to the start.
        if (waitTime > 3) {
            count = 0;
            // Starting at 1 and not 0 is what makes the name rest at the start, since the test
            // below waits only for values from 1 to 3.
            waitTime = 1;
            myScroller->setContentOffset({0, 0}, true);
        } else {
            ++waitTime;
        }
        return;
    }
    if (waitTime >= 1 && waitTime <= 3) {
        ++waitTime; // resting at the start
        return;
    }
    ++count;
    waitTime = 0;
    myScroller->setContentOffset({2.0 * count, 0}, true);
}

// An animated step may still be running when stopScroll resets the name; this puts the offset
// back. The test for x above 0 keeps the reset from repeating itself once the offset is 0.
void UCTrackCell::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    if (count == 0 && !isMarqueeRunning() && scrollView.contentOffset().x > 0)
        scrollView.setContentOffset({0, 0}, false);
}

// The same reset once an animation has finished. While the marquee runs, the jump back to the
// start also has count at 0, so the timer test keeps it out of here.
void UCTrackCell::scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView)
{
    if (count == 0 && !isMarqueeRunning())
        scrollView.setContentOffset({0, 0}, false);
}

// --- Marks and mask
// -----------------------------------------------------------------------------------------

void UCTrackCell::fadeOnCell(const char* key, double duration)
{
    addTransition(layer(), ui::TransitionType::Fade, ui::TransitionSubtype::None, duration, key);
}

// With true the mark is pushed in from below; with false it is hidden.
void UCTrackCell::doShowDownImgWithAnimation(bool animated)
{
    if (!animated) {
        imgDown->setHidden(true);
        return;
    }
    imgDown->setHidden(false);
    addTransition(imgDown->layer(), ui::TransitionType::Push, ui::TransitionSubtype::FromBottom, 0.2,
        "doShowDownImgWithAnimation");
}

void UCTrackCell::doHiddenDownImg()
{
    imgDown->setHidden(true);
}

// The mask is added to the cell itself and not to its content view, so it covers the whole row. It
// takes no touches, which leaves the row under it usable.
void UCTrackCell::doShowMaskView()
{
    viewMask->setUserInteractionEnabled(false);
    viewMask->layer().setZPosition(99);
    viewMask->setFrame({0, 0, kRowWidth, kRowHeight});
    addSubview(viewMask);
    fadeOnCell("doShowMaskView", 0.3);
}

void UCTrackCell::doHiddenMaskView()
{
    viewMask->removeFromSuperview();
    fadeOnCell("doHiddenMaskView", 0.3);
}

// The fade runs only when the mark was hidden, so a repeated call does not make the row flicker.
void UCTrackCell::doShowMenuImage()
{
    imgMenu->layer().setZPosition(10);
    if (imgMenu->isHidden()) {
        imgMenu->setHidden(false);
        fadeOnCell("doShowMenuImage", 0.3);
    }
}

// Mirrors doShowMenuImage: a mark that is already hidden causes no fade.
void UCTrackCell::doHiddenMenuImage()
{
    imgMenu->layer().setZPosition(10);
    if (!imgMenu->isHidden()) {
        imgMenu->setHidden(true);
        fadeOnCell("doHiddenMenuImage", 0.3);
    }
}
