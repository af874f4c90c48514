#pragma once

// The page gallery: pictures of the application's pieces in their typical states, so that they can be
// looked at without clicking through the application. `phone --device DIR gallery OUT` draws every shot
// into OUT/<name>.png, on the virtual clock, with the application's own fonts, and writes OUT/index.json:
// per shot its file and the texts shown with their screen rectangles (for checks that the text has ink).
//
// A shot lives in a file of its own and registers with RT_GALLERY_SHOT. It builds its screen in the window
// it is given (the screen's size, white, shown), may move the clock, and leaves everything to the gallery,
// which renders the screen and forgets the shot's windows, player and notices before the next one.

#include "ui/Window.h"

#include <memory>
#include <string_view>
#include <vector>

struct GalleryStage {
    std::shared_ptr<ui::Window> window;
    // What the shot needs alive until its picture is drawn (pages, data sources).
    std::vector<std::shared_ptr<void>> kept;
    template<class T> const std::shared_ptr<T>& keep(const std::shared_ptr<T>& object)
    {
        kept.push_back(object);
        return object;
    }
    // Moves the virtual clock, running what falls due (animations end, timers tick).
    void advance(double seconds) const;
};

struct GalleryShot {
    std::string_view name; // the file name, without ".png"
    std::string_view what; // one line for the listing
    void (*build)(GalleryStage&);
};

const std::vector<GalleryShot>& galleryShots();

struct GalleryShotRegistration {
    explicit GalleryShotRegistration(GalleryShot shot);
};

#define RT_GALLERY_SHOT_CAT2(a, b) a##b
#define RT_GALLERY_SHOT_CAT(a, b) RT_GALLERY_SHOT_CAT2(a, b)
// RT_GALLERY_SHOT("track-cells", "ring rows: one playing, one downloading", buildTrackCells);
#define RT_GALLERY_SHOT(...)                                                                                 \
    static const GalleryShotRegistration RT_GALLERY_SHOT_CAT(galleryShot_, __LINE__)(                        \
        GalleryShot {__VA_ARGS__})
