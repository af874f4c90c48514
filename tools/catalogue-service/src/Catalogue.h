#pragma once

#include "SignedRequest.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace catsvc {

struct RingMedia {
    int id {0};
    int ringSeconds {0};
    int previewSeconds {0};
};

// The largest uploaded picture kept (each user keeps only the last one, so memory stays bounded).
inline constexpr size_t kMaxAvatarBytes = 1 << 20;

struct Picture {
    std::string bytes;
    std::string contentType;
};

// The envelope of every JSON reply.
nlohmann::json reply(int code, const std::string& msg, nlohmann::json data = nullptr);

// What the service knows and remembers: the catalogue read from resources, plus the users, uploads and
// messages that requests create. It builds the JSON replies; transport, files and test switches are the
// server's. Every operation may be called from any server thread.
class Catalogue {
public:
    struct Context {
        std::string base; // "http://127.0.0.1:PORT", put in place of "${BASE}"
        std::string appId; // what "aid" must equal
        long long nowMs {0};
    };

    static std::unique_ptr<Catalogue> load(const std::string& file, std::string& error);

    // The JSON reply of an accepted command (not of the commands whose reply is a file).
    nlohmann::json answer(
        const std::string& service, const Args& args, const std::string& extraValue, const Context&);

    std::optional<RingMedia> ring(int id) const;
    std::optional<int> ringBySpid(const std::string& spid) const;
    std::vector<RingMedia> rings() const;
    // Pictures the catalogue names: kinds "ring", "part", "rec" and "app" with their ids.
    bool namesPicture(const std::string& kind, int id) const;
    std::optional<Picture> userPicture(const std::string& name) const;

    void setUpdateVersion(std::string version);
    void setUpdateOffer(bool on, int isupdate, std::string address);
    std::string updatePackagePath() const; // the path below the base the offer names by default
    std::string updateVersion() const;
    // Adds a message; "objid" and "time" (now) are filled in when absent.
    void postMessage(nlohmann::json message, long long nowMs);

private:
    struct User {
        std::string uid, username, nickname, picpath, mobile, email, btype {"0"};
        std::string avatar; // the name its uploaded picture is served under; empty: none
        int type {1};
        int istruemobile {0};
    };

    nlohmann::json checkIn(const Context&) const;
    nlohmann::json login(const Args&);
    nlohmann::json partList(const Args&) const;
    nlohmann::json topList(const Args&) const;
    nlohmann::json recommend(const Args&) const;
    nlohmann::json search(const Args&) const;
    nlohmann::json messages(const Args&, const Context&) const;
    nlohmann::json setUserInfo(const Args&, const std::string& headpic);
    nlohmann::json sendVcode(const Args&);
    nlohmann::json ringInfo(const Args&) const;
    nlohmann::json uploadUrl(const Args&, const Context&) const;
    nlohmann::json uploadUserRing(const Args&, const std::string& ringvalue);
    nlohmann::json userRingList(const Args&) const;
    nlohmann::json lyric(const Args&) const;
    nlohmann::json apps() const;
    nlohmann::json olderMessages() const;

    nlohmann::json ringRow(int id, int partid) const;
    nlohmann::json nodeRow(const nlohmann::json& node) const;
    std::vector<int> setupRings(int category) const;
    std::string packagePath() const;
    User* userByUid(const std::string& uid);
    static nlohmann::json userJson(const User&);

    mutable std::mutex _mutex;
    nlohmann::json _setups;
    std::map<int, nlohmann::json> _nodes;
    std::vector<int> _ringOrder;
    std::map<int, nlohmann::json> _rings;
    nlohmann::json _recommends;
    nlohmann::json _apps;
    std::vector<nlohmann::json> _messages;
    std::map<int, std::string> _lyrics;
    std::string _updateVersion {"2.1"};
    std::map<std::string, User> _usersByCode;
    std::map<std::string, Picture> _avatars;
    std::map<std::string, std::vector<std::string>> _vcodes;
    std::vector<nlohmann::json> _userRings;
    int _nextUid {10001};
    int _nextUserRing {9001};
    int _nextAvatar {1};
    int _nextMessage {99001};
    int _vcodeCounter {0};
    bool _offerUpdate {false};
    int _isupdate {0};
    std::string _updateAddress;
};

} // namespace catsvc
