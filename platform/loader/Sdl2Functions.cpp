// The SDL2 functions the platform and the runner's window call, each opening the library on first use (see
// LazyLibrary.h). A function that starts to be called is added here; the link fails until it is. Without
// the library, starting a sub-system fails and SDL_GetError says why, so nothing else is reached.

#include "loader/LazyLibrary.h"

#include <SDL.h>

namespace {

// The one name SDL2 is installed under, whatever its minor version.
loader::LazyLibrary& sdl()
{
    static loader::LazyLibrary library {"libSDL2-2.0.so.0"};
    return library;
}

} // namespace

// Sub-systems, errors, events
RT_LAZY_FUNCTION(sdl(), SDL_InitSubSystem, -1, (Uint32 flags), (flags))
RT_LAZY_FUNCTION(sdl(), SDL_QuitSubSystem, void(), (Uint32 flags), (flags))
RT_LAZY_FUNCTION(sdl(), SDL_WasInit, 0, (Uint32 flags), (flags))
RT_LAZY_FUNCTION(sdl(), SDL_GetError, sdl().error(), (void), ())
RT_LAZY_FUNCTION(sdl(), SDL_PollEvent, 0, (SDL_Event * event), (event))
RT_LAZY_FUNCTION(sdl(), SDL_PushEvent, -1, (SDL_Event * event), (event))
RT_LAZY_FUNCTION(sdl(), SDL_StartTextInput, void(), (void), ())
RT_LAZY_FUNCTION(
    sdl(), SDL_strlcpy, 0, (char* destination, const char* source, size_t size), (destination, source, size))

// Audio
RT_LAZY_FUNCTION(sdl(), SDL_OpenAudioDevice, 0,
    (const char* device, int capture, const SDL_AudioSpec* desired, SDL_AudioSpec* obtained, int changes),
    (device, capture, desired, obtained, changes))
RT_LAZY_FUNCTION(
    sdl(), SDL_PauseAudioDevice, void(), (SDL_AudioDeviceID device, int paused), (device, paused))
RT_LAZY_FUNCTION(sdl(), SDL_CloseAudioDevice, void(), (SDL_AudioDeviceID device), (device))

// Video
RT_LAZY_FUNCTION(sdl(), SDL_CreateWindow, nullptr,
    (const char* title, int x, int y, int width, int height, Uint32 flags),
    (title, x, y, width, height, flags))
RT_LAZY_FUNCTION(sdl(), SDL_GetWindowID, 0, (SDL_Window * window), (window))
RT_LAZY_FUNCTION(sdl(), SDL_DestroyWindow, void(), (SDL_Window * window), (window))
RT_LAZY_FUNCTION(sdl(), SDL_CreateRenderer, nullptr, (SDL_Window * window, int index, Uint32 flags),
    (window, index, flags))
RT_LAZY_FUNCTION(sdl(), SDL_DestroyRenderer, void(), (SDL_Renderer * renderer), (renderer))
RT_LAZY_FUNCTION(sdl(), SDL_CreateTexture, nullptr,
    (SDL_Renderer * renderer, Uint32 format, int access, int width, int height),
    (renderer, format, access, width, height))
RT_LAZY_FUNCTION(sdl(), SDL_UpdateTexture, -1,
    (SDL_Texture * texture, const SDL_Rect* rect, const void* pixels, int pitch),
    (texture, rect, pixels, pitch))
RT_LAZY_FUNCTION(sdl(), SDL_DestroyTexture, void(), (SDL_Texture * texture), (texture))
RT_LAZY_FUNCTION(sdl(), SDL_RenderClear, -1, (SDL_Renderer * renderer), (renderer))
RT_LAZY_FUNCTION(sdl(), SDL_RenderCopy, -1,
    (SDL_Renderer * renderer, SDL_Texture* texture, const SDL_Rect* source, const SDL_Rect* destination),
    (renderer, texture, source, destination))
RT_LAZY_FUNCTION(sdl(), SDL_RenderPresent, void(), (SDL_Renderer * renderer), (renderer))
