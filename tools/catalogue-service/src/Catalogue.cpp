/*
 * Answers the catalogue's named services from data loaded out of one JSON file, plus state that
 * lives only in memory: users, avatars, verification codes, uploaded rings and posted messages.
 * load() checks the file and builds the object; answer() then picks a handler by service name, and
 * the handler returns a JSON reply. Stored addresses carry a ${BASE} token, which answer()
 * replaces in the finished reply, so the same data serves whichever base address the request
 * context gives. Handlers that touch shared state lock _mutex themselves, while the row, user and
 * path helpers rely on their caller holding it. The remaining public methods give lookups for
 * rings and pictures and let the owner change the update offer and add messages.
 */
#include "Catalogue.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace catsvc {

using nlohmann::json;

namespace {

// Reads the leading number and ignores what follows, so "12,15" gives 12. The fallback is used
// when the key is missing or the text does not start with a number, as with "" or "abc".
long long intArg(const Args& args, const std::string& key, long long fallback = 0)
{
    auto found = args.find(key);
    if (found == args.end())
        return fallback;
    const char* text = found->second.c_str();
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    return end == text ? fallback : value;
}

// Paging by "start" and "records"; a count of 0 or less asks for everything from "start".
json page(const std::vector<json>& rows, const Args& args)
{
    // A negative start counts as 0, and a start beyond the end gives an empty list.
    long long start = std::max(0LL, intArg(args, "start", 0));
    long long records = intArg(args, "records", -1);
    json list = json::array();
    for (long long i = start; i < static_cast<long long>(rows.size()); ++i) {
        if (records > 0 && i - start >= records)
            break;
        list.push_back(rows[static_cast<size_t>(i)]);
    }
    // total_count is the number of rows before paging, so a client can tell whether more remain.
    // With 25 rows, start=20 and records=10 return 5 rows and a total_count of 25.
    return json {{"list", std::move(list)}, {"total_count", rows.size()}};
}

// Walks arrays and objects recursively and changes string values in place; object keys are left
// alone. Each token in a string is replaced, not only the first.
void replaceBase(json& value, const std::string& base)
{
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        static const std::string token = "${BASE}";
        size_t at;
        while ((at = text.find(token)) != std::string::npos)
            text.replace(at, token.size(), base);
        value = text;
    } else if (value.is_structured()) {
        for (auto& item : value)
            replaceBase(item, base);
    }
}

// Collects 6 bits per character and emits a byte whenever 8 are ready. "Mg==" gives 12 and 32,
// that is 12 bits: one byte, 50 ("2"), and 4 spare bits that are dropped. Line breaks, spaces and
// tabs are skipped, and missing padding is accepted. Empty text succeeds with empty output, so a
// caller that needs data must check for that itself.
bool base64Decode(const std::string& text, std::string& out)
{
    out.clear();
    unsigned int buffer = 0;
    int bits = 0;
    bool ended = false;
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t')
            continue;
        if (c == '=') {
            ended = true;
            continue;
        }
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else
            return false;
        // Once an '=' has been seen, only more padding or white space may follow.
        if (ended)
            return false;
        buffer = (buffer << 6) | static_cast<unsigned int>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // Older bits may stay in buffer above the ones still needed; the mask removes them
            // here, and unsigned shifts let them fall off the top harmlessly.
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    return true;
}

std::string base64Encode(const std::string& bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned int buffer = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(alphabet[(buffer >> bits) & 63]);
        }
    }
    // One or two input bytes left over leave 2 or 4 bits, which are moved to the top of a last
    // 6-bit group. The byte 50 gives "M", then its low bits 10 become 32, "g", and the padding
    // makes "Mg==".
    if (bits > 0)
        out.push_back(alphabet[(buffer << (6 - bits)) & 63]);
    while (out.size() % 4)
        out.push_back('=');
    return out;
}

// Judges by the leading bytes, not by what the client says the format is. An empty result means
// neither JPEG nor PNG, and setUserInfo() refuses such a picture.
std::string pictureType(const std::string& bytes)
{
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF
        && static_cast<unsigned char>(bytes[1]) == 0xD8)
        return "image/jpeg";
    if (bytes.rfind("\x89PNG", 0) == 0)
        return "image/png";
    return {};
}

