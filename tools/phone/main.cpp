// The runner: boots a device root (and, as it grows, the application on it) for a person to try.

#include "RunnerCommand.h"

#include "audio/Microphone.h"
#include "device/DeviceRoot.h"
#include "foundation/Bundle.h"
#include "foundation/PropertyList.h"
#include "foundation/Settings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// What the command line asked for. An optional left empty means the flag was not given, so the
// root's stored setting stays in force; only device has to be filled.
struct Options {
    std::string device;
    std::optional<std::string> service;
    bool saveService {false};
    std::optional<std::string> command;
    std::vector<std::string> commandArgs;
    RunnerOptions runner;
    std::optional<std::string> microphone;
};

// Goes to stdout when asked for with --help and to stderr after a wrong command line.
void usage(std::FILE* out)
{
    std::fputs(
        "usage: phone --device DIR [--service URL | --save-service URL] [--window [--scale N]] [--audio "
        "OUT]\n"
        "             [COMMAND [ARGS...]]\n"
        "  --device DIR        the device root to open. A device root is a folder this runner made: it\n"
        "                      holds Settings.plist (the device's settings and profile) and the phone's\n"
        "                      folders (var/, User -> var/mobile, Applications/, ...). A missing or\n"
        "                      empty folder is made into a new one from the device template; any other\n"
        "                      folder is refused.\n"
        "  --service URL       the catalogue service address (scheme, host and port) for this run only\n"
        "  --save-service URL  the same, also stored as ServiceAddress in the root's Settings.plist\n"
        "                      (where a run without either flag takes it from; the file can be edited)\n"
        "  --window            show the application in a window of 320 by 480 points (click: tap, hold: "
        "long\n"
        "                      press, move: drag, typing: the focused field, Esc: background and back)\n"
        "  --scale N           pixels per point in the window (1 to 4)\n"
        "  --audio OUT         sdl (the speakers, the default when there is a device), null or wav:FILE\n"
        "  --microphone IN     what the recorder hears, for this run: sdl (the capture device), file:PATH,\n"
        "                      tone:HZ:DBFS or silence (otherwise the root's MicrophoneSource setting)\n"
        "without a command the application runs (in a window with --window) until it is closed\n"
        "commands:\n",
        out);
    // The command list comes from the registered commands, so a new one shows up here by itself.
    // The texts are printed by length, which printf takes as an int, and so need no terminating
    // null.
    for (const auto& command : runnerCommands())
        std::fprintf(out, "  %.*s\n%.*s", int(command.synopsis.size()), command.synopsis.data(),
            int(command.help.size()), command.help.data());
}

