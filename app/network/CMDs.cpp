/*
 * Turns each command's parameters into an argument text and starts one request object with it. A
 * method lists its fields as ordered key and value pairs, compact() or spaced() writes them as
 * JSON, and call() or callDated() creates a CMDHelper, starts it and hands it back. The commands
 * that need another way of starting create the helper themselves. No state is kept here between
 * commands, so the returned pointer is what keeps a request alive. Key order and separators are
 * part of the text, and a cached reply is found again only under the same text.
 */
#include "network/CMDs.h"

#include "model/Global.h"

#include "foundation/Bundle.h"
#include "foundation/Json.h"
#include "foundation/Settings.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "ui/Device.h"

namespace {

using Items = fnd::json::OrderedItems;

// Every value of a template is a JSON string, numbers included.
std::string number(std::int32_t n)
{
    // number(20) gives the text 20, which the JSON writer then puts in quotes like any other
    // string value.
    return fnd::format("%d", n);
}

// Takes the writer's default separators. Moving an entry in a caller's list changes the text, and
// with it the cache file the call reads.
std::string compact(const Items& items)
{
    return fnd::json::writeOrdered(items);
}

// The three templates with a blank after each comma.
std::string spaced(const Items& items)
{
    // A content of hi and a ver of 1.0 become {"content":"hi", "ver":"1.0"}, with the blank after
    // the comma but none after the colon. get_toplist, feedback and record_point_upload use this
    // form; switching one to compact() would change its text.
    return fnd::json::writeOrdered(items, {", ", ":"});
}

std::string ver()
{
    return fnd::Bundle::main().version();
}

// Both flags default to false, so a command that passes none neither reads nor writes a cache
// file. The call is already started when the helper is returned, but the delegate is told on a
// later turn of the main loop, so a caller there can store the pointer before its callback runs.
CMDs::Helper call(const CMDs::Delegate& delegate, const std::string& service, const std::string& args,
    bool isCache = false, bool hasCache = false)
{
    auto helper = CMDHelper::create();
    helper->Call(service, args, delegate, isCache, hasCache);
    return helper;
}

// There is no isCache flag here because the date decides: with a refDate of 12:00:00 a file
// written at 12:00:00 may answer, while one from 11:59:59 may not.
CMDs::Helper callDated(const CMDs::Delegate& delegate, const std::string& service, const std::string& args,
    std::optional<fnd::Date> refDate, bool hasCache)
{
    auto helper = CMDHelper::create();
    helper->Call_refDate(service, args, delegate, refDate, hasCache);
    return helper;
}

// Shared by the plain and the dated part list, so equal parameters give both the same text under
// the same service name. The seven integers stand side by side and the compiler can't notice two
// that are swapped.
Items partlist(const std::string& superiorid, std::int32_t level, std::int32_t type,
    std::int32_t childobjtype, std::int32_t sptype, std::int32_t purview, std::int32_t start,
    std::int32_t records)
{
    return {{"superiorid", superiorid}, {"level", number(level)}, {"type", number(type)},
        {"childobjtype", number(childobjtype)}, {"sptype", number(sptype)}, {"purview", number(purview)},
        {"start", number(start)}, {"records", number(records)}};
}

// get_play and get_listen send the same fields and differ only in the service name.
Items playArguments(const std::string& ringid, std::int32_t filetype, std::int32_t type, std::int32_t source)
{
    return {{"ringid", ringid}, {"filetype", number(filetype)}, {"type", number(type)},
        {"source", number(source)}};
}

} // namespace

CMDs::Helper CMDs::CMD_check_in(const Delegate& delegate, const std::optional<std::string>& token)
{
    // time2 and the phone number may both be missing. They are then sent as empty strings, as is a
    // missing token, so the template keeps all its keys.
    const auto time2 = Global::getLastCheckData(true);
    const auto mobile = fnd::UserDefaults::standard().stringForKey("SBFormattedPhoneNumber");
    // Despite its key, sysinfo carries the preferred language.
    const Items items {{"ver", ver()}, {"token", token.value_or("")}, {"time1", Global::getCurrentTime()},
        {"time2", time2.value_or("")}, {"mobile", mobile.value_or("")},
        {"sysinfo", Global::getPreferredLanguage()}};
    return call(delegate, "check_in", compact(items));
}

CMDs::Helper CMDs::CMD_login(const Delegate& delegate, std::int32_t type, const std::string& user,
    const std::string& password, const std::string& token, std::int32_t autoregister)
{
    // All five fields are sent whatever the type, so a caller passes an empty string for those its
    // kind of login doesn't use.
    const Items items {{"type", number(type)}, {"user", user}, {"password", password}, {"token", token},
        {"autoregister", number(autoregister)}};
    return call(delegate, "login", compact(items));
}