bool isPhoneNumber(const std::string& text)
{
    return text.size() == 11 && text[0] == '1'
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Only A to Z are folded, so the bytes of UTF-8 text such as Chinese names are compared unchanged.
// An empty needle matches everything, which is why search() rules out an empty key first.
bool containsFolded(const std::string& haystack, const std::string& needle)
{
    auto fold = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    return fold(haystack).find(fold(needle)) != std::string::npos;
}

// A search word names a tag of the ring when it is the whole tag (ignoring ASCII case).
bool hasTag(const json& ring, const std::string& key)
{
    const auto tags = ring.find("tags");
    if (tags == ring.end() || !tags->is_array())
        return false;
    return std::any_of(tags->begin(), tags->end(), [&](const json& tag) {
        // With equal lengths, "contains" can only mean "equals", so this is a whole-word
        // comparison that ignores ASCII case.
        return tag.is_string() && tag.get<std::string>().size() == key.size()
            && containsFolded(tag.get<std::string>(), key);
    });
}

} // namespace

// The usual envelope of a reply; in this file code 1 goes with success and 0 with refusal. lyric()
// builds its own because its list sits at the top level.
json reply(int code, const std::string& msg, json data)
{
    return json {{"code", code}, {"msg", msg}, {"data", std::move(data)}};
}

// Returns null and fills error if the file cannot be read or its shape is wrong. The object is
// handed over only when complete, so no caller sees a half-loaded catalogue.
std::unique_ptr<Catalogue> Catalogue::load(const std::string& file, std::string& error)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read " + file;
        return nullptr;
    }
    // Parsing without exceptions yields a discarded value on bad JSON, and is_object() is false
    // for that. In the test below, doc[...] on a missing key inserts null, so a missing section
    // fails in the same way as one of the wrong type.
    json doc = json::parse(in, nullptr, false);
    if (!doc.is_object() || !doc["setups"].is_array() || !doc["nodes"].is_array() || !doc["rings"].is_array()
        || !doc["recommends"].is_array() || !doc["messages"].is_array()) {
        error = "malformed catalogue " + file;
        return nullptr;
    }
    auto catalogue = std::make_unique<Catalogue>();
    catalogue->_setups = doc["setups"];
    // Parts are keyed by partid, so a repeated id replaces the earlier part; repeated ring ids
    // below are an error instead.
    for (const auto& node : doc["nodes"])
        catalogue->_nodes[node.value("partid", 0)] = node;
    for (const auto& ring : doc["rings"]) {
        int id = ring.value("ringid", 0);
        if (id <= 0 || catalogue->_rings.count(id)) {
            error = "bad ring id in " + file;
            return nullptr;
        }
        // The order of the file is kept apart from the lookup by id, because search() and rings()
        // list rings in that order.
        catalogue->_ringOrder.push_back(id);
        catalogue->_rings[id] = ring;
    }
    catalogue->_recommends = doc["recommends"];
    catalogue->_apps = doc.contains("apps") && doc["apps"].is_array() ? doc["apps"] : json::array();
    for (const auto& message : doc["messages"])
        catalogue->_messages.push_back(message);
    // Lyrics of some rings, by ring id; the others have none.
    if (doc.contains("lyrics")) {
        if (!doc["lyrics"].is_object()) {
            error = "malformed lyrics in " + file;
            return nullptr;
        }
        for (const auto& [id, text] : doc["lyrics"].items())
            if (text.is_string())
                catalogue->_lyrics[std::atoi(id.c_str())] = text.get<std::string>();
    }
    return catalogue;
}

