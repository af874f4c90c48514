/*
 * Keeps a session and a queue of requests in memory and reports outcomes through tasks posted to
 * the main run loop. The request methods append to m_pending, and answerRequest or failRequest
 * takes the oldest entry off and posts its delegate calls. Session state changes at once, while
 * the delegate hears of it later. Delegates are held weakly and locked when the task runs, so one
 * that has gone by then is skipped.
 */
#include "app/Facebook.h"

#include "foundation/DateFormat.h"
#include "foundation/RunLoop.h"

#include <functional>

bool Facebook::isSessionValid() const
{
    // The expiry must lie strictly ahead, so a session is already invalid at the exact second it
    // names.
    return m_accessToken && !m_accessToken->empty() && m_expirationDate
        && *m_expirationDate > fnd::nowSince1970();
}

StandInFacebook::StandInFacebook(std::string appId, std::weak_ptr<FBSessionDelegate> sessionDelegate)
    : m_appId(std::move(appId))
    , m_sessionDelegate(std::move(sessionDelegate))
{
}

void StandInFacebook::later(std::function<void(FBSessionDelegate&)> call)
{
    // The task copies the weak delegate pointer instead of capturing this, so it can still run
    // after the client is destroyed.
    fnd::RunLoop::main().post([delegate = m_sessionDelegate, call = std::move(call)] {
        if (auto d = delegate.lock())
            call(*d);
    });
}

void StandInFacebook::authorize(const std::vector<std::string>& permissions)
{
    std::string list;
    // A space precedes the first permission and a comma each later one: "a" and "b" are recorded
    // as "authorize a,b", and an empty list as plain "authorize".
    for (const auto& p : permissions)
        list += (list.empty() ? " " : ",") + p;
    m_calls.push_back("authorize" + list);
}

void StandInFacebook::extendAccessTokenIfNeeded()
{
    m_calls.push_back("extend");
}

bool StandInFacebook::handleOpenURL(const std::string& url)
{
    m_calls.push_back("open " + url);
    return url.starts_with("fb" + m_appId + "://");
}

void StandInFacebook::logout()
{
    m_calls.push_back("logout");
    m_accessToken.reset();
    m_expirationDate.reset();
    later([](FBSessionDelegate& d) { d.fbDidLogout(); });
}

std::shared_ptr<FBRequest> StandInFacebook::add(std::shared_ptr<FBRequest> request)
{
    m_calls.push_back("request " + request->method);
    m_pending.push_back(request);
    return request;
}

std::shared_ptr<FBRequest> StandInFacebook::requestWithMethodName(const std::string& method,
    const fnd::Value& params, const std::string& httpMethod,
    const std::shared_ptr<FBRequestDelegate>& delegate)
{
    return add(std::make_shared<FBRequest>(FBRequest {method, params, httpMethod, delegate}));
}

std::shared_ptr<FBRequest> StandInFacebook::requestWithGraphPath(
    const std::string& path, const std::shared_ptr<FBRequestDelegate>& delegate)
{
    return add(std::make_shared<FBRequest>(FBRequest {path, fnd::Value::dictionary({}), "GET", delegate}));
}

void StandInFacebook::completeAuthorization(std::optional<std::string> token, double expiresAt)
{
    // Without a token the earlier session, if there is one, stays as it was and expiresAt is
    // ignored.
    if (!token) {
        later([](FBSessionDelegate& d) { d.fbDidNotLogin(true); });
        return;
    }
    m_accessToken = std::move(token);
    m_expirationDate = expiresAt;
    later([](FBSessionDelegate& d) { d.fbDidLogin(); });
}

void StandInFacebook::answerRequest(const fnd::Value& result)
{
    if (m_pending.empty())
        return;
    auto request = m_pending.front();
    // Removing the request before posting lets two answers given in one turn reach two different
    // requests. The lambda's copy keeps the request alive until then.
    m_pending.erase(m_pending.begin());
    fnd::RunLoop::main().post([request, result] {
        if (auto d = request->delegate.lock()) {
            d->request_didReceiveResponse(request.get());
            d->request_didLoad(request.get(), result);
        }
    });
}

void StandInFacebook::failRequest(const std::string& error)
{
    if (m_pending.empty())
        return;
    auto request = m_pending.front();
    m_pending.erase(m_pending.begin());
    fnd::RunLoop::main().post([request, error] {
        if (auto d = request->delegate.lock())
            d->request_didFailWithError(request.get(), error);
    });
}

void StandInFacebook::invalidateSession()
{
    m_accessToken.reset();
    m_expirationDate.reset();
    later([](FBSessionDelegate& d) { d.fbSessionInvalidated(); });
}
