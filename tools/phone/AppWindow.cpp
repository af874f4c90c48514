/*
 * Turns SDL events into touches, keys and life-cycle changes for the application, and shows its
 * rendered screen in an SDL window. pump() is one turn: it empties the event queue, steps the
 * session and then draws if a frame is due; run() repeats that until the window is closed. The
 * push methods only queue events, which take effect at a later pump(). Points are multiplied by
 * the scale when queued and pixels divided by it when read.
 */
#include "AppWindow.h"

#include "AppSession.h"

#include "foundation/RunLoop.h"
#include "ui/Image.h"
#include "ui/Renderer.h"
#include "ui/TestDriver.h"
#include "ui/TouchDispatcher.h"

#include <SDL.h>

#include <chrono>

namespace {

// A steady clock, so setting the system time does not disturb the frame timing; only differences
// between two readings have a meaning.
double seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

std::unique_ptr<AppWindow> AppWindow::open(int scale, std::string* error)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error)
            *error = SDL_GetError();
        return nullptr;
    }
    // The constructor is private, out of reach of std::make_unique. From here on the destructor
    // balances SDL_InitSubSystem, also on the failure return below.
    std::unique_ptr<AppWindow> window(new AppWindow());
    window->m_scale = scale;
    window->m_window = SDL_CreateWindow(
        "Velquin", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale, 480 * scale, SDL_WINDOW_SHOWN);
    if (window->m_window)
        window->m_renderer = SDL_CreateRenderer(window->m_window, -1, SDL_RENDERER_SOFTWARE);
    if (window->m_renderer)
        window->m_texture = SDL_CreateTexture(
            window->m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320 * scale, 480 * scale);
    // One test covers all three steps, since a missing window leaves the renderer null and a
    // missing renderer leaves the texture null. The message is copied before the half-built object
    // is destroyed on return.
    if (!window->m_texture) {
        if (error)
            *error = SDL_GetError();
        return nullptr;
    }
    SDL_StartTextInput();
    return window;
}

AppWindow::~AppWindow()
{
    // Released in the reverse order of creation, because the texture belongs to the renderer and
    // the renderer to the window.
    if (m_texture)
        SDL_DestroyTexture(m_texture);
    if (m_renderer)
        SDL_DestroyRenderer(m_renderer);
    if (m_window)
        SDL_DestroyWindow(m_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void AppWindow::pushMouse(unsigned type, ui::Point point)
{
    SDL_Event event {};
    event.type = type;
    // The cast drops the fraction: at scale 2 a point at 10.25 becomes pixel 20, which pump()
    // reads back as 10.
    const int x = static_cast<int>(point.x * m_scale), y = static_cast<int>(point.y * m_scale);
    if (type == SDL_MOUSEMOTION) {
        event.motion.windowID = SDL_GetWindowID(m_window);
        event.motion.x = x;
        event.motion.y = y;
        event.motion.state = SDL_BUTTON_LMASK;
    } else {
        event.button.windowID = SDL_GetWindowID(m_window);
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = x;
        event.button.y = y;
    }
    SDL_PushEvent(&event);
}

void AppWindow::pushPress(ui::Point point)
{
    pushMouse(SDL_MOUSEBUTTONDOWN, point);
}

void AppWindow::pushMove(ui::Point point)
{
    pushMouse(SDL_MOUSEMOTION, point);
}

void AppWindow::pushRelease(ui::Point point)
{
    pushMouse(SDL_MOUSEBUTTONUP, point);
}

void AppWindow::pushText(const std::string& text)
{
    SDL_Event event {};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = SDL_GetWindowID(m_window);
    SDL_strlcpy(event.text.text, text.c_str(), sizeof(event.text.text));
    SDL_PushEvent(&event);
}

bool AppWindow::pump(AppSession& session, double maxSeconds)
{
    auto& touches = ui::TouchDispatcher::shared();
    ui::TestDriver keys;
    SDL_Event event;
    while (!m_closed && SDL_PollEvent(&event)) {
        const auto at = [this](int x, int y) { return ui::Point {double(x) / m_scale, double(y) / m_scale}; };
        switch (event.type) {
        case SDL_QUIT:
            m_closed = true;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                m_closed = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
            // A press in the background leaves m_pressed false, so the moves and the release that
            // follow it are ignored as well.
            if (event.button.button == SDL_BUTTON_LEFT && !session.isInBackground()) {
                m_pressed = true;
                if (touches.touchDown(at(event.button.x, event.button.y)))
                    ++m_touches;
            }
            break;
        case SDL_MOUSEMOTION:
            if (m_pressed)
                touches.touchMove(at(event.motion.x, event.motion.y));
            break;
        case SDL_MOUSEBUTTONUP:
            // Asks for m_pressed but not for the background state, so a touch that began in the
            // foreground still gets its end after Esc.
            if (event.button.button == SDL_BUTTON_LEFT && m_pressed) {
                m_pressed = false;
                touches.touchUp(at(event.button.x, event.button.y));
            }
            break;
        case SDL_TEXTINPUT:
            keys.type(event.text.text);
            break;
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_ESCAPE) {
                if (session.isInBackground())
                    session.foreground();
                else
                    session.background();
            } else if (event.key.keysym.sym == SDLK_BACKSPACE) {
                keys.backspace();
            } else if (event.key.keysym.sym == SDLK_RETURN) {
                keys.pressReturn();
            }
            break;
        default:
            break;
        }
    }
    if (m_closed)
        return false;
    session.run(maxSeconds);
    // Caps drawing at 30 frames a second however often pump() is called. m_lastFrame starts at -1,
    // so the first turn draws.
    if (seconds() - m_lastFrame >= 1.0 / 30)
        draw();
    return true;
}

void AppWindow::run(AppSession& session)
{
    while (pump(session)) { }
}

void AppWindow::draw()
{
    // Taken before rendering, so the time spent on a frame counts towards the next one, and a
    // screen that could not be rendered is tried again only after the same interval.
    m_lastFrame = seconds();
    auto screen = ui::Renderer::renderScreen(m_scale);
    if (!screen)
        return;
    // The last argument is the length of a row in bytes, 4 for each ARGB pixel: at scale 2 a row
    // of 640 pixels takes 2560.
    SDL_UpdateTexture(m_texture, nullptr, screen->pixels().data(), screen->pixelWidth() * 4);
    SDL_RenderClear(m_renderer);
    SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
    SDL_RenderPresent(m_renderer);
}
