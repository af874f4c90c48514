#pragma once

// CMDs: the command set of the service, one operation per service. Each fills its service's argument
// template, starts a request object with the caller as delegate and that service's cache flags, and returns
// the object; the caller keeps it and ends it after the reply. The statistics upload returns nothing: its
// request object keeps itself until its reply has been delivered.
//
// Argument texts are written by the JSON writer in each template's own key order and separators, so that a
// value can never break out of its quotes and ordinary values give the same text (and cache file) as the
// template always did.

#include "network/CMDHelper.h"

#include "foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CMDDelegate;

class CMDs {
public:
    using Delegate = std::shared_ptr<CMDDelegate>;
    using Helper = std::shared_ptr<CMDHelper>;

    // Services the pages use.
    static Helper CMD_check_in(const Delegate& delegate, const std::optional<std::string>& token);
    static Helper CMD_login(const Delegate& delegate, std::int32_t type, const std::string& user,
        const std::string& password, const std::string& token, std::int32_t autoregister);
    static Helper CMD_get_partlist(const Delegate& delegate, const std::string& superiorid,
        std::int32_t level, std::int32_t type, std::int32_t childobjtype, std::int32_t sptype,
        std::int32_t purview, std::int32_t start, std::int32_t records, bool isCache, bool hasCache);
    static Helper CMD_get_recommend(
        const Delegate& delegate, const std::string& position, bool isCache, bool hasCache);
    static Helper CMD_search_content(const Delegate& delegate, const std::string& key,
        const std::string& keytype, const std::string& restype, std::int32_t start, std::int32_t records,
        bool isCache, bool hasCache);
    static Helper CMD_get_toplist(const Delegate& delegate, std::int32_t toptype, std::int32_t objtype,
        std::int32_t superiorid, std::int32_t start, std::int32_t records, std::optional<fnd::Date> refDate,
        bool hasCache);
    // The stored message date is sent, whatever datetime says.
    static Helper CMD_get_message(
        const Delegate& delegate, const std::string& datetime, bool isCache, bool hasCache);
    // headpic travels as the extra field of the POST (the picture's Base64 text, or empty).
    static Helper CMD_set_userinfo(const Delegate& delegate, std::int32_t istruemobile,
        const std::string& nickname, const std::string& email, const std::string& mobile,
        std::int32_t headtype, const std::string& headpic, const std::string& picformat,
        const std::string& bType, bool isCache, bool hasCache);
    static Helper CMD_send_vcode(const Delegate& delegate, const std::string& mobile);
    static Helper CMD_feedback(const Delegate& delegate, const std::string& content);
    static void CMD_record_point_upload(const Delegate& delegate, std::int32_t point);
    // The account services, answered under their own names: a login ("I.U.1") with a name and password or
    // with a microblog access token (which the service checks with the provider), a password reminder
    // mailed to an address ("I.U.4") and a registration ("I.U.0"). They go out as a form POST, so that no
    // password or token stands in an address.
    static Helper CMD_user_login(const Delegate& delegate, const std::string& user, const std::string& password);
    static Helper CMD_user_login_weibo(
        const Delegate& delegate, const std::string& token, const std::string& tokenSecret);
    static Helper CMD_password_reminder(const Delegate& delegate, const std::string& email);
    static Helper CMD_user_register(const Delegate& delegate, const std::string& user, const std::string& password);

    // Services no page starts.
    static Helper CMD_get_partlist_refDate(const Delegate& delegate, const std::string& superiorid,
        std::int32_t level, std::int32_t type, std::int32_t childobjtype, std::int32_t sptype,
        std::int32_t purview, std::int32_t start, std::int32_t records, std::optional<fnd::Date> refDate,
        bool hasCache);
    static Helper CMD_get_ringinfo(
        const Delegate& delegate, std::int32_t ringid, bool isCache, bool hasCache);
    // ".m4r" is appended to the file name.
    static Helper CMD_get_uploadurl(const Delegate& delegate, const std::string& filename);
    static Helper CMD_upload_userring(const Delegate& delegate, const std::string& url,
        const std::string& title, const std::string& introduction, std::int32_t type, std::int32_t ispublic);
    static Helper CMD_setting_user_crbt(const Delegate& delegate, std::int32_t ringid, std::int32_t type,
        const std::string& caller, std::int32_t isdefault, bool isCache, bool hasCache);
    static Helper CMD_get_userring_list(const Delegate& delegate, const std::string& state,
        std::int32_t start, std::int32_t records, bool isCache, bool hasCache);
    static Helper CMD_get_play(const Delegate& delegate, const std::string& ringid, std::int32_t filetype,
        std::int32_t type, std::int32_t source);
    static Helper CMD_get_listen(const Delegate& delegate, const std::string& ringid, std::int32_t filetype,
        std::int32_t type, std::int32_t source);
    // Prepares a request object that sends nothing.
    static Helper CMD_do_upload(const Delegate& delegate, const std::string& url,
        const std::string& signature, const std::string& policy, const std::string& filePath);
};
