// The stand-in catalogue service as a command-line server: the runner's default peer.

#include "CatalogueService.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr,
        "usage: catalogue-service [--port N] [--key K] [--appid A] [--catalogue DIR] [--media DIR]\n"
        "                         [--no-redirect] [--update [ISUPDATE]] [--fault NAME=RULES]... "
        "[--no-prepare]\n"
        "                         [--staircase RINGID[:vbr]]...\n"
        "  RULES: comma-separated code:N status:N notjson array type:TEXT truncate:BYTES stall:BYTES\n"
        "        drip:BYTES:MS times:N (stalls and manual drips are never released here)\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    catsvc::Options options;
    bool portGiven = false;
    bool offerUpdate = false;
    int isupdate = 0;
    bool prepare = true;
    std::vector<std::pair<std::string, catsvc::Fault>> faults;
    std::vector<std::pair<int, bool>> staircases; // rings whose preview is the staircase (variable rate)
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (arg == "--port" && (v = value())) {
            char* end = nullptr;
            long port = std::strtol(v, &end, 10);
            if (*end || port < 0 || port > 65535)
                return usage();
            options.port = static_cast<int>(port);
            portGiven = true;
        } else if (arg == "--key" && (v = value())) {
            options.hashKey = v;
        } else if (arg == "--appid" && (v = value())) {
            options.appId = v;
        } else if (arg == "--catalogue" && (v = value())) {
            options.catalogueDir = v;
        } else if (arg == "--media" && (v = value())) {
            options.mediaDir = v;
        } else if (arg == "--no-redirect") {
            options.redirectMedia = false;
        } else if (arg == "--no-prepare") {
            prepare = false;
        } else if (arg == "--update") {
            offerUpdate = true;
            if (i + 1 < argc && (std::strcmp(argv[i + 1], "0") == 0 || std::strcmp(argv[i + 1], "1") == 0))
                isupdate = std::atoi(argv[++i]);
        } else if (arg == "--staircase" && (v = value())) {
            std::string option = v;
            const bool variable = option.ends_with(":vbr");
            if (variable)
                option.resize(option.size() - 4);
            char* end = nullptr;
            const long ring = std::strtol(option.c_str(), &end, 10);
            if (option.empty() || *end || ring <= 0 || ring > 999999999)
                return usage();
            staircases.emplace_back(static_cast<int>(ring), variable);
        } else if (arg == "--fault" && (v = value())) {
            std::string option = v;
            size_t equals = option.find('=');
            auto fault
                = equals == std::string::npos ? std::nullopt : catsvc::parseFault(option.substr(equals + 1));
            if (!fault || equals == 0)
                return usage();
            faults.emplace_back(option.substr(0, equals), *fault);
        } else {
            return usage();
        }
    }
    std::string error;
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
    std::printf("listening on %s\n", service.baseAddress().c_str());
    std::fflush(stdout);

    std::atomic<bool> cancel {false};
    std::thread preparing;
    if (prepare)
        preparing = std::thread([&] { service.prepareMedia(&cancel); });
    int received = 0;
    sigwait(&signals, &received);
    cancel = true;
    if (preparing.joinable())
        preparing.join();
    service.stop();
    return 0;
}
