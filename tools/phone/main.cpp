// The runner: boots a device root (and, as it grows, the application on it) for a person to try.

#include "DownloadSmoke.h"
#include "SmokeCall.h"
#include "model/Global.h"
#include "model/UserInfo.h"
#include "network/CMDs.h"

#include "device/DeviceRoot.h"
#include "foundation/Bundle.h"
#include "foundation/PropertyList.h"
#include "foundation/Settings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Options {
    std::string device;
    std::optional<std::string> service;
    std::optional<std::string> command;
};

void usage(std::FILE* out)
{
    std::fputs("usage: phone --device DIR [--service URL] [smoke]\n"
               "  --device DIR   the device root to open (created from the template when empty)\n"
               "  --service URL  the catalogue service address (scheme, host and port)\n"
               "  smoke          runs the start of the main road against the service and prints each step\n",
        out);
}

// Parses the command line; none (after a message) when it is wrong.
std::optional<Options> parse(int argc, char** argv)
{
    auto fail = [](const char* message) -> std::optional<Options> {
        std::fprintf(stderr, "phone: %s\n", message);
        return std::nullopt;
    };
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::optional<std::string> inlineValue;
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            inlineValue = std::string(arg.substr(eq + 1));
            arg = arg.substr(0, eq);
        }
        auto value = [&]() -> std::optional<std::string> {
            if (inlineValue)
                return inlineValue;
            if (i + 1 < argc)
                return std::string(argv[++i]);
            return std::nullopt;
        };
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            std::exit(0);
        } else if (arg == "--device") {
            auto v = value();
            if (!v || v->empty())
                return fail("--device needs a folder");
            options.device = *v;
        } else if (arg == "--service") {
            auto v = value();
            if (!v || !(v->starts_with("http://") || v->starts_with("https://"))
                || v->find("://") + 3 >= v->size())
                return fail("--service needs an http:// or https:// address");
            options.service = *v;
        } else if (arg == "smoke" && !options.command) {
            options.command = std::string(arg);
        } else {
            std::fprintf(stderr, "phone: unknown option %s\n", argv[i]);
            return std::nullopt;
        }
    }
    if (options.device.empty())
        return fail("--device is required");
    return options;
}

std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void printTones(const dev::DeviceRoot& device)
{
    std::puts("system tones:");
    for (const char* folder : {"/Library/Ringtones", "/System/Library/Audio/UISounds",
             "/System/Library/CoreServices/SpringBoard.app", "/User/Media/iTunes_Control/Ringtones"}) {
        const auto names = filesIn(device.hostPath(folder));
        std::string line;
        for (const auto& name : names)
            line += (line.empty() ? "" : ", ") + name;
        std::printf("  %s (%zu): %s\n", folder, names.size(), line.c_str());
    }
    const auto list
        = fnd::plist::readFile(device.hostPath("/User/Media/iTunes_Control/iTunes/Ringtones.plist"));
    std::printf("  ringtone list: %s\n",
        list ? (std::to_string((*list)["Ringtones"].size()) + " entries").c_str() : "missing or unreadable");
    const auto prefs
        = fnd::plist::readFile(device.hostPath("/User/Library/Preferences/com.apple.springboard.plist"));
    if (prefs) {
        std::printf("  default ringtone: %s\n", (*prefs)["ringtone"].stringValue().c_str());
        std::printf("  default SMS tone: %s\n", (*prefs)["sms-sound-identifier"].stringValue().c_str());
    } else {
        std::puts("  home-screen preferences: missing or unreadable");
    }
}

// ---- smoke: the start of the main road against the service -------------------------------------------

// Starts one call and waits for its answer. Prints the step's line; returns the reply when its code is 1.
std::optional<fnd::Value> step(const char* name,
    const std::function<CMDs::Helper(const CMDs::Delegate&)>& start,
    const std::function<std::string(const fnd::Value& data)>& describe)
{
    const SmokeAnswer answer = ask(start);
    if (!answer.answered || answer.reply.isNull()) {
        std::printf("  %s: FAILED (%s)\n", name, answer.answered ? "no reply" : "no answer");
        std::fflush(stdout);
        return std::nullopt;
    }
    const auto& reply = answer.reply;
    if (reply["code"].intValue() != 1) {
        std::printf("  %s: FAILED (code %d, %s)\n", name, reply["code"].intValue(),
            reply["msg"].stringValue().c_str());
        std::fflush(stdout);
        return std::nullopt;
    }
    std::printf("  %s: ok (%s)\n", name, describe(reply["data"]).c_str());
    std::fflush(stdout);
    return reply;
}

