/*
 * Runs an HTTP server whose command address takes signed requests and answers them with JSON from
 * the catalogue, while further addresses deliver audio, pictures, the update package and small web
 * pages. start() loads settings and catalogue, registers the handlers, binds the port and then
 * listens on its own thread; stop() undoes this in an order that keeps held replies from blocking
 * it. A command passes through handleCommand() to sendReply(), or for audio to serveAudio(),
 * serveFile() and serveBytes(); both ways end in deliver(), which streams the bytes. The
 * switchboard is shared by all of these: it records and counts requests, and hands out the faults
 * that replace, cut, stall or slow a reply.
 */
#include "CatalogueService.h"

#include "Catalogue.h"
#include "HttpServer.h"
#include "MediaStore.h"

#include <httplib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <fstream>
#include <limits>

namespace catsvc {

using nlohmann::json;

namespace {

// 8 MiB, 8388608 bytes. The POST handler applies it while the body arrives, so an oversized form
// is given up early rather than collected whole.
constexpr size_t kMaxFormBody = 8 * 1024 * 1024;
// Workers for connections: a stalled reply holds one until released, a slow client until its time-out.
constexpr size_t kWorkerThreads = 32;
const std::string kJson = "application/json; charset=utf-8";
const std::string kHtml = "text/html; charset=utf-8";

// Wall-clock time, not a steady clock, because it ends up in replies and in Last-Modified dates.
long long nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// RFC 1123, always in English whatever the process locale.
std::string httpDate(long long seconds)
{
    // Indexed by tm_wday, where 0 is Sunday, so the order of the names matters.
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    // Indexed by tm_mon, which counts from 0 for January.
    static constexpr const char* months[]
        = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm {};
    // The reentrant form writes into the local tm; gmtime() would share one static result between
    // the worker threads.
    gmtime_r(&t, &tm);
    // A date with a four-digit year takes 29 characters and the terminator: 0 seconds gives "Thu,
    // 01 Jan 1970 00:00:00 GMT".
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday], tm.tm_mday,
        months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// One byte range of "Range: bytes=..." (a single range only; several are answered with the whole file). A
// field that is not a byte range at all is ignored, as HTTP allows: the whole file. A range that starts at
// or beyond the end, however large its number, cannot be satisfied.
enum class RangeRead { Whole, Part, Unsatisfiable };

// Sets first and last, both inclusive, for a file of size bytes. They are meaningful only when the
// result is Part; first may already be changed when another result is returned. With size 1000,
// "bytes=200-299" gives 200 and 299, "bytes=900-" gives 900 and 999, and "bytes=1000-" is
// Unsatisfiable.
RangeRead readRange(const std::string& header, size_t size, size_t& first, size_t& last)
{
    std::string range = header;
    // Blanks are dropped first, so "bytes= 0 - 99" reads like "bytes=0-99". The unsigned char
    // parameter matters: isspace() is undefined for negative values.
    range.erase(std::remove_if(range.begin(), range.end(), [](unsigned char c) { return std::isspace(c); }),
        range.end());
    if (range.rfind("bytes=", 0) != 0 || range.find(',') != std::string::npos)
        return RangeRead::Whole;
    range = range.substr(6);
    size_t dash = range.find('-');
    if (dash == std::string::npos)
        return RangeRead::Whole;
    std::string a = range.substr(0, dash), b = range.substr(dash + 1);
    auto digits = [](const std::string& s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Digits as a number, the largest one for a number beyond it.
    auto number = [](const std::string& s) {
        size_t value = 0;
        for (char c : s) {
            // Tested before multiplying, with room for a last digit of 9, so value * 10 + digit
            // cannot wrap round to a small number that would look like a valid position.
            if (value > (std::numeric_limits<size_t>::max() - 9) / 10)
                return std::numeric_limits<size_t>::max();
            value = value * 10 + static_cast<size_t>(c - '0');
        }
        return value;
    };
    // The suffix form asks for the last bytes of the file: "bytes=-500" of 1000 gives 500 to 999,
    // and "bytes=-5000" gives the whole 0 to 999, still as Part. A lone "bytes=-" has no digits
    // and means Whole.
    if (a.empty()) {
        if (!digits(b))
            return RangeRead::Whole;
        size_t suffix = number(b);
        // An empty file has to leave here, since size - 1 below would wrap.
        if (suffix == 0 || size == 0)
            return RangeRead::Unsatisfiable;
        first = size > suffix ? size - suffix : 0;
        last = size - 1;
        return RangeRead::Part;
    }
    if (!digits(a) || (!b.empty() && !digits(b)))
        return RangeRead::Whole;
    first = number(a);
    // An open end counts as the largest number and is cut to the file's end below.
    size_t end = b.empty() ? std::numeric_limits<size_t>::max() : number(b);
    // Comes before the comparison with the size, so a reversed range such as "5000-200" is ignored
    // even when its start is beyond the end.
    if (end < first)
        return RangeRead::Whole; // not a range
    if (first >= size)
        return RangeRead::Unsatisfiable;
    // first < size holds here, so size is at least 1 and the subtraction cannot wrap. An end
    // beyond the file is shortened: "900-5000" of 1000 gives 900 to 999.
    last = std::min(end, size - 1);
    return RangeRead::Part;
}

// Takes the text after the first "?" from the raw request target, not httplib's decoded
// parameters, so that readSignedQuery() gets it as it was sent. Without a "?" the text is empty.
std::string query(const httplib::Request& request)
{
    size_t mark = request.target.find('?');
    return mark == std::string::npos ? std::string() : request.target.substr(mark + 1);
}

} // namespace

// _media reads _options, not the parameter, which has been moved from by then. This relies on
// _options being declared before _media in the class. The media store exists from here on, so
// replacement files can be set before start().
CatalogueService::CatalogueService(Options options)
    : _options(std::move(options))
    , _media(std::make_unique<MediaStore>(
          _options.mediaDir.empty() ? MediaStore::defaultFolder() : _options.mediaDir))
{
}

// The listening thread and the handlers use this object, and destroying a std::thread that is
// still joinable ends the process, so the server has to be stopped first.
CatalogueService::~CatalogueService()
{
    stop();
}

std::string CatalogueService::defaultCatalogueDir()
{
    return std::string(RT_RESOURCES_DIR) + "/catalogue";
}

// Fails with a reason when the file is missing, is not a JSON object, or lacks a string "appid" or
// "hashKey". "port" and "updateVersion" may be absent and then keep the defaults of
// ServiceSettings. start() does not use the port read here: it binds the one in Options.
std::optional<ServiceSettings> CatalogueService::readSettings(
    const std::string& catalogueDir, std::string& error)
{
    std::string file = (catalogueDir.empty() ? defaultCatalogueDir() : catalogueDir) + "/service.json";
    std::ifstream in(file, std::ios::binary);
    // With exceptions turned off, broken JSON gives a discarded value, and a file that cannot be
    // opened gives null. Neither is an object, so one check below covers both.
    json doc = in ? json::parse(in, nullptr, false) : json();
    // doc is not const, so asking for a missing key adds a null, which fails is_string(). On a
    // const object a missing key would be undefined behaviour.
    if (!doc.is_object() || !doc["appid"].is_string() || !doc["hashKey"].is_string()) {
        error = "cannot read the service settings " + file;
        return std::nullopt;
    }
    ServiceSettings settings;
    settings.port = doc.value("port", settings.port);
    settings.appId = doc["appid"].get<std::string>();
    settings.hashKey = doc["hashKey"].get<std::string>();
    settings.updateVersion = doc.value("updateVersion", settings.updateVersion);
    return settings;
}

// Does nothing and returns true when already running. The catalogue is loaded afresh at each
// start, so users, uploads and messages from an earlier run are gone, while the media store and
// its replaced files stay. error is written only on failure.
bool CatalogueService::start(std::string* error)
{
    if (_running)
        return true;
    std::string reason;
    std::string dir = _options.catalogueDir.empty() ? defaultCatalogueDir() : _options.catalogueDir;
    auto settings = readSettings(dir, reason);
    // Loaded only when the settings were read, so reason still names the first thing that failed.
    if (settings)
        _catalogue = Catalogue::load(dir + "/catalogue.json", reason);
    if (!settings || !_catalogue) {
        if (error)
            *error = reason;
        return false;
    }
    // A key or application id given in the options wins over the one in service.json.
    _hashKey = _options.hashKey.empty() ? settings->hashKey : _options.hashKey;
    _appId = _options.appId.empty() ? settings->appId : _options.appId;
    _catalogue->setUpdateVersion(settings->updateVersion);
    // In seconds. Uploaded pictures live in memory and have no file time, so this serves as their
    // modification time.
    _startedAt = nowMs() / 1000;

    _server = std::make_unique<HttpServer>(_options.readTimeoutSeconds);
    // httplib takes ownership of the pool returned here and deletes it when listening ends.
    _server->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    // Idle keep-alive connections hold a server thread; keep that short so that stop() is quick.
    _server->set_keep_alive_timeout(1);
    // Small replies go out at once instead of waiting for the peer's delayed acknowledgement.
    _server->set_tcp_nodelay(true);
    // The handlers must be registered before the server listens, because httplib does not lock its
    // handler tables.
    route();
    // With port 0 the system chooses one, so the port actually bound is kept: baseAddress(), and
    // with it redirects and catalogue addresses, depends on it. A value of 0 or less means
    // failure.
    _port = _server->bind(_options.host, _options.port, reason);
    if (_port <= 0) {
        if (error)
            *error = reason;
        _server.reset();
        return false;
    }
    // The counterpart of shutdown() in stop(). It runs before the listening thread exists, so no
    // request is handled ahead of it.
    _switches.open();
    _running = true;
    // Tells the wait below that listening has already ended; without it, a server that stops at
    // once would leave the loop spinning. It is shared because the thread writes it after start()
    // may have returned.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    _thread = std::thread([this, ended] {
        _server->listen_after_bind();
        *ended = true;
    });
    // The library's stop() does nothing until its accept loop runs; wait for it so that stop() always works.
    while (!_server->is_running() && !*ended)
        std::this_thread::yield();
    return true;
}

