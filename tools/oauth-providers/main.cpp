// The stand-in sign-in providers as a command-line server: the microblog's OAuth 1.0 provider and the
// OAuth 2.0 provider, each on its own loopback port.

#include "ProviderSettings.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: oauth-providers [--weibo-port N] [--google-port N] [--settings FILE]\n");
    return 2;
}

// Writes port only for a value from 0 to 65535 with nothing after it, so a refused text leaves the
// default in place. A number too large for long is capped by strtol and fails the range check too.
bool readPort(const char* text, int& port)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end || value < 0 || value > 65535)
        return false;
    port = static_cast<int>(value);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int weiboPort = 8810, googlePort = 8811;
    std::string file = oauthsvc::defaultSettingsFile();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Null behind the last argument, so an option without its value ends in usage(), as does a
        // port that readPort() refuses.
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--weibo-port" && v && readPort(v, weiboPort))
            ++i;
        else if (arg == "--google-port" && v && readPort(v, googlePort))
            ++i;
        else if (arg == "--settings" && v)
            file = argv[++i];
        else
            return usage();
    }
    std::string error;
    auto settings = oauthsvc::readProviderSettings(file, error);
    if (!settings) {
        std::fprintf(stderr, "oauth-providers: %s\n", error.c_str());
        return 1;
    }
    // Set after the file is read, so the ports of the command line, or their defaults, win over
    // the settings.
    settings->weibo.port = weiboPort;
    settings->google.port = googlePort;

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // Threads created from here on inherit the blocked mask, which leaves these signals to
    // sigwait(); unblocked, their default action would end the process before the stop() calls.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    oauthsvc::WeiboProvider weibo(settings->weibo);
    oauthsvc::GoogleProvider google(settings->google);
    if (!weibo.start(&error) || !google.start(&error)) {
        std::fprintf(stderr, "oauth-providers: %s\n", error.c_str());
        return 1;
    }
    std::printf("weibo listening on %s\n", weibo.baseAddress().c_str());
    std::printf("google listening on %s\n", google.baseAddress().c_str());
    // Output to a pipe is buffered, and without the flush a reader would not see the addresses
    // while the process waits.
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    google.stop();
    weibo.stop();
    return 0;
}
