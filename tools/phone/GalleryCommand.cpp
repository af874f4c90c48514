// gallery OUT: every gallery shot drawn into OUT/<name>.png, with OUT/index.json.

#include "Gallery.h"
#include "RunnerCommand.h"

#include "cells/PlayerSeam.h"
#include "common/Notices.h"
#include "dialogs/BYDialog.h"

#include "foundation/Json.h"
#include "foundation/RunLoop.h"
#include "foundation/Value.h"
#include "ui/Application.h"
#include "ui/Label.h"
#include "ui/Renderer.h"
#include "ui/Screen.h"
#include "ui/TestDriver.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The list is made on the first call. Registrations run as static objects in several files, in no
// fixed order between them, so a plain global vector might not be constructed yet when the first
// one arrives.
std::vector<GalleryShot>& shots()
{
    static std::vector<GalleryShot> list;
    return list;
}

// The part of the view's frame that shows: inside the screen and inside every ancestor that clips.
ui::Rect visibleRect(const ui::View& view)
{
    // The work is done in window coordinates first; the move to screen coordinates comes after the
    // ancestors have clipped.
    ui::Rect r = view.convertRectTo(view.bounds(), nullptr);
    const ui::Window* window = view.window();
    // Each call narrows r to its overlap with c. A rectangle from x 300 to 400 cut by a 320-wide
    // screen keeps 20 points; one from 330 to 400 would give -10, which becomes 0, so the size
    // never goes negative.
    auto clip = [&r](ui::Rect c) {
        const double x0 = std::max(r.x(), c.x()), y0 = std::max(r.y(), c.y());
        const double x1 = std::min(r.maxX(), c.maxX()), y1 = std::min(r.maxY(), c.maxY());
        r = {x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
    };
    for (const ui::View* v = view.superview(); v; v = v->superview())
        if (v->clipsToBounds())
            clip(v->convertRectTo(v->bounds(), nullptr));
    if (window) {
        const ui::Point origin = window->convertToScreen(r.origin);
        r = {origin.x, origin.y, r.width(), r.height()};
    }
    clip(ui::Screen::main().bounds());
    return r;
}

// The texts on the screen with where they show; a text under something drawn over it (a finger at its
// middle would touch that) is left out.
fnd::Array shownTexts()
{
    fnd::Array texts;
    ui::TestDriver driver;
    for (ui::View* v : driver.findAll([](const ui::View& v) {
             auto* label = dynamic_cast<const ui::Label*>(&v);
             return label && !label->text().empty();
         })) {
        const ui::Rect r = visibleRect(*v);
        if (r.width() < 1 || r.height() < 1)
            continue;
        // The touch is tried at the middle of the visible part, not of the whole label. A hit on
        // the label or one of its ancestors counts as uncovered, since labels often let touches
        // through to their container. A hit on an unrelated view drops the text, and no hit at all
        // keeps it.
        const ui::View* over = driver.viewAt(r.center());
        if (over && !v->isDescendantOf(over))
            continue;
        fnd::Dictionary text;
        text.insert_or_assign("text", static_cast<ui::Label*>(v)->text());
        text.insert_or_assign("rect",
            fnd::Array {fnd::Value(r.x()), fnd::Value(r.y()), fnd::Value(r.width()), fnd::Value(r.height())});
        texts.emplace_back(std::move(text));
    }
    return texts;
}

// Clears the state that shots share through the process. It runs before each shot and once after
// the last, so a shot may install a player or open a box without undoing it.
void forgetShot()
{
    PlayerSeam::install(nullptr);
    Notices::resetForTests();
    BYDialog::resetForTests();
    fnd::RunLoop::main().reset();
    ui::Application::resetForTests();
}

int runGallery(RunnerContext& context)
{
    // A wrong call returns 2; a folder or picture that cannot be written returns 1.
    if (context.args.size() != 1) {
        std::fprintf(stderr, "phone: gallery takes one folder\n");
        return 2;
    }
    const std::filesystem::path out = context.args[0];
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "phone: cannot make %s\n", out.c_str());
        return 1;
    }
    // Animations and timers run on a clock the gallery moves, so every picture shows a settled screen.
    fnd::RunLoop::main().setClock(std::make_shared<fnd::VirtualClock>());

    std::printf("gallery: %zu shots into %s\n", galleryShots().size(), out.c_str());
    fnd::Array index;
    int failed = 0;
    for (const GalleryShot& shot : galleryShots()) {
        // This must come before the new window is made, because resetting the application
        // afterwards would take that window with it.
        forgetShot();
        GalleryStage stage;
        stage.window = ui::Window::create();
        stage.window->setBackgroundColor(ui::Color::whiteColor());
        stage.window->makeKeyAndVisible();
        shot.build(stage);
        // Moves no time but runs what is already due, so work a shot queued for at once is done
        // before the drawing.
        stage.advance(0);
        const std::string file = std::string(shot.name) + ".png";
        // A failed picture is counted and the run goes on, so one bad shot does not cost the
        // others.
        const bool written = ui::Renderer::writeScreenPNG((out / file).string());
        std::printf(
            "  %-24s %s%s\n", file.c_str(), std::string(shot.what).c_str(), written ? "" : " (not written)");
        failed += written ? 0 : 1;
        fnd::Dictionary entry;
        entry.insert_or_assign("file", file);
        entry.insert_or_assign("what", std::string(shot.what));
        // The texts are collected while the window is still up and the clock has not moved since
        // the drawing, so the rectangles match the picture.
        entry.insert_or_assign("texts", shownTexts());
        index.emplace_back(std::move(entry));
        // The stage lets go of its window before its kept pages and data sources are released at
        // the end of the round.
        stage.window.reset();
    }
    forgetShot();
    std::ofstream((out / "index.json").string()) << fnd::json::write(fnd::Value(std::move(index))) << "\n";
    return failed ? 1 : 0;
}

} // namespace

void GalleryStage::advance(double seconds) const
{
    fnd::RunLoop::main().advance(seconds);
}

const std::vector<GalleryShot>& galleryShots()
{
    // Sorting makes the order of the run and of the index independent of the order in which files
    // registered. It sorts the shared list in place, so references to the list stay good, but an
    // entry may move after a new registration.
    std::sort(shots().begin(), shots().end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return shots();
}

GalleryShotRegistration::GalleryShotRegistration(GalleryShot shot)
{
    // The shot holds views of its name and description, not copies, so both must live as long as
    // the program, as string literals do.
    shots().push_back(shot);
}

RT_RUNNER_COMMAND("gallery", "gallery OUT",
    "    draws the application's pieces in their typical states into OUT/<name>.png (the ring rows, the\n"
    "    action menu row, the pull-to-refresh views, the small rows, ...) and lists them in OUT/index.json\n",
    runGallery);