CMDs::Helper CMDs::CMD_get_partlist(const Delegate& delegate, const std::string& superiorid,
    std::int32_t level, std::int32_t type, std::int32_t childobjtype, std::int32_t sptype,
    std::int32_t purview, std::int32_t start, std::int32_t records, bool isCache, bool hasCache)
{
    const auto args
        = compact(partlist(superiorid, level, type, childobjtype, sptype, purview, start, records));
    return call(delegate, "get_partlist", args, isCache, hasCache);
}

CMDs::Helper CMDs::CMD_get_partlist_refDate(const Delegate& delegate, const std::string& superiorid,
    std::int32_t level, std::int32_t type, std::int32_t childobjtype, std::int32_t sptype,
    std::int32_t purview, std::int32_t start, std::int32_t records, std::optional<fnd::Date> refDate,
    bool hasCache)
{
    const auto args
        = compact(partlist(superiorid, level, type, childobjtype, sptype, purview, start, records));
    // Differs from CMD_get_partlist only in how the cache is chosen: refDate takes the place of
    // isCache.
    return callDated(delegate, "get_partlist", args, refDate, hasCache);
}

CMDs::Helper CMDs::CMD_get_recommend(
    const Delegate& delegate, const std::string& position, bool isCache, bool hasCache)
{
    return call(delegate, "get_recommend", compact({{"position", position}}), isCache, hasCache);
}

CMDs::Helper CMDs::CMD_search_content(const Delegate& delegate, const std::string& key,
    const std::string& keytype, const std::string& restype, std::int32_t start, std::int32_t records,
    bool isCache, bool hasCache)
{
    // start and records are part of the text, so pages are cached apart: start 0 with 20 records
    // and start 20 with 20 records are two different texts.
    const Items items {{"key", key}, {"keytype", keytype}, {"restype", restype}, {"start", number(start)},
        {"records", number(records)}};
    return call(delegate, "search_content", compact(items), isCache, hasCache);
}

CMDs::Helper CMDs::CMD_get_toplist(const Delegate& delegate, std::int32_t toptype, std::int32_t objtype,
    std::int32_t superiorid, std::int32_t start, std::int32_t records, std::optional<fnd::Date> refDate,
    bool hasCache)
{
    // superiorid is an integer here but a string in the part list; both end up as quoted text.
    const Items items {{"toptype", number(toptype)}, {"objtype", number(objtype)},
        {"superiorid", number(superiorid)}, {"start", number(start)}, {"records", number(records)}};
    return callDated(delegate, "get_toplist", spaced(items), refDate, hasCache);
}

CMDs::Helper CMDs::CMD_get_message(
    const Delegate& delegate, const std::string& /*datetime*/, bool isCache, bool hasCache)
{
    // The date comes from Global at the moment of the call, so the argument text changes whenever
    // the stored date does.
    const Items items {
        {"datetime", Global::getMessageDate()}, {"aid", fnd::Settings::shared().string("ApplicationID")}};
    return call(delegate, "get_message", compact(items), isCache, hasCache);
}

CMDs::Helper CMDs::CMD_set_userinfo(const Delegate& delegate, std::int32_t istruemobile,
    const std::string& nickname, const std::string& email, const std::string& mobile, std::int32_t headtype,
    const std::string& headpic, const std::string& picformat, const std::string& bType, bool isCache,
    bool hasCache)
{
    // headpic is left out of the JSON on purpose: it goes to Call_baseData below as the extra POST
    // field, while picformat, which belongs to it, stays among the arguments.
    const Items items {{"istruemobile", number(istruemobile)}, {"nickname", nickname}, {"email", email},
        {"mobile", mobile}, {"headtype", number(headtype)}, {"picformat", picformat}, {"btype", bType}};
    auto helper = CMDHelper::create();
    helper->Call_baseData("set_userinfo", compact(items), delegate, headpic, isCache, hasCache);
    return helper;
}

CMDs::Helper CMDs::CMD_send_vcode(const Delegate& delegate, const std::string& mobile)
{
    return call(delegate, "send_vcode", compact({{"mobile", mobile}}));
}

CMDs::Helper CMDs::CMD_feedback(const Delegate& delegate, const std::string& content)
{
    return call(delegate, "feedback", spaced({{"content", content}, {"ver", ver()}}));
}