// An unknown service name gets a normal reply with code 0. No lock is held here: each handler
// takes _mutex for itself, and so does ring(), which is called directly for setting_user_crbt.
json Catalogue::answer(
    const std::string& service, const Args& args, const std::string& extraValue, const Context& context)
{
    json result;
    if (service == "check_in")
        result = checkIn(context);
    else if (service == "login")
        result = login(args);
    else if (service == "get_partlist")
        result = partList(args);
    else if (service == "get_toplist")
        result = topList(args);
    else if (service == "get_recommend")
        result = recommend(args);
    else if (service == "search_content")
        result = search(args);
    else if (service == "get_message")
        result = messages(args, context);
    else if (service == "set_userinfo")
        result = setUserInfo(args, extraValue);
    else if (service == "send_vcode")
        result = sendVcode(args);
    else if (service == "feedback")
        result = textArg(args, "content").empty() ? reply(0, "反馈内容不能为空") : reply(1, "提交成功");
    else if (service == "record_point_upload")
        result = textArg(args, "point").empty() ? reply(0, "缺少统计点") : reply(1, "");
    else if (service == "get_ringinfo")
        result = ringInfo(args);
    else if (service == "get_uploadurl")
        result = uploadUrl(args, context);
    else if (service == "upload_userring")
        result = uploadUserRing(args, extraValue);
    else if (service == "setting_user_crbt")
        result
            = ring(static_cast<int>(intArg(args, "ringid"))) ? reply(1, "设置成功") : reply(0, "铃声不存在");
    else if (service == "get_userring_list")
        result = userRingList(args);
    else if (service == "A.S.3")
        result = lyric(args);
    else if (service == "I.0.6")
        result = apps();
    else if (service == "I.0.7")
        result = olderMessages();
    else
        result = reply(0, "未知的服务");
    // This runs on the reply, not on the stored data, so the stored strings keep their token and
    // the next request can have another base.
    replaceBase(result, context.base);
    return result;
}

// Without an offer the reply still succeeds, with isupdate 0 and an empty address. With one, an
// address given to setUpdateOffer() wins over the service's own package path.
json Catalogue::checkIn(const Context& context) const
{
    std::lock_guard lock(_mutex);
    std::string address;
    if (_offerUpdate)
        address = _updateAddress.empty() ? context.base + packagePath() : _updateAddress;
    return reply(1, "", json {{"isupdate", _offerUpdate ? _isupdate : 0}, {"updateaddress", address}});
}

// Users are found by usercode, so logging in again with the same code returns the same account. An
// unknown code creates an account only when autoregister is 1.
json Catalogue::login(const Args& args)
{
    if (intArg(args, "type", -1) != 1)
        return reply(0, "不支持的登录方式");
    std::string code = textArg(args, "usercode");
    if (code.empty())
        return reply(0, "缺少设备标识");
    std::lock_guard lock(_mutex);
    auto found = _usersByCode.find(code);
    if (found == _usersByCode.end()) {
        if (intArg(args, "autoregister") != 1)
            return reply(0, "用户不存在");
        User user;
        user.uid = std::to_string(_nextUid++);
        user.username = "vq" + user.uid;
        user.nickname = "铃声用户" + user.uid;
        // The token is stored unresolved; answer() fills in the base each time the user is sent.
        user.picpath = "${BASE}/pics/user/default.jpg";
        found = _usersByCode.emplace(code, user).first;
    }
    return reply(1, "登录成功", userJson(found->second));
}

// A superiorid of -1, or none, asks for the top level: the parts of each setup whose childobjtype
// matches. Any other value asks for the children of that part. Ids that name no known part are
// skipped, and an unknown parent gives an empty list with code 1.
json Catalogue::partList(const Args& args) const
{
    std::lock_guard lock(_mutex);
    std::vector<json> rows;
    long long superior = intArg(args, "superiorid", -1);
    if (superior == -1) {
        long long childobjtype = intArg(args, "childobjtype", -1);
        for (const auto& setup : _setups) {
            if (setup.value("childobjtype", 0) != childobjtype)
                continue;
            for (const auto& id : setup["categories"])
                if (auto node = _nodes.find(id.get<int>()); node != _nodes.end())
                    rows.push_back(nodeRow(node->second));
        }
    } else if (auto node = _nodes.find(static_cast<int>(superior)); node != _nodes.end()) {
        for (const auto& id : node->second.value("children", json::array()))
            if (auto child = _nodes.find(id.get<int>()); child != _nodes.end())
                rows.push_back(nodeRow(child->second));
    }
    return reply(1, "", page(rows, args));
}

