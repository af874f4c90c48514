// The stand-in catalogue service as a command-line server: the runner's default peer.

#include "CatalogueService.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The stream is a parameter because --help prints to stdout and exits with 0, while refuse()
// prints the same text to stderr.
void usage(std::FILE* out)
{
    std::fputs(
        "usage: catalogue-service [--port N] [--key K] [--appid A] [--catalogue DIR] [--media DIR]\n"
        "                         [--no-redirect] [--update [ISUPDATE]] [--fault NAME=RULES]... "
        "[--no-prepare]\n"
        "                         [--staircase RINGID[:vbr]]...\n"
        "  --port N          the loopback port (0: an ephemeral one; default from the catalogue's "
        "service.json)\n"
        "  --key K, --appid A  the request-hash key and application id (default from service.json)\n"
        "  --catalogue DIR   the catalogue folder (default: resources/catalogue)\n"
        "  --media DIR       where the audio and pictures are made\n"
        "  --no-redirect     the audio commands answer with the file itself, not a redirect\n"
        "  --update [0|1]    the check-in reply offers an update (1: without a cancel button)\n"
        "  --fault NAME=RULES  spoil the replies of a service name, \"picture\", \"update\" or \"*\"\n"
        "  --no-prepare      make files on first use only\n"
        "  --staircase RINGID[:vbr]  the ring's preview is the staircase test sound (:vbr at a variable "
        "rate)\n"
        "  RULES: comma-separated code:N status:N notjson array type:TEXT truncate:BYTES stall:BYTES\n"
        "         drip:BYTES:MS times:N (stalls and manual drips are never released here)\n",
        out);
}

// A command-line mistake: says what was wrong, then how it is used; exit status 2.
int refuse(const std::string& message)
{
    std::fprintf(stderr, "catalogue-service: %s\n", message.c_str());
    usage(stderr);
    return 2;
}

} // namespace

