#pragma once

// UCTrackCell: the row of one ring in every ring list, 320 × 50. Online lists bind it with bindData, the
// local lists of downloads and recordings with bindData2. It shows the ring's picture, its name (scrolling
// as a marquee while the row's ring is the one previewed and the name is wider than its window), a line of
// duration, size and date, the download and listen counts, a downloaded mark, a menu mark while the action
// menu row is open under it, and, while its ring is the player's current one, a round play progress with a
// play and a pause button over the picture. A mask covers it while the page waits for a download.
//
// The row never listens to the player itself: the list page passes the player's reports to the row of the
// playing ring (OnStateChange, updatePlayProgress, onEnd, onPlayFinished).
//
// What is easy to get wrong: the marquee's 0.2 s timer holds the row weakly and ends with it, so a released
// row never ticks; a picture that arrives for an earlier binding is ignored without touching the live fetch.

#include "cells/PageCell.h"

#include "ui/ScrollView.h"

#include <cstdint>
#include <memory>
#include <string>

namespace fnd {
class Timer;
}
namespace ui {
class Button;
class Control;
class Image;
class ImageView;
class Label;
} // namespace ui

class RoundProgressView;

class UCTrackCell : public PageCell, public ui::ScrollViewDelegate {
public:
    // The row as its interface file builds it ("UCTrackCell"), then awakeFromNib.
    static std::shared_ptr<UCTrackCell> create();
    UCTrackCell();
    ~UCTrackCell() override;

    // --- Binding
    // --------------------------------------------------------------------------------------------

    // An online row.
    void bindData(const std::shared_ptr<TrackInfo>& trk, std::int32_t idx) override;
    // A local row: kind icon and name in place of the counts, the date it was added, a default duration.
    void bindData2(const std::shared_ptr<TrackInfo>& trk, std::int32_t idx);

    // --- The player's reports, passed on by the list page
    // ---------------------------------------------------

    // Online rows: current when the player has no record id and its track id matches the row's, ignoring
    // the sign (a binding asks for the very id); then the play or the pause button and the progress show.
    void OnStateChange();
    // Local rows: current when the player's record id equals the row's.
    void OnStateChange2();
    void onPlay() { OnStateChange(); }
    void onPlay2() { OnStateChange2(); }
    void updatePlayProgress(float progress);
    void updatePlayProgress2(float progress);
    void onEnd();
    void onReplay();
    void onPlayFinished();
    void onRingDataChange();

    // --- Taps
    // -----------------------------------------------------------------------------------------------

    void onClick();
    // The play and pause buttons.
    void onPlayerClick(ui::Control* sender);
    void gotoCydia();

    // --- Marquee
    // ----------------------------------------------------------------------------------------------

    void showWholeTitle();
    void stopScroll();
    void startMove();
    bool isMarqueeRunning() const;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) override;

    // --- Marks and mask
    // -------------------------------------------------------------------------------------

    void doShowDownImgWithAnimation(bool animated);
    void doHiddenDownImg();
    void doShowMaskView();
    void doHiddenMaskView();
    void doShowMenuImage();
    void doHiddenMenuImage();

    void Cache_GetImage(ImageUtil* fetcher, const std::shared_ptr<ui::Image>& img, std::int32_t itemKey,
        std::int32_t arrIndex) override;

    // --- The texts the rows show (also for the pages and tests)
    // ---------------------------------------------

    // "%.1fM" of kb / 1024 from 1024 on, else "%.0fK".
    static std::string sizeText(double kb);
    // "时长 mm:ss | 大小 <size> | <dateTitle> <date>".
    static std::string descText(
        int seconds, const std::string& size, const char* dateTitle, const std::string& date);
    // The picture of a ring without one of its own: by kind 1, 2, or any other.
    static const char* defaultPictureName(std::int32_t ringType);

    // --- Parts (outlets)
    // -------------------------------------------------------------------------------------

    std::shared_ptr<ui::View> viewTrack;
    std::shared_ptr<ui::ImageView> imageViewTrack;
    std::shared_ptr<ui::View> imageViewMask;
    std::shared_ptr<ui::ScrollView> myScroller;
    std::shared_ptr<ui::Label> labelTrackName;
    std::shared_ptr<ui::ImageView> imgMenu;
    std::shared_ptr<ui::ImageView> imgHot;
    std::shared_ptr<ui::ImageView> imgDown;
    std::shared_ptr<ui::Label> lblDesc;
    std::shared_ptr<ui::Label> lblHot;
    std::shared_ptr<ui::ImageView> imgListen;
    std::shared_ptr<ui::Label> lblListen;
    std::shared_ptr<ui::Button> btnPause;
    std::shared_ptr<ui::Button> btnPlay;
    std::shared_ptr<ui::View> viewMask;
    std::shared_ptr<RoundProgressView> _progressView;

    // 0 online row, 1 local row.
    std::int32_t cellType {0};
    std::int32_t count {0};
    std::int32_t waitTime {0};
    const std::shared_ptr<fnd::Timer>& myTimer() const { return m_timer; }

    // The width of the name window.
    static constexpr double kNameWindow = 235;

private:
    void buildInterface();
    void awakeFromNib();
    // The row's name, or empty.
    std::string trackName() const;
    void showPicture();
    void setLabelWidth(ui::Label& label, double width);
    void fadeOnCell(const char* key, double duration);
    // The play or the pause button, the progress and the mask while the row's ring is current; else none.
    void showPlayState(bool current);

    std::shared_ptr<fnd::Timer> m_timer;
};
