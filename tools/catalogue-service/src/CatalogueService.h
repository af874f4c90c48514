#pragma once

#include "FileBytes.h"
#include "Switchboard.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace catsvc {

class Catalogue;
class HttpServer;
class MediaStore;

// The values the service shares with the client's settings, read from the catalogue folder's service.json.
struct ServiceSettings {
    int port {8808};
    std::string appId;
    std::string hashKey;
    std::string updateVersion {"2.1"};
};

struct Options {
    std::string host {"127.0.0.1"};
    int port {0}; // 0: an ephemeral port
    std::string hashKey; // empty: the catalogue folder's setting
    std::string appId; // empty: the catalogue folder's setting
    std::string catalogueDir; // empty: resources/catalogue
    std::string mediaDir; // empty: MediaStore::defaultFolder()
    bool redirectMedia {true}; // the audio commands answer 302 to a file address (else the file itself)
    std::string ringContentType {"application/octet-stream"};
    // A client that sends nothing for this long is cut off; a request head must be complete within twice it.
    int readTimeoutSeconds {5};
};

// The stand-in for the ringtone service, on loopback: it checks each request's signature, answers every
// command from the catalogue, serves audio, pictures and the update package, and carries the switches
// and counters tests use. The server runs on its own threads from start() to stop(); every operation
// may be called from any thread.
class CatalogueService {
public:
    explicit CatalogueService(Options = {});
    ~CatalogueService();
    CatalogueService(const CatalogueService&) = delete;
    CatalogueService& operator=(const CatalogueService&) = delete;

    static std::optional<ServiceSettings> readSettings(const std::string& catalogueDir, std::string& error);
    static std::string defaultCatalogueDir();

    // Reads the catalogue and starts listening; false (with the reason) when that fails.
    bool start(std::string* error = nullptr);
    void stop();
    bool running() const { return _running; }

    int port() const { return _port; }
    std::string baseAddress() const; // "http://127.0.0.1:PORT"
    std::string entryAddress() const; // baseAddress() + "/velquin/phone.htm"
    const std::string& hashKey() const { return _hashKey; }
    const std::string& appId() const { return _appId; }

    // Switches. A name is a service name, "picture", "update" or "*" (every name without its own);
    // the faults of "get_play", "get_listen" and "I.S.2" spoil the audio they lead to.
    void setFault(const std::string& name, Fault);
    void clearFaults();
    void releaseStalls();
    void releaseDrips(int pieces);
    int heldStalls() const;
    int heldDrips() const;

    // Counters: accepted requests per service name; "<service>:file" per audio response; "picture",
    // "update" and "web" per file response. Refusals count requests turned away for their signature.
    int hits(const std::string& name) const;
    int refusals() const;
    void resetHits();
    std::optional<RecordedRequest> lastRequest(const std::string& service) const;
    // Every accepted request of the service, in the order they came.
    std::vector<RecordedRequest> requests(const std::string& service) const;

    // The check-in reply announces an update; an empty address names the service's own package.
    void setUpdateOffer(bool on, int isupdate = 0, std::string address = {});
    std::string updatePackageAddress() const;
    void postMessage(nlohmann::json message);

    // Files as served (made on first use); the ring file and preview of a ring can be replaced.
    std::optional<std::string> ringFilePath(int ringid);
    std::optional<std::string> previewFilePath(int ringid);
    std::optional<std::string> updatePackagePath();
    // The staircase MP3 (also served at /media/staircase.mp3 and /media/staircase-vbr.mp3).
    std::optional<std::string> staircaseFilePath(bool variableRate);
    void setRingFile(int ringid, std::string path);
    void setPreviewFile(int ringid, std::string path);
    // Makes every ring's files and pictures now (the command-line server does this in the background).
    void prepareMedia(const std::atomic<bool>* cancel = nullptr);

private:
    void route();
    void handleCommand(const httplib::Request&, httplib::Response&, const std::string& signedText, bool post);
    void handleAudioCommand(
        const httplib::Request&, httplib::Response&, const std::string& service, const Args&);
    void serveAudio(const httplib::Request&, httplib::Response&, const std::string& service, int ringid,
        const std::string& extension);
    void servePicture(const httplib::Request&, httplib::Response&, const std::string& kind, int id, int width,
        int height, bool jpeg);
    void serveFile(const httplib::Request&, httplib::Response&, const std::string& path,
        const std::string& contentType, const std::string& faultName, const std::string& hitName);
    void serveBytes(const httplib::Request&, httplib::Response&, std::shared_ptr<const std::string> bytes,
        long long modified, const std::string& contentType, const std::string& faultName,
        const std::string& hitName);
    void sendReply(httplib::Response&, const nlohmann::json& answer, const std::optional<Fault>&);
    void deliver(httplib::Response&, std::shared_ptr<const std::string> body, size_t offset, size_t length,
        const std::string& contentType, const std::optional<Fault>&);

    Options _options;
    std::string _hashKey;
    std::string _appId;
    Switchboard _switches;
    FileBytes _files;
    std::unique_ptr<Catalogue> _catalogue;
    std::unique_ptr<MediaStore> _media;
    std::unique_ptr<HttpServer> _server;
    std::thread _thread;
    std::atomic<bool> _running {false};
    int _port {0};
    long long _startedAt {0};
};

} // namespace catsvc
