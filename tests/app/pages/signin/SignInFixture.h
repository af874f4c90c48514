#pragma once

// The application started against the stand-in service and both stand-in sign-in providers on loopback
// (the microblog's OAuth 1.0 provider, whose clock is the device's, and the OAuth 2.0 provider), with a
// signed-in user, for the sign-in pages' tests.

#include "app/app/ShellFixture.h"

#include "ProviderSettings.h"

#include "social/SinaWeiboSDK.h"

#include "foundation/Bundle.h"
#include "foundation/DateFormat.h"
#include "foundation/Settings.h"
#include "model/UserInfo.h"
#include "ui/Button.h"
#include "ui/TextField.h"

#include <chrono>
#include <cmath>
#include <memory>

namespace signintest {

class SignInTest : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        std::string error;
        auto settings = oauthsvc::readProviderSettings(oauthsvc::defaultSettingsFile(), error);
        ASSERT_TRUE(settings) << error;
        weibo = std::make_unique<oauthsvc::WeiboProvider>(settings->weibo);
        google = std::make_unique<oauthsvc::GoogleProvider>(settings->google);
        ASSERT_TRUE(weibo->start(&error)) << error;
        ASSERT_TRUE(google->start(&error)) << error;
        ShellTest::SetUp();
        // The providers check timestamps against their own (real) clock, so the device's clock is today.
        env().setWallTime(static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::system_clock::now().time_since_epoch())
                                                  .count()));
        service->setWeiboProvider(weibo->baseAddress());
        SinaWeiboSDK::resetForTests();
        fnd::UserDefaults::standard().setObject(
            fnd::Value(fnd::Bundle::main().version()), "_last_cur_version");
        launch();
        // The automatic sign-in gives the current user.
        ASSERT_TRUE(spinUntil([] { return iPhoneFrameAppDelegate::loginBack() && Global::getUserInfo(); }));
        fnd::RunLoop::main().runUntilIdle();
    }
    void TearDown() override
    {
        ShellTest::TearDown();
        SinaWeiboSDK::resetForTests();
        google->stop();
        weibo->stop();
    }
    fnd::Dictionary settingsOverrides() const override
    {
        auto settings = ShellTest::settingsOverrides();
        settings.insert_or_assign("WeiboAddress", weibo->baseAddress());
        settings.insert_or_assign("GoogleAccountsAddress", google->baseAddress());
        settings.insert_or_assign("GoogleAPIAddress", google->baseAddress());
        return settings;
    }

    void advance(double seconds) { fnd::RunLoop::main().advance(seconds); }
    // Lets a slide of the page stack end.
    void slide() { advance(0.4); }
    bool spinUntil(const std::function<bool()>& condition)
    {
        return fnd::RunLoop::main().spinUntil(condition, 20);
    }
    // Lets what is on its way over loopback come in.
    static void settle()
    {
        fnd::RunLoop::main().spinUntil([] { return false; }, 0.5);
    }

    void tap(std::string_view title)
    {
        auto* button = driver.findButton(title);
        std::string shown;
        for (const auto& text : driver.visibleTexts())
            shown += text + " | ";
        ASSERT_TRUE(button) << "no button " << title << " among " << shown;
        driver.tap(*button);
    }
    // Taps the on-screen text field showing that placeholder and types the text.
    void typeInto(std::string_view placeholder, std::string_view text)
    {
        auto fields = driver.findAll([&](const ui::View& view) {
            auto* field = dynamic_cast<const ui::TextField*>(&view);
            return field && field->placeholder() == placeholder;
        });
        std::string shown;
        for (const auto& text : driver.visibleTexts())
            shown += text + " | ";
        ASSERT_FALSE(fields.empty()) << "no field " << placeholder << " among " << shown;
        driver.tap(*fields.front());
        ASSERT_TRUE(driver.type(text));
    }

    std::unique_ptr<oauthsvc::WeiboProvider> weibo;
    std::unique_ptr<oauthsvc::GoogleProvider> google;
};

} // namespace signintest