// Child parts come first and keep their order; the part's own rings follow, sorted. Both go into
// one list before paging, so start and records count across the two kinds.
json Catalogue::topList(const Args& args) const
{
    std::lock_guard lock(_mutex);
    std::vector<json> rows;
    int partid = static_cast<int>(intArg(args, "superiorid", -1));
    auto node = _nodes.find(partid);
    if (node != _nodes.end()) {
        for (const auto& id : node->second.value("children", json::array()))
            if (auto child = _nodes.find(id.get<int>()); child != _nodes.end())
                rows.push_back(nodeRow(child->second));
        std::vector<json> rings;
        for (const auto& id : node->second.value("rings", json::array()))
            rings.push_back(ringRow(id.get<int>(), partid));
        bool newest = intArg(args, "toptype", 1) == 2;
        // The download count is stored as text and has to be compared as a number: as text, "900"
        // would rank above "1000". The stable sort keeps the part's own order for equal rings.
        std::stable_sort(rings.begin(), rings.end(), [newest](const json& a, const json& b) {
            if (newest)
                return a.value("addtime", 0LL) > b.value("addtime", 0LL);
            return std::atoll(a.value("ringdownnum", "0").c_str())
                > std::atoll(b.value("ringdownnum", "0").c_str());
        });
        rows.insert(rows.end(), rings.begin(), rings.end());
    }
    return reply(1, "", page(rows, args));
}

// The wanted positions arrive as a comma-separated list in which empty items are ignored: "1,,3"
// selects 1 and 3. Entries come back in catalogue order, not in the order asked for, and without
// paging.
json Catalogue::recommend(const Args& args) const
{
    std::set<long long> positions;
    std::stringstream list(textArg(args, "position"));
    for (std::string item; std::getline(list, item, ',');)
        if (!item.empty())
            positions.insert(std::atoll(item.c_str()));
    std::lock_guard lock(_mutex);
    json items = json::array();
    for (const auto& rec : _recommends)
        if (positions.count(rec.value("position", 0)))
            items.push_back(rec);
    return reply(1, "", json {{"list", items}, {"total_count", items.size()}});
}

json Catalogue::search(const Args& args) const
{
    std::string key = textArg(args, "key");
    long long restype = intArg(args, "restype", 0);
    std::lock_guard lock(_mutex);
    std::vector<int> scope;
    // The values 21 to 23 limit the search to the rings under setup categories 1 to 3; any other
    // value searches the whole catalogue.
    if (restype >= 21 && restype <= 23)
        scope = setupRings(static_cast<int>(restype - 20));
    else
        scope = _ringOrder;
    std::vector<json> rows;
    if (!key.empty()) {
        for (int id : scope) {
            const json& ring = _rings.at(id);
            // The name and the artist match on a part of the text, whereas a tag has to match as a
            // whole.
            if (containsFolded(ring.value("name", ""), key) || containsFolded(ring.value("artname", ""), key)
                || hasTag(ring, key))
                rows.push_back(ringRow(id, 0));
        }
    }
    return reply(1, "", page(rows, args));
}

// Returns the messages newer than "datetime", newest first, and refuses a request whose aid
// differs from the context's application id. Without a datetime the limit is 0.
json Catalogue::messages(const Args& args, const Context& context) const
{
    if (textArg(args, "aid") != context.appId)
        return reply(0, "应用标识无效");
    long long since = intArg(args, "datetime", 0);
    std::lock_guard lock(_mutex);
    std::vector<json> fresh;
    // A pinned message comes with every reply, whatever the date, so its id repeats from call to call.
    for (const auto& message : _messages)
        if (message.value("time", 0LL) > since || message.value("pinned", false)) {
            json item = message;
            // The pinned mark only steers the choice above, so it is removed from the copy that
            // goes out; the stored message keeps it.
            item.erase("pinned");
            item["isNew"] = true;
            fresh.push_back(item);
        }
    std::stable_sort(fresh.begin(), fresh.end(),
        [](const json& a, const json& b) { return a.value("time", 0LL) > b.value("time", 0LL); });
    return reply(1, "", json {{"list", fresh}, {"time", std::to_string(context.nowMs)}});
}

json Catalogue::apps() const
{
    std::lock_guard lock(_mutex);
    return reply(1, "", json {{"list", _apps}, {"total_count", _apps.size()}});
}

// Every message in the older entry shape: "id" in place of "objid", the time as text.
json Catalogue::olderMessages() const
{
    std::lock_guard lock(_mutex);
    json list = json::array();
    for (const auto& message : _messages)
        list.push_back({{"id", message.value("objid", 0)}, {"title", message.value("title", "")},
            {"content", message.value("content", "")}, {"type", message.value("type", 0)},
            {"address", message.value("address", "")}, {"time", std::to_string(message.value("time", 0LL))}});
    return reply(1, "", json {{"list", list}});
}

