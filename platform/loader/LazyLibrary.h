#pragma once

// loader::LazyLibrary: a shared library opened the first time one of its functions is called, not when the
// program starts. FFmpeg (with its codec libraries) and SDL2 (with its X11, Wayland and sound-server
// clients) pull in about a hundred libraries between them, whose loading and symbol binding would be most of
// a cold start that plays no sound and opens no window. The platform calls them as usual: for each function
// it uses, RT_LAZY_FUNCTION defines a forwarder of the same name and signature (checked against the
// library's own header) that resolves the real function once and calls it. A program that links the real
// library itself (a benchmark's in-process peer) works as before: its forwarders find it loaded already.
//
// A library that cannot be opened, or a function it lacks, is not fatal: each forwarder then returns the
// failure its header documents (a null pointer, an error code), so the caller takes the path it takes for
// any other failure, and error() says why.

#include <mutex>
#include <string>

namespace loader {

class LazyLibrary {
public:
    // soname: the name the library is installed under ("libavformat.so.59").
    explicit LazyLibrary(const char* soname)
        : m_soname(soname)
    {
    }
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // The library's function of that name, typed as declared (the forwarder of the same name stands for
    // the declaration), or null when the library cannot be opened or lacks it. Opens the library on the
    // first call. Thread-safe.
    template<class Result, class... Arguments>
    auto function(Result (*)(Arguments...), const char* name) -> Result (*)(Arguments...)
    {
        return reinterpret_cast<Result (*)(Arguments...)>(symbol(name));
    }

    // Why the library could not be opened: empty while it could, or until something asked for a function.
    const char* error() const { return m_error.c_str(); }

private:
    void* symbol(const char* name);

    const char* m_soname;
    std::once_flag m_opened;
    void* m_handle {nullptr};
    std::string m_error;
};

// The return type of a declared function (for the forwarders, which take it from the header).
template<class Result, class... Arguments> Result resultOf(Result (*)(Arguments...));

} // namespace loader

// RT_LAZY_FUNCTION(library, name, failure, (parameters), (arguments)): defines the C function name, declared
// by the library's header, as a call of the library's own name. The return type is the header's; failure is
// what the call returns when the library or the function cannot be found (void() for a function that
// returns nothing).
#define RT_LAZY_FUNCTION(library, name, failure, parameters, arguments)                                      \
    extern "C" decltype(loader::resultOf(&::name)) name parameters                                           \
    {                                                                                                        \
        static const auto real = (library).function(&::name, #name);                                         \
        if (!real)                                                                                           \
            return failure;                                                                                  \
        return real arguments;                                                                               \
    }