void CMDs::CMD_record_point_upload(const Delegate& delegate, std::int32_t point)
{
    const auto& device = ui::Device::current();
    // machine joins model and system version with an underscore, so iPhone and 6.0 give
    // iPhone_6.0. user_state is the constant "0" for every upload.
    const Items items {{"machine", fnd::format("%@_%@", device.model(), device.systemVersion())},
        {"ver", ver()}, {"user_state", "0"}, {"point", number(point)}};
    auto helper = CMDHelper::create();
    // The local pointer is the only one and goes away when this method returns. The request must
    // hold itself before it is started, or it would be destroyed at once and its reply lost.
    helper->keepAliveUntilDelivered();
    helper->Call("record_point_upload", spaced(items), delegate, false, false);
}

CMDs::Helper CMDs::CMD_user_login(const Delegate& delegate, const std::string& user, const std::string& password)
{
    // Type "1" marks a login by name and password. The token login below uses the same service
    // with type "2", so this field is what tells the two apart.
    return call(delegate, "I.U.1", compact({{"type", "1"}, {"user", user}, {"password", password}}));
}

CMDs::Helper CMDs::CMD_user_login_weibo(
    const Delegate& delegate, const std::string& token, const std::string& tokenSecret)
{
    // The parameter tokenSecret travels under the key secret.
    return call(delegate, "I.U.1", compact({{"type", "2"}, {"token", token}, {"secret", tokenSecret}}));
}

CMDs::Helper CMDs::CMD_password_reminder(const Delegate& delegate, const std::string& email)
{
    return call(delegate, "I.U.4", compact({{"email", email}}));
}

CMDs::Helper CMDs::CMD_user_register(const Delegate& delegate, const std::string& user, const std::string& password)
{
    // Sends the same user and password fields as CMD_user_login, but without a type.
    return call(delegate, "I.U.0", compact({{"user", user}, {"password", password}}));
}

CMDs::Helper CMDs::CMD_get_ringinfo(
    const Delegate& delegate, std::int32_t ringid, bool isCache, bool hasCache)
{
    // ringid is an integer here, whereas CMD_get_play and CMD_get_listen take it as a string.
    return call(delegate, "get_ringinfo", compact({{"ringid", number(ringid)}}), isCache, hasCache);
}

CMDs::Helper CMDs::CMD_get_uploadurl(const Delegate& delegate, const std::string& filename)
{
    // Pass the name without its extension: tone becomes tone.m4r, but tone.m4r would become
    // tone.m4r.m4r.
    return call(delegate, "get_uploadurl", compact({{"filename", filename + ".m4r"}}));
}

CMDs::Helper CMDs::CMD_upload_userring(const Delegate& delegate, const std::string& url,
    const std::string& title, const std::string& introduction, std::int32_t type, std::int32_t ispublic)
{
    const Items items {{"url", url}, {"title", title}, {"introduction", introduction}, {"type", number(type)},
        {"ispublic", number(ispublic)}};
    // No cache flags are passed, so the upload is sent each time and its reply isn't kept.
    return call(delegate, "upload_userring", compact(items));
}

CMDs::Helper CMDs::CMD_setting_user_crbt(const Delegate& delegate, std::int32_t ringid, std::int32_t type,
    const std::string& caller, std::int32_t isdefault, bool isCache, bool hasCache)
{
    const Items items {{"ringid", number(ringid)}, {"type", number(type)}, {"caller", caller},
        {"isdefault", number(isdefault)}};
    return call(delegate, "setting_user_crbt", compact(items), isCache, hasCache);
}

CMDs::Helper CMDs::CMD_get_userring_list(const Delegate& delegate, const std::string& state,
    std::int32_t start, std::int32_t records, bool isCache, bool hasCache)
{
    // As in the search, each pair of start and records gives its own text and so its own cached
    // page.
    const Items items {{"state", state}, {"start", number(start)}, {"records", number(records)}};
    return call(delegate, "get_userring_list", compact(items), isCache, hasCache);
}

CMDs::Helper CMDs::CMD_get_play(const Delegate& delegate, const std::string& ringid, std::int32_t filetype,
    std::int32_t type, std::int32_t source)
{
    return call(delegate, "get_play", compact(playArguments(ringid, filetype, type, source)));
}

CMDs::Helper CMDs::CMD_get_listen(const Delegate& delegate, const std::string& ringid, std::int32_t filetype,
    std::int32_t type, std::int32_t source)
{
    return call(delegate, "get_listen", compact(playArguments(ringid, filetype, type, source)));
}

CMDs::Helper CMDs::CMD_do_upload(const Delegate& delegate, const std::string& url,
    const std::string& signature, const std::string& policy, const std::string& filePath)
{
    auto helper = CMDHelper::create();
    helper->CallOnPostWithUrl("do_upload", delegate, url, signature, policy, filePath);
    return helper;
}