// Parses the command line; none (after a message) when it is wrong.
std::optional<Options> parse(int argc, char** argv)
{
    // Lets a branch print its message and leave parse() in a single return statement.
    auto fail = [](const char* message) -> std::optional<Options> {
        std::fprintf(stderr, "phone: %s\n", message);
        return std::nullopt;
    };
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::optional<std::string> inlineValue;
        // Splits "--scale=2" into the option "--scale" and the value "2". Only the first equals
        // sign counts, so "--audio=wav:a=b.wav" keeps "wav:a=b.wav" whole. Words that do not start
        // with two dashes are left alone.
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            inlineValue = std::string(arg.substr(eq + 1));
            arg = arg.substr(0, eq);
        }
        // Gives the text after the equals sign, or else takes the next word and moves i past it.
        // Because of that step, an option must call it just once; a second call would swallow the
        // following word.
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
        } else if (arg == "--service" || arg == "--save-service") {
            auto v = value();
            if (!v || !(v->starts_with("http://") || v->starts_with("https://"))
                || v->find("://") + 3 >= v->size())
                return fail(arg == "--service" ? "--service needs an http:// or https:// address"
                                               : "--save-service needs an http:// or https:// address");
            // Both flags fill the same two fields, so when both are given the last one decides the
            // address and whether it is stored.
            options.service = *v;
            options.saveService = arg == "--save-service";
        } else if (arg == "--window") {
            options.runner.window = true;
        } else if (arg == "--scale") {
            auto v = value();
            const int scale = v ? std::atoi(v->c_str()) : 0;
            // atoi reads "2x" as 2, so the digit check is what refuses trailing text. An empty
            // value gives 0 and fails the range.
            if (!v || scale < 1 || scale > 4 || v->find_first_not_of("0123456789") != std::string::npos)
                return fail("--scale needs a whole number from 1 to 4");
            options.runner.scale = scale;
        } else if (arg == "--audio") {
            auto v = value();
            // "wav:" alone is four characters long, so a longer value is needed for there to be a
            // file name.
            if (!v || !(*v == "sdl" || *v == "null" || (v->starts_with("wav:") && v->size() > 4)))
                return fail("--audio needs sdl, null or wav:FILE");
            options.runner.audio = *v;
        } else if (arg == "--microphone") {
            auto v = value();
            // Building a microphone from the text is the check itself. The object is dropped, and
            // only the text is kept for main() to put into the settings.
            if (!v || !audio::Microphone::create(*v))
                return fail("--microphone needs sdl, file:PATH, tone:HZ:DBFS or silence");
            options.microphone = *v;
        } else if (!arg.starts_with("-") && findRunnerCommand(arg)) {
            // The command's own words follow it.
            options.command = std::string(arg);
            // Everything after the command belongs to it, even words that look like options, so
            // the runner's own options must come before it. In "phone --device d tones x" the
            // command is at i = 3 and its arguments are just "x".
            options.commandArgs.assign(argv + i + 1, argv + argc);
            break;
        } else if (!arg.starts_with("-")) {
            // argv[i] still holds the word as typed, since no value was taken in this branch.
            std::fprintf(stderr, "phone: unknown command %s\n", argv[i]);
            return std::nullopt;
        } else {
            std::fprintf(stderr, "phone: unknown option %s\n", argv[i]);
            return std::nullopt;
        }
    }
    // Can only be checked after the loop, because --device may come anywhere before the command.
    if (options.device.empty())
        return fail("--device is required");
    return options;
}

// Whether a folder may be opened as a device root: missing or empty (it becomes one), or one already. Says
// why not on stderr.
bool isUsableAsDeviceRoot(const std::string& folder)
{
    namespace fs = std::filesystem;
    // The error_code overloads report a failed lookup through ec instead of throwing.
    std::error_code ec;
    const auto status = fs::status(folder, ec);
    if (ec && !fs::exists(status)) // a missing folder is made
        return true;
    if (!fs::is_directory(status)) {
        std::fprintf(stderr, "phone: %s is not a folder\n", folder.c_str());
        return false;
    }
    if (fs::is_empty(folder, ec))
        return true;
    // Both marks are required, so a folder that merely has a var/ of its own is not taken for a
    // device root and written into.
    if (fs::exists(fs::path(folder) / "Settings.plist", ec) && fs::is_directory(fs::path(folder) / "var", ec))
        return true;
    std::fprintf(stderr,
        "phone: %s is neither empty nor a device root (it holds no Settings.plist and var/); give a new or "
        "empty folder, or a device root an earlier run made\n",
        folder.c_str());
    return false;
}

// A device root whose Settings.plist is damaged or empty: the device layer keeps it aside as
// "Settings.plist.bad" and writes a fresh one; the person running it is told before that happens.
void reportDamagedSettings(const std::string& folder)
{
    // The property-list reader takes absolute paths only: a relative root would always look damaged.
    std::error_code ec;
    const std::string file = (std::filesystem::absolute(folder, ec) / "Settings.plist").string();
    // A new root has no settings file yet, so there is nothing damaged to report.
    if (!std::filesystem::exists(file, ec))
        return;
    // A file that parses but whose top level is not a dictionary counts as damaged too.
    if (const auto stored = fnd::plist::readFile(file); stored && stored->isDictionary())
        return;
    std::fprintf(stderr,
        "phone: %s is damaged or empty; it is kept as Settings.plist.bad and a fresh one with the default "
        "settings is written\n",
        file.c_str());
}

// The names of the regular files directly in a folder; subfolders are left out. A folder that
// cannot be opened gives an empty list, because the iterator then starts at its end. The names are
// sorted since directory order is unspecified and would make the output vary.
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

