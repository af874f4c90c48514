// smoke: the start of the main road against the service, each step printed with what it found.

#include "DownloadSmoke.h"
#include "PreviewSmoke.h"
#include "RunnerCommand.h"
#include "SmokeCall.h"
#include "model/Global.h"
#include "model/UserInfo.h"
#include "network/CMDs.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

// Set once a step found the service unreachable: the steps after it are not tried.
bool s_unreachable = false;

// Starts one call and waits for its answer. Prints the step's line; returns the reply when its code is 1.
std::optional<fnd::Value> step(const char* name,
    const std::function<CMDs::Helper(const CMDs::Delegate&)>& start,
    const std::function<std::string(const fnd::Value& data)>& describe)
{
    if (s_unreachable) {
        std::printf("  %s: not tried (the service cannot be reached)\n", name);
        return std::nullopt;
    }
    const SmokeAnswer answer = ask(name, start);
    const auto& reply = answer.reply;
    if (reply.isNull() || reply["code"].intValue() != 1) {
        std::printf("  %s: FAILED (%s)\n", name, whyFailed(answer).c_str());
        std::fflush(stdout);
        s_unreachable = isUnreachable(answer.failure);
        return std::nullopt;
    }
    // A failed transfer falls back on the cached reply: say so, with why it failed.
    const std::string cached = answer.failure ? "; from the cache: " + whyFailed(answer) : "";
    std::printf("  %s: ok (%s%s)\n", name, describe(reply["data"]).c_str(), cached.c_str());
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

int runSmoke(RunnerContext& context)
{
    if (!context.args.empty()) {
        std::fprintf(stderr, "phone: smoke takes no arguments (got %s)\n", context.args[0].c_str());
        return 2;
    }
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

    // A ring of that category list, downloaded through the download list, and a preview of the first
    // recommended ring, heard through the player.
    bool downloaded = false;
    bool previewed = false;
    if (s_unreachable) {
        std::puts("  download a ring of the category list: not tried (the service cannot be reached)");
        std::puts("  preview the first recommended ring: not tried (the service cannot be reached)");
    } else {
        downloaded = runDownloadSmokeStep(categories);
        previewed = runPreviewSmokeStep(recommendations);
    }

    const bool ok = checkIn && login && recommendations && categories && downloaded && previewed;
    std::puts(ok ? "smoke: every step succeeded" : "smoke: a step failed");
    return ok ? 0 : 1;
}

} // namespace

RT_RUNNER_COMMAND("smoke", "smoke",
    "    runs the start of the main road against the service and prints each step\n", runSmoke);