// Does nothing when not running, so it may be called again. The catalogue is kept, which leaves
// the file paths and the package address available afterwards.
void CatalogueService::stop()
{
    if (!_running)
        return;
    // Must come first: a stalled or dripping reply blocks a worker inside deliver(), and the
    // listening thread ends only after its workers have, so join() would wait for them.
    _switches.shutdown();
    _server->stop();
    if (_thread.joinable())
        _thread.join();
    // Only after the join, since the thread's function still uses _server.
    _server.reset();
    _running = false;
}

// Names the bound port, which is 0 until a start() has bound one.
std::string CatalogueService::baseAddress() const
{
    return "http://" + _options.host + ":" + std::to_string(_port);
}

// The path must stay the same as the one route() registers for GET and POST.
std::string CatalogueService::entryAddress() const
{
    return baseAddress() + "/velquin/phone.htm";
}

// Registers the handlers on a new server. The patterns do part of the checking: "\d{1,9}" allows
// at most 999999999, which fits an int, so the std::stoi calls cannot overflow.
void CatalogueService::route()
{
    httplib::Server& server = *_server;
    server.Get("/velquin/phone.htm", [this](const httplib::Request& request, httplib::Response& response) {
        handleCommand(request, response, query(request), false);
    });
    server.Post("/velquin/phone.htm",
        [this](const httplib::Request& request, httplib::Response& response,
            const httplib::ContentReader& reader) {
            std::string body;
            // The body arrives in pieces, and returning false ends the reading. The size is tested
            // after appending, so the text can exceed the limit by one piece at most.
            bool fits = reader([&](const char* data, size_t length) {
                body.append(data, length);
                return body.size() <= kMaxFormBody;
            });
            if (!fits) {
                response.status = 413;
                response.set_content(reply(0, "请求过大").dump(), kJson);
                return;
            }
            handleCommand(request, response, body, true);
        });
    // The addresses handleAudioCommand() redirects to. The service name stays in the path so that
    // the file request finds that service's fault and counter: "/media/get_play/12.m4r" uses the
    // fault "get_play" and counts as "get_play:file".
    server.Get(R"(/media/(get_play|get_listen|I\.S\.2)/(\d{1,9})\.(m4r|mp3))",
        [this](const httplib::Request& request, httplib::Response& response) {
            serveAudio(
                request, response, request.matches[1], std::stoi(request.matches[2]), request.matches[3]);
        });
    server.Get(R"(/media/staircase(-vbr)?\.mp3)",
        [this](const httplib::Request& request, httplib::Response& response) {
            // The optional group takes part in the match only for "staircase-vbr.mp3", which
            // selects the variable-rate file.
            auto path = staircaseFilePath(request.matches[1].matched);
            if (!path) {
                response.status = 500;
                return;
            }
            serveFile(request, response, *path, "audio/mpeg", "staircase", "staircase:file");
        });
    server.Get(R"(/pics/(ring|part|rec|app)/(\d{1,9})\.(jpg|png))",
        [this](const httplib::Request& request, httplib::Response& response) {
            std::string kind = request.matches[1];
            int id = std::stoi(request.matches[2]);
            // Only ids the catalogue names get a picture; any other number would have the media
            // store asked for one.
            if (!_catalogue->namesPicture(kind, id)) {
                response.status = 404;
                return;
            }
            bool rec = kind == "rec";
            servePicture(
                request, response, kind, id, rec ? 160 : 70, rec ? 112 : 70, request.matches[3] == "jpg");
        });
    server.Get(R"(/pics/user/([A-Za-z0-9_-]{1,40}\.(jpg|png)))",
        [this](const httplib::Request& request, httplib::Response& response) {
            std::string name = request.matches[1];
            // The default picture comes from the media store, not from the uploads, so it is
            // handled before looking for an uploaded one.
            if (name == "default.jpg" || name == "default.png") {
                servePicture(request, response, "user", 0, 120, 120, name == "default.jpg");
                return;
            }
            auto picture = _catalogue->userPicture(name);
            if (!picture) {
                response.status = 404;
                return;
            }
            // userPicture() returned a copy, so its bytes can be moved out without touching the
            // catalogue.
            serveBytes(request, response, std::make_shared<const std::string>(std::move(picture->bytes)),
                _startedAt, picture->contentType, "picture", "picture");
        });
    // Album and artist pictures of the picture service ("/A.S.2"), whose addresses may carry a double slash.
    server.Get(R"(/A\.S\.2/+(3|4)/(\d{1,9})/(70|170)\.jpg)",
        [this](const httplib::Request& request, httplib::Response& response) {
            // Both album and artist pictures are looked up by ring id: "/A.S.2/3/12/70.jpg" is the
            // 70 by 70 album picture of ring 12, and "4" in place of "3" gives the artist's.
            int id = std::stoi(request.matches[2]);
            if (!_catalogue->ring(id)) {
                response.status = 404;
                return;
            }
            int size = std::stoi(request.matches[3]);
            servePicture(
                request, response, request.matches[1] == "3" ? "album" : "artist", id, size, size, true);
        });
    server.Get(R"(/update/[A-Za-z0-9_.-]{1,80}\.zip)",
        [this](const httplib::Request& request, httplib::Response& response) {
            // The pattern admits many names, but only the path the catalogue currently offers is
            // served. Comparing first also avoids asking for the package on behalf of a wrong
            // name.
            auto path = request.path == _catalogue->updatePackagePath() ? updatePackagePath() : std::nullopt;
            if (!path) {
                response.status = 404;
                return;
            }
            serveFile(request, response, *path, "application/zip", "update", "update");
        });
    server.Get(R"(/web/([A-Za-z0-9_-]{1,40})\.html)",
        [this](const httplib::Request& request, httplib::Response& response) {
            _switches.countHit("web");
            // The pattern limits the name to letters, digits, "_" and "-", which is why it can go
            // into the page unescaped. A wider pattern would need escaping here.
            std::string name = request.matches[1];
            response.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + name
                    + "</title></head><body><h1>铃声活动</h1><p>" + name + "</p></body></html>",
                kHtml);
        });
}

