#include "network/CMDHelper.h"

#include "common/Notices.h"
#include "model/Global.h"
#include "network/FileDateUtil.h"
#include "network/setUtil.h"

#include "foundation/BindWeak.h"
#include "foundation/Bundle.h"
#include "foundation/Crypto.h"
#include "foundation/Files.h"
#include "foundation/Json.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "foundation/Strings.h"

#include <algorithm>
#include <climits>

namespace {

constexpr std::string_view kEntryPath = "/velquin/phone.htm";

// The reply-cache folder, relative to the Caches folder.
constexpr std::string_view kCacheFolder = "MirdalSetupF_Caches/Cache";

// A call's cache file, relative to the Caches folder, named after the service and the argument text as the
// command built it (so the signed-in user and the time are not part of the name).
std::string cacheFileName(const std::string& service, const std::string& args)
{
    return fnd::format("%@/%@.json", kCacheFolder, fnd::md5Hex(fnd::format("%@_%@", service, args)));
}

void createCacheFolder()
{
    FileDateUtil::createDirectory(CMDHelper::getIFile() + "/" + std::string(kCacheFolder));
}

// The argument object of a call. A text that is JSON is taken as it is; only one that is not gets its single
// quotes turned into double quotes, so that single-quoted argument texts keep working.
fnd::Dictionary argumentObject(const std::string& args)
{
    auto parsed = fnd::json::parse(args);
    if (!parsed) {
        std::string replaced = args;
        std::replace(replaced.begin(), replaced.end(), '\'', '"');
        parsed = fnd::json::parse(replaced);
    }
    if (parsed && parsed->isDictionary())
        return parsed->dictionary();
    return {};
}

std::string entryAddress()
{
    std::string address = fnd::Settings::shared().string("ServiceAddress");
    while (!address.empty() && address.back() == '/')
        address.pop_back();
    return address + std::string(kEntryPath);
}

bool isOneOf(std::string_view service, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), service) != names.end();
}

// The extra field of the two services that go out as a POST; empty for the others.
std::string_view postField(std::string_view service)
{
    if (service == "upload_userring")
        return "&ringvalue=";
    if (service == "set_userinfo")
        return "&headpic=";
    return {};
}

bool isGoodReply(const fnd::Value& reply)
{
    return reply.isDictionary() && reply.size() > 0 && reply["code"].intValue() == 1;
}

fnd::Value parseReply(const fnd::Data& bytes)
{
    auto parsed
        = fnd::json::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (parsed && parsed->isDictionary())
        return std::move(*parsed);
    return {};
}