// The picture is checked before the text fields are touched, so a refused picture leaves the whole
// profile as it was. The user pointer stays usable because the lock is held until the reply is
// built.
json Catalogue::setUserInfo(const Args& args, const std::string& headpic)
{
    std::lock_guard lock(_mutex);
    User* user = userByUid(textArg(args, "uid"));
    if (!user)
        return reply(0, "请先登录");
    // Only headtype 21 brings a new picture; with any other value the current one stays and
    // headpic is not looked at.
    if (intArg(args, "headtype") == 21) {
        Picture picture;
        if (!base64Decode(headpic, picture.bytes) || picture.bytes.empty())
            return reply(0, "头像数据无效");
        if (picture.bytes.size() > kMaxAvatarBytes)
            return reply(0, "头像过大");
        picture.contentType = pictureType(picture.bytes);
        if (picture.contentType.empty())
            return reply(0, "头像数据无效");
        std::string format = textArg(args, "picformat") == "png" ? "png" : "jpg";
        // A new name per upload, so that a client's picture cache sees the change; the old one goes.
        std::string name = user->uid + "-" + std::to_string(_nextAvatar++) + "." + format;
        _avatars.erase(user->avatar);
        _avatars[name] = std::move(picture);
        user->avatar = name;
        user->picpath = "${BASE}/pics/user/" + name;
    }
    user->nickname = textArg(args, "nickname");
    user->email = textArg(args, "email");
    user->mobile = textArg(args, "mobile");
    user->istruemobile = static_cast<int>(intArg(args, "istruemobile"));
    user->btype = textArg(args, "btype");
    return reply(1, "保存成功", userJson(*user));
}

// Remembers up to two codes for each number, newest first, and returns them joined by ';'.
json Catalogue::sendVcode(const Args& args)
{
    std::string mobile = textArg(args, "mobile");
    if (!isPhoneNumber(mobile))
        return reply(0, "手机号码无效");
    std::lock_guard lock(_mutex);
    // The counter goes into the digest so that repeated requests for one number hash different
    // text.
    std::string digest = md5UpperHex(mobile + ":" + std::to_string(++_vcodeCounter));
    // Six hex digits are reduced modulo 900000 and shifted by 100000, so the code has six digits
    // and no leading zero, from 100000 to 999999. For example, "0F4240" is 1000000, which leaves
    // 100000 and gives 200000.
    std::string code = std::to_string(100000 + std::stoul(digest.substr(0, 6), nullptr, 16) % 900000);
    auto& codes = _vcodes[mobile];
    codes.insert(codes.begin(), code);
    if (codes.size() > 2)
        codes.resize(2); // the code sent before stays valid for a late SMS
    std::string joined = codes[0];
    for (size_t i = 1; i < codes.size(); ++i)
        joined += ";" + codes[i];
    return reply(1, "验证码已发送", json {{"vcode", joined}});
}

json Catalogue::ringInfo(const Args& args) const
{
    std::lock_guard lock(_mutex);
    int id = static_cast<int>(intArg(args, "ringid"));
    if (!_rings.count(id))
        return reply(0, "铃声不存在");
    return reply(1, "", ringRow(id, 0));
}

// The name needs at least one character before ".m4r", and the ending must be in lower case. The
// address comes from the digest of the name, so the same name gets the same address again.
json Catalogue::uploadUrl(const Args& args, const Context& context) const
{
    std::string name = textArg(args, "filename");
    if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".m4r") != 0)
        return reply(0, "文件名无效");
    // The policy is base64 of a small JSON object whose expiry is one hour ahead, 3600 * 1000 ms.
    // The signature is the digest of that encoded text, not of the JSON.
    std::string policy
        = base64Encode(json {{"filename", name}, {"expiration", context.nowMs + 3600 * 1000}}.dump());
    return reply(1, "",
        json {{"url", "${BASE}/upload/" + md5UpperHex(name) + ".m4r"}, {"signature", md5UpperHex(policy)},
            {"policy", policy}});
}