// Reads the tones straight from the root's folders and property lists, without the ringtone
// classes, so it shows what is stored there before a command runs.
void printTones(const dev::DeviceRoot& device)
{
    std::puts("system tones:");
    for (const char* folder : {"/Library/Ringtones", "/System/Library/Audio/UISounds",
             "/System/Library/CoreServices/SpringBoard.app", "/User/Media/iTunes_Control/Ringtones"}) {
        // The listed paths are those of the phone; hostPath turns each into one that can be opened
        // on this machine. A folder that is absent prints as (0).
        const auto names = filesIn(device.hostPath(folder));
        std::string line;
        for (const auto& name : names)
            line += (line.empty() ? "" : ", ") + name;
        std::printf("  %s (%zu): %s\n", folder, names.size(), line.c_str());
    }
    const auto list
        = fnd::plist::readFile(device.hostPath("/User/Media/iTunes_Control/iTunes/Ringtones.plist"));
    // The temporary string lives until the end of the printf statement, so its c_str() stays valid
    // for the call.
    std::printf("  ringtone list: %s\n",
        list ? (std::to_string((*list)["Ringtones"].size()) + " entries").c_str() : "missing or unreadable");
    const auto prefs
        = fnd::plist::readFile(device.hostPath("/User/Library/Preferences/com.apple.springboard.plist"));
    if (prefs) {
        // These are the raw stored values, not the shown names that the tones command prints.
        std::printf("  default ringtone: %s\n", (*prefs)["ringtone"].stringValue().c_str());
        std::printf("  default SMS tone: %s\n", (*prefs)["sms-sound-identifier"].stringValue().c_str());
    } else {
        std::puts("  home-screen preferences: missing or unreadable");
    }
}

} // namespace

// The order matters: the folder is checked before anything can be written into it, damage is
// reported before open() replaces the file, and the settings are changed only once the root is
// open. Returns 2 for a wrong command line or folder, 1 when the root cannot be opened or the
// address cannot be stored, and otherwise the command's own result.
int main(int argc, char** argv)
{
    const auto options = parse(argc, argv);
    if (!options) {
        usage(stderr);
        return 2;
    }
    if (!isUsableAsDeviceRoot(options->device))
        return 2;
    reportDamagedSettings(options->device);
    const auto device = dev::DeviceRoot::open(options->device);
    if (!device) {
        std::fprintf(stderr, "phone: cannot open a device root in %s\n", options->device.c_str());
        return 1;
    }
    // With --save-service the address is written to the root's settings, and a failed write ends
    // the run. With --service it holds for this run only, and with neither flag the stored address
    // applies.
    if (options->service && options->saveService) {
        if (!fnd::Settings::shared().set("ServiceAddress", *options->service)) {
            std::fprintf(stderr, "phone: cannot write %s\n", fnd::Settings::shared().path().c_str());
            return 1;
        }
    } else if (options->service) {
        fnd::Settings::shared().setForThisRun("ServiceAddress", *options->service);
    }
    // Set for this run only, so the root's stored microphone setting is not changed. parse() has
    // already tried the value.
    if (options->microphone)
        fnd::Settings::shared().setForThisRun(audio::kMicrophoneSourceSetting, *options->microphone);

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
        // Secret values are not printed, only whether they are set. This test comes first so that
        // no later branch can show one.
        if (fnd::Settings::isSecretKey(key))
            shown = value.stringValue().empty() ? "(unset)" : "(set)";
        else if (value.isBool())
            shown = value.boolValue() ? "true" : "false";
        else if (value.isArray())
            for (std::size_t i = 0; i < value.size(); ++i)
                shown += (i ? ", " : "") + value[i].stringValue();
        else
            shown = value.stringValue();
        // Marks an address that came from --service, so that it is not mistaken for the one stored
        // in the root; a saved address gets no mark.
        const bool runOnly = key == "ServiceAddress" && options->service && !options->saveService;
        std::printf("  %s = %s%s\n", key.c_str(), shown.c_str(), runOnly ? " (this run only)" : "");
    }
    printTones(*device);
    // Pushes the report out before the command starts, which may run for long or write to stderr;
    // a piped stdout would otherwise hold it back.
    std::fflush(stdout);
    RunnerContext context {*device, options->commandArgs, options->runner};
    // parse() keeps only names that findRunnerCommand knows, so the lookup succeeds for a given
    // command. Without one, "run" is used, and a command must be registered under that name.
    return findRunnerCommand(options->command.value_or("run"))->run(context);
}
