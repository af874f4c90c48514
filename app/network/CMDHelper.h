#pragma once

// CMDHelper: the request object of one call to the service. It signs the call, sends it, keeps a disk cache
// of good replies (answering from it offline, on request, or when the transfer fails) and tells its delegate
// once, always on a later turn of the main loop, also for a cache answer.
//
// What is easy to get wrong: the object must outlive everything queued for it. A delivery waiting on the
// main loop holds the object, and does nothing once the call was ended; the delegate is not owned; the
// delegate may end the call and let go of the object inside its own callback. Create it with create().

#include "network/CMDDelegate.h"
#include "network/URLTransfer.h"

#include "foundation/URLResponse.h"
#include "foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class CMDHelper : public std::enable_shared_from_this<CMDHelper> {
    struct Token { };

public:
    static std::shared_ptr<CMDHelper> create();
    explicit CMDHelper(Token);
    ~CMDHelper();
    CMDHelper(const CMDHelper&) = delete;
    CMDHelper& operator=(const CMDHelper&) = delete;

    // Starting a call (once per object). isCache: a present cache file may answer instead of the network;
    // hasCache: the call reads and writes its cache file.
    void Call(const std::string& service, const std::string& args,
        const std::shared_ptr<CMDDelegate>& delegate, bool isCache, bool hasCache);
    // isCache from the date: a cache file written at or after refDate (to the second) may answer; no date
    // lets any cache file answer.
    void Call_refDate(const std::string& service, const std::string& args,
        const std::shared_ptr<CMDDelegate>& delegate, std::optional<fnd::Date> refDate, bool hasCache);
    // As Call, with the value of the extra field of a POST.
    void Call_baseData(const std::string& service, const std::string& args,
        const std::shared_ptr<CMDDelegate>& delegate, const std::string& baseData, bool isCache,
        bool hasCache);
    // Keeps the service name and the delegate and sends nothing.
    void CallOnPostWithUrl(const std::string& service, const std::shared_ptr<CMDDelegate>& delegate,
        const std::string& url, const std::string& signature, const std::string& policy,
        const std::string& filePath);

    // The signed address of a call: every value percent-escaped strictly, the hash over the raw values.
    static std::string getVelquinCMDUri(const std::string& service, const std::string& args);
    // Sends the call to a signed address (a POST for the two services that carry an extra field).
    void HTTP_GET(const std::string& url);
    // Answers from this call's cache file when it holds a good reply.
    void getCache();
    // Ends the call: nothing reaches the delegate afterwards. Safe inside the delegate's own callback.
    void cancelConnect();

    static std::string getMD5(std::string_view text);
    // The Caches folder, against which cacheFileName2 is taken.
    static std::string getIFile();

    // The call owns itself until its answer has been delivered (for callers that never hold it).
    void keepAliveUntilDelivered();

    const std::optional<std::string>& position() const { return _position; }
    void setPosition(std::optional<std::string> v) { _position = std::move(v); }
    const std::optional<std::string>& baseData() const { return _baseData; }
    void setBaseData(std::optional<std::string> v) { _baseData = std::move(v); }
    const std::optional<std::string>& cacheFileName2() const { return _cacheFileName2; }
    void setCacheFileName2(std::optional<std::string> v) { _cacheFileName2 = std::move(v); }
    std::int32_t objID() const { return _objID; }
    void setObjID(std::int32_t v) { _objID = v; }

    // What the call was started with and where it stands.
    enum class StartKind { NotStarted, Plain, Dated, BaseData, PostWithUrl };
    StartKind startKind() const { return m_startKind; }
    const std::string& service() const { return myCmd; }
    const std::string& arguments() const { return m_args; }
    bool isCache() const { return m_isCache; }
    bool hasCache() const { return m_hasCache; }
    const fnd::Data& receivedBytes() const { return myBuf; }
    bool isConnecting() const { return con.isRunning(); }
    bool isEnded() const { return m_ended; }

    // Why the last transfer failed, for whoever reports it (the runner prints it); none until one has. The
    // application itself shows its notices and falls back on the cache whatever the reason.
    struct TransferFailure {
        int statusCode {0}; // a response status of 400 or more
        std::optional<fnd::URLError> error; // the connection's own error
        bool timedOut {false}; // nothing arrived for the idle time-out
    };
    const std::optional<TransferFailure>& transferFailure() const { return m_failure; }
    static constexpr double kIdleTimeOut = 30.0;

    // Services that change something on the service: their replies are never cached.
    static bool isMutatingService(std::string_view service);

private:
    void start(const std::string& service, const std::string& args,
        const std::shared_ptr<CMDDelegate>& delegate, bool isCache, bool hasCache);
    bool readCache();
    std::string cachePath() const;

    void didReceiveResponse(const fnd::URLResponse& response);
    void didReceiveData(const fnd::Data& chunk);
    void didSendBodyData(std::int64_t totalWritten, std::int64_t totalExpected);
    void connectionDidFinishLoading();
    void didFailWithError();
    void timeOut();
    void endTransfer();

    void start_Thread();
    void do_local_get();
    void releaseSelf();

    // In declaration order of the request object.
    fnd::Data myBuf;
    std::string myCmd;
    std::weak_ptr<CMDDelegate> myObserver;
    fnd::Value myData;
    std::optional<std::string> _cacheFileName2;
    URLTransfer con; // the running connection, its idle time-out and its activity hold
    std::int32_t _objID {0};
    std::optional<std::string> _position;
    std::optional<std::string> _baseData;

    std::string m_args;
    StartKind m_startKind {StartKind::NotStarted};
    bool m_isCache {false};
    bool m_hasCache {false};
    bool m_ended {false};
    bool m_delivered {false};
    std::optional<TransferFailure> m_failure;
    std::shared_ptr<CMDHelper> m_self;
};