std::int32_t clampToInt32(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

std::shared_ptr<CMDHelper> CMDHelper::create()
{
    return std::make_shared<CMDHelper>(Token {});
}

CMDHelper::CMDHelper(Token)
{
}

CMDHelper::~CMDHelper() = default;

// ---- Starting -------------------------------------------------------------------------------------------

void CMDHelper::Call(const std::string& service, const std::string& args,
    const std::shared_ptr<CMDDelegate>& delegate, bool isCache, bool hasCache)
{
    if (m_startKind != StartKind::NotStarted)
        return;
    m_startKind = StartKind::Plain;
    start(service, args, delegate, isCache, hasCache);
}

void CMDHelper::Call_refDate(const std::string& service, const std::string& args,
    const std::shared_ptr<CMDDelegate>& delegate, std::optional<fnd::Date> refDate, bool hasCache)
{
    if (m_startKind != StartKind::NotStarted)
        return;
    m_startKind = StartKind::Dated;
    // The cache file may answer when it was written at or after the reference date, to the second.
    const std::string path = getIFile() + "/" + cacheFileName(service, args);
    const bool isCache = !refDate || !FileDateUtil::isNeedRefreshCacheData(path, *refDate);
    start(service, args, delegate, isCache, hasCache);
}

void CMDHelper::Call_baseData(const std::string& service, const std::string& args,
    const std::shared_ptr<CMDDelegate>& delegate, const std::string& baseData, bool isCache, bool hasCache)
{
    if (m_startKind != StartKind::NotStarted)
        return;
    m_startKind = StartKind::BaseData;
    _baseData = baseData;
    start(service, args, delegate, isCache, hasCache);
}

void CMDHelper::CallOnPostWithUrl(const std::string& service, const std::shared_ptr<CMDDelegate>& delegate,
    const std::string& /*url*/, const std::string& /*signature*/, const std::string& /*policy*/,
    const std::string& /*filePath*/)
{
    if (m_startKind != StartKind::NotStarted)
        return;
    m_startKind = StartKind::PostWithUrl;
    myCmd = service;
    myObserver = delegate;
    myBuf.clear();
}

void CMDHelper::start(const std::string& service, const std::string& args,
    const std::shared_ptr<CMDDelegate>& delegate, bool isCache, bool hasCache)
{
    myObserver = delegate;
    myCmd = service;
    m_args = args;
    if (service == "get_recommend" && !args.empty()) {
        const auto arguments = argumentObject(args);
        if (const auto it = arguments.find("position"); it != arguments.end())
            _position = it->second.textValue();
    }
    // A reply that reports a change is never kept: it could later stand in for a change that failed.
    if (isMutatingService(service)) {
        isCache = false;
        hasCache = false;
    }
    m_isCache = isCache;
    m_hasCache = hasCache;
    if (hasCache)
        _cacheFileName2 = cacheFileName(service, args);
    else
        _cacheFileName2.reset();
    createCacheFolder();

    // Offline the cache file always may answer, online when the caller allows it. A file that holds no
    // good reply is removed and counts as missing.
    const bool online = setUtil::canConnectNet();
    const bool cacheMayAnswer = !online || isCache;
    if (cacheMayAnswer && readCache()) {
        if (!myObserver.expired())
            start_Thread();
        else
            releaseSelf();
        return;
    }
    if (online) {
        HTTP_GET(getVelquinCMDUri(service, args));
        return;
    }
    myData = fnd::Value();
    start_Thread();
}

bool CMDHelper::isMutatingService(std::string_view service)
{
    return isOneOf(service,
        {"set_userinfo", "setting_user_crbt", "upload_userring", "feedback", "login", "send_vcode",
            "record_point_upload"});
}

void CMDHelper::keepAliveUntilDelivered()
{
    if (!m_ended && !m_delivered)
        m_self = shared_from_this();
}

// ---- Signing --------------------------------------------------------------------------------------------

std::string CMDHelper::getVelquinCMDUri(const std::string& service, const std::string& args)
{
    auto arguments = argumentObject(args);
    arguments.insert_or_assign("appid", fnd::Settings::shared().string("ApplicationID"));
    arguments.insert_or_assign("usercode", Global::getDeviceIdentifier());
    arguments.insert_or_assign("uid", Global::getCurrentPUID());
    arguments.insert_or_assign("cid", "0");
    arguments.insert_or_assign("timespan", Global::getCurrentTimeSince1970());
    arguments.insert_or_assign("service", service);

    // Keys in byte order (they are ASCII, so this is the order of their characters). Every text value is
    // escaped strictly, so that no value can add a parameter or be changed by a form decoder; the hash
    // covers the values as they are.
    std::string url = entryAddress();
    std::string hashText;
    bool first = true;
    for (const auto& [key, value] : arguments) {
        url += first ? "?" : "&";
        first = false;
        url += key;
        url += '=';
        if (value.isNumber()) {
            const std::string number = fnd::format("%d", value.intValue());
            url += number;
            hashText += number;
        } else {
            const std::string text = value.isString() ? value.string() : fnd::describe(value);
            url += fnd::percentEscapeStrict(text);
            hashText += text;
        }
    }
    hashText += fnd::Settings::shared().string("RequestHashKey");
    url += "&hash=";
    url += getMD5(hashText);
    return url;
}

std::string CMDHelper::getMD5(std::string_view text)
{
    return fnd::md5Hex(text);
}

std::string CMDHelper::getIFile()
{
    return FileDateUtil::getIFile();
}

std::string CMDHelper::cachePath() const
{
    return getIFile() + "/" + _cacheFileName2.value_or("");
}

// ---- Transfer -------------------------------------------------------------------------------------------

void CMDHelper::HTTP_GET(const std::string& url)
{
    if (m_ended || con.isRunning())
        return;
    // The calls a page waits for show the loading notice; the background ones do not.
    if (!isOneOf(myCmd, {"check_in", "login", "get_message", "record_point_upload"}))
        Notices::showLoading(true, std::nullopt, false);
    // The two services with a large field go out as a form POST whose body is the signed query and the
    // field. The field is escaped like every other value: Base64 carries "+" and "/".
    myBuf.clear();
    fnd::URLRequest request(url);
    if (const auto field = postField(myCmd); !field.empty()) {
        const auto query = url.find('?');
        request.url = url.substr(0, query);
        std::string body = query == std::string::npos ? std::string() : url.substr(query + 1);
        body += field;
        body += fnd::percentEscapeStrict(_baseData.value_or(""));
        request.httpMethod = "POST";
        request.setBody(body);
    }
    // The call may let go of itself inside a callback (a failure with no delegate left): each callback
    // keeps it alive until it returns.
    const std::weak_ptr<CMDHelper> weak = weak_from_this();
    URLTransfer::Delegate delegate;
    delegate.onResponse = fnd::bindWeak(weak, &CMDHelper::didReceiveResponse);
    delegate.onData = fnd::bindWeak(weak, &CMDHelper::didReceiveData);
    delegate.onBodySent = fnd::bindWeak(weak, &CMDHelper::didSendBodyData);
    delegate.onFinish = fnd::bindWeak(weak, &CMDHelper::connectionDidFinishLoading);
    delegate.onFailure = fnd::bindWeak(weak, [](CMDHelper& self, const fnd::URLError& error) {
        self.m_failure = TransferFailure {0, error, false};
        self.didFailWithError();
    });
    delegate.onTimeOut = fnd::bindWeak(weak, &CMDHelper::timeOut);
    // Only chunks count as activity, both for the idle time-out and for the activity indicator.
    con.start(std::move(request), std::move(delegate), kIdleTimeOut, URLTransfer::Activity::FromFirstData);
}

void CMDHelper::didReceiveResponse(const fnd::URLResponse& response)
{
    if (response.statusCode >= 400) {
        m_failure = TransferFailure {response.statusCode, std::nullopt, false};
        didFailWithError();
    }
}

void CMDHelper::didReceiveData(const fnd::Data& chunk)
{
    myBuf.insert(myBuf.end(), chunk.begin(), chunk.end());
}

void CMDHelper::didSendBodyData(std::int64_t totalWritten, std::int64_t totalExpected)
{
    if (auto delegate = myObserver.lock())
        delegate->CMDCallback_upload(myCmd, clampToInt32(totalWritten), clampToInt32(totalExpected));
}

void CMDHelper::timeOut()
{
    m_failure = TransferFailure {0, std::nullopt, true};
    didFailWithError();
}

void CMDHelper::endTransfer()
{
    con.end();
}

void CMDHelper::connectionDidFinishLoading()
{
    endTransfer();
    myData = parseReply(myBuf);
    // Only a success is kept, as the reply's own bytes, never a rewrite of them.
    if (isGoodReply(myData) && _cacheFileName2) {
        createCacheFolder();
        if (fnd::files::writeAtomically(cachePath(), myBuf))
            fnd::Data().swap(myBuf);
    }
    start_Thread();
}

void CMDHelper::didFailWithError()
{
    endTransfer();
    setUtil::setError_counts(true);
    Notices::showLoading(false, fnd::L("您的网络有问题"), true);
    // A failed request falls back on the last good reply, whatever isCache said.
    if (readCache()) {
        if (!myObserver.expired())
            start_Thread();
        else
            releaseSelf();
        return;
    }
    fnd::Data().swap(myBuf);
    myData = fnd::Value();
    start_Thread();
}

// ---- Cache ----------------------------------------------------------------------------------------------

void CMDHelper::getCache()
{
    if (m_ended)
        return;
    if (readCache() && !myObserver.expired())
        start_Thread();
    else
        releaseSelf();
}

bool CMDHelper::readCache()
{
    myData = fnd::Value();
    if (!_cacheFileName2)
        return false;
    const std::string path = cachePath();
    if (const auto bytes = fnd::files::read(path)) {
        auto reply = parseReply(*bytes);
        if (isGoodReply(reply)) {
            myData = std::move(reply);
            return true;
        }
    }
    // Unreadable, not a reply, empty or not a success: it could never answer, so it goes.
    fnd::files::remove(path);
    return false;
}

// ---- Delivery -------------------------------------------------------------------------------------------

void CMDHelper::start_Thread()
{
    if (m_delivered || m_ended)
        return;
    m_delivered = true;
    // The queued delivery holds the object, so that it is there when the delegate is told.
    auto self = shared_from_this();
    fnd::RunLoop::main().post([self] { self->do_local_get(); });
}

void CMDHelper::do_local_get()
{
    auto delegate = myObserver.lock();
    if (m_ended || !delegate) {
        releaseSelf();
        return;
    }
    if (myCmd != "record_point_upload")
        Notices::hiddeLoad_anyway();
    if (!setUtil::canConnectNet() && (myData.isNull() || myData.size() == 0))
        Notices::showLoading(false, fnd::L("当前处于离线状态"), true);
    // The answer is kept aside so that the delegate may end the call inside its callback.
    const fnd::Value data = myData;
    const std::string cmd = myCmd;
    delegate->CMDCallback(this, data, cmd);
    releaseSelf();
}

void CMDHelper::cancelConnect()
{
    if (m_ended)
        return;
    m_ended = true;
    endTransfer();
    myObserver.reset();
    releaseSelf();
}

void CMDHelper::releaseSelf()
{
    // Last: this may be the final hold on the object.
    auto self = std::move(m_self);
}