std::string names(const fnd::Value& list)
{
    std::string text = std::to_string(list.size()) + (list.size() == 1 ? " item" : " items");
    for (std::size_t i = 0; i < list.size(); ++i)
        text += (i ? ", " : ": ") + list[i]["name"].stringValue();
    return text;
}

int runSmoke()
{
    std::puts("smoke:");
    Global::loadByDisk();
    std::printf("  load the application state: ok (%s, check-in id %s)\n",
        Global::loginName() ? ("login name " + *Global::loginName()).c_str() : "nobody signed in before",
        Global::getPUIDWithCheckIn().c_str());

    const auto checkIn = step(
        "check in", [](const auto& d) { return CMDs::CMD_check_in(d, std::nullopt); },
        [](const fnd::Value& data) {
            const auto address = data["updateaddress"].stringValue();
            return "isupdate " + std::to_string(data["isupdate"].intValue())
                + (address.size() >= 2 ? ", an update is offered" : ", no update offered");
        });

    const auto login = step(
        "log in (type 1)", [](const auto& d) { return CMDs::CMD_login(d, 1, "", "", "", 1); },
        [](const fnd::Value& data) {
            UserInfo user;
            user.initByJson(data);
            return "user " + user.uid().value_or("?") + ", nickname " + user.nickname().value_or("");
        });
    // The signed-in user's id goes with every later call.
    if (login) {
        auto user = std::make_shared<UserInfo>();
        user->initByJson((*login)["data"]);
        Global::setUserInfo(user);
    }

    // What the library home asks for in setup category 1 (call ringtones): its carousel and category list.
    const auto listNames = [](const fnd::Value& data) { return names(data["list"]); };
    const auto recommendations = step(
        "recommendations", [](const auto& d) { return CMDs::CMD_get_recommend(d, "4,5", false, true); },
        listNames);
    const auto categories = step(
        "categories of setup category 1",
        [](const auto& d) { return CMDs::CMD_get_partlist(d, "-1", -1, 1, 2, -1, -1, 0, -1, false, true); },
        listNames);

    // A ring of that category list, downloaded through the download list.
    const bool downloaded = runDownloadSmokeStep(categories);

    const bool ok = checkIn && login && recommendations && categories && downloaded;
    std::puts(ok ? "smoke: every step succeeded" : "smoke: a step failed");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const auto options = parse(argc, argv);
    if (!options) {
        usage(stderr);
        return 2;
    }
    fnd::Dictionary overrides;
    if (options->service)
        overrides.insert_or_assign("ServiceAddress", *options->service);
    const auto device = dev::DeviceRoot::open(options->device, overrides);
    if (!device) {
        std::fprintf(stderr, "phone: cannot open a device root in %s\n", options->device.c_str());
        return 1;
    }

    std::printf("device root: %s (%s)\n", device->root().c_str(),
        device->wasCreated() ? "created from the template" : "opened");
    std::printf("application: version %s, bundle %s\n", fnd::Bundle::main().version().c_str(),
        device->bundlePath().c_str());
    std::printf("home: %s (%s)\n", device->homePath().c_str(),
        device->systemApplication() ? "system application" : "sandboxed application");
    std::printf("profile: %s %s, language %s, carrier %s/%s, number %s, reachability %d\n",
        device->model().c_str(), device->systemVersion().c_str(), device->language().c_str(),
        device->mcc().c_str(), device->mnc().c_str(), device->phoneNumber().c_str(), device->reachability());
    std::puts("settings:");
    for (const auto& [key, value] : fnd::Settings::shared().all()) {
        std::string shown;
        if (fnd::Settings::isSecretKey(key))
            shown = value.stringValue().empty() ? "(unset)" : "(set)";
        else if (value.isBool())
            shown = value.boolValue() ? "true" : "false";
        else if (value.isArray())
            for (std::size_t i = 0; i < value.size(); ++i)
                shown += (i ? ", " : "") + value[i].stringValue();
        else
            shown = value.stringValue();
        std::printf("  %s = %s\n", key.c_str(), shown.c_str());
    }
    printTones(*device);
    if (options->command == "smoke")
        return runSmoke();
    return 0;
}