// The decoded bytes serve to check the data and to work out the size; only the description is
// added to _userRings.
json Catalogue::uploadUserRing(const Args& args, const std::string& ringvalue)
{
    std::lock_guard lock(_mutex);
    User* user = userByUid(textArg(args, "uid"));
    if (!user)
        return reply(0, "请先登录");
    std::string bytes;
    if (!base64Decode(ringvalue, bytes))
        return reply(0, "铃声数据无效");
    int id = _nextUserRing++;
    // The size is text in whole kilobytes, rounded down: 2047 bytes become "1". The owner's uid is
    // stored as a number in puid, which userRingList() compares with.
    _userRings.push_back(json {{"objid", id}, {"ringid", id}, {"name", textArg(args, "title")},
        {"artname", user->nickname}, {"synopsis", textArg(args, "introduction")}, {"type", 2},
        {"ringm4rsize", std::to_string(bytes.size() / 1024)}, {"state", intArg(args, "ispublic")},
        {"puid", std::atoi(user->uid.c_str())}});
    return reply(1, "上传成功", json {{"ringid", id}});
}

// A missing or non-numeric uid reads as 0 and matches nothing, so the reply is an empty list
// rather than an error.
json Catalogue::userRingList(const Args& args) const
{
    std::lock_guard lock(_mutex);
    int uid = static_cast<int>(intArg(args, "uid"));
    std::vector<json> rows;
    for (const auto& ring : _userRings)
        if (ring.value("puid", 0) == uid && uid != 0)
            rows.push_back(ring);
    return reply(1, "", page(rows, args));
}

json Catalogue::lyric(const Args& args) const
{
    std::lock_guard lock(_mutex);
    auto found = _rings.find(static_cast<int>(intArg(args, "objIDs")));
    if (found == _rings.end())
        return json {{"code", 0}, {"msg", "歌词不存在"}, {"list", json::array()}};
    auto lyric = _lyrics.find(found->first);
    if (lyric == _lyrics.end())
        return json {{"code", 0}, {"msg", "暂无歌词"}, {"list", json::array()}};
    // The text of the lyrics travels under the key "time". json::array makes it explicit that the
    // single row is wrapped in a list.
    return json {{"code", 1}, {"msg", ""},
        {"list", json::array({json {{"objid", found->first}, {"time", lyric->second}}})}};
}

// Takes the ring's own fields and overwrites the ones that are the same for every catalogue ring.
// The id must exist, since at() throws otherwise. partid is the part the ring is listed under, or
// 0 when it was found by search or by id. Type 2 marks a ring, type 1 in nodeRow() a part.
json Catalogue::ringRow(int id, int partid) const
{
    json row = _rings.at(id);
    row["objid"] = id;
    row["type"] = 2;
    row["partid"] = partid;
    row["ringsource"] = "1";
    row["ispay"] = 0;
    row["purview"] = 0;
    row["sptype"] = 0;
    row["state"] = 1;
    return row;
}

json Catalogue::nodeRow(const json& node) const
{
    int partid = node.value("partid", 0);
    return json {{"objid", partid}, {"partid", partid}, {"name", node.value("name", "")},
        {"synopsis", node.value("synopsis", "")}, {"picpath", node.value("picpath", "")}, {"type", 1},
        {"isnew", 0}, {"sptype", 0}, {"purview", 0}};
}

// Collects the rings below a setup category level by level: parts nearer the top give their rings
// first. The caller holds _mutex.
std::vector<int> Catalogue::setupRings(int category) const
{
    std::set<int> seen;
    std::vector<int> order;
    std::vector<int> pending;
    for (const auto& setup : _setups)
        if (setup.value("category", 0) == category)
            for (const auto& id : setup["categories"])
                pending.push_back(id.get<int>());
    std::set<int> visited;
    while (!pending.empty()) {
        int partid = pending.front();
        pending.erase(pending.begin());
        auto node = _nodes.find(partid);
        // A part reachable by two paths, or by a loop among the children, is handled once; without
        // this check a loop would never end.
        if (node == _nodes.end() || !visited.insert(partid).second)
            continue;
        // A ring listed in several parts keeps its first place. Ids without a ring are left out
        // because search() looks each one up with at(), which would throw.
        for (const auto& id : node->second.value("rings", json::array()))
            if (seen.insert(id.get<int>()).second && _rings.count(id.get<int>()))
                order.push_back(id.get<int>());
        for (const auto& id : node->second.value("children", json::array()))
            pending.push_back(id.get<int>());
    }
    return order;
}