// Handles both forms of a command; signedText is the raw query or the raw form body. The checks
// run from the outside in: unreadable text gives 400, a wrong signature or application id gives
// 403, and only a request past both is recorded, counted and answered. Only the 403 case counts as
// a refusal.
void CatalogueService::handleCommand(
    const httplib::Request& request, httplib::Response& response, const std::string& signedText, bool post)
{
    SignedRequest signedRequest
        = post ? readSignedForm(signedText, _hashKey) : readSignedQuery(signedText, _hashKey);
    if (signedRequest.check == SignCheck::Malformed) {
        response.status = 400;
        response.set_content(reply(0, "请求格式错误").dump(), kJson);
        return;
    }
    // A request the service cannot attribute is refused outright, as for a wrong application id.
    if (signedRequest.check != SignCheck::Good || signedRequest.args["appid"] != _appId) {
        _switches.countRefusal();
        response.status = 403;
        response.set_content(reply(0, "签名校验失败").dump(), kJson);
        return;
    }
    std::string service = signedRequest.args["service"];
    RecordedRequest record;
    record.method = request.method;
    record.raw = signedText;
    record.args = signedRequest.args;
    record.extraName = signedRequest.extraName;
    record.extraValue = signedRequest.extraValue;
    // Header names are case-insensitive in HTTP, so they are stored in lower case for a simple
    // lookup. Of several headers with one name, the last one visited is kept.
    for (const auto& [name, value] : request.headers) {
        std::string lower = name;
        std::transform(
            lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        // Recorded as the client sent it.
        if (lower == "x-requested-range")
            lower = "range";
        record.headers[lower] = value;
    }
    // Recorded and counted before a fault is taken, so a test can see the request while its reply
    // is still held.
    _switches.record(service, std::move(record));
    _switches.countHit(service);
    // No fault is taken here. serveBytes() takes it under the same service name, so it spoils the
    // audio and not the redirect that leads to it.
    if (service == "get_play" || service == "get_listen" || service == "I.S.2") {
        handleAudioCommand(request, response, service, signedRequest.args);
        return;
    }
    auto fault = _switches.takeFault(service);
    // The base address is worked out per request, and the catalogue puts it in the addresses of
    // its replies.
    Catalogue::Context context {baseAddress(), _appId, nowMs()};
    // The catalogue answers even when a fault will replace the text, so a login or upload takes
    // effect although the client sees an error.
    sendReply(
        response, _catalogue->answer(service, signedRequest.args, signedRequest.extraValue, context), fault);
}

// Finds the ring and the file type, then redirects or serves directly. I.S.2 names the ring by
// "spid" and the type by "format"; the other two use "ringid" and a numeric "filetype". Anything
// not understood leaves ringid or extension empty, and a single 404 covers these cases and unknown
// rings.
void CatalogueService::handleAudioCommand(const httplib::Request& request, httplib::Response& response,
    const std::string& service, const Args& args)
{
    std::optional<int> ringid;
    std::string extension;
    if (service == "I.S.2") {
        ringid = _catalogue->ringBySpid(textArg(args, "spid"));
        std::string format = textArg(args, "format");
        extension = format == "mp3" || format == "m4r" ? format : "";
    } else {
        std::string id = textArg(args, "ringid");
        // At most nine digits and nothing else, so std::stoi neither throws nor overflows.
        if (!id.empty() && id.size() < 10
            && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
            ringid = std::stoi(id);
        std::string filetype = textArg(args, "filetype");
        extension = filetype == "1" ? "mp3" : filetype == "3" ? "m4r" : "";
    }
    // ringid is tested first because the last condition dereferences it.
    if (!ringid || extension.empty() || !_catalogue->ring(*ringid)) {
        response.status = 404;
        response.set_content(reply(0, "铃声不存在").dump(), kJson);
        return;
    }
    // The client then makes a second request, which reaches serveAudio() through the "/media/"
    // handler. Faults and the ":file" counter apply to that one.
    if (_options.redirectMedia) {
        response.set_redirect(
            baseAddress() + "/media/" + service + "/" + std::to_string(*ringid) + "." + extension);
        return;
    }
    serveAudio(request, response, service, *ringid, extension);
}

// Reached directly or through a redirect, with the same service name both ways. "m4r" selects the
// ring file, anything else the MP3 preview; a ring that is unknown or has no file gives 404.
void CatalogueService::serveAudio(const httplib::Request& request, httplib::Response& response,
    const std::string& service, int ringid, const std::string& extension)
{
    bool ring = extension == "m4r";
    auto path = ring ? ringFilePath(ringid) : previewFilePath(ringid);
    if (!path) {
        response.status = 404;
        return;
    }
    serveFile(
        request, response, *path, ring ? _options.ringContentType : "audio/mpeg", service, service + ":file");
}

// The callers have already checked the id or use the fixed default picture, so a missing path
// means the picture could not be made, hence 500 and not 404.
void CatalogueService::servePicture(const httplib::Request& request, httplib::Response& response,
    const std::string& kind, int id, int width, int height, bool jpeg)
{
    auto path = _media->picture(kind, id, width, height, jpeg);
    if (!path) {
        response.status = 500;
        return;
    }
    serveFile(request, response, *path, jpeg ? "image/jpeg" : "image/png", "picture", "picture");
}

// Looks at the file anew for each request, so its current modification time goes into the headers.
// An unreadable file gives 404 before serveBytes() is reached, so it is not counted and uses up no
// fault.
void CatalogueService::serveFile(const httplib::Request& request, httplib::Response& response,
    const std::string& path, const std::string& contentType, const std::string& faultName,
    const std::string& hitName)
{
    struct stat info { };
    auto bytes = stat(path.c_str(), &info) == 0 ? _files.read(path, info) : nullptr;
    if (!bytes) {
        response.status = 404;
        return;
    }
    serveBytes(request, response, std::move(bytes), info.st_mtime, contentType, faultName, hitName);
}

// Counts the response, takes a fault, and then chooses: a JSON reply in place of the file, an
// error page, or the bytes whole or in part. Faults that only affect delivery or the content type
// pass through to deliver().
void CatalogueService::serveBytes(const httplib::Request& request, httplib::Response& response,
    std::shared_ptr<const std::string> bytes, long long modified, const std::string& contentType,
    const std::string& faultName, const std::string& hitName)
{
    _switches.countHit(hitName);
    auto fault = _switches.takeFault(faultName);
    // A fault with a reply code or a special body turns the file into a command-style reply. This
    // is tested before the plain status, and sendReply() applies a status as well if one is set.
    if (fault && (fault->replyCode || fault->body != FaultBody::Reply)) {
        sendReply(response, reply(fault->replyCode.value_or(0), "文件暂时不可用"), fault);
        return;
    }
    if (fault && fault->httpStatus) {
        response.status = fault->httpStatus;
        auto page = std::make_shared<const std::string>(
            "<html><body>error " + std::to_string(fault->httpStatus) + "</body></html>");
        // Sent through deliver() so that a cut, stall or drip in the same fault also applies to
        // the error page.
        deliver(response, page, 0, page->size(), kHtml, fault);
        return;
    }
    response.set_header("Accept-Ranges", "bytes");
    response.set_header("Last-Modified", httpDate(modified));
    // Made of size and modification time, so it changes when either does: 1000 bytes modified at
    // 1700000000 give "1000-1700000000".
    response.set_header("ETag", "\"" + std::to_string(bytes->size()) + "-" + std::to_string(modified) + "\"");
    size_t first = 0, last = 0;
    RangeRead range = request.has_header(HttpServer::kRangeField)
        ? readRange(request.get_header_value(HttpServer::kRangeField), bytes->size(), first, last)
        : RangeRead::Whole;
    if (range == RangeRead::Unsatisfiable) {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(bytes->size()));
        return;
    }
    if (range == RangeRead::Whole) {
        response.status = 200;
        deliver(response, bytes, 0, bytes->size(), contentType, fault);
        return;
    }
    response.status = 206;
    response.set_header("Content-Range",
        "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(bytes->size()));
    // last is inclusive, hence the + 1: bytes 200 to 299 are 100 bytes.
    deliver(response, bytes, first, last - first + 1, contentType, fault);
}

// Applies a fault's changes in a fixed order, later ones winning. A status replaces the text a
// reply code chose, NotJson replaces either, and JsonArray wraps whatever text is there by then.
void CatalogueService::sendReply(
    httplib::Response& response, const json& answer, const std::optional<Fault>& fault)
{
    std::string text = answer.dump();
    std::string type = kJson;
    if (fault) {
        if (fault->replyCode)
            text = reply(*fault->replyCode, "服务暂时不可用").dump();
        if (fault->httpStatus) {
            response.status = fault->httpStatus;
            text = reply(0, "服务器错误").dump();
        }
        // Only the body changes here. The page speaks of 502, but the response status differs from
        // normal only if the fault also sets httpStatus.
        if (fault->body == FaultBody::NotJson) {
            text = "<html><body><h1>502 Bad Gateway</h1></body></html>";
            type = kHtml;
        } else if (fault->body == FaultBody::JsonArray) {
            text = "[" + text + "]";
        }
    }
    // httplib asks for the bytes after the handler has returned, so the text is moved into shared
    // storage that the content provider keeps alive.
    auto body = std::make_shared<const std::string>(std::move(text));
    deliver(response, body, 0, body->size(), type, fault);
}

// Sends length bytes of body from offset. The provider runs after this function returns, so it
// holds its own share of the body and its own copies of the other values. It is called repeatedly,
// with at as the number of bytes already sent, until the length is reached or it returns false.
void CatalogueService::deliver(httplib::Response& response, std::shared_ptr<const std::string> body,
    size_t offset, size_t length, const std::string& contentType, const std::optional<Fault>& fault)
{
    std::string type = fault && !fault->contentType.empty() ? fault->contentType : contentType;
    // Negative positions mean "off", while 0 is a real one: it cuts or stalls before the first
    // byte.
    bool spoilsDelivery = fault && (fault->truncateAt >= 0 || fault->stallAt >= 0 || fault->dripBytes > 0);
    if (!spoilsDelivery) {
        // Streamed from the shared bytes in pieces, so that the first bytes leave before the whole reply
        // has been copied.
        response.set_content_provider(
            length, type, [body, offset, length](size_t at, size_t, httplib::DataSink& sink) {
                constexpr size_t piece = 64 * 1024;
                // at is relative to the part being sent, not to the body. For 150000 bytes the
                // pieces are 65536, 65536 and 18928.
                const size_t end = std::min(length, at + piece);
                return sink.write(body->data() + offset + at, end - at);
            });
        return;
    }
    struct Progress {
        bool stalled {false};
        bool started {false};
    };
    // Shared because the provider must remember its progress between calls, and copies of it have
    // to see the same state.
    auto progress = std::make_shared<Progress>();
    Fault spoil = *fault;
    // Only the sending stops at limit; the announced length stays the full one, which is how the
    // client can notice the cut. With length 1000 and truncateAt 300, the call at 0 sends 300
    // bytes and the call at 300 ends the connection.
    size_t limit = spoil.truncateAt >= 0 ? std::min(length, static_cast<size_t>(spoil.truncateAt)) : length;
    response.set_content_provider(length, type,
        [this, body, offset, limit, spoil, progress](size_t at, size_t, httplib::DataSink& sink) {
            if (at >= limit)
                return false; // cut short: the connection closes before the announced length
            // Happens once per reply. The worker waits in holdStall(), and a false result ends the
            // connection. A stall position at or beyond the cut is never reached, because the test
            // above comes first.
            if (spoil.stallAt >= 0 && !progress->stalled && at >= static_cast<size_t>(spoil.stallAt)) {
                progress->stalled = true;
                if (!_switches.holdStall())
                    return false;
            }
            // The first piece leaves at once and each later one waits its turn. At the stall
            // position both waits apply, the stall first.
            if (spoil.dripBytes > 0 && progress->started && !_switches.holdDrip(spoil.dripIntervalMs))
                return false;
            size_t end = limit;
            if (spoil.dripBytes > 0)
                end = std::min(end, at + static_cast<size_t>(spoil.dripBytes));
            // Ends the piece exactly at the stall position, so that everything before it has been
            // handed over when the wait begins. With dripBytes 100 and stallAt 250, the pieces are
            // 100, 100 and 50, then the stall, then 100 again.
            if (spoil.stallAt >= 0 && !progress->stalled)
                end = std::min(end, static_cast<size_t>(spoil.stallAt));
            progress->started = true;
            if (end > at && !sink.write(body->data() + offset + at, end - at))
                return false;
            return true;
        });
}

void CatalogueService::setFault(const std::string& name, Fault fault)
{
    _switches.setFault(name, std::move(fault));
}

void CatalogueService::clearFaults()
{
    _switches.clearFaults();
}

void CatalogueService::releaseStalls()
{
    _switches.releaseStalls();
}

void CatalogueService::releaseDrips(int pieces)
{
    _switches.releaseDrips(pieces);
}

int CatalogueService::heldStalls() const
{
    return _switches.heldStalls();
}

int CatalogueService::heldDrips() const
{
    return _switches.heldDrips();
}

int CatalogueService::hits(const std::string& name) const
{
    return _switches.hits(name);
}

int CatalogueService::refusals() const
{
    return _switches.refusals();
}

void CatalogueService::resetHits()
{
    _switches.resetHits();
}

std::optional<RecordedRequest> CatalogueService::lastRequest(const std::string& service) const
{
    return _switches.lastRequest(service);
}

std::vector<RecordedRequest> CatalogueService::requests(const std::string& service) const
{
    return _switches.requests(service);
}

// Without a catalogue, that is before the first successful load, the call has no effect. The offer
// belongs to the loaded catalogue, so a later start() forgets it.
void CatalogueService::setUpdateOffer(bool on, int isupdate, std::string address)
{
    if (_catalogue)
        _catalogue->setUpdateOffer(on, isupdate, std::move(address));
}

// Empty while there is no catalogue. The address contains the port, so it has to be asked for
// again after a restart.
std::string CatalogueService::updatePackageAddress() const
{
    return _catalogue ? baseAddress() + _catalogue->updatePackagePath() : std::string();
}

// Like the update offer, a message posted before the catalogue is loaded is dropped, and a restart
// forgets it.
void CatalogueService::postMessage(json message)
{
    if (_catalogue)
        _catalogue->postMessage(std::move(message), nowMs());
}

// The catalogue supplies the ring's data and the media store the file. Nothing is returned before
// the catalogue is loaded, for an unknown ring, or when the store has no file to give.
std::optional<std::string> CatalogueService::ringFilePath(int ringid)
{
    auto ring = _catalogue ? _catalogue->ring(ringid) : std::nullopt;
    return ring ? _media->ringFile(*ring) : std::nullopt;
}

// Does not depend on the catalogue, so it also works before start().
std::optional<std::string> CatalogueService::staircaseFilePath(bool variableRate)
{
    return _media->staircaseFile(variableRate);
}

std::optional<std::string> CatalogueService::previewFilePath(int ringid)
{
    auto ring = _catalogue ? _catalogue->ring(ringid) : std::nullopt;
    return ring ? _media->previewFile(*ring) : std::nullopt;
}

// The package is chosen by the catalogue's current version, so changing that version changes the
// file served.
std::optional<std::string> CatalogueService::updatePackagePath()
{
    if (!_catalogue)
        return std::nullopt;
    return _media->updatePackage(_catalogue->updateVersion());
}

// The replacement is kept in the media store, so it can be set before start() and survives a
// restart. The id is not checked here, but the file is served only if the catalogue knows the
// ring.
void CatalogueService::setRingFile(int ringid, std::string path)
{
    _media->setFile(MediaStore::Kind::Ring, ringid, std::move(path));
}

void CatalogueService::setPreviewFile(int ringid, std::string path)
{
    _media->setFile(MediaStore::Kind::Preview, ringid, std::move(path));
}

// Results are ignored: one file that cannot be made does not keep the others from being prepared.
void CatalogueService::prepareMedia(const std::atomic<bool>* cancel)
{
    if (!_catalogue)
        return;
    updatePackagePath();
    for (const RingMedia& ring : _catalogue->rings()) {
        // Looked at once per ring, so a cancel takes effect after the current ring's three files.
        if (cancel && *cancel)
            return;
        _media->ringFile(ring);
        _media->previewFile(ring);
        // The same arguments as "/pics/ring/ID.jpg" uses; keep the two in step, or the picture
        // prepared here is not the one requested.
        _media->picture("ring", ring.id, 70, 70, true);
    }
}

} // namespace catsvc
