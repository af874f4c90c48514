#pragma once

// The account side as the user meets it: the application launched on a fresh device root (guide already
// seen) against the stand-in service, on the virtual clock, with a finger. Helpers open the settings hub
// from the home page and tap rows, buttons and dialog answers by their texts.

#include "app/app/ShellFixture.h"

#include "pages/more/AccountHomeController.h"

#include "foundation/Bundle.h"
#include "foundation/UserDefaults.h"
#include "ui/Button.h"
#include "ui/Label.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace accounttest {

class AccountTest : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        shelltest::ShellTest::SetUp();
        fnd::UserDefaults::standard().setObject(
            fnd::Value(fnd::Bundle::main().version()), "_last_cur_version");
        launch();
    }

    // Lets a slide of the page stack (or a dialog's bounce) end.
    void slide() { advance(0.5); }
    // Taps the on-screen text (a label or a button title); fails the test when it shows nowhere.
    void tap(const std::string& text)
    {
        ui::View* view = driver.findButton(text);
        if (!view)
            view = driver.findLabel(text);
        ASSERT_TRUE(view) << "\"" << text << "\" is not on screen";
        driver.tap(*view);
    }
    void tapAndSlide(const std::string& text)
    {
        tap(text);
        slide();
    }
    // From the home page to the settings hub.
    AccountHomeController& openHub()
    {
        tapAndSlide("设置");
        return *rootPage().accountHome();
    }
    template<class Page> std::shared_ptr<Page> top()
    {
        return std::dynamic_pointer_cast<Page>(rootPage().currentController());
    }
    bool shows(const std::string& text) const { return driver.findLabel(text) != nullptr; }
};

} // namespace accounttest