// Users are keyed by device code, so this scans them all. The pointer leads into _usersByCode, so
// the caller must hold _mutex while using it. An empty uid never matches.
Catalogue::User* Catalogue::userByUid(const std::string& uid)
{
    for (auto& [code, user] : _usersByCode)
        if (user.uid == uid && !uid.empty())
            return &user;
    return nullptr;
}

json Catalogue::userJson(const User& user)
{
    return json {{"uid", user.uid}, {"username", user.username}, {"nickname", user.nickname},
        {"type", user.type}, {"istruemobile", user.istruemobile}, {"picpath", user.picpath},
        {"mobile", user.mobile}, {"email", user.email}, {"btype", user.btype}};
}

// The play times are stored as text; when they are absent, 5 and 3 are used.
std::optional<RingMedia> Catalogue::ring(int id) const
{
    std::lock_guard lock(_mutex);
    auto found = _rings.find(id);
    if (found == _rings.end())
        return std::nullopt;
    return RingMedia {id, std::atoi(found->second.value("m4rplaytime", "5").c_str()),
        std::atoi(found->second.value("mp3playtime", "3").c_str())};
}

std::optional<int> Catalogue::ringBySpid(const std::string& spid) const
{
    std::lock_guard lock(_mutex);
    // A ring without trkSpid reads as an empty string, so an empty spid has to be ruled out or it
    // would find such a ring.
    for (const auto& [id, ring] : _rings)
        if (ring.value("trkSpid", "") == spid && !spid.empty())
            return id;
    return std::nullopt;
}

// Takes no lock itself, because ring() locks _mutex for each id.
std::vector<RingMedia> Catalogue::rings() const
{
    std::vector<RingMedia> all;
    for (int id : _ringOrder)
        if (auto media = ring(id))
            all.push_back(*media);
    return all;
}

// Tells whether an id belongs to the catalogue for one of four kinds of picture: rings and parts
// by their key, recommendations and apps by their objid. An unknown kind gives false.
bool Catalogue::namesPicture(const std::string& kind, int id) const
{
    std::lock_guard lock(_mutex);
    if (kind == "ring")
        return _rings.count(id) > 0;
    if (kind == "part")
        return _nodes.count(id) > 0;
    if (kind == "rec")
        return std::any_of(_recommends.begin(), _recommends.end(),
            [id](const json& rec) { return rec.value("objid", 0) == id; });
    if (kind == "app")
        return std::any_of(
            _apps.begin(), _apps.end(), [id](const json& app) { return app.value("objid", 0) == id; });
    return false;
}

// Returns a copy, so the caller can go on using the picture after the lock is released, even if a
// new upload erases the entry.
std::optional<Picture> Catalogue::userPicture(const std::string& name) const
{
    std::lock_guard lock(_mutex);
    auto found = _avatars.find(name);
    if (found == _avatars.end())
        return std::nullopt;
    return found->second;
}

void Catalogue::setUpdateVersion(std::string version)
{
    std::lock_guard lock(_mutex);
    _updateVersion = std::move(version);
}

// The three values change under one lock, so checkIn() never sees a mix of an old and a new offer.
// An empty address selects the service's own package.
void Catalogue::setUpdateOffer(bool on, int isupdate, std::string address)
{
    std::lock_guard lock(_mutex);
    _offerUpdate = on;
    _isupdate = isupdate;
    _updateAddress = std::move(address);
}

std::string Catalogue::updatePackagePath() const
{
    std::lock_guard lock(_mutex);
    return packagePath();
}

std::string Catalogue::updateVersion() const
{
    std::lock_guard lock(_mutex);
    return _updateVersion;
}

// Does not lock, because checkIn() and updatePackagePath() already hold _mutex when they call it.
std::string Catalogue::packagePath() const
{
    return "/update/velquin_upgrade_" + _updateVersion + ".zip";
}

// Fills in an id and a time only where the message has none, so a caller can post one with a
// chosen date. A message dated at or before a client's "datetime" reaches it through messages()
// only if pinned.
void Catalogue::postMessage(json message, long long nowMs)
{
    std::lock_guard lock(_mutex);
    if (!message.contains("objid"))
        message["objid"] = _nextMessage++;
    if (!message.contains("time"))
        message["time"] = nowMs;
    _messages.push_back(std::move(message));
}

} // namespace catsvc
