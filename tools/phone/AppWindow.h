#pragma once

// AppWindow: the screen in an SDL2 window of 320 by 480 points at a whole scale. A pressed left button is a
// finger (held: a long press; moved: a drag), text input goes to the first responder (Chinese through the
// input method too), Backspace and Return are those keys, Esc sends the application to the background and
// the next Esc brings it back. Closing the window ends the run. Events can also be put into the window's
// own queue, so a script's clicks travel the same road as a person's.

#include "ui/Geometry.h"

#include <memory>
#include <string>

class AppSession;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

class AppWindow {
public:
    static std::unique_ptr<AppWindow> open(int scale, std::string* error);
    ~AppWindow();
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    // Handles the waiting events, runs the main loop for up to maxSeconds and draws a frame when one is due.
    // False once the window was closed.
    bool pump(AppSession& session, double maxSeconds = 1.0 / 60);
    // Until closed.
    void run(AppSession& session);

    // Puts mouse events at a point (in points) into the window's queue.
    void pushPress(ui::Point point);
    void pushMove(ui::Point point);
    void pushRelease(ui::Point point);
    void pushText(const std::string& text);
    int scale() const { return m_scale; }
    // Touches that landed on a view, so far.
    int touchesDelivered() const { return m_touches; }

private:
    AppWindow() = default;
    void draw();
    void pushMouse(unsigned type, ui::Point point);

    SDL_Window* m_window {nullptr};
    SDL_Renderer* m_renderer {nullptr};
    SDL_Texture* m_texture {nullptr};
    int m_scale {1};
    bool m_pressed {false};
    bool m_closed {false};
    int m_touches {0};
    double m_lastFrame {-1};
};