// The whole command line is parsed before anything starts, so a mistake in the last argument
// leaves no server behind. Exit status 2 means a bad command line, 1 means that settings, start-up
// or the staircase file failed, and 0 follows --help or a termination signal.
int main(int argc, char** argv)
{
    catsvc::Options options;
    // A separate flag is needed because 0 is a valid port and so cannot stand for "not given".
    bool portGiven = false;
    bool offerUpdate = false;
    int isupdate = 0;
    bool prepare = true;
    // Faults and staircases are collected here and applied later, since the service object does
    // not exist until parsing is done.
    std::vector<std::pair<std::string, catsvc::Fault>> faults;
    std::vector<std::pair<int, bool>> staircases; // rings whose preview is the staircase (variable rate)
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option in this list takes the next argument as it stands, even one that starts with
        // dashes: "--key --update" makes the key "--update". The bounds check has to come before
        // ++i, and v stays null for options without a value.
        const bool takesValue = arg == "--port" || arg == "--key" || arg == "--appid" || arg == "--catalogue"
            || arg == "--media" || arg == "--fault" || arg == "--staircase";
        if (takesValue && i + 1 >= argc)
            return refuse(arg + " needs a value");
        const char* v = takesValue ? argv[++i] : nullptr;
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        } else if (arg == "--port") {
            char* end = nullptr;
            errno = 0;
            long port = std::strtol(v, &end, 10);
            // An empty value, trailing characters such as "80x" and a number too large for long
            // are each refused; errno is cleared beforehand because strtol sets it only on
            // failure.
            if (!*v || *end || errno || port < 0 || port > 65535)
                return refuse("--port needs a number from 0 to 65535 (got " + std::string(v) + ")");
            options.port = static_cast<int>(port);
            portGiven = true;
        } else if (arg == "--key") {
            options.hashKey = v;
        } else if (arg == "--appid") {
            options.appId = v;
        } else if (arg == "--catalogue") {
            options.catalogueDir = v;
        } else if (arg == "--media") {
            options.mediaDir = v;
        } else if (arg == "--no-redirect") {
            options.redirectMedia = false;
        } else if (arg == "--no-prepare") {
            prepare = false;
        } else if (arg == "--update") {
            offerUpdate = true;
            // The value is optional, so the next argument is consumed only if it is exactly "0" or
            // "1". In "--update --port 0" the next word is left for the loop and isupdate stays 0.
            if (i + 1 < argc && (std::strcmp(argv[i + 1], "0") == 0 || std::strcmp(argv[i + 1], "1") == 0))
                isupdate = std::atoi(argv[++i]);
        } else if (arg == "--staircase") {
            std::string option = v;
            // The suffix is cut off before the number is parsed: "12:vbr" becomes ring 12 with
            // variable true, and "12" becomes ring 12 with variable false.
            const bool variable = option.ends_with(":vbr");
            if (variable)
                option.resize(option.size() - 4);
            char* end = nullptr;
            const long ring = std::strtol(option.c_str(), &end, 10);
            // The upper bound keeps the cast to int in range. It also catches overflow without
            // errno, because strtol then returns the largest long.
            if (option.empty() || *end || ring <= 0 || ring > 999999999)
                return refuse("--staircase needs RINGID or RINGID:vbr (got " + std::string(v) + ")");
            staircases.emplace_back(static_cast<int>(ring), variable);
        } else if (arg == "--fault") {
            const std::string option = v;
            // The split is at the first '=', so any later one belongs to the rules; an empty name
            // is refused.
            const size_t equals = option.find('=');
            if (equals == std::string::npos || equals == 0)
                return refuse("--fault needs NAME=RULES (got " + option + ")");
            std::string bad;
            auto fault = catsvc::parseFault(option.substr(equals + 1), &bad);
            if (!fault)
                return refuse("unknown fault rule \"" + bad + "\" in --fault " + option);
            faults.emplace_back(option.substr(0, equals), *fault);
        } else {
            return refuse("unknown option " + arg);
        }
    }
    std::string error;
    // The settings are read here only to find a default port; with --port this step cannot fail.
    if (!portGiven) {
        auto settings = catsvc::CatalogueService::readSettings(options.catalogueDir, error);
        if (!settings) {
            std::fprintf(stderr, "catalogue-service: %s\n", error.c_str());
            return 1;
        }
        options.port = settings->port;
    }

    // Server threads inherit this mask, so the termination signals reach only sigwait below.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // This has to run before the service and the preparing thread start, since a thread copies the
    // mask of its creator. sigwait also needs the signals blocked: otherwise their default action
    // would end the process before the orderly shutdown below.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    catsvc::CatalogueService service(options);
    if (!service.start(&error)) {
        std::fprintf(stderr, "catalogue-service: %s\n", error.c_str());
        return 1;
    }
    for (auto& [name, fault] : faults)
        service.setFault(name, fault);
    for (const auto& [ring, variable] : staircases) {
        const auto path = service.staircaseFilePath(variable);
        if (!path) {
            std::fprintf(stderr, "catalogue-service: cannot make the staircase\n");
            return 1;
        }
        service.setPreviewFile(ring, *path);
    }
    if (offerUpdate)
        service.setUpdateOffer(true, isupdate);
    // The address is printed once the faults, previews and update offer are in place, so a parent
    // process that waits for this line finds them set. The flush matters because stdout is usually
    // fully buffered on a pipe, and the line would stay there while sigwait blocks.
    std::printf("listening on %s\n", service.baseAddress().c_str());
    std::fflush(stdout);

    // The files are made in the background so that the main thread can go on to wait for signals.
    // The thread holds references to service and cancel, so it must be joined before either is
    // destroyed.
    std::atomic<bool> cancel {false};
    std::thread preparing;
    if (prepare)
        preparing = std::thread([&] { service.prepareMedia(&cancel); });
    int received = 0;
    sigwait(&signals, &received);
    // The flag is set before the join to ask prepareMedia to finish early, and the service is
    // stopped only when that thread no longer uses it. With --no-prepare the thread was never
    // started, and joining it would throw.
    cancel = true;
    if (preparing.joinable())
        preparing.join();
    service.stop();
    return 0;
}
