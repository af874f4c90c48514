#pragma once

// Facebook: the social-network client the application signs in with, as the application uses it: a session
// (access token and expiry date, kept by the application in the keychain), authorization, two kinds of
// request, and the callbacks to a session delegate and a request delegate. The application talks to the
// interface only; StandInFacebook is the client here, where no social network can be reached: it keeps a
// session that tests (and the runner) fill, records what was asked, and answers requests when told to.
// Main thread only; every callback comes on a later turn of the main loop.

#include "foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FBRequest;

class FBSessionDelegate {
public:
    virtual ~FBSessionDelegate() = default;
    virtual void fbDidLogin() { }
    virtual void fbDidNotLogin(bool /*cancelled*/) { }
    virtual void fbDidExtendToken(const std::string& /*accessToken*/, double /*expiresAt*/) { }
    virtual void fbDidLogout() { }
    virtual void fbSessionInvalidated() { }
};

class FBRequestDelegate {
public:
    virtual ~FBRequestDelegate() = default;
    virtual void request_didReceiveResponse(FBRequest* /*request*/) { }
    // The parsed result: a dictionary or a list (or anything the peer sent).
    virtual void request_didLoad(FBRequest* /*request*/, const fnd::Value& /*result*/) { }
    virtual void request_didFailWithError(FBRequest* /*request*/, const std::string& /*error*/) { }
};

class FBRequest {
public:
    std::string method; // the REST method name or the Graph path
    fnd::Value params;
    std::string httpMethod;
    std::weak_ptr<FBRequestDelegate> delegate;
};

class Facebook {
public:
    virtual ~Facebook() = default;

    const std::optional<std::string>& accessToken() const { return m_accessToken; }
    void setAccessToken(std::optional<std::string> token) { m_accessToken = std::move(token); }
    // Seconds since 1970.
    const std::optional<double>& expirationDate() const { return m_expirationDate; }
    void setExpirationDate(std::optional<double> date) { m_expirationDate = date; }
    // A token whose expiry date lies ahead.
    bool isSessionValid() const;

    virtual void authorize(const std::vector<std::string>& permissions) = 0;
    virtual void extendAccessTokenIfNeeded() = 0;
    virtual bool handleOpenURL(const std::string& url) = 0;
    virtual void logout() = 0;
    virtual std::shared_ptr<FBRequest> requestWithMethodName(const std::string& method,
        const fnd::Value& params, const std::string& httpMethod,
        const std::shared_ptr<FBRequestDelegate>& delegate)
        = 0;
    virtual std::shared_ptr<FBRequest> requestWithGraphPath(
        const std::string& path, const std::shared_ptr<FBRequestDelegate>& delegate)
        = 0;

protected:
    std::optional<std::string> m_accessToken;
    std::optional<double> m_expirationDate;
};

class StandInFacebook final : public Facebook, public std::enable_shared_from_this<StandInFacebook> {
public:
    StandInFacebook(std::string appId, std::weak_ptr<FBSessionDelegate> sessionDelegate);

    const std::string& appId() const { return m_appId; }

    void authorize(const std::vector<std::string>& permissions) override;
    void extendAccessTokenIfNeeded() override;
    bool handleOpenURL(const std::string& url) override;
    void logout() override;
    std::shared_ptr<FBRequest> requestWithMethodName(const std::string& method, const fnd::Value& params,
        const std::string& httpMethod, const std::shared_ptr<FBRequestDelegate>& delegate) override;
    std::shared_ptr<FBRequest> requestWithGraphPath(
        const std::string& path, const std::shared_ptr<FBRequestDelegate>& delegate) override;

    // What the application asked for, in order ("authorize", "extend", "logout", "request <method>").
    const std::vector<std::string>& calls() const { return m_calls; }
    // The requests not answered yet, oldest first.
    const std::vector<std::shared_ptr<FBRequest>>& pendingRequests() const { return m_pending; }

    // The user signs in (token and expiry become the session) or gives up; the delegate hears it.
    void completeAuthorization(std::optional<std::string> token, double expiresAt);
    // The oldest pending request is answered with the result (or fails).
    void answerRequest(const fnd::Value& result);
    void failRequest(const std::string& error);
    // The service ends the session.
    void invalidateSession();

private:
    std::shared_ptr<FBRequest> add(std::shared_ptr<FBRequest> request);
    void later(std::function<void(FBSessionDelegate&)> call);

    std::string m_appId;
    std::weak_ptr<FBSessionDelegate> m_sessionDelegate;
    std::vector<std::string> m_calls;
    std::vector<std::shared_ptr<FBRequest>> m_pending;
};
